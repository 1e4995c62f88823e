// Long rides through the program's own file ride: the demo home (track
// database of a way long enough, settings of a fast file replay), its
// recorded ride replaced by a ride of 10 and 100 km (the demo-like and the
// rough rides of bench_long_ride), started in the main window as the
// operator starts it (F2, the way, the file, "OK"), shown while it runs and
// saved at its end ("Сохранить результаты измерений?" answered Yes), each in
// a child process of its own. Prints for each ride the frames per second
// from the start to the saved file and the child's peak resident size
// (ru_maxrss), then their ratios. Targets: the longest ride's peak within
// 1.2 times the shortest one's, and on the rough ride its time within 1.1
// times the shortest one's time per frame.
//
//   bench_program_ride [--km A,B,...]
//
// The windows are real: without a display the program runs itself again
// under an X server of its own (scripts/with-xvfb).
#include "rt/ride/folders.h"
#include "rt/shell/main_frame.h"
#include "rt/shell/start_ride_dialog.h"
#include "uilib/common/choosers.h"

#include "calclib/trackdb/track_database.h"

#include "baselib/folders.h"
#include "baselib/platform/allocator.h"

#include "broadcast_sink.h"
#include "gui_display.h"
#include "long_ride_kit.h"
#include "temp_home.h"

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Answers the start-of-ride dialog as the operator does (the station ways'
// page, "Поиск", the file, "OK") and every other box, the question whether
// to save, Yes.
class VProgramRideDialogs : public wxModalDialogHook
{
public:
    VProgramRideDialogs() { Register(); }
    ~VProgramRideDialogs() override { Unregister(); }
    VProgramRideDialogs(const VProgramRideDialogs&) = delete;
    VProgramRideDialogs& operator=(const VProgramRideDialogs&) = delete;

    bool started = false;

protected:
    int Enter(wxDialog* d) override
    {
        auto* dialog = dynamic_cast<VRtStartRideDialog*>(d);
        if (!dialog)
            return wxID_YES;
        dialog->wayBook->SetSelection(1);
        Click(dialog, VRtStartRideDialog::ID_FIND);
        Click(dialog, VRtStartRideDialog::ID_INM_SELECT);
        started = dialog->okButton->IsEnabled();
        return started ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    static void Click(wxWindow* top, int id)
    {
        wxWindow* control = top->FindWindow(id);
        if (!control)
            return;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(control);
        control->ProcessWindowEvent(click);
    }
};

void PumpEvents()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    wxTheApp->ProcessPendingEvents();
    while (loop && loop->Pending())
        loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

bool HasMeasurementFile(const fs::path& folder)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".o5f")
            return true;
    return false;
}

// The child: the home, the ride and the program's window; the exit status
// says how far it got.
int RunProgramRide(char* program, const fs::path& data, int km, bool rough)
{
    VRtDemoHome home;
    try
    {
        home = MakeDemoHome(fs::path(VFolders::Instance().GetConfigFolder().GetFullPath()), data);
        fs::remove(home.database);
        VTrackDbOptions options;
        options.wayKm = std::max(30, km + 5);
        CreateTrackDatabase(home.database.string(), options);
        WriteRideInm(home.inm, rough ? RoughLongRideSpec(km) : LongRideSpec(km));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%d km: no home: %s\n", km, e.what());
        return 3;
    }
    // The toolkit would take the benchmark's own arguments for its options.
    int argc = 1;
    char* argv[] = {program, nullptr};
    VBenchGui gui(argc, argv);
    if (!gui.ok)
        return 4;
    const wxString inm = home.inm.wstring();
    SetPathChooser([inm](const VPathRequest&) { return inm.ToStdWstring(); });
    VRtFrameSetup setup = LoopbackFrameSetup();
    setup.controlPort = 0;
    auto* frame = new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition,
                                   wxDefaultSize, wxDEFAULT_FRAME_STYLE, setup);
    frame->Show();
    VProgramRideDialogs dialogs;
    wxCommandEvent start(wxEVT_MENU, VRtMainFrame::ID_START_RIDE);
    start.SetEventObject(frame);
    frame->ProcessWindowEvent(start);
    if (!dialogs.started || !frame->RideThreadExists())
        return 5;
    const auto end = Clock::now() + std::chrono::minutes(30);
    while (frame->RideThreadExists() || !FindRideFolders(false).empty() ||
           !HasMeasurementFile(home.rides))
    {
        if (Clock::now() > end)
            return 6;
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    DestroyAndWait(frame);
    return 0;
}

