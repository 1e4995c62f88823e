// The two additional tapes against bare cairo, in the same run. Targets, as
// printed at the end:
// - each page's DrawKm, Paint into a recording (as the ride PDF keeps it)
//   and RenderImage over a km of 10,000 frames: at most 2 times bare cairo
//   stroking as many segments as the page's lines hold onto an RGB24
//   surface of the page size;
// - the three pages of such a km through the tape processor with the km
//   PDFs and the print rasters on: at most 1.8 s (10 % of the 18 s a km
//   lasts at 200 km/h); the measurement-file image (".tmp") measured apart.
// Each output's share is printed from the runs without it.
#include "ms_reporter.h"
#include "tape_bench_kit.h"

#include "grlib/cairo_draw.h"
#include "rt/tapes/extra2230_page.h"
#include "rt/tapes/extra_page.h"
#include "rt/tapes/geometry_page.h"
#include "rt/tapes/tape_processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr int EXTRA_BENCH_FRAMES = 10000;

template <class Page> void BM_ExtraPage(benchmark::State& state)
{
    TapeBenchPageKm<Page>(state, TapeBenchKm(EXTRA_BENCH_FRAMES), TapeBenchLinePoints<Page>);
}
BENCHMARK_TEMPLATE(BM_ExtraPage, VRTExtraGraph)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ExtraPage, VRTExtraGraph2230)->Unit(benchmark::kMillisecond);

// As many segments as the page's lines hold, one polyline per line.
template <class Page> void BM_ExtraBareStroke(benchmark::State& state)
{
    TapeBenchBareStroke<Page>(state, TapeBenchKm(EXTRA_BENCH_FRAMES), TapeBenchLinePoints<Page>,
                              static_cast<int>(Page::LINE_COUNT));
}
BENCHMARK_TEMPLATE(BM_ExtraBareStroke, VRTExtraGraph)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ExtraBareStroke, VRTExtraGraph2230)->Unit(benchmark::kMillisecond);

// The three pages of a km through the processor. Arg bits: 1 the km PDFs,
// 2 the print rasters, 4 the measurement-file images.
void BM_ThreePagesKm(benchmark::State& state)
{
    const int outputs = static_cast<int>(state.range(0));
    const VRTKmDataPtr km = TapeBenchKm(EXTRA_BENCH_FRAMES);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    const wchar_t* save = outputs & 1 ? L"все" : L"нет";
    for (const wchar_t* key : {L"SAVE_POLICY_GEOMETRY", L"SAVE_POLICY_EXTRA", L"SAVE_POLICY_EXTRA_2330"})
        options.SetValue(key, save);
    for (const wchar_t* key :
         {L"PRINT_POLICY_GEOMETRY", L"PRINT_POLICY_EXTRA", L"PRINT_POLICY_EXTRA_2330"})
        options.SetValue(key, L"все");
    options.SetValue(L"SAVE_POLICY_O5F", outputs & 4 ? L"Да" : L"Нет");
    const fs::path dir = fs::temp_directory_path() / ("lavesta_bench_extra_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        VRTGraphProcessor processor((dir / "report").wstring(), (dir / "ride").wstring(), L"R1",
                                    nullptr, L"bench", L"", L"", L"", L"", L"");
        const VSituation& situation = VSingleton<VSituation>::Instance();
        for (auto _ : state)
        {
            processor.SetPrintingGeometry(outputs & 2);
            processor.SetPrintingExtra(outputs & 2);
            processor.SetPrintingExtra2230(outputs & 2);
            processor.ProcessKm(km, situation);
            processor.FlushPages();
            for (; processor.Ready(); processor.Pop())
                benchmark::DoNotOptimize(processor.Front().GetData());
        }
    }
    fs::remove_all(dir);
    for (const wchar_t* key : {L"SAVE_POLICY_GEOMETRY", L"SAVE_POLICY_EXTRA", L"SAVE_POLICY_EXTRA_2330",
                               L"PRINT_POLICY_GEOMETRY", L"PRINT_POLICY_EXTRA",
                               L"PRINT_POLICY_EXTRA_2330", L"SAVE_POLICY_O5F"})
        options.SetValue(key, L"");
}
BENCHMARK(BM_ThreePagesKm)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    TapeBenchGround();
    VMsPerRunReporter reporter;
    TapeBenchRun(argc, argv, reporter);
    TapeBenchRatio(reporter, "436р page, 10,000 frames", "BM_ExtraPage<VRTExtraGraph>",
                   "BM_ExtraBareStroke<VRTExtraGraph>", 2.0);
    TapeBenchRatio(reporter, "2230 page, 10,000 frames", "BM_ExtraPage<VRTExtraGraph2230>",
                   "BM_ExtraBareStroke<VRTExtraGraph2230>", 2.0);
    // CPU time, the least over repetitions: the machine is shared.
    auto ms = [&reporter](const char* name) { return reporter.leastCpu[name]; };
    const double none = ms("BM_ThreePagesKm/0"), pdf = ms("BM_ThreePagesKm/1"),
                 print = ms("BM_ThreePagesKm/2"), both = ms("BM_ThreePagesKm/3"),
                 all = ms("BM_ThreePagesKm/7");
    if (both > 0)
    {
        std::printf("Three pages, km PDFs and print rasters: %.0f ms (target at most 1800)\n", both);
        std::printf("  drawing and the ride recording: %.0f ms (%.0f %%)\n", none, 100 * none / both);
        std::printf("  km PDFs: %.0f ms (%.0f %%)\n", pdf - none, 100 * (pdf - none) / both);
        std::printf("  print rasters: %.0f ms (%.0f %%)\n", print - none, 100 * (print - none) / both);
        std::printf("  measurement-file images apart: %.0f ms\n", all - both);
    }
    return 0;
}
