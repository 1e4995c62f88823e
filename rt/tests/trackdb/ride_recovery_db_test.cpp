// A recorded ride replayed through the ride controller by a child process
// that is killed (SIGKILL) at frames of the ride, and the start-up recovery
// that turns its ride folder into a measurement file.
#include "rt/ride/recovery.h"
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/dataset/data_set.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// The test profile is made before anything reads the user's folders.
const fs::path& recoveryDbProfile = testprofile::Profile();

// The child's inputs: the frame file, the way's a-priori file, the spool.
constexpr const char* RECOVERY_DB_INM = "RECOVERY_DB_INM";
constexpr const char* RECOVERY_DB_WAY = "RECOVERY_DB_WAY";
constexpr const char* RECOVERY_DB_SPOOL = "RECOVERY_DB_SPOOL";

// This program running the replay child, its standard input the read end
// of `input`: it runs until killed or until that pipe closes.
pid_t StartReplayChild(const std::string& inm, const std::string& way, const std::string& spool,
                       int input[2])
{
    if (pipe(input) != 0)
        return -1;
    std::vector<std::string> entries = {std::string(RECOVERY_DB_INM) + "=" + inm,
                                        std::string(RECOVERY_DB_WAY) + "=" + way,
                                        std::string(RECOVERY_DB_SPOOL) + "=" + spool};
    for (char** e = environ; *e; ++e)
        entries.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RideRecoveryDb.DISABLED_ReplayChild";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    return error == 0 ? pid : -1;
}

std::vector<double> ReadCoordinates(const fs::path& path)
{
    std::vector<double> values(fs::file_size(path) / sizeof(double));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file)
    {
        values.resize(std::fread(values.data(), sizeof(double), values.size(), file));
        std::fclose(file);
    }
    return values;
}
} // namespace

// Runs in a child process only: the replay started, never stopped.
TEST(RideRecoveryDb, DISABLED_ReplayChild)
{
    const char* inm = std::getenv(RECOVERY_DB_INM);
    const char* way = std::getenv(RECOVERY_DB_WAY);
    const char* spool = std::getenv(RECOVERY_DB_SPOOL);
    ASSERT_TRUE(inm && way && spool);
    replaykit::UseDefaultOptions();
    auto aprinfo = std::make_shared<VAprinfo>();
    ASSERT_TRUE(aprinfo->LoadFile(VFileName(ToWide(way))));
    VRtRideControl control(ToWide(spool));
    ASSERT_TRUE(control.Start(replaykit::MakeReplayData(SOURCE_INM_FAST, ToWide(inm), aprinfo)));
    char byte = 0;
    while (read(0, &byte, 1) > 0)
    {
    }
    _exit(0);
}

