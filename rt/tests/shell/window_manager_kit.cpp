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
// The window a property of the window names, or 0 (also for a window that
// is gone).
Window NamedWindow(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data);
    Window named = 0;
    if (status == Success && type == XA_WINDOW && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return named;
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Whether a running window manager has announced itself: the root window
// names a window that names itself (a manager that ended leaves the root's
// mark behind).
bool WindowManagerAnnounced(Display* display, Atom check)
{
    const Window named = NamedWindow(display, DefaultRootWindow(display), check);
    if (!named)
        return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const bool alive = NamedWindow(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return alive;
}
} // namespace

VWindowManager::VWindowManager()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // A display that has its manager already (not the test's own server)
    // keeps it.
    ready = WindowManagerAnnounced(display, check);
    char program[] = "openbox", noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    if (!ready && posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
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
    // Gone for the X server too before the next test makes its windows.
    if (Display* display = XOpenDisplay(nullptr))
    {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 400 && WindowManagerAnnounced(display, check); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XCloseDisplay(display);
    }
}
} // namespace shelltest
