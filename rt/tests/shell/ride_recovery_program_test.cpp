// The program's start after a ride was killed: the dead process's ride
// folder becomes a measurement file, and the journal says so.
#include "rt/tests/ride/recovery_kit.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "rt/shell/notice_bar.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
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
    const bool shown = shelltest::WaitForWindow("^Лавеста ", 600);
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

namespace
{
// The per-frame files of a ride folder and their lengths.
std::map<std::string, uintmax_t> RecoveryFileSizes(const fs::path& folder)
{
    std::map<std::string, uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            sizes[entry.path().filename().string()] = entry.file_size();
    return sizes;
}
} // namespace

// Before, the start-up conversion ran before any window showed, with Ctrl+C
// and SIGTERM held back: a long one showed nothing and could not be ended.
// Now it shows the progress window and a SIGTERM ends it after the ride
// being converted, the program ending as asked and every folder not
// converted left whole for the next start.
TEST(RtProgram, StartUpRecoveryShowsItsProgressAndEndsOnSigterm)
{
    TempFolder home;
    const recoverykit::KilledRide child = recoverykit::KillRideAt(20000, 40000, 19000);
    ASSERT_TRUE(child.killed);
    const fs::path made = platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()) /
                          ("lavesta." + std::to_string(child.pid) + ".0");
    const std::map<std::string, uintmax_t> original = RecoveryFileSizes(made);
    const fs::path temp = home.File("Kolvet3/temp");
    fs::create_directories(temp);
    // Six rides of the dead process, each a few seconds of conversion.
    constexpr int rides = 6;
    for (int i = 0; i < rides; ++i)
        fs::copy(made, temp / ("lavesta." + std::to_string(child.pid) + "." + std::to_string(i)),
                 fs::copy_options::recursive);
    fs::remove_all(made);

    const pid_t pid = shelltest::SpawnProgram({LAVESTA_PROGRAM}, shelltest::HomeEnvironment(home));
    ASSERT_GT(pid, 0);
    bool shown = false;
    for (int i = 0; i < 1200 && !shown; ++i)
    {
        shown = shelltest::WindowShown("^Восстановление поездок$");
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(shelltest::WaitProgram(pid), 0);

    std::string log;
    for (const auto& entry : fs::directory_iterator(home.File("Kolvet3/log")))
        log += shelltest::ReadBytes(entry.path());
    EXPECT_NE(log.find("Восстановление поездок прервано"), std::string::npos) << log;
    // Converted whole, or in part with the raw folder kept aside.
    int converted = 0;
    for (const std::string said : {"  Записан файл: ", "  Записан не полностью файл: "})
        for (size_t at = 0; (at = log.find(said, at)) != std::string::npos; ++at)
            ++converted;
    int whole = 0;
    for (int i = 0; i < rides; ++i)
    {
        const fs::path folder =
            temp / ("lavesta." + std::to_string(child.pid) + "." + std::to_string(i));
        if (!fs::exists(folder))
            continue;
        EXPECT_EQ(RecoveryFileSizes(folder), original) << folder;
        ++whole;
    }
    EXPECT_GE(whole, 1) << log;
    EXPECT_EQ(converted + whole, rides) << log;
}

// What the start-up conversion did is shown in the window, in the notice
// strip: no box that waits for the operator. Before, it was in the journal
// only.
TEST(RtProgram, StartUpRecoveryTellsTheOperatorInTheWindow)
{
    shelltest::ClearConfigFolder();
    const recoverykit::KilledRide child = recoverykit::KillRideAt(350, 20350, 1);
    ASSERT_TRUE(child.killed);
    const std::wstring folder = platform::FromNativePath(
        platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()) /
        ("lavesta." + std::to_string(child.pid) + ".0"));

    VRtMainFrame* frame = shelltest::MakeFrame();
    VRtNoticeBar* bar = frame->GetNoticeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    const std::wstring text = bar->GetText();
    EXPECT_EQ(text.rfind(L"Восстановление поездок: ", 0), 0u) << text;
    std::wsmatch file;
    ASSERT_TRUE(std::regex_search(
        text, file,
        std::wregex(L"Поездка из папки " +
                    std::regex_replace(folder, std::wregex(LR"([.^$|()\[\]{}*+?\\])"), L"\\$&") +
                    L":\nзаписан (не полностью )?файл (.+\\.o5f) \\(\\d+ кадров\\)")))
        << text;
    EXPECT_TRUE(fs::exists(platform::ToNativePath(file[2].str())));
    EXPECT_FALSE(fs::exists(platform::ToNativePath(folder)));
    shelltest::CloseFrame(frame);
    fs::remove(platform::ToNativePath(file[2].str()));
    std::error_code ignored;
    fs::remove_all(platform::ToNativePath(folder + L".kept"), ignored);
}
