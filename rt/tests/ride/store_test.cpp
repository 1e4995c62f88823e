/*
 * Checks how ride sections are recorded on disk. A store opens sections, hands each frame to the
 * open ones, and a section's writer thread puts whole groups of frames into one file per output;
 * finalising writes the rest and leaves a flag file. The helpers build frames whose values follow
 * from output name and frame number, so files can be checked by reading bytes directly or through
 * separate Python scripts. Further tests cover the keyed description and identifier files, folders
 * left from earlier rides, a process killed while writing, and files that cannot grow. Section
 * numbers select the folders, so each fixture test begins by clearing the shared temporary root.
 */
#include "rt/ride/description.h"
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "baselib/singleton.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Atomic because syncs can come from a writer thread while the test thread reads the count.
std::atomic<uint64_t> dataSyncs{0};
} // namespace

// Every data sync of the program in this test process is counted on its way
// to the system's.
extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    // RTLD_NEXT finds the next definition after this one, the system's; calling fdatasync by name
    // here would recurse. The static keeps the lookup to a single time, even with several threads.
    static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    dataSyncs.fetch_add(1);
    return real(fd);
}

namespace
{
using ridetest::Folder;
using ridetest::ReadBytes;
using ridetest::RideFile;
using ridetest::TempRoot;

// Reads record k of a file of equal-sized records. A record that does not lie wholly in the file
// gives a zero value instead of reading past the end.
template <class T> T RecordAt(const fs::path& path, size_t k)
{
    const std::string bytes = ReadBytes(path);
    T value{};
    if ((k + 1) * sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + k * sizeof(T), sizeof(T));
    return value;
}

size_t OutputPosition(const std::string& name)
{
    static const std::map<std::string, size_t> positions = [] {
        std::map<std::string, size_t> m;
        const auto& names = GetRideOutputNames();
        // Output names are narrowed character by character, which works because they are plain
        // ASCII.
        for (size_t k = 0; k < names.size(); ++k)
            m[std::string(names[k].begin(), names[k].end())] = k;
        return m;
    }();
    auto it = positions.find(name);
    // Fields without an output of their own share position 1000, beyond the positions of the
    // table.
    return it == positions.end() ? 1000 : it->second;
}

// The value of a named channel or field in frame i: exact in a float.
double ValueOf(const std::string& name, uint32_t i)
{
    // Within one frame the values of two outputs differ by at least 10, so swapped files are
    // noticed. Position 3 in frame 12 gives 42, position 4 gives 52.
    return 10.0 * static_cast<double>(OutputPosition(name)) + i;
}

// Resets both marks on each channel, so that a test frame starts with fault words of zero whatever
// the channel defaults are.
void ClearMarks(VRtParameter& f)
{
    f.ForEachChannel([](const char*, auto& c) { c.corrupt = c.handCorrupt = false; });
}

// Builds the frame for number i, the same on each call, so that expected values can be computed
// again later without keeping the written frames.
VRtParameter StoreFrame(uint32_t i, int32_t curveSide = 0)
{
    VRtParameter f;
    f.ForEachChannel([&](const char* name, auto& c) {
        // The value is converted to the channel's own type, since the channels do not all store
        // the same one.
        c.value = static_cast<std::decay_t<decltype(c.value)>>(ValueOf(name, i));
    });
    ClearMarks(f);
    f.frameNumber = i;
    // The quarter here and the half below are exact in binary and show that these doubles keep
    // their fractions.
    f.absCoord = ValueOf("absCoord", i) + 0.25;
    f.wayPassed = ValueOf("wayPassed", i) + 0.5;
    f.speed = static_cast<float>(ValueOf("speed", i));
    f.gpsStatus = static_cast<uint16_t>(ValueOf("gpsStatus", i));
    // Negative, so a reader that takes the field as unsigned is caught.
    f.dpp = -static_cast<int32_t>(i);
    f.rideTime = 1000000u + i;
    f.localTime = 1700000000u + i;
    f.ortex5Time = 3u * i;
    f.zvSysCoord = 7u * i;
    f.hadrware = i % 2 == 1;
    f.sideway = i % 3 == 0;
    // A label appears in frames divisible by 5 but not by 7: frame 10 carries 910, frames 0 and 35
    // carry none. This makes the label file shorter than the per-frame ones.
    f.rfidLabel = i % 7 == 0 ? 0 : (i % 5 == 0 ? 900 + i : 0);
    // Button b follows bit b % 8 of the frame number, except that multiples of 3 stay off. In
    // frame 2 button 1 is on, while button 9, which looks at the same bit, stays off.
    for (int b = 1; b < VButtonFlags::Count; ++b)
        f.buttonFlags.Set(b, ((i >> (b % 8)) & 1) != 0 && b % 3 != 0);
    // Zero stands for straight track, the condition on which an older section is closed.
    f.curveSide = curveSide;
    return f;
}

// Waits (up to a minute) until the section's writer has written that many
// frames.
bool WaitForWrittenFrames(const VRtRideSection& section, uint64_t frames)
{
    // The writer runs on its own thread, so a count read right after the last frame may still be
    // behind.
    for (int k = 0; k < 60000 && section.GetWrittenFrames() < frames; ++k)
        usleep(1000);
    // The count is read once more, because it may have been reached during the last sleep.
    return section.GetWrittenFrames() >= frames;
}

class RideStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts with an empty temporary root, as section numbers begin at 0 in each store and
        // would otherwise meet the folders of the previous test.
        ridetest::ClearTempRoot();
    }

    VDateTime Open(VRtRideStore& store, const VRtRideId& id = VRtRideId(L"m", L"g", L"f"))
    {
        // The track data is left unloaded; tests that need it open the section themselves.
        VAprinfo apr;
        return store.OpenSection(apr, L"src", L"chief", L"road", VFileName(L"/routes/a.dfx"),
                                 VDateTime(int64_t(1700000000)), 2, id);
    }

    // Gives the folder and a list of expected contents to the Python checker and returns what it
    // prints. If the command cannot be started the result is empty, which fails a comparison with
    // "OK".
    static std::string RunPython(const fs::path& folder, const std::string& expected)
    {
        const fs::path list = TempRoot() / "expected.txt";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the script reads it.
        std::ofstream(list) << expected;
        const std::string cmd = "python3 " SOURCE_ROOT "/rt/tests/data/ride_files_check.py '" +
                                folder.string() + "' '" + list.string() + "'";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r"))
        {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        fs::remove(list);
        return out;
    }
};

