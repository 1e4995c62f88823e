// scripts/run-lavesta without a display: the program runs on a virtual X
// server of the script's own, and the script says so.
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Whether a socket file at the path is left over from a server that has
// gone: present, and nobody accepts on it. Another run on the machine may
// take a freed display number at once, and its live socket is no leftover.
bool RunScriptStaleSocket(const std::string& path)
{
    const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const bool refused =
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != ENOENT;
    close(probe);
    return refused;
}
} // namespace

// Before, the terminal showed nothing while the program ran unseen on a
// hidden X server. Now the script names the display and the program's
// process id, and Ctrl+C (SIGINT to its process group) ends the program,
// which saves its settings, and then the X server.
TEST(RtRunScript, WithoutDisplayItSaysWhereTheProgramRunsAndCtrlCEndsIt)
{
    TempFolder home;
    auto env = shelltest::HomeEnvironment(home);
    env["BUILD_DIR"] = fs::path(LAVESTA_PROGRAM).parent_path().parent_path().string();
    std::vector<std::string> entries = shelltest::ProgramEnvironment(env);
    std::vector<char*> envp;
    for (std::string& e : entries)
        if (!e.starts_with("DISPLAY="))
            envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bash = "bash", script = SOURCE_ROOT "/scripts/run-lavesta", noBuild = "--no-build",
                homeOption = "--home", homeFolder = home.File("");
    char* argv[] = {bash.data(),       script.data(),     noBuild.data(),
                    homeOption.data(), homeFolder.data(), nullptr};

    // As from a terminal: a process group of its own, Ctrl+C not ignored.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "bash", &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    ASSERT_EQ(spawned, 0);

    FILE* said = fdopen(out[0], "r");
    ASSERT_NE(said, nullptr);
    std::string text;
    char line[512];
    for (int i = 0; i < 2 && std::fgets(line, sizeof line, said); ++i)
        text += line;
    std::smatch where;
    ASSERT_TRUE(std::regex_search(
        text, where,
        std::regex("lavesta runs unseen on the virtual X server :([0-9]+) .*\n"
                   ".*lavesta has process id ([0-9]+); stop it with Ctrl\\+C here or kill \\2;")))
        << text;
    const std::string display = where[1];
    const pid_t program = static_cast<pid_t>(std::stol(where[2]));
    // The script's X server (a server that picks its display number itself
    // writes no lock file to find it by).
    const pid_t server = shelltest::ChildRunning(pid, "Xvfb");
    EXPECT_GT(server, 0);
    // Whatever fails below, neither the program nor its X server outlives
    // the test (they would hold the test runner's output open).
    struct Reaper
    {
        pid_t program;
        pid_t server;
        static void KillIf(pid_t pid, const char* name)
        {
            std::error_code ec;
            if (pid > 0 &&
                fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == name)
                kill(pid, SIGKILL);
        }
        ~Reaper()
        {
            KillIf(program, fs::path(LAVESTA_PROGRAM).filename().c_str());
            KillIf(server, "Xvfb");
        }
    } reaper{program, server};

    // That process is the program, and its window is on that display. The
    // script says the id from the subshell that then becomes the program:
    // until its exec the process is still the shell.
    std::error_code ec;
    fs::path exe;
    for (int i = 0; i < 100 && exe.filename() != fs::path(LAVESTA_PROGRAM).filename(); ++i)
    {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        exe = fs::read_symlink("/proc/" + std::to_string(program) + "/exe", ec);
    }
    EXPECT_EQ(exe.filename(), fs::path(LAVESTA_PROGRAM).filename());
    const std::string search =
        "DISPLAY=:" + display + " xdotool search --name '^Лавеста' >/dev/null 2>&1";
    bool shown = false;
    for (int i = 0; i < 600 && !shown; ++i)
    {
        shown = std::system(search.c_str()) == 0;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown);

    ASSERT_EQ(kill(-pid, SIGINT), 0);
    EXPECT_EQ(shelltest::WaitProgram(pid), 0);
    std::fclose(said);
    // The script's X server has ended and left no socket behind.
    EXPECT_FALSE(server > 0 && fs::exists("/proc/" + std::to_string(server)));
    EXPECT_FALSE(RunScriptStaleSocket("/tmp/.X11-unix/X" + display));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(program)));
    EXPECT_TRUE(fs::exists(home.File("Kolvet3/config/.lavesta")));
}
