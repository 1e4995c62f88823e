// A window manager on the test's display for one test: without one the X
// server never marks a window maximised.
#include "shell_test_kit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace shelltest
{
namespace
{
// Whether a window manager has announced itself on the root window.
bool WindowManagerAnnounced(Display* display, Atom check)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &left, &data);
    const bool announced = status == Success && type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return announced;
}
} // namespace

VWindowManager::VWindowManager()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // A manager that ran before may have left its mark behind.
    XDeleteProperty(display, DefaultRootWindow(display), check);
    XSync(display, False);
    char program[] = "openbox", noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        pid = -1;
    for (int i = 0; pid > 0 && i < 400 && !ready; ++i)
    {
        ready = WindowManagerAnnounced(display, check);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    XCloseDisplay(display);
}

VWindowManager::~VWindowManager()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
} // namespace shelltest