// The file table as an independent reader sees it: struct format per file.
const std::map<std::string, std::string>& Formats()
{
    static const std::map<std::string, std::string> formats = [] {
        std::map<std::string, std::string> m;
        // All outputs begin as floats; the exceptions below overwrite their entries, so this loop
        // has to come first.
        for (const auto& w : GetRideOutputNames())
            m[std::string(w.begin(), w.end())] = "f";
        for (const char* d : {"absCoord", "wayPassed", "gpsTime", "gpsLat", "gpsLong", "gpsAlt"})
            m[d] = "d";
        for (const char* n : {"pprFileCode", "pprKadrCode", "pprDPP", "dpp", "sideway"})
            m[n] = "i";
        for (const char* n : {"corrupt", "corruptExt", "handCorrupt", "handCorruptExt",
                              "rideTime", "localTime", "ortex5Time", "zvSysCoord"})
            m[n] = "I";
        m["buttons"] = "H";
        m["gpsStatus"] = "H";
        m["hadrware"] = "B";
        // A label record is a pair, the distance as a float and the label as an integer, eight
        // bytes together.
        m["rfid"] = "fi";
        // Overstep records are byte blocks of a fixed size without a struct format, so they are
        // checked elsewhere.
        m.erase("oversteps");
        return m;
    }();
    return formats;
}

// Writes one line per output: name, format, then the values of frames 0 to n - 1. Outputs come in
// the order of the format map.
std::string Expected(uint32_t n)
{
    std::ostringstream out;
    // Seventeen significant digits are enough to bring any double back unchanged.
    out << std::setprecision(17);
    std::vector<VRtParameter> frames;
    for (uint32_t i = 0; i < n; ++i)
        frames.push_back(StoreFrame(i));
    // Fields whose value does not follow the general rule are listed by name. The search for
    // "orrupt" catches all four fault words, capital or not, which are zero because the frames
    // carry no marks; the rest fall through to the common formula.
    for (const auto& [name, fmt] : Formats())
    {
        out << name << ' ' << fmt;
        for (uint32_t i = 0; i < n; ++i)
        {
            const VRtParameter& f = frames[i];
            if (name == "absCoord")
                out << ' ' << f.absCoord;
            else if (name == "wayPassed")
                out << ' ' << f.wayPassed;
            else if (name == "buttons")
                out << ' ' << f.buttonFlags.PackFrameWord();
            else if (name == "dpp")
                out << ' ' << f.dpp;
            else if (name == "rideTime")
                out << ' ' << f.rideTime;
            else if (name == "localTime")
                out << ' ' << f.localTime;
            else if (name == "ortex5Time")
                out << ' ' << f.ortex5Time;
            else if (name == "zvSysCoord")
                out << ' ' << f.zvSysCoord;
            else if (name == "hadrware")
                out << ' ' << (f.hadrware ? 1 : 0);
            else if (name == "sideway")
                out << ' ' << (f.sideway ? 1 : 0);
            else if (name.find("orrupt") != std::string::npos)
                out << ' ' << 0;
            else if (name == "rfid")
            {
                // Only labelled frames add a record, so this line can have fewer entries than
                // there are frames.
                if (f.rfidLabel != 0)
                    out << ' ' << static_cast<float>(f.wayPassed) << ' ' << f.rfidLabel;
            }
            else
                out << ' ' << ValueOf(name, i);
        }
        out << '\n';
    }
    return out.str();
}
} // namespace

// 250 frames are two full flushes of 100 and a remainder of 50. The remainder stays in memory and
// reaches the files only when the section is finalised.
TEST_F(RideStoreTest, FramesReachEveryFileInWholeFlushesAndDecodeIndependently)
{
    VRtRideStore store;
    Open(store);
    for (uint32_t i = 0; i < 250; ++i)
        store.WriteFrame(StoreFrame(i));
    // The writer thread writes what the two flushes handed it, and no more.
    ASSERT_TRUE(WaitForWrittenFrames(store.GetSection(0), 200));
    // The wait above returns at 200 or more; this line excludes more.
    EXPECT_EQ(store.GetSection(0).GetWrittenFrames(), 200u);

    // Another process sees the first two flushes only.
    const std::string partial = RunPython(Folder(0), [] {
        // The lambda passes on the expected text of the first 200 frames line by line, each ended
        // by a newline.
        std::istringstream in(Expected(200));
        std::string line, out;
        while (std::getline(in, line))
            out += line + '\n';
        return out;
    }());
    EXPECT_EQ(partial, "OK\n");

    // Finalising writes the 50 frames still held and must come before the sizes are checked.
    store.FinalizeAll();
    EXPECT_EQ(RunPython(Folder(0), Expected(250)), "OK\n");
    for (const auto& [name, fmt] : Formats())
    {
        if (name == "rfid")
            continue;
        // Derived from the format letter: "absCoord" is a double, so its file must hold 250 * 8 =
        // 2000 bytes.
        const size_t width = fmt == "d" ? 8 : fmt == "B" ? 1 : fmt == "H" ? 2 : 4;
        EXPECT_EQ(fs::file_size(RideFile(0, name)), 250 * width) << name;
    }
    EXPECT_EQ(fs::file_size(RideFile(0, "oversteps")), 0u);
    EXPECT_TRUE(fs::exists(RideFile(0, "flag_finalized")));
    EXPECT_TRUE(store.GetFailedOutputs().empty());
}

