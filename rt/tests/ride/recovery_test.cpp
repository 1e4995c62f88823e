#include "rt/ride/recovery.h"

#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/recovery_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using recoverykit::RecoveryFrame;
using recoverykit::RecoveryReport;
using ridetest::TempRoot;

size_t CountRecoveryLines(const rttest::LogLines& lines, int level, const std::wstring& text)
{
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(),
        [&](const auto& line) { return line.first == level && line.second == text; }));
}

// Each test starts on an empty temp folder, with the detection options at
// their defaults, and converts into folders of its own.
class RideRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        fs::create_directories(outputs.File("target"));
        fs::create_directories(outputs.File("fallback"));
    }
    void TearDown() override { ridetest::ClearTempRoot(); }

    std::vector<VRecoveredRide> Recover() const
    {
        return RecoverOrphanedRides(outputs.WFile("target"), outputs.WFile("fallback"));
    }

    static fs::path ChildFolder(pid_t child)
    {
        return TempRoot() / ("lavesta." + std::to_string(child) + ".0");
    }

    TempFolder outputs;
};
} // namespace

// A ride killed (SIGKILL) at a frame is converted at the next start into a
// measurement file of every frame its store had written; before, the folder
// of the dead process stayed in the temp folder for ever. A child killed
// before its first flush leaves a folder without frames: kept and named.
TEST_F(RideRecoveryTest, KilledRideBecomesAFileOfEveryWrittenFrame)
{
    // Kill points: the frame count the child has reported before the kill
    // (0: the section is open, no frame written); the child runs on past it
    // while the kill is on its way.
    for (uint32_t killAt : {0u, 1u, 99u, 100u, 250u, 777u, 1999u, 4321u})
    {
        SCOPED_TRACE(killAt);
        const recoverykit::KilledRide child =
            recoverykit::KillRideAt(killAt, killAt == 0 ? 0 : killAt + 20000);
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(child.opened);
        ASSERT_TRUE(child.killed);
        const RecoveryReport said = child.last;

        // What the store had written: at least the flushes the child saw
        // completed, at most the frames it had handed. Not always whole
        // flushes: the kernel ends a write that a SIGKILL meets at a page
        // boundary of the file, so the last flush of "absCoord" can be cut
        // short (the other files, written before it, hold every frame it
        // holds: the values of each frame are compared below).
        const fs::path folder = ChildFolder(child.pid);
        const uint64_t stored = fs::file_size(folder / "absCoord.tmp") / sizeof(double);
        EXPECT_GE(stored, said.written);
        EXPECT_LE(stored, said.handed + 1u);
        EXPECT_FALSE(fs::exists(folder / "flag_finalized.tmp"));
        const std::wstring folderText = platform::FromNativePath(folder);

        rttest::LogMark log;
        const std::vector<VRecoveredRide> rides = Recover();
        ASSERT_EQ(rides.size(), 1u);
        EXPECT_EQ(rides[0].folder, folderText);
        EXPECT_EQ(CountRecoveryLines(log.Since(), 2,
                                     L"Найдена временная папка прерванной поездки: " + folderText),
                  1u);
        if (stored == 0)
        {
            EXPECT_FALSE(rides[0].written);
            EXPECT_TRUE(fs::exists(folder / "absCoord.tmp"));
            EXPECT_EQ(CountRecoveryLines(log.Since(), 1,
                                         L"Временная папка поездки сохранена: " + folderText),
                      1u);
            EXPECT_EQ(CountRecoveryLines(log.Since(), 1,
                                         L"Сбой при записи файла: " + rides[0].file +
                                             L" (Отсутствует абсолютная координата. Файл не может "
                                             L"быть сохранён)"),
                      1u);
            // The next start tries it again and keeps it again.
            EXPECT_EQ(Recover().size(), 1u);
            EXPECT_TRUE(fs::exists(folder / "absCoord.tmp"));
            fs::remove_all(folder);
            continue;
        }
        ASSERT_TRUE(rides[0].written);
        EXPECT_EQ(rides[0].frames, stored);
        EXPECT_EQ(CountRecoveryLines(log.Since(), 3,
                                     L"Записан файл: " + rides[0].file + L" [" +
                                         std::to_wstring(stored) + L" кадров]"),
                  1u);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(ToUtf8(rides[0].file).starts_with(outputs.File("target/11001_1_")))
            << ToUtf8(rides[0].file);

        // The file holds each written frame's own values.
        auto ds = std::make_shared<VDataSet>();
        ASSERT_TRUE(ds->OpenFile(VFileName(rides[0].file), 1));
        EXPECT_EQ(ds->GetFrameCount(), stored);
        ASSERT_TRUE(ds->Load(4));
        ASSERT_TRUE(ds->Load(29));
        ASSERT_TRUE(ds->Load(7));
        ASSERT_TRUE(ds->Load(10));
        const auto& abs = ds->absCoord.GetValues();
        const auto& level = ds->GetParameter(29).GetValues();
        const auto& speed = ds->GetParameter(7).GetValues();
        const auto& dpp = ds->dpp.GetValues();
        ASSERT_EQ(abs.size(), stored);
        ASSERT_EQ(level.size(), stored);
        ASSERT_EQ(speed.size(), stored);
        ASSERT_EQ(dpp.size(), stored);
        uint64_t firstWrong = stored;
        for (uint32_t i = 0; i < stored && firstWrong == stored; ++i)
        {
            const VRtParameter f = RecoveryFrame(i);
            if (abs[i] != f.absCoord || level[i] != f.level.value || speed[i] != f.speed ||
                dpp[i] != static_cast<uint32_t>(f.dpp))
                firstWrong = i;
        }
        EXPECT_EQ(firstWrong, stored) << "the first frame that differs";
    }
}

