// Damaged recordings of the demo ride replayed through the ride controller:
// each finishes with its sound frames. And the replay driver ends on
// SIGTERM in the middle of a ride.
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "rt/demo_home.h"
#include "rt/ride/convert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path& damagedRideProfile = testprofile::Profile();

VRtRawFrame DamagedRandomFrame(std::mt19937& random)
{
    VRtRawFrame f;
    for (uint8_t& b : f.bytes)
        b = static_cast<uint8_t>(random());
    return f;
}

template <class T> void DamagedPut(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

template <class T> T DamagedGet(const VRtRawFrame& frame, size_t offset)
{
    T value;
    std::memcpy(&value, frame.bytes.data() + offset, sizeof(T));
    return value;
}

struct DamagedCase
{
    const char* name;
    std::function<void(std::vector<VRtRawFrame>&)> damage;
    // Frames the measurement file must hold; 0: not asked.
    uint32_t frames;
};
} // namespace

// Failed before: each was killed after minutes at full load, the ride stopped mid-way.
TEST(DamagedRideDb, EachDamagedRecordingFinishesWithItsSoundFrames)
{
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    const VRtInmSpec spec = DemoRideSpec();
    const std::vector<DamagedCase> cases = {
        {"500 frames with an infinite travelled path",
         [](std::vector<VRtRawFrame>& frames)
         {
             for (size_t i = 8500; i < 9000; ++i)
                 DamagedPut(frames[i], rtframe::WAY_PASSED, std::numeric_limits<double>::infinity());
         },
         20000 - 500},
        // The path and the coordinate 1 km back from frame 10000 on: the
        // frames that go over the ground again are dropped as a roll-back,
        // 4000 of them.
        {"one large jump backwards",
         [](std::vector<VRtRawFrame>& frames)
         {
             for (size_t i = 10000; i < frames.size(); ++i)
             {
                 VRtRawFrame& f = frames[i];
                 DamagedPut(f, rtframe::WAY_PASSED,
                            DamagedGet<double>(f, rtframe::WAY_PASSED) - 1000);
                 DamagedPut(f, rtframe::ABS_COORD,
                            DamagedGet<double>(f, rtframe::ABS_COORD) - 1000);
             }
         },
         20000 - 4000},
        {"2,000 random frames in the middle",
         [](std::vector<VRtRawFrame>& frames)
         {
             std::mt19937 random(139);
             for (size_t i = 9000; i < 11000; ++i)
                 frames[i] = DamagedRandomFrame(random);
         },
         20000 - 2000},
        {"an all-random file",
         [](std::vector<VRtRawFrame>& frames)
         {
             std::mt19937 random(1390);
             for (VRtRawFrame& f : frames)
                 f = DamagedRandomFrame(random);
         },
         0},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<VRtRawFrame> frames;
        for (size_t i = 0; i < spec.frames; ++i)
            frames.push_back(MakeRideFrame(spec, i));
        c.damage(frames);
        const std::string inm = dir.File("damaged.INM");
        WriteInmFile(inm, frames);

        replaykit::UseDefaultOptions();
        for (const auto& entry : fs::directory_iterator(
                 platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
            fs::remove_all(entry.path());
        std::wstring error;
        auto aprinfo = replaykit::LoadWay(home.database.string(), L"12001", L"1",
                                          VDateTime(static_cast<int64_t>(spec.time)), error);
        ASSERT_TRUE(aprinfo) << ToUtf8(error);
        const std::string spool = dir.File(std::string("spool-") + std::to_string(&c - cases.data()));
        fs::create_directories(spool);
        rttest::LogMark log;
        {
            VRtRideControl control(ToWide(spool));
            const replaykit::ReplayRun run = replaykit::Replay(
                control, replaykit::MakeReplayData(SOURCE_INM_FAST, ToWide(inm), aprinfo),
                std::chrono::seconds(600), true);
            ASSERT_TRUE(run.finished);
        }
        VFileName file;
        uint32_t written = 0;
        std::wstring message;
        const bool converted = WriteFile(0, file, ToWide(spool), ToWide(spool), written, message,
                                         nullptr);
        // Random bytes may happen to hold values within every limit (tiny
        // numbers about 0): whether they make a frame is the format's
        // matter, and only the end of the ride is asked here.
        if (c.frames == 0)
            continue;
        EXPECT_TRUE(converted) << ToUtf8(message);
        EXPECT_EQ(written, c.frames);
        // The sound frames after the damage were never judged against it.
        for (const auto& line : log.Since())
            EXPECT_EQ(line.second.find(L"меньше предыдущего кадра"), std::wstring::npos)
                << ToUtf8(line.second);
    }
}

// Failed before: the replay driver ignored the signal.
TEST(DamagedRideDb, TheReplayDriverEndsOnSigtermInTheMiddleOfARide)
{
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    // A paced replay takes the ride's five minutes.
    const std::string target = dir.File("out");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        const std::string database = home.database.string();
        const std::string inm = home.inm.string();
        execl(LAVESTA_REPLAY, LAVESTA_REPLAY, "--trackdb", database.c_str(), "--direction",
              "12001", "--way", "1", "--date", "2026-06-01", "--inm", inm.c_str(), "--target",
              target.c_str(), "--paced", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Well into the ride: the driver's ride folder has frames.
    const fs::path folder =
        fs::path(platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())) /
        ("lavesta." + std::to_string(pid) + ".0");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool riding = false;
    while (!riding && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ec;
        riding = fs::file_size(folder / "absCoord.tmp", ec) > 1000 * sizeof(double) && !ec;
    }
    EXPECT_TRUE(riding);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // A watchdog, not a timing requirement.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = waitpid(pid, &status, WNOHANG);
    }
    if (ended == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "lavesta-replay ignored SIGTERM";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The stopped ride's folder was finalized, as a stop leaves it.
    EXPECT_TRUE(fs::exists(folder / "flag_finalized.tmp"));
    fs::remove_all(folder);
}