// A ride killed in its middle is converted at the next start: the file
// holds every frame of the coordinate file as the kill left it, with its
// coordinate, and the journal names the folder and the file.
// Failed before: a ride killed in its middle stayed in its ride folder for ever.
TEST(RideRecoveryDb, ReplayKilledAtAFrameIsConvertedUpToItsLastStoredCoordinate)
{
    trackdb::TempDir dir;
    const std::string database = dir.File("track.fdb");
    fs::copy_file(trackdb::FilledTemplate(), database);
    const std::string inm = dir.File("ride.inm");
    // 20000 frames from the computer's 2950 m, 0.25 m apart.
    ASSERT_EQ(std::system(("python3 " TEST_DATA_DIR "/write_ride_inm.py '" + inm +
                           "' 20000 2950 0.25 1780308000 200 1000 12000 >/dev/null")
                              .c_str()),
              0);
    replaykit::UseDefaultOptions();
    std::wstring error;
    auto aprinfo = replaykit::LoadWay(database, L"12001", L"1", trackdb::Date2024, error);
    ASSERT_TRUE(aprinfo) << ToUtf8(error);
    const std::string way = dir.File("way.apr");
    ASSERT_TRUE(aprinfo->SaveFile(VFileName(ToWide(way))));
    const fs::path temp =
        platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    for (const auto& entry : fs::directory_iterator(temp))
        fs::remove_all(entry.path());
    const std::string spool = dir.File("spool");
    const std::string target = dir.File("target");
    fs::create_directories(spool);
    fs::create_directories(target);

    for (uint64_t killAt : {150u, 2345u, 9876u})
    {
        SCOPED_TRACE(killAt);
        int input[2];
        const pid_t child = StartReplayChild(inm, way, spool, input);
        ASSERT_GT(child, 0);
        const fs::path folder = temp / ("lavesta." + std::to_string(child) + ".0");
        // Waits until the store has written killAt frames (or the child
        // ended on its own, which the status then shows).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        auto written = [&folder]
        {
            std::error_code ec;
            const uintmax_t size = fs::file_size(folder / "absCoord.tmp", ec);
            return ec ? 0 : size / sizeof(double);
        };
        auto running = [child]
        {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) ==
                       0 &&
                   info.si_pid == 0;
        };
        while (running() && std::chrono::steady_clock::now() < until && written() < killAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(input[1]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const std::vector<double> stored = ReadCoordinates(folder / "absCoord.tmp");
        ASSERT_GE(stored.size(), killAt);
        const std::wstring folderText = platform::FromNativePath(folder);
        rttest::LogMark log;
        const std::vector<VRecoveredRide> rides =
            RecoverOrphanedRides(ToWide(target), ToWide(target));
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].folder, folderText);
        // The store writes each round to every other file before
        // "absCoord", so whatever the kill cut, every file holds the frames
        // that "absCoord" holds: those are converted, all of them. A kill
        // between the other files and "absCoord" leaves the others a round
        // longer: the operator is told so and the raw folder stays
        // (renamed) for that round. Otherwise the folder goes.
        EXPECT_EQ(rides[0].frames, stored.size());
        const bool whole = rides[0].written;
        if (whole)
        {
            EXPECT_TRUE(rides[0].kept.empty());
        }
        else
        {
            EXPECT_TRUE(rides[0].partial) << ToUtf8(rides[0].message);
            EXPECT_NE(rides[0].message.find(L"каналы записаны не до конца"), std::wstring::npos)
                << ToUtf8(rides[0].message);
            EXPECT_TRUE(fs::is_directory(platform::ToNativePath(rides[0].kept)))
                << ToUtf8(rides[0].kept);
        }
        EXPECT_FALSE(fs::exists(folder));
        const std::wstring fileLine =
            (whole ? L"Записан файл: " : L"Записан не полностью файл: ") + rides[0].file + L" [" +
            std::to_wstring(rides[0].frames) + L" кадров]";
        size_t found = 0, fileLines = 0;
        for (const auto& [level, text] : log.Since())
        {
            found += level == 2 && text.ends_with(L"поездки: " + folderText) ? 1 : 0;
            // The partial line goes on with the recovery's own words.
            const bool line = whole ? level == 3 && text == fileLine
                                    : level == 1 && text.starts_with(fileLine + L" (");
            fileLines += line ? 1 : 0;
        }
        EXPECT_EQ(found, 1u);
        EXPECT_EQ(fileLines, 1u);

        // The ride runs towards increasing coordinates: the file's array is
        // the store's, frame by frame.
        auto ds = std::make_shared<VDataSet>();
        ASSERT_TRUE(ds->OpenFile(VFileName(rides[0].file), 1));
        EXPECT_EQ(ds->GetFrameCount(), rides[0].frames);
        ASSERT_TRUE(ds->Load(4));
        EXPECT_TRUE(ds->absCoord.GetValues() ==
                    std::vector<double>(stored.begin(), stored.begin() + rides[0].frames));
        EXPECT_EQ(ds->GetMoveDirection(), 1);
    }
}
