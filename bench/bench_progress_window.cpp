// What a long operation pays for reporting its progress through the
// progress window: 1,000,000 SetPosition calls over a range of 1,000,000 on
// a gauge 600 pixels wide, against the same loop comparing and storing into
// an integer. Only a change of a whole pixel may reach the screen, so the
// sweep must apply at most about one refresh per pixel; a call that applies
// nothing must stay close to the plain loop; and an applied refresh must fit
// well inside the 25 ms of the live display timer.
//
// The window is real: without a display the program runs itself again
// under its own X server (xvfb-run).
#include "uilib/common/progress_window.h"

#include "gui_display.h"

#include <benchmark/benchmark.h>

#include <wx/gauge.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kRange = 1000000;
constexpr int kGaugeWidth = 600;

VProgressWindow* theWindow = nullptr;

// Figures of the sweep, kept for the summary after the run.
struct VSweepFigures
{
    uint64_t applied = 0;
    double seconds = 0;
};
VSweepFigures theSweep;
std::map<std::string, double> theNsPerCall;

// Sizes the window so that the first gauge is exactly kGaugeWidth wide.
bool FitGauge(VProgressWindow* window)
{
    wxGauge* gauge = window->GetGauge(0);
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const int width = gauge->GetSize().GetWidth();
        if (width == kGaugeWidth)
            return true;
        window->SetSize(window->GetSize().GetWidth() + kGaugeWidth - width, -1);
        window->Layout();
        wxTheApp->ProcessPendingEvents();
        window->UpdateProgress();
    }
    return gauge->GetSize().GetWidth() == kGaugeWidth;
}

// The whole sweep: every position from 1 to the range, once.
void BM_ProgressSweep(benchmark::State& state)
{
    VProgressInterface& p = *theWindow;
    for (auto _ : state)
    {
        state.PauseTiming();
        p.SetRange(0, kRange);
        p.SetPosition(0, 0); // an empty gauge to start from
        const uint64_t before = theWindow->GetRefreshCount();
        state.ResumeTiming();
        for (int32_t i = 1; i <= kRange; ++i)
            p.SetPosition(0, i);
        state.PauseTiming();
        theSweep.applied = theWindow->GetRefreshCount() - before;
        state.ResumeTiming();
    }
    state.counters["applied"] = double(theSweep.applied);
    state.SetItemsProcessed(state.iterations() * kRange);
}
BENCHMARK(BM_ProgressSweep)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A call that applies nothing: the position is within a pixel of the shown one.
void BM_SetPositionNotApplied(benchmark::State& state)
{
    VProgressInterface& p = *theWindow;
    p.SetRange(0, kRange);
    p.SetPosition(0, kRange / 2);
    const uint64_t before = theWindow->GetRefreshCount();
    int32_t i = 0;
    for (auto _ : state)
    {
        // Alternates inside one pixel (a pixel holds range / 600 units).
        p.SetPosition(0, kRange / 2 + (i & 1));
        ++i;
    }
    if (theWindow->GetRefreshCount() != before)
        state.SkipWithError("a call within one pixel was applied");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetPositionNotApplied);

// The baseline: the loop of the sweep that compares and stores into an integer.
void BM_CompareAndStore(benchmark::State& state)
{
    constexpr int64_t unitsPerPixel = kRange / kGaugeWidth;
    int64_t shown = 0;
    int32_t i = 0;
    for (auto _ : state)
    {
        const int64_t position = ++i;
        if (std::llabs(position - shown) > unitsPerPixel)
            shown = position;
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareAndStore);

// An applied refresh: each call jumps between the two ends of the gauge.
void BM_SetPositionApplied(benchmark::State& state)
{
    VProgressInterface& p = *theWindow;
    p.SetRange(0, kRange);
    wxGauge* gauge = theWindow->GetGauge(0);
    const uint64_t before = theWindow->GetRefreshCount();
    for (auto _ : state)
        p.SetPosition(0, gauge->GetValue() > kRange / 2 ? 0 : kRange);
    if (theWindow->GetRefreshCount() - before < static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a jump across the gauge was not applied");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetPositionApplied)->Unit(benchmark::kMillisecond)->UseRealTime();

class VNsReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
            {
                const double seconds = run.run_type == Run::RT_Iteration
                                           ? run.real_accumulated_time
                                           : 0;
                theNsPerCall[run.run_name.function_name] = seconds * 1e9 / double(run.iterations);
            }
    }
};

} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);

    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }

    int rc = 0;
    theWindow = static_cast<VProgressWindow*>(CreateProgressWindow(1, L"Измерение", 1));
    if (!theWindow || !FitGauge(theWindow))
    {
        std::fprintf(stderr, "the gauge is not %i pixels wide\n", kGaugeWidth);
        rc = 2;
    }
    else
    {
        VNsReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);

        const double notApplied = theNsPerCall["BM_SetPositionNotApplied"];
        const double baseline = theNsPerCall["BM_CompareAndStore"];
        const double applied = theNsPerCall["BM_SetPositionApplied"];
        std::printf("gauge %i px, range %i: %llu applied refreshes per sweep (target <= 601)\n",
                    kGaugeWidth, kRange, static_cast<unsigned long long>(theSweep.applied));
        if (notApplied > 0 && baseline > 0)
            std::printf("a call that applies nothing: %.2f ns; compare-and-store iteration: "
                        "%.2f ns; ratio %.1f (target <= 50)\n",
                        notApplied, baseline, notApplied / baseline);
        if (applied > 0)
            std::printf("mean applied refresh: %.3f ms (target < 25 ms)\n", applied / 1e6);
    }
    delete static_cast<VProgressInterface*>(theWindow);
    benchmark::Shutdown();
    return rc;
}