// A car standing still hands the writer no frames: what its last round
// wrote is still synced within the interval. Before, a sync came only with a
// round that wrote, and the last frames before a stop stayed unsynced.
TEST_F(RideStoreTest, WrittenFramesAreSyncedWithinTheIntervalWithNoFramesAfterThem)
{
    VRtRideStore store;
    Open(store);
    // The first flush is written by a round before the interval has passed.
    for (uint32_t i = 0; i < RIDE_FLUSH_FRAMES; ++i)
        store.WriteFrame(StoreFrame(i));
    ASSERT_TRUE(WaitForWrittenFrames(store.GetSection(0), RIDE_FLUSH_FRAMES));
    // Counted only after the frames are written, so the difference below consists of syncs made
    // while no frames arrive.
    const uint64_t before = dataSyncs.load();
    // The extra 1.5 seconds leave the writer time to wake up and go through all its files.
    std::this_thread::sleep_for(RIDE_SYNC_INTERVAL + std::chrono::milliseconds(1500));
    const uint64_t after = dataSyncs.load();
    // Every per-frame file of the section is synced once at least.
    EXPECT_GE(after - before, GetRideFrameOutputs().size());
    store.FinalizeAll();
    EXPECT_TRUE(store.GetFailedOutputs().empty());
}

TEST_F(RideStoreTest, FaultWordsFollowTheBitTable)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*mark)(VRtParameter&);
        uint32_t corrupt, corruptExt, handCorrupt, handCorruptExt;
    };
    // A fault mark sets a bit in the word for its group: ordinary channels in the first pair of
    // words, most ppr channels and rail lengths in the extended pair. Automatic and manual marks
    // go to separate words. One channel may set several bits: the left impulse sets 19, 21 and 23.
    // A channel outside the table, such as tempLeft, leaves all four words at zero.
    const Case cases[] = {
        {"none", [](VRtParameter&) {}, 0, 0, 0, 0},
        {"width both", [](VRtParameter& f) { f.width.corrupt = f.width.handCorrupt = true; },
         1u << 1, 0, 1u << 1, 0},
        {"level hand", [](VRtParameter& f) { f.level.handCorrupt = true; }, 0, 0, 1u << 2, 0},
        {"magZazorRight", [](VRtParameter& f) { f.magZazorRight.corrupt = true; }, 1u << 31, 0,
         0, 0},
        {"pprWidth", [](VRtParameter& f) { f.ppr.pprWidth.corrupt = f.ppr.pprWidth.handCorrupt = true; },
         0, 1u << 0, 0, 1u << 0},
        {"pprWearExtRight", [](VRtParameter& f) { f.ppr.pprWearExtRight.handCorrupt = true; }, 0,
         0, 0, 1u << 10},
        {"pprWearVertLeft", [](VRtParameter& f) { f.pprWearVertLeft.handCorrupt = true; }, 0, 0,
         0, 1u << 11},
        {"pprImpulseLeft", [](VRtParameter& f) { f.ppr.pprImpulseLeft.handCorrupt = true; }, 0, 0,
         0, (1u << 19) | (1u << 21) | (1u << 23)},
        {"pprImpulseRight", [](VRtParameter& f) { f.ppr.pprImpulseRight.handCorrupt = true; }, 0,
         0, 0, (1u << 20) | (1u << 22) | (1u << 24)},
        {"pprSleeperBoxRight", [](VRtParameter& f) { f.ppr.pprSleeperBoxRight.handCorrupt = true; },
         0, 0, 0, 1u << 28},
        // These four never reached the file before.
        {"pprZazorLeft", [](VRtParameter& f) { f.ppr.pprZazorLeft.handCorrupt = true; }, 0, 0,
         1u << 19, 0},
        {"pprZazorRight", [](VRtParameter& f) { f.ppr.pprZazorRight.handCorrupt = true; }, 0, 0,
         1u << 23, 0},
        {"railLenLeft", [](VRtParameter& f) { f.railLenLeft.handCorrupt = true; }, 0, 0, 0,
         1u << 30},
        {"railLenRight", [](VRtParameter& f) { f.railLenRight.handCorrupt = true; }, 0, 0, 0,
         1u << 31},
        {"untabled", [](VRtParameter& f) { f.tempLeft.corrupt = f.tempLeft.handCorrupt = true; },
         0, 0, 0, 0},
    };
    VRtRideStore store;
    Open(store);
    for (const Case& c : cases)
    {
        // Starts from a frame without marks, so that the bits found come from this case alone. One
        // frame per case makes record k in the files belong to case k.
        VRtParameter f = StoreFrame(1);
        c.mark(f);
        store.WriteFrame(f);
    }
    // The cases are fewer than a flush, so nothing would be in the files without this call.
    store.FinalizeAll();
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(cases[k].what);
        EXPECT_EQ(RecordAt<uint32_t>(RideFile(0, "corrupt"), k), cases[k].corrupt);
        EXPECT_EQ(RecordAt<uint32_t>(RideFile(0, "corruptExt"), k), cases[k].corruptExt);
        EXPECT_EQ(RecordAt<uint32_t>(RideFile(0, "handCorrupt"), k), cases[k].handCorrupt);
        EXPECT_EQ(RecordAt<uint32_t>(RideFile(0, "handCorruptExt"), k), cases[k].handCorruptExt);
    }
}

