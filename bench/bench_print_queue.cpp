// Time per page of printing a rendered 300-dpi tape raster (3508 x 2480)
// through the print queue into a private print scheduler, against writing
// the same raster as a PNG file with cairo; and the grey conversion of the
// raster against a plain copy of it.
//
// The scheduler is started here (scripts/cups-server) with its queue
// stopped: jobs are accepted and held, so the figure is what the ride thread
// waits for (making the document, handing it over, the scheduler's answer),
// not the conversion that the scheduler does afterwards. The held jobs are
// cancelled at the end. Without root or the cups packages the Put benchmark
// reports an error and the others still run.
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/cups_print_sink.h"
#include "grlib/print_queue.h"

#include "rate_reporter.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{
const int kRasterWidth = 3508;
const int kRasterHeight = 2480;

fs::path& Folder()
{
    static fs::path folder = []
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_bench_print_XXXXXX").string();
        fs::path made(mkdtemp(pattern.data()));
        // The scheduler's filters run as another user and must reach it.
        fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return made;
    }();
    return folder;
}

std::string Script()
{
    return (fs::path(__FILE__).parent_path().parent_path() / "scripts" / "cups-server").string();
}

// A page as the tape renderer makes it: white, a grid and ten graph lines.
cairo_surface_t* PaintedRaster()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kRasterWidth, kRasterHeight);
    cairo_t* cr = cairo_create(surface);
    PrepareContext(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    for (int x = 0; x < kRasterWidth; x += 118)
    {
        cairo_move_to(cr, x + 0.5, 0);
        cairo_line_to(cr, x + 0.5, kRasterHeight);
    }
    cairo_stroke(cr);
    const std::vector<uint32_t> colours = VDrawing::GetDefaultColours();
    for (int l = 0; l < 10; ++l)
    {
        SetColour(cr, colours[l]);
        cairo_set_line_width(cr, 3);
        const double band = kRasterHeight / 10.0;
        for (int x = 0; x < kRasterWidth; x += 2)
            cairo_line_to(cr, x, band * (l + 0.5) + std::sin(x * 0.01 + l) * band * 0.3);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

const VRawData& Raster()
{
    static const VRawData raster = []
    {
        cairo_surface_t* surface = PaintedRaster();
        VRawData data(kRasterWidth, kRasterHeight);
        const unsigned char* source = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        uint8_t* out = data.GetData();
        for (int row = 0; row < kRasterHeight; ++row)
        {
            const unsigned char* in = source + static_cast<ptrdiff_t>(row) * stride;
            for (int col = 0; col < kRasterWidth; ++col, in += 4, out += 3)
            {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        cairo_surface_destroy(surface);
        return data;
    }();
    return raster;
}

struct BenchScheduler
{
    std::string dir = (Folder() / "cups").string();
    bool running = false;
    BenchScheduler()
    {
        running = std::system((Script() + " start " + dir + " >/dev/null").c_str()) == 0;
        // Accepting, but holding the jobs.
        if (running)
            running = std::system(("CUPS_SERVER=" + dir + "/cups.sock cupsdisable PDF").c_str()) == 0;
    }
    ~BenchScheduler()
    {
        std::system(("CUPS_SERVER=" + dir + "/cups.sock cancel -a PDF >/dev/null 2>&1").c_str());
        std::system((Script() + " stop " + dir).c_str());
    }
};

std::unique_ptr<BenchScheduler> gBenchScheduler;

void BM_PrintQueuePut(benchmark::State& state)
{
    if (!gBenchScheduler)
        gBenchScheduler = std::make_unique<BenchScheduler>();
    BenchScheduler& scheduler = *gBenchScheduler;
    if (!scheduler.running)
    {
        state.SkipWithError("no private print scheduler (root and the cups packages are needed)");
        return;
    }
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetValue(L"FORCE_GREYSCALE_PRINTING", L"Нет");
    options.SetInitialized(true);
    auto sink = std::make_shared<VCupsPrintSink>(VCupsPrintSink::DEFAULT_TIMEOUT, scheduler.dir + "/cups.sock");
    VPrintQueue queue(L"Путеизмерительная лента", sink);
    const VRawData& raster = Raster();
    for (auto _ : state)
    {
        // The queue logs failures; the sink answers them, so ask it directly.
        std::wstring reason;
        if (!sink->Print(queue.GetTitle(), raster, reason))
        {
            state.SkipWithError("the scheduler did not take the page");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintQueuePut)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CairoWritePng(benchmark::State& state)
{
    cairo_surface_t* surface = PaintedRaster();
    const std::string file = (Folder() / "page.png").string();
    for (auto _ : state)
        if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS)
        {
            state.SkipWithError("the PNG was not written");
            break;
        }
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CairoWritePng)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ToGrey(benchmark::State& state)
{
    const VRawData& raster = Raster();
    for (auto _ : state)
    {
        VRawData grey = VPrintQueue::ToGrey(raster);
        benchmark::DoNotOptimize(grey.GetData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToGrey)->Unit(benchmark::kMillisecond);

void BM_CopyRaster(benchmark::State& state)
{
    const VRawData& raster = Raster();
    for (auto _ : state)
    {
        VRawData copy = raster;
        benchmark::DoNotOptimize(copy.GetData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyRaster)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto report = [&reporter](const char* what, const char* ours, const char* other, const char* otherName)
    {
        // Names carry the run options after a "/".
        const auto rate = [&reporter](const std::string& name)
        {
            for (const auto& [key, value] : reporter.rates)
                if (key == name || key.rfind(name + "/", 0) == 0)
                    return value;
            return 0.0;
        };
        const double a = rate(ours), b = rate(other);
        if (a > 0 && b > 0)
            std::printf("%s: %.1f ms per page, %s %.1f ms; ratio %.2f\n", what, 1000 / a, otherName, 1000 / b, b / a);
    };
    report("Put", "BM_PrintQueuePut", "BM_CairoWritePng", "cairo PNG file");
    report("Grey conversion", "BM_ToGrey", "BM_CopyRaster", "plain copy");
    gBenchScheduler.reset();
    fs::remove_all(Folder());
    return 0;
}
