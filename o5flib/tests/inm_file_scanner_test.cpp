#include "o5flib/inm_file_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "inm_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct FrameFields
{
    double coordinate = 0;
    std::int32_t counter = 0;
    std::uint16_t version = 0;
    std::uint32_t time = 0; // high half at 510, low half at 502
};

void Put(std::vector<unsigned char>& bytes, size_t offset, std::uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Frames as the measuring computer writes them, then extra trailing bytes.
std::wstring WriteInm(const fs::path& path, const std::vector<FrameFields>& frames,
                      size_t trailing = 0)
{
    std::vector<unsigned char> bytes(frames.size() * 512 + trailing, 0xEE);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        size_t base = i * 512;
        Put(bytes, base + 0, std::bit_cast<std::uint64_t>(frames[i].coordinate), 8);
        Put(bytes, base + 486, static_cast<std::uint32_t>(frames[i].counter), 4);
        Put(bytes, base + 502, frames[i].time & 0xFFFF, 2);
        Put(bytes, base + 504, frames[i].version, 2);
        Put(bytes, base + 510, frames[i].time >> 16, 2);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string narrow = path.string();
    return std::wstring(narrow.begin(), narrow.end());
}

void SetLastWrite(const fs::path& path, std::int64_t seconds)
{
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

constexpr std::uint64_t none = static_cast<std::uint64_t>(-1);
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
    EXPECT_EQ(scanner.GetFirstFrame().index, 1u);
    EXPECT_EQ(scanner.GetFirstFrame().coordinate, 1500.5);
    EXPECT_EQ(scanner.GetFirstFrame().counter, 10);
    EXPECT_EQ(scanner.GetLastFrame().index, 3u);
    EXPECT_EQ(scanner.GetLastFrame().coordinate, 2600.25);
    EXPECT_EQ(scanner.GetLastFrame().counter, 12);
    // Version and time come from the last valid frame: high × 65536 + low.
    EXPECT_EQ(scanner.GetVersion(), 7u);
    EXPECT_EQ(scanner.GetRecordTime(), 1770001234);
    EXPECT_EQ(scanner.GetFileTimes().size, 5 * 512);
    EXPECT_EQ(scanner.GetFileName().GetName(), L"ride.inm");
}

TEST(VInmFileScanner, SmallFilesAndImplausibleTimes)
{
    TempFolder tmp;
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
         1770000001},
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
    EXPECT_FALSE(scanner.Open(good + L".missing"));
    // Nothing of the earlier scan survives a later one.
    EXPECT_EQ(scanner.GetFirstFrame().index, none);
    EXPECT_EQ(scanner.GetFrameCount(), 0u);
    EXPECT_EQ(scanner.GetVersion(), 0u);
}