// The first toolkit client of a fresh X server works out the display's GL
// visuals (libGL and the software renderer's LLVM, some 40 MB of pages) and
// leaves them on the server for the next ones: a child that only starts the
// toolkit does it before the rides, so that each ride is measured alike.
// Runs child() in a child process and waits for it: its exit status, 128
// when it did not exit, -1 when it could not be started or waited for.
template <class Child> int RunChild(Child child, rusage* usage = nullptr)
{
    // The child shares what stdio still holds: unflushed, what the parent
    // printed before would be printed by the child too.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    if (pid < 0 || wait4(pid, &status, 0, usage) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool WarmUpDisplay(char* program)
{
    return RunChild(
               [program]
               {
                   int argc = 1;
                   char* argv[] = {program, nullptr};
                   VBenchGui gui(argc, argv);
                   return gui.ok ? 0 : 4;
               }) == 0;
}

struct VProgramRide
{
    int km = 0;
    int status = -1;
    double seconds = 0;
    double peakMb = 0;
};
} // namespace

int main(int argc, char** argv)
{
    // The program's own start, before any thread: the rides' children
    // inherit it.
    LimitAllocatorArenas();
    std::vector<int> kms{10, 100};
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--km" && i + 1 < argc)
            kms = ParseLongRideKms(argv[++i]);
        else if (arg.rfind("--benchmark", 0) == 0)
            continue; // scripts/bench hands every program the same arguments
        else
            kms.clear();
    }
    if (kms.empty())
    {
        std::fprintf(stderr, "usage: bench_program_ride [--km A,B,...]\n");
        return 2;
    }
    NeedDisplay(argv);
    const VTempHome temp("program-ride");
    if (!temp.ok)
        return 2;
    const fs::path folder = getenv("HOME");
    if (!WarmUpDisplay(argv[0]))
    {
        std::fprintf(stderr, "the toolkit does not start\n");
        return 2;
    }

    bool met = true;
    for (const bool rough : {false, true})
    {
        const char* const kind = rough ? "rough" : "demo-like";
        std::vector<VProgramRide> rides;
        for (int km : kms)
        {
            VProgramRide ride;
            ride.km = km;
            const auto start = Clock::now();
            rusage usage{};
            ride.status = RunChild(
                [&]
                {
                    return RunProgramRide(
                        argv[0], folder / (kind + std::string("-") + std::to_string(km)), km,
                        rough);
                },
                &usage);
            if (ride.status < 0)
                return 2;
            ride.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            ride.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
            if (ride.status != 0)
            {
                std::fprintf(stderr, "%s %d km: the program's ride failed (status %d)\n", kind,
                             km, ride.status);
                return 2;
            }
            const double frames = static_cast<double>(km) * LONG_RIDE_FRAMES_PER_KM;
            std::printf("%s %4d km, %7.0f frames: program %8.2f s (home, ride, save), %9.0f "
                        "frames/s, peak %7.1f MB\n",
                        kind, km, frames, ride.seconds, frames / ride.seconds, ride.peakMb);
            std::fflush(stdout);
            rides.push_back(ride);
        }

        if (rides.size() >= 2)
        {
            const VProgramRide& a = rides.front();
            const VProgramRide& b = rides.back();
            const double peak = b.peakMb / a.peakMb;
            const double perFrame = b.seconds / a.seconds * a.km / b.km;
            std::printf("%s: %d km against %d km: peak %.2f times (target at most 1.2), %.2f MB "
                        "a km more; 1,000 km by that: %.0f MB; time %.2f times, per frame %.2f "
                        "times%s\n",
                        kind, b.km, a.km, peak, (b.peakMb - a.peakMb) / (b.km - a.km),
                        b.peakMb + (b.peakMb - a.peakMb) / (b.km - a.km) * (1000 - b.km),
                        b.seconds / a.seconds, perFrame, rough ? " (target at most 1.1)" : "");
            met = met && peak <= 1.2 && (!rough || perFrame <= 1.1);
        }
    }
    std::printf("program rides: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
