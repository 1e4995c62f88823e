// One program per configuration folder: the lock file, and the second
// program as the operator meets it.
#include "rt/shell/instance_lock.h"
#include "shell_test_kit.h"

#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

TEST(RtInstanceLock, TheFirstHoldsTheSecondFindsItsProcessTheLockGoesWithIt)
{
    TempFolder folder;
    const std::wstring path = folder.WFile(".lavesta.lock");
    {
        VRtInstanceLock first(path);
        EXPECT_FALSE(first.IsAnotherRunning());
        // A lock is one per open file: a second open in this process is a
        // second program to it.
        VRtInstanceLock second(path);
        EXPECT_TRUE(second.IsAnotherRunning());
        EXPECT_EQ(second.GetOtherProcess(), static_cast<long>(getpid()));
    }
    VRtInstanceLock again(path);
    EXPECT_FALSE(again.IsAnotherRunning());

    // A folder where no file can be made stops nobody.
    VRtInstanceLock nowhere(folder.WFile("missing/.lavesta.lock"));
    EXPECT_FALSE(nowhere.IsAnotherRunning());

    const std::wstring text = AnotherProgramText(4242, 12500, 2424);
    for (const wchar_t* part : {L"Программа уже запущена (процесс 4242)", L"базу данных",
                                L"поездку в ней начать нельзя", L"12500", L"2424",
                                L"незавершённые поездки"})
        EXPECT_NE(text.find(part), std::wstring::npos) << ToUtf8(std::wstring(part));
    EXPECT_EQ(AnotherProgramText(0, 1, 2).find(L"процесс"), std::wstring::npos);
}

// Before: a second program looked the same as the first and said nothing;
// the log alone had the database's and the port's failures.
TEST(RtInstanceLock, ASecondProgramOnTheSameFoldersSaysSoAtStart)
{
    TempFolder home;
    const auto env = shelltest::HomeEnvironment(home);
    const pid_t first = shelltest::SpawnProgram({LAVESTA_PROGRAM}, env);
    ASSERT_GT(first, 0);
    const bool shown = shelltest::WaitForWindow("^Лавеста \\[\\]$", 600);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shelltest::WindowShown("^Программа уже запущена$"));

    const pid_t second = shelltest::SpawnProgram({LAVESTA_PROGRAM}, env);
    ASSERT_GT(second, 0);
    bool warned = false;
    for (int i = 0; i < 600 && !warned; ++i)
    {
        warned = shelltest::WindowShown("^Программа уже запущена$");
        if (!warned)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(warned);
    ASSERT_EQ(kill(second, SIGKILL), 0);
    shelltest::WaitProgram(second);

    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(shelltest::WaitProgram(first), 0);
    // The lock file names the first program.
    EXPECT_EQ(shelltest::ReadBytes(home.File("Kolvet3/config/.lavesta.lock")),
              std::to_string(first) + "\n");
}
