// The program's start after a ride was killed: the dead process's ride
// folder becomes a measurement file, and the journal says so.
#include "rt/tests/ride/recovery_kit.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

// Before, the folder of a ride killed with SIGKILL stayed in Kolvet3/temp
// for ever, with no line in the journal and no measurement file.
TEST(RtProgram, RideOfAKilledProcessIsConvertedAtStart)
{
    TempFolder home;
    // The child records in this test program's temp folder; the folder then
    // moves into the program's home as the dead process left it. The kill
    // waits for the writer's first frames: an optimised child hands 350
    // frames to its store before the writer has completed one.
    const recoverykit::KilledRide child = recoverykit::KillRideAt(350, 20350, 1);
    ASSERT_TRUE(child.killed);
    const std::string name = "lavesta." + std::to_string(child.pid) + ".0";
    const fs::path made =
        platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()) / name;
    const uint64_t stored = fs::file_size(made / "absCoord.tmp") / sizeof(double);
    ASSERT_GE(stored, child.last.written);
    ASSERT_GT(stored, 0u);
    const fs::path temp = home.File("Kolvet3/temp");
    fs::create_directories(temp);
    fs::copy(made, temp / name, fs::copy_options::recursive);
    fs::remove_all(made);

    const pid_t pid = shelltest::SpawnProgram({LAVESTA_PROGRAM}, shelltest::HomeEnvironment(home));
    ASSERT_GT(pid, 0);
    bool shown = false;
    for (int i = 0; i < 600 && !shown; ++i)
    {
        shown = shelltest::WindowShown("^Лавеста ");
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(shelltest::WaitProgram(pid), 0);

    std::string log;
    for (const auto& entry : fs::directory_iterator(home.File("Kolvet3/log")))
        log += shelltest::ReadBytes(entry.path());
    EXPECT_NE(log.find("| warn]  Найдена временная папка прерванной поездки: " +
                       (temp / name).string() + "\r\n"),
              std::string::npos)
        << log;
    // Every file of the folder holds the frames of "absCoord" (written
    // last), or some hold more: then the raw folder is kept aside.
    std::smatch written;
    ASSERT_TRUE(std::regex_search(
        log, written,
        std::regex("\\] +Записан (не полностью )?файл: ([^\r\n]+\\.o5f) \\[([0-9]+) кадров\\]")))
        << log;
    EXPECT_EQ(written[3].str(), std::to_string(stored));
    EXPECT_FALSE(fs::exists(temp / name));
    EXPECT_EQ(fs::exists(temp / (name + ".kept")), written[1].matched);

    // Every frame the store had written, with its values.
    auto ds = std::make_shared<VDataSet>();
    ASSERT_TRUE(ds->OpenFile(VFileName(ToWide(written[2].str())), 1));
    ASSERT_TRUE(ds->Load(4));
    ASSERT_TRUE(ds->Load(29));
    const auto& abs = ds->absCoord.GetValues();
    const auto& level = ds->GetParameter(29).GetValues();
    ASSERT_EQ(abs.size(), stored);
    ASSERT_EQ(level.size(), stored);
    uint64_t firstWrong = stored;
    for (uint32_t i = 0; i < stored && firstWrong == stored; ++i)
    {
        const VRtParameter f = recoverykit::RecoveryFrame(i);
        if (abs[i] != f.absCoord || level[i] != f.level.value)
            firstWrong = i;
    }
    EXPECT_EQ(firstWrong, stored) << "the first frame that differs";
}
