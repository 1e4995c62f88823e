/*
 * Checks what VInmFileScanner reports about a recording of 512-byte frames: the first and last
 * valid frame, the version, the start time and whether the bytes are frames at all. WriteInm
 * builds small recordings from FrameFields, while Recording and Noise supply byte strings that can
 * be cut and joined into damaged ones. Each test writes its files into a TempFolder, calls Open
 * and then reads the getters, which describe the latest Open only. Where the time matters, the
 * file's last write time is set to a fixed value after writing, since the scanner falls back on it
 * when no frame gives a plausible time.
 */
#include "o5flib/inm_file_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A directory of its own for each test, removed with its contents when the object goes out of
// scope.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "inm_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // With an error code remove_all reports a failure instead of throwing, and a throw out of
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The tests fill this by position, so the order of the members matters: {1500.5, 10, 3,
// 1770000000} is coordinate, counter, version, time. Members left out stay 0.
struct FrameFields
{
    double coordinate = 0;
    std::int32_t counter = 0;
    std::uint16_t version = 0;
    std::uint32_t time = 0; // high half at 510, low half at 502
    double path = 0;
    float step = 0;
};

// Writes the lowest width bytes of value, lowest first, whatever the byte order of the machine.
// The caller makes sure that offset + width lies within bytes.
void Put(std::vector<unsigned char>& bytes, size_t offset, std::uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Frames as the measuring computer writes them (fields not given are 0),
// then extra trailing bytes.
std::wstring WriteInm(const fs::path& path, const std::vector<FrameFields>& frames,
                      size_t trailing = 0)
{
    std::vector<unsigned char> bytes(frames.size() * 512 + trailing, 0);
    // The trailing bytes are 0xEE and not 0, so they differ from the unused bytes of a frame.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(frames.size() * 512), bytes.end(), 0xEE);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        size_t base = i * 512;
        Put(bytes, base + 0, std::bit_cast<std::uint64_t>(frames[i].coordinate), 8);
        Put(bytes, base + 486, static_cast<std::uint32_t>(frames[i].counter), 4);
        // The time is split into two 16-bit halves that are not adjacent: 1770000000 is 27008 ×
        // 65536 + 3712, so 3712 goes to 502 and 27008 to 510.
        Put(bytes, base + 502, frames[i].time & 0xFFFF, 2);
        Put(bytes, base + 504, frames[i].version, 2);
        Put(bytes, base + 510, frames[i].time >> 16, 2);
        Put(bytes, base + 128, std::bit_cast<std::uint64_t>(frames[i].path), 8);
        Put(bytes, base + 136, std::bit_cast<std::uint32_t>(frames[i].step), 4);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test sets its time or opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Widening char by char is right for ASCII paths only, which the names used here are.
    std::string narrow = path.string();
    return std::wstring(narrow.begin(), narrow.end());
}

void SetLastWrite(const fs::path& path, std::int64_t seconds)
{
    // The file clock may count from another epoch than the system clock, so the seconds are
    // converted and not just cast.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

// The index the scanner gives when it has found no valid frame.
constexpr std::uint64_t none = static_cast<std::uint64_t>(-1);
// Differs from the times stored in the frames, so a result shows which of the two sources it came
// from.
constexpr std::int64_t file_time = 1770095109; // 2026-02-03 05:05:09 UTC

} // namespace

TEST(VInmFileScanner, FindsTheValidFramesFromBothEnds)
{
    TempFolder tmp;
    // Frames 0 and 4 carry the bounds, which are no valid coordinates.
    std::vector<FrameFields> frames = {{0, 1, 1, 0},
                                       {1500.5, 10, 3, 1770000000},
                                       {-3, 11, 4, 0},
                                       {2600.25, 12, 7, 1770001234},
                                       {20000000, 13, 9, 1770009999}};
    std::wstring path = WriteInm(tmp.path / "ride.inm", frames);
    SetLastWrite(tmp.path / "ride.inm", file_time);

    VInmFileScanner scanner;
    ASSERT_TRUE(scanner.Open(path));
    EXPECT_EQ(scanner.GetFrameCount(), 5u);
    // Frame 0 fails with coordinate 0, frame 2 with -3 and frame 4 with 20000000, which leaves
    // frames 1 and 3. The invalid frame between them does not end the search from either side.
    EXPECT_EQ(scanner.GetFirstFrame().index, 1u);
    EXPECT_EQ(scanner.GetFirstFrame().coordinate, 1500.5);
    EXPECT_EQ(scanner.GetFirstFrame().counter, 10);
    EXPECT_EQ(scanner.GetLastFrame().index, 3u);
    EXPECT_EQ(scanner.GetLastFrame().coordinate, 2600.25);
    EXPECT_EQ(scanner.GetLastFrame().counter, 12);
    // The version comes from the last valid frame, the time (high × 65536 +
    // low) from the first: the ride's start, once dated by its end.
    EXPECT_EQ(scanner.GetVersion(), 7u);
    EXPECT_EQ(scanner.GetRecordTime(), 1770000000);
    EXPECT_EQ(scanner.GetFileTimes().size, 5 * 512);
    EXPECT_EQ(scanner.GetFileName().GetName(), L"ride.inm");
}

TEST(VInmFileScanner, SmallFilesAndImplausibleTimes)
{
    TempFolder tmp;
    // first and last are frame indexes. The frame count takes whole frames only: 512 + 488 = 1000
    // bytes count as one, and 100 bytes behind two frames add none. A stored time below 1000000000
    // gives way to the file's time, and so does a time that only an invalid frame carries.
    struct Case
    {
        const char* what;
        std::vector<FrameFields> frames;
        size_t trailing;
        std::uint64_t frame_count, first, last;
        std::int64_t record_time;
    } cases[] = {
        {"empty", {}, 0, 0, none, none, file_time},
        {"1000 bytes", {{5, 0, 2, 1770000000}}, 488, 1, 0, 0, 1770000000},
        {"partial last frame",
         {{5, 0, 2, 1770000000}, {6, 0, 2, 1770000001}},
         100,
         2,
         0,
         1,
         1770000000},
        {"one valid frame among invalid ones",
         {{0, 0, 0, 0}, {7, 0, 2, 1770000000}, {20000000, 0, 0, 0}},
         0,
         3,
         1,
         1,
         1770000000},
        {"time 999999999 falls back", {{5, 0, 2, 999999999}}, 0, 1, 0, 0, file_time},
        {"time 1000000000 stays", {{5, 0, 2, 1000000000}}, 0, 1, 0, 0, 1000000000},
        {"no valid frame",
         {{0, 0, 0, 1770000000}, {20000000, 0, 0, 0}},
         0,
         2,
         none,
         none,
         file_time},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        fs::path file = tmp.path / ("f" + std::to_string(n++) + ".inm");
        std::wstring path = WriteInm(file, c.frames, c.trailing);
        SetLastWrite(file, file_time);
        VInmFileScanner scanner;
        // Open succeeds even for an empty file; that nothing was found shows in the indexes.
        EXPECT_TRUE(scanner.Open(path)) << c.what;
        EXPECT_EQ(scanner.GetFrameCount(), c.frame_count) << c.what;
        EXPECT_EQ(scanner.GetFirstFrame().index, c.first) << c.what;
        EXPECT_EQ(scanner.GetLastFrame().index, c.last) << c.what;
        EXPECT_EQ(scanner.GetRecordTime(), c.record_time) << c.what;
    }
}

TEST(VInmFileScanner, MissingFileAndRescan)
{
    TempFolder tmp;
    std::wstring good = WriteInm(tmp.path / "good.inm", {{5, 3, 2, 1770000000}});
    VInmFileScanner scanner;
    ASSERT_TRUE(scanner.Open(good));
    // The same scanner is used again on purpose: a failed Open has to clear what the successful
    // one left behind.
    EXPECT_FALSE(scanner.Open(good + L".missing"));
    // Nothing of the earlier scan survives a later one.
    EXPECT_EQ(scanner.GetFirstFrame().index, none);
    EXPECT_EQ(scanner.GetFrameCount(), 0u);
    EXPECT_EQ(scanner.GetVersion(), 0u);
}

namespace
{
// A recording of count version-9 frames every 0.25 m from 1000 m, one
// second apart.
std::string Recording(size_t count)
{
    std::vector<FrameFields> frames;
    for (size_t i = 0; i < count; ++i)
        frames.push_back({1000 + 0.25 * static_cast<double>(i), static_cast<std::int32_t>(i), 9,
                          1770000000 + static_cast<std::uint32_t>(i),
                          10 + 0.25 * static_cast<double>(i), 0.25f});
    // Declared before the input stream, so the stream is closed before the folder is removed. The
    // returned string holds the bytes by then.
    TempFolder tmp;
    WriteInm(tmp.path / "r.inm", frames);
    std::ifstream in(tmp.path / "r.inm", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Noise(size_t size, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so the same bytes come on every
    // run.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}
} // namespace

// Random bytes were taken for a recording ("версия 20655, дата 28.11.2013"):
// the first valid coordinate was all that was looked at.
TEST(VInmFileScanner, TellsFrameFilesFromOtherBytesOnASample)
{
    TempFolder tmp;
    const std::string ride = Recording(2000);
    // Noise moves the frames behind it: 400 random frames shift the last index from 1999 to 2399.
    // The 300 bytes push the later frames off the 512-byte grid, and 5000 bytes in front are nine
    // whole frames and 392 bytes more, so the scanner has to find frames at other offsets too.
    struct Case
    {
        const char* what;
        std::string bytes;
        bool frames;
        std::uint64_t first, last;
    } cases[] = {
        {"clean", ride, true, 0, 1999},
        {"300 bytes slipped in at frame 700",
         ride.substr(0, 700 * 512) + Noise(300, 1) + ride.substr(700 * 512), true, 0, 1999},
        {"400 random frames in the middle",
         ride.substr(0, 800 * 512) + Noise(400 * 512, 2) + ride.substr(800 * 512), true, 0, 2399},
        {"random head and tail", Noise(5000, 3) + ride + Noise(7000, 4), true, 9, 2009},
        {"all random", Noise(2000 * 512, 5), false, none, none},
        {"zeros", std::string(2000 * 512, '\0'), false, none, none},
        {"frames of an unknown version", [&]
         {
             std::string b = ride;
             // Only the low byte of the version changes; the high byte at 505 is already 0, so
             // each frame now says 12. The rest of the frame stays plausible, which leaves the
             // version alone to turn the file away.
             for (size_t i = 0; i < 2000; ++i)
                 b[i * 512 + 504] = 12;
             return b;
         }(), false, none, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path file = tmp.path / "f.inm";
        std::ofstream(file, std::ios::binary).write(c.bytes.data(), c.bytes.size());
        VInmFileScanner scanner;
        // Open also succeeds on bytes that are no recording; the verdict is left to IsFrameFile.
        ASSERT_TRUE(scanner.Open(file.wstring()));
        EXPECT_EQ(scanner.IsFrameFile(), c.frames);
        EXPECT_EQ(scanner.GetSampled(), 64u);
        if (c.frames)
        {
            EXPECT_EQ(scanner.GetFirstFrame().index, c.first);
            EXPECT_EQ(scanner.GetLastFrame().index, c.last);
            // 1499.75, the coordinate of the last frame written. It shows that the frame was read
            // at its true offset, which the index alone would not.
            EXPECT_EQ(scanner.GetLastFrame().coordinate, 1000 + 0.25 * 1999);
            EXPECT_EQ(scanner.GetVersion(), 9u);
        }
        else
            EXPECT_LT(scanner.GetSampledFrames(), 32u);
    }
}

// A computer whose clock was a year behind the recording's (a flat clock
// battery) refused every real recording as no frame file: a frame dated
// after this computer's tomorrow counted as no frame. The frames' own times
// judge them now: within 2000-2100 and running forward.
TEST(VInmFileScanner, JudgesFramesByTheirOwnTimesNotThisComputersClock)
{
    TempFolder tmp;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Makes 2000 frames whose times start at start and change by step seconds a frame; a negative
    // step runs them backwards.
    const auto dated = [](std::int64_t start, std::int64_t step)
    {
        std::vector<FrameFields> frames;
        for (size_t i = 0; i < 2000; ++i)
            frames.push_back({1000 + 0.25 * static_cast<double>(i), static_cast<std::int32_t>(i), 9,
                              static_cast<std::uint32_t>(start + step * static_cast<std::int64_t>(i)),
                              10 + 0.25 * static_cast<double>(i), 0.25f});
        return frames;
    };
    const std::int64_t yearAhead = now + 366 * 86400;
    // 4000000000 falls in 2096, within the accepted years, so such a frame stands out only against
    // its neighbours. Places 10, 22 and 47 of the sample are frames 317, 698 and 1491, so the
    // scanner does meet all three.
    std::vector<FrameFields> wild = dated(1770000000, 1);
    // Three sampled frames with a wild (still plausible) time do not turn
    // it away (the 64 places looked at are i × 1999 / 63).
    for (size_t i : {317u, 698u, 1491u})
        wild[i].time = 4000000000u;
    // The last frame still has the time 1770000060, so every single time is plausible and only
    // their direction is wrong.
    std::vector<FrameFields> backwards = dated(1770000000 + 2000 * 60, -60);
    // The start 4102444800 is the first second of 2100 UTC, so the upper limit itself is already
    // refused. Times outside the years fall back to the file's time, but the backwards recording
    // keeps its first frame's time although it is no frame file.
    struct Case
    {
        const char* what;
        std::vector<FrameFields> frames;
        bool isFrameFile;
        std::int64_t recordTime;
    } cases[] = {
        // This computer's clock set back a year from the recording's.
        {"recorded a year after this clock's now", dated(yearAhead, 1), true, yearAhead},
        {"recorded in 2099", dated(4070000000, 1), true, 4070000000},
        {"a few wild times", wild, true, 1770000000},
        {"times of 2100 and later", dated(4102444800, 1), false, file_time},
        {"times before 2000", dated(900000000, 1), false, file_time},
        {"times running backwards a minute a frame", backwards, false, 1770000000 + 2000 * 60},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path file = tmp.path / "f.inm";
        WriteInm(file, c.frames);
        SetLastWrite(file, file_time);
        VInmFileScanner scanner;
        ASSERT_TRUE(scanner.Open(file.wstring()));
        EXPECT_EQ(scanner.IsFrameFile(), c.isFrameFile);
        EXPECT_EQ(scanner.GetRecordTime(), c.recordTime);
        // Three wild frames out of 64 leave 61, so the bound of 60 allows for one more loss.
        if (c.isFrameFile)
            EXPECT_GE(scanner.GetSampledFrames(), 60u);
    }
}