TEST_F(RideStoreTest, EmptySectionHasEveryOutputEmptyAndItsKeyedFiles)
{
    VRtRideStore store;
    const VDateTime opened = Open(store);
    EXPECT_EQ(store.GetSectionStartTime(0).GetTime(), opened.GetTime());
    EXPECT_EQ(store.GetLastFolder(), GetRideFolderPath(0));
    // Subfolder and start time are there from the opening on, while the finalised flag has to
    // wait: its presence is what tells a completed section from one cut short.
    EXPECT_TRUE(fs::is_directory(Folder(0) / "graph"));
    EXPECT_FALSE(fs::exists(RideFile(0, "flag_finalized")));
    store.FinalizeAll();
    // A changed output table has to be matched here. The assertion is fatal, so the loop below
    // does not run on a table of unexpected length.
    ASSERT_EQ(GetRideOutputNames().size(), 97u);
    for (const auto& name : GetRideOutputNames())
        EXPECT_EQ(fs::file_size(RideFile(0, std::string(name.begin(), name.end()))), 0u);
    EXPECT_TRUE(fs::exists(RideFile(0, "flag_finalized")));
    // Unlike the per-frame outputs, the description and identifiers exist without a single frame.
    EXPECT_GT(fs::file_size(RideFile(0, "descr")), 0u);
    EXPECT_GT(fs::file_size(RideFile(0, "ids")), 0u);
    VAprinfo empty;
    // Track data that was never loaded is still saved in a form the loader accepts.
    EXPECT_TRUE(empty.LoadFile(GetRideFilePath(0, L"aprInfo")));
    EXPECT_TRUE(store.GetFailedOutputs().empty());
}

TEST_F(RideStoreTest, SectionKeepsItsTrackData)
{
    VAprinfo apr;
    apr.isLoaded = true;
    apr.dirCode = L"12001";
    apr.wayName = L"2";
    apr.absCoordBase = 1500;
    apr.absCoordEnd = 98250.5;
    VRtRideStore store;
    store.OpenSection(apr, L"src", L"chief", L"road", VFileName(L"/routes/a.dfx"),
                      VDateTime(int64_t(1700000000)), 2, VRtRideId(L"m", L"g", L"f"));
    VAprinfo back;
    // Read while the section is still open: opening alone has to write this file, without waiting
    // for frames or finalising.
    ASSERT_TRUE(back.LoadFile(GetRideFilePath(0, L"aprInfo")));
    EXPECT_EQ(back.dirCode, L"12001");
    EXPECT_EQ(back.wayName, L"2");
    EXPECT_EQ(back.absCoordBase, 1500);
    EXPECT_EQ(back.absCoordEnd, 98250.5);
}

// Covers the overlap when a second section is opened during a ride: the older one keeps recording
// through a curve and ends on straight track, while the newer one has recorded from its start.
TEST_F(RideStoreTest, OlderOpenSectionClosesAtTheFirstStraightFrame)
{
    VRtRideStore store;
    Open(store);
    Open(store);
    // Marked after both openings, so the closing message is the first line seen.
    rttest::LogMark log;
    store.WriteFrame(StoreFrame(10, 1));
    store.WriteFrame(StoreFrame(11, -1));
    store.WriteFrame(StoreFrame(12, 0));
    store.WriteFrame(StoreFrame(13, 1));
    EXPECT_FALSE(store.GetSection(0).IsOpen());
    EXPECT_TRUE(store.GetSection(1).IsOpen());
    store.FinalizeAll();
    // Frames 10, 11 and 12: the straight frame that triggers the closing is still written to the
    // older section. The newer one also gets frame 13.
    EXPECT_EQ(fs::file_size(RideFile(0, "absCoord")), 3 * 8u);
    EXPECT_EQ(fs::file_size(RideFile(1, "absCoord")), 4 * 8u);
    const auto lines = log.Since();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::make_pair(1, std::wstring(L"Закрытие участка номер 0 в кадре номер 12")));

    // A section built directly and never opened has no files; writes to it are refused with a
    // warning instead of an exception.
    VRtRideSection closed(7);
    rttest::LogMark warn;
    closed.WriteFrame(StoreFrame(1));
    closed.WriteOverstepRecord(VRideOverstepRecord{});
    EXPECT_EQ(warn.Since(), (rttest::LogLines{{2, L"Попытка пост-записи кадра параметров"},
                                              {2, L"Попытка пост-записи кадра отступления"}}));
}

