// The option-file watcher of the live program's main window. A ride thread
// looks detection options up for every frame while the watcher may reload
// the option groups at any time: the lookups of a reader thread with the
// watcher's reload running every 10 ms, against the same lookups without
// reloads, in the same run (target: at most 1.5 times); and the delay from
// a write of ".detectoptions" to the reloaded value read back through the
// real watcher of a main frame on its event loop (target: at most 1 s).
// The frame is a real window: without a display the program runs itself
// again under xvfb-run.
#include "rt/shell/main_frame.h"
#include "rt/shell/option_reload.h"

#include "baselib/folders.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"

#include "broadcast_sink.h"
#include "gui_display.h"
#include "ms_reporter.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const wchar_t* const KEY = L"EXPRESS_WIDEN_THRESHOLD";

// The main frame of the run, with its watcher installed: its start-up has
// loaded the option groups and written their files.
VRtMainFrame* theFrame = nullptr;

std::wstring ConfigFolder()
{
    return VFolders::Instance().GetConfigFolder().GetFullPath();
}

// A whole option file, written beside and renamed over as the options
// dialog writes it.
void WriteDetectOptions(const std::string& value)
{
    const fs::path path = fs::path(ConfigFolder()) / ".detectoptions";
    const fs::path temporary = path.string() + ".new";
    std::ofstream(temporary, std::ios::binary)
        << "// Экспресс оценка : Порог уширений\r\nEXPRESS_WIDEN_THRESHOLD=" << value << "\r\n";
    fs::rename(temporary, path);
}

VRtMainFrame* MakeFrame()
{
    auto* frame = new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_FRAME_STYLE, LoopbackFrameSetup());
    frame->WatchOptionFiles();
    return frame;
}

// What a ride thread does per frame with a detection option.
double LookUp()
{
    // GetOption lives in the library, so the name is hashed at run time.
    const VDetectOptions& group =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    return group.GetOption(KEY)->GetDouble();
}

void BM_LookupsWithoutReload(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUp());
}
BENCHMARK(BM_LookupsWithoutReload)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_LookupsWhileReloading(benchmark::State& state)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reloads{0};
    std::thread watcher(
        [&]
        {
            int round = 0;
            while (!stop.load())
            {
                WriteDetectOptions(++round % 2 ? "1550.0" : "1548.0");
                ReloadOptionGroups(ConfigFolder());
                ++reloads;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUp());
    stop = true;
    watcher.join();
    state.counters["reloads"] = static_cast<double>(reloads.load());
}
BENCHMARK(BM_LookupsWhileReloading)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_WriteToReloadedValue(benchmark::State& state)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    // What the reloading benchmark's writes left queued goes first.
    while (loop.Pending())
        loop.Dispatch();
    int round = 0;
    for (auto _ : state)
    {
        const std::string value = std::to_string(1549 + (++round % 2)) + ".5";
        const std::wstring wanted(value.begin(), value.end());
        const auto start = Clock::now();
        WriteDetectOptions(value);
        while (VSingleton<VDetectOptions>::Instance().GetOption(KEY)->GetValue() != wanted)
        {
            if (Clock::now() - start > std::chrono::seconds(5))
            {
                state.SkipWithError("the value never came back");
                break;
            }
            loop.Dispatch();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The rest of the notifications of this write, before the next.
        while (loop.Pending())
            loop.Dispatch();
    }
}
BENCHMARK(BM_WriteToReloadedValue)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    // After the display: a run handed to xvfb-run leaves no folder behind.
    const VTempHome home("lavesta-watch");
    if (!home.ok)
        return 2;
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        theFrame = MakeFrame();
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        DestroyAndWait(theFrame);
        const double quiet = reporter.leastCpu["BM_LookupsWithoutReload"];
        const double busy = reporter.leastCpu["BM_LookupsWhileReloading"];
        const double delay = reporter.ms["BM_WriteToReloadedValue"];
        if (quiet > 0 && busy > 0)
        {
            const double ratio = busy / quiet;
            std::printf("lookup: %.1f ns quiet, %.1f ns with a reload every 10 ms: %.2f x; "
                        "limit 1.5 x: %s\n",
                        quiet * 1e6, busy * 1e6, ratio, ratio <= 1.5 ? "met" : "MISSED");
            status |= ratio <= 1.5 ? 0 : 1;
        }
        if (delay > 0)
        {
            std::printf("write of .detectoptions to the reloaded value: %.1f ms; limit 1000 ms: "
                        "%s\n",
                        delay, delay <= 1000 ? "met" : "MISSED");
            status |= delay <= 1000 ? 0 : 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