// A folder has no owner when the process of its name is gone, a zombie or
// runs another program (its id given again), and when it is this process's
// own (nothing of this process exists at start); a running instance of this
// program keeps its folders, and names the store never writes are left.
TEST_F(RideRecoveryTest, FoldersWithoutARunningOwnerAreFoundByName)
{
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t live = fork();
    ASSERT_GE(live, 0);
    if (live == 0)
    {
        close(hold[1]);
        char byte = 0;
        while (read(hold[0], &byte, 1) > 0)
        {
        }
        _exit(0);
    }
    close(hold[0]);

    // "cat" on a pipe of ours; the pipe closed on exec tells it runs.
    int input[2], exec[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe2(exec, O_CLOEXEC), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0)
    {
        dup2(input[0], 0);
        close(input[0]);
        close(input[1]);
        close(exec[0]);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    close(exec[1]);
    char byte = 0;
    ASSERT_EQ(read(exec[0], &byte, 1), 0);
    close(exec[0]);

    const pid_t zombie = fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0)
        _exit(0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);

    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);

    struct Case
    {
        std::string name;
        bool found;
        uint64_t index, aside;
    };
    const std::string g = std::to_string(gone);
    const std::vector<Case> cases = {
        {"lavesta." + std::to_string(live) + ".0", false, 0, 0},
        {"lavesta." + std::to_string(live) + ".1.2", false, 1, 2},
        {"lavesta." + std::to_string(other) + ".0", true, 0, 0},
        {"lavesta." + std::to_string(zombie) + ".4", true, 4, 0},
        {"lavesta." + std::to_string(getpid()) + ".0", true, 0, 0},
        {"lavesta." + g + ".0", true, 0, 0},
        {"lavesta." + g + ".2.3", true, 2, 3},
        {"lavesta." + g + ".01", false, 0, 0},
        {"lavesta." + g + ".1.0", false, 0, 0},
        {"lavesta." + g + ".1.x", false, 0, 0},
        {"lavesta." + g + ".1.1.1", false, 0, 0},
        {"lavesta." + g, false, 0, 0},
        {"lavesta.x.1", false, 0, 0},
        {"other." + g + ".1", false, 0, 0},
    };
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t, std::wstring>> expected;
    for (const Case& c : cases)
    {
        fs::create_directories(TempRoot() / c.name);
        if (c.found)
            expected.emplace_back(std::stoull(c.name.substr(8)), c.index, c.aside,
                                  platform::FromNativePath(TempRoot() / c.name));
    }
    // A file of a ride folder's name is no ride folder.
    testprofile::WriteFile(TempRoot() / ("lavesta." + g + ".5"), "");
    std::sort(expected.begin(), expected.end());

    std::vector<std::tuple<uint64_t, uint64_t, uint64_t, std::wstring>> found;
    for (const VOrphanedRideFolder& f : FindOrphanedRideFolders())
        found.emplace_back(f.processId, f.index, f.aside, f.path);
    EXPECT_EQ(found, expected);

    close(hold[1]);
    close(input[1]);
    EXPECT_EQ(waitpid(live, nullptr, 0), live);
    EXPECT_EQ(waitpid(other, nullptr, 0), other);
    EXPECT_EQ(waitpid(zombie, nullptr, 0), zombie);
}