TEST_F(RideStoreTest, OverstepRecordsAppendUnchangedAndUnknownOutputsAreReported)
{
    VRtRideStore store;
    Open(store);
    VRideOverstepRecord record{};
    // A recognisable pattern, reduced modulo 256 by the cast, that exposes shifted or missing
    // bytes.
    for (size_t k = 0; k < record.size(); ++k)
        record[k] = static_cast<uint8_t>(k * 7);
    store.WriteOverstepRecord(record);
    store.WriteOverstepRecord(record);
    store.FinalizeAll();
    const std::string bytes = ReadBytes(RideFile(0, "oversteps"));
    ASSERT_EQ(bytes.size(), 2 * RIDE_OVERSTEP_RECORD_SIZE);
    // Comparing the second record shows that it was appended behind the first instead of replacing
    // it.
    EXPECT_EQ(std::memcmp(bytes.data() + RIDE_OVERSTEP_RECORD_SIZE, record.data(), record.size()), 0);

    VRtRideSection section(3);
    rttest::LogMark log;
    // A name outside the output table must be reported and leave no trace, since there is no
    // buffer to hold its value.
    section.WriteValue(L"nothing", "x", 1);
    EXPECT_EQ(log.Since(), (rttest::LogLines{{1, L"Отсутствует буфер временного хранения для параметра nothing"}}));
}

TEST_F(RideStoreTest, OverstepsGoToEveryOpenSectionAsTheirFixedRecords)
{
    // The options are one object for the whole process, so they are brought to a known state here
    // rather than taken as an earlier test left them.
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    VRtRideStore store;
    Open(store);
    Open(store);
    // The two oversteps differ in kind, and by that in logging: kind 55 leaves a debug line in
    // each section, kind 5 none.
    auto k60 = std::make_shared<VBasicOverstep>(55, 1012.4);
    k60->wayCoord = VWayCoord(5, 12.5f);
    k60->value = 7;
    auto pit = std::make_shared<VBasicOverstep>(5, 1020);
    pit->AddComment(L"ис");
    rttest::LogMark log;
    store.WriteOverstep(k60);
    store.WriteOverstep(pit);
    // One debug line per section for the group kind, none for the pit.
    EXPECT_EQ(log.Since(), (rttest::LogLines{{4, L"55@5km12.50m"}, {4, L"55@5km12.50m"},}));
    store.FinalizeAll();

    // The expected bytes come from converting the same oversteps directly, in the order they were
    // written; the files must match byte for byte.
    std::string expected;
    for (const auto& o : {k60, pit})
    {
        VRideOverstepRecord record;
        VOverstepAnalysis(*o).ToBinaryRecord(record);
        expected.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    EXPECT_EQ(ReadBytes(RideFile(0, "oversteps")), expected);
    // Both sections are open, so the second file must equal the first.
    EXPECT_EQ(ReadBytes(RideFile(1, "oversteps")), expected);

    // A finalised section writes nothing more.
    VRtRideSection closed(7);
    rttest::LogMark warn;
    closed.WriteOverstep(pit);
    EXPECT_EQ(warn.Since(), (rttest::LogLines{{2, L"Попытка пост-записи кадра отступления"}}));
}

TEST_F(RideStoreTest, ExistingFolderIsMovedAsideNeverTruncated)
{
    // Lays out what an earlier ride with the same section number could leave: data and the flag of
    // a completed section.
    fs::create_directories(Folder(0));
    testprofile::WriteFile(RideFile(0, "absCoord"), "12345678");
    testprofile::WriteFile(RideFile(0, "flag_finalized"), "");
    fs::path aside = Folder(0);
    aside += ".1";
    fs::create_directories(aside); // taken: the next free number is 2
    // Appending with += extends the folder's name; the / operator would make a subfolder of it.
    fs::path moved = Folder(0);
    moved += ".2";

    rttest::LogMark log;
    VRtRideStore store;
    Open(store);
    EXPECT_EQ(ReadBytes(moved / "absCoord.tmp"), "12345678");
    EXPECT_TRUE(fs::exists(moved / "flag_finalized.tmp"));
    // The old flag must not stay in the new folder, or a section still recording would look
    // finalised.
    EXPECT_FALSE(fs::exists(RideFile(0, "flag_finalized")));
    EXPECT_EQ(fs::file_size(RideFile(0, "absCoord")), 0u);
    bool warned = false;
    // Any one matching warning is enough, but it has to name both the old place and the new one,
    // so that the moved ride can be found again.
    for (const auto& [level, text] : log.Since())
        warned |= level == 2 && text.find(GetRideFolderPath(0)) != std::wstring::npos &&
                  text.find(platform::FromNativePath(moved)) != std::wstring::npos;
    EXPECT_TRUE(warned);
}

TEST_F(RideStoreTest, UncreatableTempFolderRaisesAndAppendsNothing)
{
    // A regular file in place of the root makes creating the section folder fail.
    fs::remove_all(TempRoot());
    testprofile::WriteFile(TempRoot(), "a file where the temp folder belongs");
    VRtRideStore store;
    try
    {
        Open(store);
        // Reached only if opening did not throw.
        ADD_FAILURE() << "no error";
    }
    catch (const fs::filesystem_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("create_directory"), std::string::npos);
        EXPECT_EQ(e.path1(), Folder(0));
    }
    // The failed section must not be counted, or later frames would go to a section without files.
    EXPECT_EQ(store.GetSectionCount(), 0u);
    // Puts the directory back for the tests that follow.
    fs::remove(TempRoot());
    fs::create_directories(TempRoot());
}

