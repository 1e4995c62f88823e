// Helpers of the shell tests: frames built in this process on the test
// profile's folders, and the program itself run as a child.
#pragma once

#include "baselib/folders.h"
#include "rt/shell/main_frame.h"
#include "uilib/tests/gui_kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <deque>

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
} // namespace shelltest
