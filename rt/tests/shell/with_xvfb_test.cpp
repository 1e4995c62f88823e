// scripts/with-xvfb, the X server of every window test: runs started at
// once each get a display of their own, the command's exit code comes back,
// the server ends with the script however the script ends, and it keeps a
// connection it has not greeted yet when its last other client leaves.
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string withXvfb = SOURCE_ROOT "/scripts/with-xvfb";

// Whether the process is gone: absent, or dead and not yet reaped by
// whoever took it over.
bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return text.empty() || paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ProcessEnded(pid))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Ends the script at the end of the test unless it was waited for (a
// SIGTERM, so that it removes its folder).
struct ScriptGuard
{
    pid_t script;
    ~ScriptGuard()
    {
        if (script > 0 && kill(script, SIGTERM) == 0)
            waitpid(script, nullptr, 0);
    }
};

// Waits until the file holds a whole line; its text.
std::string WaitForWholeLine(const std::filesystem::path& file, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string text;
    while ((text = shelltest::ReadBytes(file)).find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return text;
}
} // namespace

// Before, each run picked a display number from the lock files and then
// started its server: two runs at once could take the same number, and one
// program found a server that would not let it in.
TEST(WithXvfb, RunsStartedTogetherEachHaveTheirOwnScreen)
{
    TempFolder folder;
    const int runs = 8;
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; ++i)
    {
        // Each command holds its display a while, so that all are up at once.
        pids.push_back(shelltest::SpawnProgram(
            {withXvfb, "--screen", "1023x768x24", "/bin/sh", "-c",
             "echo \"$DISPLAY $(xdotool getdisplaygeometry)\" >\"$1\"; sleep 1; exit 3", "sh",
             folder.File("run" + std::to_string(i))},
            {}));
        ASSERT_GT(pids.back(), 0);
    }
    std::set<std::string> displays;
    for (int i = 0; i < runs; ++i)
    {
        EXPECT_EQ(shelltest::WaitProgram(pids[i]), 3) << i;
        std::istringstream said(shelltest::ReadBytes(folder.File("run" + std::to_string(i))));
        std::string display, width, height;
        said >> display >> width >> height;
        EXPECT_EQ(width + "x" + height, "1023x768") << i;
        EXPECT_TRUE(displays.insert(display).second) << display;
    }
}

// A test's time limit kills the script (kill -9) or asks it to end: the
// command and its X server end too, instead of holding a display and the
// test runner's output.
TEST(WithXvfb, ServerAndCommandEndWithTheScript)
{
    for (const int sig : {SIGKILL, SIGTERM})
    {
        SCOPED_TRACE(sig);
        TempFolder folder;
        const std::string said = folder.File("said");
        // The command says its process id and cookie file once it runs,
        // then waits to be ended.
        const pid_t script = shelltest::SpawnProgram(
            {withXvfb, "/bin/sh", "-c",
             "echo $$ $XAUTHORITY >\"$1.part\"; mv \"$1.part\" \"$1\"; exec sleep 120", "sh", said},
            {});
        ASSERT_GT(script, 0);
        // Whatever fails below, the script does not outlive the test.
        ScriptGuard guard{script};
        std::istringstream ids(WaitForWholeLine(said, std::chrono::seconds(60)));
        pid_t command = 0;
        std::string cookies;
        ASSERT_TRUE(ids >> command >> cookies) << ids.str();
        const pid_t server = shelltest::ChildRunning(script, "Xvfb");
        ASSERT_GT(server, 0);

        ASSERT_EQ(kill(script, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(script, &status, 0), script);
        guard.script = -1;
        if (sig == SIGKILL)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
        EXPECT_TRUE(EndsWithin(command, std::chrono::seconds(10)));
        EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
        // A killed script leaves its folder behind; the test's is removed.
        const std::filesystem::path work = std::filesystem::path(cookies).parent_path();
        std::error_code ec;
        if (work.filename().string().starts_with("with-xvfb."))
            std::filesystem::remove_all(work, ec);
    }
}

// A program slowed by a loaded machine has connected, and the server has
// not read its greeting yet, when a short-lived client (a window search)
// leaves. Before, the server reset as its last greeted client left and
// dropped that connection: the program could not open its display.
TEST(WithXvfb, AConnectionNotYetGreetedOutlivesTheLastClient)
{
    TempFolder folder;
    const std::string said = folder.File("said");
    const pid_t script = shelltest::SpawnProgram(
        {withXvfb, "/bin/sh", "-c",
         "echo \"$DISPLAY $XAUTHORITY\" >\"$1.part\"; mv \"$1.part\" \"$1\"; exec sleep 120", "sh",
         said},
        {});
    ASSERT_GT(script, 0);
    ScriptGuard guard{script};
    std::istringstream where(WaitForWholeLine(said, std::chrono::seconds(60)));
    std::string display, cookies;
    ASSERT_TRUE(where >> display >> cookies) << where.str();

    const int slow = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(slow, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(std::system(("DISPLAY=" + display + " XAUTHORITY=" + cookies +
                           " xdotool getdisplaygeometry >/dev/null")
                              .c_str()),
              0);
    // Time for the server to see the other client go; then the greeting
    // (little-endian, protocol 11.0, no cookie) gets an answer, refusal
    // or not, on a connection that is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::uint8_t greeting[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(send(slow, greeting, sizeof(greeting), MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof(greeting)));
    timeval limit{10, 0};
    setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    std::uint8_t answer[8] = {};
    EXPECT_GT(recv(slow, answer, sizeof(answer), 0), 0);
    close(slow);
}