TEST_F(RideStoreTest, DescriptionAndIdentifierRoundTrip)
{
    // The description is saved here without a store, so the folder has to be made by hand.
    fs::create_directories(Folder(4));
    const int64_t fileTime = 1700001234, rideTime = 1690000000;
    ASSERT_TRUE(SaveRideDescription(fileTime, rideTime, L"", L"/r/маршрут.dfx", L"Иванов",
                                    L"Дорога", 3, 5, 4));
    const VRtRideId id(L"MACH", L"{guid}", L"frag-1");
    ASSERT_TRUE(id.SaveToRideFolder(4));

    // Input and output at once: it selects the folder to read and receives the index stored in the
    // file.
    uint64_t index = 4;
    int64_t ft = 0, rt = 0;
    // The source starts as a non-empty text to show that loading a stored empty one really
    // overwrites it.
    std::wstring src = L"x", route, chief, road;
    int32_t dirType = 0, kind = 0;
    LoadRideDescription(index, ft, rt, src, route, chief, road, dirType, kind);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(ft, fileTime);
    EXPECT_EQ(rt, rideTime);
    EXPECT_EQ(src, L"");
    EXPECT_EQ(route, L"/r/маршрут.dfx");
    EXPECT_EQ(chief, L"Иванов");
    EXPECT_EQ(road, L"Дорога");
    EXPECT_EQ(dirType, 3);
    EXPECT_EQ(kind, 5);
    VRtRideId back(L"a", L"b", L"c");
    back.LoadFromRideFolder(4);
    EXPECT_EQ(back, id);
    // The file is written under a temporary name first; that name must be gone once the save is
    // complete.
    EXPECT_FALSE(fs::exists(RideFile(4, "descr").string() + ".part"));

    // Missing and foreign files give the defaults.
    fs::remove(RideFile(4, "ids"));
    // The object still holds the identifier loaded before. Loading must clear it, so that a ride
    // without the file does not inherit another ride's identity.
    back.LoadFromRideFolder(4);
    EXPECT_EQ(back, VRtRideId(L"", L"", L""));
    // A text file that is not a valid description must be rejected as a whole.
    testprofile::WriteFile(RideFile(4, "descr"), "MultiData001 and more");
    index = 4;
    LoadRideDescription(index, ft, rt, src, route, chief, road, dirType, kind);
    // The index passed in as 4 comes back as 0: a failed load resets this argument too, so callers
    // that still need the number have to keep a copy.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(route, L"");
    EXPECT_EQ(dirType, 0);
    EXPECT_EQ(ft, VDateTime().GetTime());
}

TEST_F(RideStoreTest, StoreWritesDescriptionAndRewritesIdsOfOpenSections)
{
    VRtRideStore store;
    const VDateTime opened = Open(store, VRtRideId(L"m", L"g", L"f1"));
    // Only open sections are rewritten, which is why the order of the next two calls decides what
    // is found on disk.
    store.SaveRideId(VRtRideId(L"m", L"g", L"f2"));
    store.FinalizeAll();
    store.SaveRideId(VRtRideId(L"m", L"g", L"f3")); // finalised: keeps f2
    VRtRideId id(L"", L"", L"");
    id.LoadFromRideFolder(0);
    EXPECT_EQ(id.fragmentId, L"f2");

    uint64_t index = 0;
    int64_t ft = 0, rt = 0;
    std::wstring src, route, chief, road;
    int32_t dirType = 0, kind = 0;
    LoadRideDescription(index, ft, rt, src, route, chief, road, dirType, kind);
    EXPECT_EQ(ft, opened.GetTime());
    EXPECT_EQ(rt, 1700000000);
    EXPECT_EQ(src, L"src");
    // The route is stored as a full path, so the expected text goes through the same file-name
    // class.
    EXPECT_EQ(route, VFileName(L"/routes/a.dfx").GetFullPath());
    EXPECT_EQ(chief, L"chief");
    EXPECT_EQ(road, L"road");
    EXPECT_EQ(dirType, -1); // a-priori information not loaded
    EXPECT_EQ(kind, 2);
}

namespace
{
// Bytes per record by format. A name without a format, such as "oversteps", makes the lookup
// throw.
size_t RecordWidth(const std::string& name)
{
    const std::string& fmt = Formats().at(name);
    return fmt == "d" || fmt == "fi" ? 8 : fmt == "B" ? 1 : fmt == "H" ? 2 : 4;
}
} // namespace

