// For the benchmarks that open real windows: without a display the program
// runs itself again under its own X server (scripts/with-xvfb, which ends
// the server with the program), and a wx application
// with an event loop is set up for the windows measured.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Returns when a display is there; otherwise replaces the process.
inline void NeedDisplay(char** argv)
{
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        return;
    if (std::getenv("LAVESTA_BENCH_XVFB"))
    {
        std::fprintf(stderr, "no display even under with-xvfb\n");
        std::exit(2);
    }
    setenv("LAVESTA_BENCH_XVFB", "1", 1);
    static char xvfb[] = LAVESTA_WITH_XVFB, s[] = "--screen", screen[] = "1280x1024x24",
                end[] = "--";
    std::vector<char*> args{xvfb, s, screen, end};
    for (char** arg = argv; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror(LAVESTA_WITH_XVFB);
    std::exit(2);
}

// The toolkit for the length of main.
class VBenchGui
{
public:
    VBenchGui(int& argc, char** argv)
    {
        wxApp::SetInstance(new wxApp);
        ok = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
        if (!ok)
            return;
        delete wxLog::SetActiveTarget(new wxLogStderr);
        loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(loop.get());
    }
    ~VBenchGui()
    {
        if (!ok)
            return;
        wxTheApp->ProcessPendingEvents();
        wxEventLoopBase::SetActive(nullptr);
        loop.reset();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    VBenchGui(const VBenchGui&) = delete;
    VBenchGui& operator=(const VBenchGui&) = delete;

    bool ok = false;

private:
    std::unique_ptr<wxEventLoopBase> loop;
};

// Destroys a top-level window and runs the toolkit until it is gone, so the
// next measurement starts without it.
inline void DestroyAndWait(wxWindow* window)
{
    wxWeakRef<wxWindow> ref(window);
    window->Destroy();
    while (ref)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}
