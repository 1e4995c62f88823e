// Helpers of the shell tests: frames built in this process on the test
// profile's folders, and the program itself run as a child.
#pragma once

#include "baselib/folders.h"
#include "baselib/tests/temp_folder.h"
#include "rt/shell/main_frame.h"
#include "uilib/tests/gui_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <deque>

extern char** environ;

namespace shelltest
{
inline std::filesystem::path ConfigFolder()
{
    return VFolders::Instance().GetConfigFolder().GetFullPath();
}
inline std::filesystem::path LogFolder()
{
    return VFolders::Instance().GetLogFolder().GetFullPath();
}

// Runs a shell command; its exit status, and its output and errors in out.
inline int RunShell(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file of the configuration folder removed: each frame starts afresh.
inline void ClearConfigFolder()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ConfigFolder(), ignored))
        std::filesystem::remove(entry.path(), ignored);
}

// A UDP socket on a free loopback port.
class VUdpPort
{
public:
    VUdpPort()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~VUdpPort() { Close(); }
    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    // One datagram, or empty when none came within the seconds.
    std::string Receive(int seconds)
    {
        timeval limit{seconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        char buffer[65536];
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        return got > 0 ? std::string(buffer, got) : std::string();
    }
    // One datagram to a loopback port; false when it did not go.
    bool SendTo(unsigned short to, const std::string& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(to);
        return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof(address)) == static_cast<ssize_t>(bytes.size());
    }
    int fd = -1;
    unsigned short port = 0;
};

// Loopback ports for a frame of this process; the start-up broadcast goes
// to a port of the kit that nobody reads.
inline VRtFrameSetup LoopbackSetup(unsigned short broadcastPort, unsigned short controlPort = 0)
{
    VRtFrameSetup setup;
    setup.ports.coordServer = 0;
    setup.ports.receiver = 0;
    setup.ports.coordPacket = 0;
    setup.ports.broadcast = broadcastPort;
    setup.ports.broadcastAddress = "127.0.0.1";
    setup.controlPort = controlPort;
    return setup;
}

// A main frame of this process on loopback ports, as the program makes it.
inline VRtMainFrame* MakeFrame(unsigned short controlPort = 0)
{
    static VUdpPort sink; // the start-up broadcast lands here unread
    return new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition, wxDefaultSize,
                            wxDEFAULT_FRAME_STYLE, LoopbackSetup(sink.port, controlPort));
}

// Answers the pop-up menus opened over a window: each one is counted and,
// once it is on the screen, gets the next command of the script (0 for
// none) and closes, so that the caller's PopupMenu returns.
class VPopupScript
{
public:
    VPopupScript(wxWindow* window, wxMenu& menu, std::deque<int> commands);
    ~VPopupScript();
    VPopupScript(const VPopupScript&) = delete;
    VPopupScript& operator=(const VPopupScript&) = delete;
    int opened = 0;

private:
    void OnOpen(wxMenuEvent& event);

    wxWindow* window;
    wxMenu& menu;
    std::deque<int> commands;
};

// A window manager (openbox) on this display while it lives, unless the
// display has one already; ready tells whether a manager serves it.
class VWindowManager
{
public:
    VWindowManager();
    ~VWindowManager();
    VWindowManager(const VWindowManager&) = delete;
    VWindowManager& operator=(const VWindowManager&) = delete;
    bool ready = false;

private:
    pid_t pid = -1;
};

// Destroys the frame (its destructor is the program's end) and waits for it.
inline void CloseFrame(VRtMainFrame* frame)
{
    wxWeakRef<wxWindow> ref(frame);
    frame->Destroy();
    // The toolkit deletes it at its next idle time, which a quiet display
    // may not bring by itself.
    uitest::PumpUntil(
        [&]
        {
            wxTheApp->ProcessIdle();
            return !ref;
        });
}
// The child's environment: this one with the changes.
inline std::vector<std::string>
ProgramEnvironment(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('='))))
            out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        out.push_back(name + "=" + value);
    return out;
}

inline pid_t SpawnProgram(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> env = ProgramEnvironment(changes);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The exit code, or -1 when the child had to be killed after the limit.
inline int WaitProgram(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(90))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child of the process that runs the program of that name; -1 when it
// has none. Only a process that is not threaded lists all its children.
inline pid_t ChildRunning(pid_t parent, const std::string& program)
{
    const std::string id = std::to_string(parent);
    std::ifstream children("/proc/" + id + "/task/" + id + "/children");
    for (pid_t child; children >> child;)
    {
        std::error_code ec;
        const std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec);
        if (exe.filename() == program)
            return child;
    }
    return -1;
}

// A child on its own home folder (profile) and loopback ports.
inline std::map<std::string, std::string> HomeEnvironment(const TempFolder& home)
{
    return {{"HOME", home.File("")},
            {"USERPROFILE", home.File("")},
            {"TEST_PROFILE_SET", home.File("")},
            {"LSAN_OPTIONS",
             std::string("suppressions=") + LSAN_SUPPRESSIONS + ":print_suppressions=0"},
            {"ASAN_OPTIONS", "detect_stack_use_after_return=0"},
            {"LAVESTA_COORD_PORT", "0"},
            {"LAVESTA_RECEIVER_PORT", "0"}};
}

// Whether a window whose title matches the pattern is on the display.
inline bool WindowShown(const std::string& title)
{
    return std::system(("xdotool search --name '" + title + "' >/dev/null 2>&1").c_str()) == 0;
}

// Whether such a window shows within `tenths` tenths of a second.
inline bool WaitForWindow(const std::string& title, int tenths)
{
    for (int i = 0; i < tenths; ++i)
    {
        if (WindowShown(title))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace shelltest