// A crash at any frame leaves every per-frame file with at least the frames
// of the last completed flush, and "absCoord" (by which the conversion
// counts frames) never ahead of any other file.
TEST_F(RideStoreTest, KilledWriterLeavesWholeFlushes)
{
    // The child reports through this pipe how many frames its writer has completed, which gives
    // the parent a lower limit for what must be on disk.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit alone, so it does not return into the test runner or repeat
    // the parent's cleanup.
    if (child == 0)
    {
        close(fds[0]);
        VRtRideStore store;
        Open(store, VRtRideId(L"mach", L"guid", L"frag"));
        // Reports every count of frames the writer thread has completed.
        uint32_t done = 0;
        for (uint32_t i = 0; i < 2000000; ++i)
        {
            // Numbers repeat after 1000 frames, which keeps the values small; only record counts
            // matter in this test.
            store.WriteFrame(StoreFrame(i % 1000));
            const auto written = static_cast<uint32_t>(store.GetSection(0).GetWrittenFrames());
            if (written != done)
            {
                done = written;
                if (write(fds[1], &done, sizeof done) != sizeof done)
                    _exit(3);
            }
        }
        _exit(0);
    }
    // The parent must close its own writing end, otherwise the last read loop would wait forever
    // instead of meeting the end of the stream.
    close(fds[1]);
    std::mt19937 random(std::random_device{}());
    // Between 300 and 999, so that a few flushes are complete and the killing point varies from
    // run to run.
    const uint32_t killAfter = 300 + random() % 700;
    uint32_t reported = 0, value = 0;
    while (reported < killAfter && read(fds[0], &value, sizeof value) == sizeof value)
        reported = value;
    // Up to two milliseconds more, so that the kill does not fall right after a report but also in
    // the middle of a write.
    usleep(random() % 2000);
    kill(child, SIGKILL);
    int status = 0;
    // Waiting also removes the ended child from the process table and supplies the status checked
    // below.
    waitpid(child, &status, 0);
    // Reports sent before the kill stay readable in the pipe; taking them all raises the limit to
    // the last known count.
    while (read(fds[0], &value, sizeof value) == sizeof value)
        reported = value;
    close(fds[0]);
    // Confirms that the child was really killed while recording and did not end by itself after
    // its last frame.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(reported, 300u);

    // Read the child's folder as this process's section 0.
    fs::rename(TempRoot() / ("lavesta." + std::to_string(child) + ".0"), Folder(0));
    // Whole records only: the division drops a record cut off by the kill.
    const uint64_t absCount = fs::file_size(RideFile(0, "absCoord")) / 8;
    // More than reported is allowed, since the writer may have finished another round that the
    // child had no time to report.
    EXPECT_GE(absCount, reported);
    for (const auto& [name, fmt] : Formats())
    {
        if (name == "rfid")
            continue;
        const uint64_t records = fs::file_size(RideFile(0, name)) / RecordWidth(name);
        EXPECT_GE(records, reported) << name;
        // Frames are counted by "absCoord", so a longer one would promise frames that another file
        // does not hold.
        EXPECT_LE(absCount, records) << name;
    }
    // The keyed files are complete although the child never finalised: they are written when the
    // section opens.
    uint64_t index = 0;
    int64_t ft = 0, rt = 0;
    std::wstring src, route, chief, road;
    int32_t dirType = 0, kind = 0;
    LoadRideDescription(index, ft, rt, src, route, chief, road, dirType, kind);
    EXPECT_EQ(src, L"src");
    EXPECT_EQ(kind, 2);
    VRtRideId id(L"", L"", L"");
    id.LoadFromRideFolder(0);
    EXPECT_EQ(id, VRtRideId(L"mach", L"guid", L"frag"));
}

// Files may not grow past 1000 bytes in the child: the hand-overs that find
// no room are dropped from every file alike (before, each file that met the
// limit lost the rest of the ride while the others went on), the stall is
// logged once, and no output counts as failed: recording would go on once
// there is room. Only the track-data file, written whole, fails for good.
TEST(RideStoreChild, DISABLED_WriteFailuresAreLoggedAndListed)
{
    // Exceeding the size limit normally ends the process by this signal. Ignored, it lets the
    // write fail with EFBIG, the error the store has to handle.
    signal(SIGXFSZ, SIG_IGN);
    fs::create_directories(TempRoot());
    // The size of the track-data file, written before the limit holds.
    VAprinfo apr;
    // Saved once without a limit to learn its size, which decides whether the track-data file is
    // expected among the failures.
    const fs::path aprSample = TempRoot() / "aprInfo.sample";
    ASSERT_TRUE(apr.SaveFile(VFileName(aprSample.wstring())));
    const bool aprFails = fs::file_size(aprSample) > 1000;
    fs::remove(aprSample);
    // Soft and hard limit are both lowered, and an ordinary process cannot raise the hard one
    // again. For this reason the test is disabled by default and runs in a process of its own.
    const rlimit limit{1000, 1000};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    rttest::LogMark log;
    // Declared outside the block, because the store is destroyed at its end and the checks follow
    // after that.
    std::vector<std::wstring> failed;
    VRideSectionRoom room;
    {
        VRtRideStore store;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(), 0,
                          VRtRideId(L"m", L"g", L"f"));
        for (uint32_t i = 0; i < 300; ++i)
            store.WriteFrame(StoreFrame(i));
        store.FinalizeAll();
        failed = store.GetFailedOutputs();
        room = store.GetSection(0).GetRoom();
    }
    // The 8-byte files hold at most 125 frames: the writer's hand-overs
    // (100 frames, more when it lags) past them were dropped from all.
    const uint64_t kept = fs::file_size(RideFile(0, "absCoord")) / 8;
    // A hand-over of 100 frames takes 800 bytes of an 8-byte file and fits; with the next one it
    // would be 1600. If the writer lagged and the first hand-over was larger than 125 frames,
    // nothing is kept, so fewer than 100 is correct too.
    EXPECT_LE(kept, 100u);
    // Each file has to end at the same frame, including narrow ones that would have had room for
    // more.
    for (const auto& [name, fmt] : Formats())
        if (name != "rfid")
            EXPECT_EQ(fs::file_size(RideFile(0, name)), kept * RecordWidth(name)) << name;
    EXPECT_TRUE(room.stalled);
    EXPECT_EQ(room.error, EFBIG);
    EXPECT_EQ(room.stalls, 1u);
    // The stall begins at the first frame that was not kept, and the dropped ones reach from there
    // to the end: with 100 kept, 200 are dropped.
    EXPECT_EQ(room.stallFrame, kept);
    EXPECT_EQ(room.droppedFrames, 300u - kept);
    ASSERT_EQ(room.recent.size(), 1u);
    EXPECT_EQ(room.recent[0].error, EFBIG);
    EXPECT_EQ(room.recent[0].stallFrame, kept);
    // There was no room again before the section ended, so the one stall on record stays open.
    EXPECT_FALSE(room.recent[0].resumed);
    // Several hand-overs may meet the limit, but the log must not repeat the message for each.
    size_t stallLines = 0;
    for (const auto& [level, text] : log.Since())
        stallLines += level == 1 && text.starts_with(L"Нет места для записи поездки в папку " +
                                                     GetRideFolderPath(0) + L" (")
                          ? 1
                          : 0;
    EXPECT_EQ(stallLines, 1u);
    std::set<std::wstring> expected;
    if (aprFails)
        expected.insert(GetRideFilePath(0, L"aprInfo").GetFullPath());
    EXPECT_EQ(std::set<std::wstring>(failed.begin(), failed.end()), expected);
    // The set above hides duplicates; comparing the sizes shows that no output was listed twice.
    EXPECT_EQ(failed.size(), expected.size());
    std::map<std::wstring, int> lines;
    // The prefix is 20 characters long, so the cut takes the path between it and the colon that
    // introduces the reason.
    for (const auto& [level, text] : log.Since())
        if (level == 1 && text.starts_with(L"Ошибка записи файла "))
            ++lines[text.substr(20, text.find(L": ") - 20)];
    EXPECT_EQ(lines.size(), expected.size());
    for (const auto& [path, count] : lines)
    {
        EXPECT_EQ(count, 1) << path;
        EXPECT_TRUE(expected.contains(path)) << path;
    }
    // Set at the very end: a fatal assertion further up returns before this mark is made.
    testprofile::MarkChildRan();
}

