// What the speed-restriction export costs the display timer.
//
// Export: 100 restricting oversteps through ExportOverstep (the numbered
// record, its dialog row and both XML copies) against writing the same 200
// texts with plain file streams into the same folders, in the same run.
// Target: at most 3x. Drain: 10 exports, as one busy display tick, under
// 25 ms. The dialog is a real window: without a display the program runs
// itself again under its own X server (xvfb-run).
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"
#include "rt/shell/lim_export_dialog.h"

#include "gui_display.h"
#include "ms_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
// main finds its figures under names that spell out 100 and 10, so changing either constant means
// changing those strings too. DRAIN must not exceed EXPORTS, because both runs index the same
// EXPORTS oversteps.
constexpr int EXPORTS = 100;
constexpr int DRAIN = 10;

struct VBenchLimOverstep : public VBasicOverstep
{
    explicit VBenchLimOverstep(int n) : VBasicOverstep(1, 25.0 * n + 0.5)
    {
        // Steps of 25 make 40 to each unit of the first field: n = 41 gives {1, 25}, matching the
        // base coordinate 1025.5 less its half.
        wayCoord = VWayCoord{n / 40, static_cast<float>(25 * (n % 40))};
        degree = 4;
        value = 30;
        norma = 26;
        // Lengths run from 7 to 17 and repeat every 11 oversteps, so the texts are not all alike.
        length = 7 + n % 11;
        spdPrk = VSpeeds(120, 80);
        spdRestriction = VSpeeds(60, 60);
    }
};

struct VBenchExportGround
{
    VBenchExportGround()
    {
        // mkdtemp writes the finished name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/lavesta-bench-export-XXXXXX";
        folder = mkdtemp(pattern);
        position.dirCode = L"10801";
        position.dirName = L"Москва - Рязань";
        position.wayName = L"2";
        position.forsatRoadCode = L"4711";
        ride.localDirectory = ToWide(folder.string());
        for (int n = 0; n < EXPORTS; ++n)
            oversteps.push_back(std::make_shared<VBenchLimOverstep>(n));
    }
    ~VBenchExportGround()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    VRtSituationInfo position;
    VRtGpsPoint fix;
    VRtExportRide ride;
    std::vector<VBasicOverstepPtr> oversteps;
};

// Built at the first call and destroyed at program exit, so both benchmarks write into one
// temporary folder and share one set of oversteps.
VBenchExportGround& Ground()
{
    static VBenchExportGround ground;
    return ground;
}

void BM_ExportOverstep(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    VBenchExportGround& g = Ground();
    // Declared outside the loop: one counter serves all iterations, although each of them gets a
    // new dialog.
    uint64_t counter = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new dialog for each iteration starts without records, which the check against count
        // below relies on; making it is kept off the clock.
        auto* dialog = new VRtLimExportDialog(nullptr);
        state.ResumeTiming();
        for (int n = 0; n < count; ++n)
            ExportOverstep(*dialog, counter, g.ride, g.position, g.oversteps[n], g.fix);
        state.PauseTiming();
        if (dialog->GetRecords().size() != static_cast<size_t>(count))
            state.SkipWithError("a record is missing");
        dialog->Destroy();
        // Destroy only queues a top-level window for deletion. No event loop runs here, so the
        // queue is emptied by hand; otherwise the dialogs of all 20 iterations would pile up.
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportOverstep)->Arg(EXPORTS)->Arg(DRAIN)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least for the same files: the texts and names made beforehand, each
// written with a plain stream (the web copy with its byte-order mark).
void BM_PlainStreams(benchmark::State& state)
{
    VBenchExportGround& g = Ground();
    const fs::path base = g.folder / "Ограничения (XML)";
    std::vector<std::pair<std::string, std::string>> files;
    {
        auto* dialog = new VRtLimExportDialog(nullptr);
        uint64_t counter = 0;
        for (int n = 0; n < EXPORTS; ++n)
        {
            // These untimed exports also have to come before the timed loop because an ofstream
            // creates no folders: the two subfolders must exist by then, even when this benchmark
            // runs alone.
            ExportOverstep(*dialog, counter, g.ride, g.position, g.oversteps[n], g.fix);
            const VRtOverstepExport& r = dialog->GetRecords().back();
            // The texts are copied out as UTF-8 here, since the records belong to a dialog that is
            // destroyed before the timing starts.
            files.emplace_back(ToUtf8(r.GetFileName()), ToUtf8(r.GetXml()));
        }
        dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    for (auto _ : state)
        for (const auto& [name, xml] : files)
        {
            // Each stream is a temporary that closes at the end of its statement, so flushing and
            // closing are timed too. 100 entries give 200 files per iteration.
            std::ofstream(base / "Для FTP" / name, std::ios::binary) << xml;
            std::ofstream(base / "Для WEB-службы" / name, std::ios::binary) << "\xEF\xBB\xBF" << xml;
        }
}
BENCHMARK(BM_PlainStreams)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // Comes before Initialize, which removes the flags it recognises from argv; a program started
    // again from here still gets them all.
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        // The inner scope ends the toolkit object before the benchmark library is shut down.
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);
        VSingleton<VDetectOptions>::Instance().SetDefaults();
        VSingleton<VExportOptions>::Instance().SetInitialized(true);
        VSingleton<VExportOptions>::Instance().SetDefaults();
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double full = reporter.ms["BM_ExportOverstep/100"];
        const double drain = reporter.ms["BM_ExportOverstep/10"];
        const double plain = reporter.ms["BM_PlainStreams"];
        // A benchmark left out by a filter has no time above zero; the verdict is then skipped and
        // the exit status stays 0.
        if (full > 0 && drain > 0 && plain > 0)
        {
            // Both are times of a whole iteration. With plain streams at 10 ms, a full export of
            // 30 ms still meets the target and 31 ms misses it; a drain of exactly 25 ms misses.
            const bool ratio = full <= 3 * plain;
            const bool tick = drain < 25;
            std::printf("ExportOverstep x100 %.2f ms, plain streams %.2f ms: %.2fx (at most 3x): %s\n",
                        full, plain, full / plain, ratio ? "met" : "MISSED");
            std::printf("10 exports %.2f ms (under 25 ms): %s\n", drain, tick ? "met" : "MISSED");
            // Exit status: 0 when both targets are met, 1 when either is missed; 2 above means the
            // toolkit did not start.
            status = ratio && tick ? 0 : 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
