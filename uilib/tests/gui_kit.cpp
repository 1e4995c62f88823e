#include "uilib/tests/gui_kit.h"

#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

namespace uitest
{
namespace
{
// The application of the test program, started before the first test.
class VWxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The user data tree of this program lives in a folder of its own.
        testprofile::Profile();
        static int argc = 1;
        static char name[] = "uilib_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
        // wx's own complaints go to the standard error, never into a modal
        // box that nothing would answer.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(loop.get());
    }
    void TearDown() override
    {
        for (wxWindow* w : wxTopLevelWindows)
            w->Destroy();
        Pump();
        wxEventLoopBase::SetActive(nullptr);
        loop.reset();
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    std::unique_ptr<wxEventLoopBase> loop;
};

[[maybe_unused]] ::testing::Environment* const theWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new VWxEnvironment);
} // namespace

VDialogScript::VDialogScript(std::deque<int> ids)
{
    for (int id : ids)
        Answer(id);
    Register();
}

VDialogScript::~VDialogScript()
{
    Unregister();
}

int VDialogScript::Enter(wxDialog* dialog)
{
    VShownDialog d;
    d.className = wxString(dialog->GetClassInfo()->GetClassName()).ToStdString();
    d.caption = dialog->GetTitle().ToStdWstring();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
    {
        d.message = box->GetMessage().ToStdWstring();
        d.style = box->GetMessageDialogStyle();
    }
    else if (auto* dir = dynamic_cast<wxDirDialogBase*>(dialog))
    {
        d.message = dir->GetMessage().ToStdWstring();
        d.style = dir->GetWindowStyle();
    }
    else if (auto* file = dynamic_cast<wxFileDialogBase*>(dialog))
    {
        // The native file dialog keeps its title as its message.
        d.message = file->GetMessage().ToStdWstring();
        d.style = file->GetWindowStyle();
        d.fileName = file->GetFilename().ToStdWstring();
    }
    shown.push_back(d);
    if (answers.empty())
    {
        ADD_FAILURE() << "unexpected dialog " << d.className << " \"" << wxString(d.caption)
                      << "\": " << wxString(d.message);
        return wxID_CANCEL;
    }
    const std::function<int(wxDialog*)> action = std::move(answers.front());
    answers.pop_front();
    return action(dialog);
}

void Pump()
{
    wxTheApp->ProcessPendingEvents();
    while (g_main_context_iteration(nullptr, FALSE))
    {
    }
    wxTheApp->ProcessPendingEvents();
}

namespace
{
// Sleeps until the main loop has something to do (an X event, a timer, an
// event queued by another thread) or the wake-up time has passed, and runs
// it; never more often than once a millisecond, so that a source that is
// always ready cannot turn the wait into a spin.
void WaitForWork(std::chrono::milliseconds wakeUp)
{
    const auto start = std::chrono::steady_clock::now();
    GSource* timer = g_timeout_source_new(guint(wakeUp.count()));
    g_source_set_callback(
        timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1));
}
} // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    // Conditions that no event announces (a flag of another thread, a file
    // of a child process) are looked at again at least this often.
    constexpr std::chrono::milliseconds wakeUp(10);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now > end)
            return false;
        Pump();
        if (!done())
            WaitForWork(std::min(wakeUp, std::chrono::ceil<std::chrono::milliseconds>(end - now)));
    }
    return true;
}

bool Click(wxWindow* top, int id)
{
    wxWindow* control = top->FindWindow(id);
    if (!control)
        return false;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(control);
    control->ProcessWindowEvent(click);
    return true;
}

wxImage Capture(wxWindow* window)
{
    // Without a window manager the X server's root window holds every
    // top-level window as drawn, at its screen rectangle.
    const wxRect r = window->GetScreenRect();
    Display* display = XOpenDisplay(nullptr);
    if (!display || r.IsEmpty())
        return wxImage();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height,
                             AllPlanes, ZPixmap);
    wxImage image;
    if (shot)
    {
        image.Create(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
            {
                const unsigned long p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

wxImage CaptureDrawn(wxWindow* window, std::chrono::milliseconds limit)
{
    wxImage last;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        Pump();
        window->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wxImage now = Capture(window);
        if (!now.IsOk())
            continue;
        const unsigned char* d = now.GetData();
        const size_t n = size_t(now.GetWidth()) * now.GetHeight() * 3;
        const bool uniform = std::all_of(d, d + n, [&](unsigned char c) { return c == d[0]; });
        if (!uniform && last.IsOk() && PictureDistance(now, last) == 0)
            return now;
        last = now;
    }
    return last;
}

double PictureDistance(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return 255;
    const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 3;
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += std::abs(int(pa[i]) - int(pb[i]));
    return n ? sum / n : 0;
}

std::string KeepPicture(const wxImage& image, const std::string& name)
{
    const char* dir = std::getenv("UILIB_CAPTURE_DIR");
    if (!dir || !image.IsOk())
        return std::string();
    const std::string path = std::string(dir) + "/" + name + ".png";
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}
} // namespace uitest