TEST(RideStore, WriteFailuresInAChildWithAFileSizeLimit)
{
    // The child gets its own profile folder, so its files stay apart from those of this process.
    const auto profile = testprofile::MakeTempFolder("ridestore_profile");
    EXPECT_EQ(testprofile::RunChildTest("RideStoreChild.DISABLED_WriteFailuresAreLoggedAndListed",
                                        profile),
              0);
    fs::remove_all(profile);
}

TEST_F(RideStoreTest, IndependentReaderAgreesOnKeyedFiles)
{
    fs::create_directories(Folder(1));
    ASSERT_TRUE(SaveRideDescription(1700001234, 1690000000, L"сеть", L"/r/a.dfx", L"Петров",
                                    L"Дорога", -1, 7, 1));
    ASSERT_TRUE(VRtRideId(L"M1", L"G1", L"F1").SaveToRideFolder(1));
    // Error output is merged into the result, so that a script failure appears in the message of
    // the failed comparison.
    auto dump = [](const fs::path& file) {
        std::string out;
        const std::string cmd = "python3 " SOURCE_ROOT "/rt/tests/data/multidata_dump.py '" +
                                file.string() + "' 2>&1";
        if (FILE* p = popen(cmd.c_str(), "r"))
        {
            char buf[512];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    };
    // The order of the keys in the file does not matter, but a key written twice would be noticed,
    // which a plain set would hide.
    std::multiset<std::string> descr;
    std::istringstream lines(dump(RideFile(1, "descr")));
    for (std::string line; std::getline(lines, line);)
        descr.insert(line);
    EXPECT_EQ(descr, (std::multiset<std::string>{
                         "fileTime=1700001234", "rideTime=1690000000", "src=сеть",
                         "dfxPath=/r/a.dfx", "chief=Петров", "road=Дорога", "dirType=-1",
                         "typeOfTrail=7", "rideIndex=1"}));
    const std::string ids = dump(RideFile(1, "ids"));
    // The newline belongs to the search, so a longer value that merely begins with M1 does not
    // pass.
    EXPECT_NE(ids.find("machine=M1\n"), std::string::npos) << ids;
    EXPECT_NE(ids.find("guid=G1\n"), std::string::npos) << ids;
    EXPECT_NE(ids.find("fragment=F1\n"), std::string::npos) << ids;
}

TEST_F(RideStoreTest, UnwritableIdentifierFileIsLoggedListedAndKeepsTheOldOne)
{
    VRtRideStore store;
    Open(store, VRtRideId(L"m", L"g", L"old"));
    // A folder in the way of the temporary name: the new file cannot be made.
    fs::create_directories(RideFile(0, "ids").string() + ".part");
    rttest::LogMark log;
    store.SaveRideId(VRtRideId(L"m", L"g", L"new"));
    const std::wstring path = GetRideFilePath(0, L"ids").GetFullPath();
    // A failed rewrite is listed by full path even though the section itself goes on recording.
    EXPECT_EQ(store.GetFailedOutputs(), std::vector<std::wstring>{path});
    const auto lines = log.Since();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_TRUE(lines[0].second.starts_with(L"Ошибка записи файла " + path + L": "));
    VRtRideId id(L"", L"", L"");
    id.LoadFromRideFolder(0);
    // The new contents never got past the temporary name, so the file from the opening is
    // untouched.
    EXPECT_EQ(id.fragmentId, L"old");
}

// A section's measurement file and pages are named after its opening second.
// Before, sections opened within one second (a restart at once, a fast
// replay) got one name, and the later wrote over the earlier's files.
TEST_F(RideStoreTest, SectionsOpenedInOneSecondOpenAtDistinctSeconds)
{
    VRtRideStore store;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    // Three openings in quick succession will as a rule fall into one second of the clock.
    for (int i = 0; i < 3; ++i)
        Open(store);
    const int64_t first = store.GetSectionStartTime(0).GetTime();
    EXPECT_GE(first, before);
    // Strictly later each time: three openings in second 100 have to give 100, 101 and 102.
    for (uint64_t i = 1; i < 3; ++i)
        EXPECT_GT(store.GetSectionStartTime(i).GetTime(), store.GetSectionStartTime(i - 1).GetTime())
            << i;
    // A start time may be pushed ahead only as far as needed: two seconds past the first, or up to
    // the present if the clock has moved further meanwhile.
    EXPECT_LE(store.GetSectionStartTime(2).GetTime(), std::max(first + 2, static_cast<int64_t>(std::time(nullptr))));
}
