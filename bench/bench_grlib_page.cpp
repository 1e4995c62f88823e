// Time per page of the drawing model against bare cairo doing the same work:
// an A4 landscape page at 300 dpi holding ten polylines of 10,000 points
// each, as a tape page holds its graph lines.
// - Paint plus RenderImage (the printer's raster) against cairo stroking the
//   same lines onto an RGB24 surface of the same size, both without
//   antialiasing;
// - SavePDF and SavePNG against cairo writing the same lines to a PDF or PNG
//   file directly.
// The ratios printed at the end are what the library's layers, the raster
// conversion and the checked file writes cost.
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/element.h"
#include "grlib/output.h"

#include "rate_reporter.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// 300 dots per inch over 2.54 cm gives about 118.11 units per cm. The page is then about 3507.9 x
// 2480.3 units, which the bare raster runs round to 3508 x 2480 pixels.
const double kUnitsPerCm = 300 / 2.54;
const double kPageWidth = 29.7 * kUnitsPerCm;
const double kPageHeight = 21 * kUnitsPerCm;
const int kLines = 10;
const int kPoints = 10000;
const double kLineWidth = 3.0;

// x and y run in parallel and must be equally long. StrokeLine also reads the first point
// unconditionally, so a line can't be empty.
struct BenchLine
{
    std::vector<double> x, y;
    VColour colour;
};

// Ten lines across the page, each a sine with a deterministic jitter in a
// band of its own.
const std::vector<BenchLine>& Lines()
{
    // Built once, on the first call, and kept until the program ends. VBenchPolyline holds
    // references to these elements, so the vector must not be changed afterwards.
    static const std::vector<BenchLine> lines = []
    {
        const std::vector<uint32_t> colours = VDrawing::GetDefaultColours();
        std::vector<BenchLine> result(kLines);
        // The fixed start makes every run draw the same lines. The seed carries on from line to
        // line, so their jitter differs; its unsigned overflow simply wraps.
        uint32_t seed = 12345;
        for (int l = 0; l < kLines; ++l)
        {
            BenchLine& line = result[l];
            line.colour = colours[l % colours.size()];
            const double band = kPageHeight / kLines;
            for (int i = 0; i < kPoints; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^24 lie in [0, 1). Less 0.5 and times 0.3 of the
                // band, the jitter stays within 0.15 of the band either way.
                const double jitter = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * band * 0.3;
                // Dividing by kPoints - 1 puts the first point at 0 and the last, i = 9999, on the
                // right edge of the page.
                line.x.push_back(kPageWidth * i / (kPoints - 1));
                line.y.push_back(band * (l + 0.5) + std::sin(i * 0.01 + l) * band * 0.3 + jitter);
            }
        }
        return result;
    }();
    return lines;
}

// Used by the library's page and by the bare runs alike, so both stroke identical paths. The whole
// line is one path, and cairo_stroke clears it, leaving the next line to start afresh.
void StrokeLine(cairo_t* cr, const BenchLine& line)
{
    SetColour(cr, line.colour);
    cairo_set_line_width(cr, kLineWidth);
    cairo_move_to(cr, line.x[0], line.y[0]);
    for (size_t i = 1; i < line.x.size(); ++i)
        cairo_line_to(cr, line.x[i], line.y[i]);
    cairo_stroke(cr);
}

// One polyline in an area covering the page, painted as a chart element is.
class VBenchPolyline : public VElement
{
public:
    // The area is shared by all the page's lines, while the line is held only by reference and
    // must outlive the element, as those from Lines() do.
    VBenchPolyline(std::shared_ptr<VArea> area, const BenchLine& line) : area(std::move(area)), line(line) {}
    void Paint(cairo_t* cr) override
    {
        area->BeginPaint(cr, VArea::CLIP_ALL);
        SetLineWidth(cr, kLineWidth);
        StrokeLine(cr, line);
        area->EndPaint(cr);
    }

private:
    std::shared_ptr<VArea> area;
    const BenchLine& line;
};

class VBenchPage : public VDrawing
{
public:
    // The size is set before the sizer, which reads it back through GetWidth and GetHeight, and
    // the layer is added before it is fetched by name.
    VBenchPage()
    {
        SetResolution(300, 300);
        SetSize(kPageWidth, kPageHeight);
        auto area = std::make_shared<VArea>();
        VAreaSizer(area, 0, 0, 100, 100).Apply(0, 0, 0, 0, GetWidth(), GetHeight(), GetDevice());
        AddLayer(L"Graphs");
        for (const BenchLine& line : Lines())
            GetLayer(L"Graphs")->AddElement(std::make_shared<VBenchPolyline>(area, line));
    }
};

// The folder is made on the first call and the same path is returned afterwards.
fs::path& Folder()
{
    static fs::path folder = []
    {
        std::string pattern = (fs::temp_directory_path() / "lavesta_bench_grlib_XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

void BareStrokeAll(cairo_t* cr)
{
    for (const BenchLine& line : Lines())
        StrokeLine(cr, line);
}

// The page is built once, before the loop, and the raw buffer is reused, so a run is one
// rendering. Counting one item per run makes the reported rate pages per second.
void BM_DrawingRenderImage(benchmark::State& state)
{
    VBenchPage page;
    VRawData raw;
    for (auto _ : state)
    {
        page.RenderImage(raw);
        benchmark::DoNotOptimize(raw.GetData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawingRenderImage)->Unit(benchmark::kMillisecond);

void BM_BareCairoRaster(benchmark::State& state)
{
    const int w = static_cast<int>(std::lround(kPageWidth)), h = static_cast<int>(std::lround(kPageHeight));
    for (auto _ : state)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(surface);
        // Antialiasing costs time in the rasteriser; leaving it on here would make the bare side
        // do more work than the page it is compared with.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        BareStrokeAll(cr);
        // cairo requires a flush before the pixels are read directly, so that all pending drawing
        // has reached them.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCairoRaster)->Unit(benchmark::kMillisecond);

void BM_DrawingSavePDF(benchmark::State& state)
{
    VBenchPage page;
    const std::string file = (Folder() / "page.pdf").string();
    for (auto _ : state)
        page.SavePDF(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawingSavePDF)->Unit(benchmark::kMillisecond);

void BM_BareCairoPDF(benchmark::State& state)
{
    const std::string file = (Folder() / "bare.pdf").string();
    for (auto _ : state)
    {
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), kPageWidth, kPageHeight);
        cairo_t* cr = cairo_create(surface);
        BareStrokeAll(cr);
        cairo_destroy(cr);
        // Finishing the surface writes out the rest of the file, so the status is checked only
        // after it: an error in those last writes would otherwise go unnoticed. The surface must
        // still exist for the check and is destroyed last.
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            state.SkipWithError("the PDF was not written");
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCairoPDF)->Unit(benchmark::kMillisecond);

void BM_DrawingSavePNG(benchmark::State& state)
{
    VBenchPage page;
    const std::string file = (Folder() / "page.png").string();
    for (auto _ : state)
        page.SavePNG(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawingSavePNG)->Unit(benchmark::kMillisecond);

// Creating the surface, stroking and encoding the PNG are all timed. Unlike BM_BareCairoRaster,
// this run leaves antialiasing at cairo's default.
void BM_BareCairoPNG(benchmark::State& state)
{
    const int w = static_cast<int>(std::lround(kPageWidth)), h = static_cast<int>(std::lround(kPageHeight));
    const std::string file = (Folder() / "bare.png").string();
    for (auto _ : state)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(surface);
        BareStrokeAll(cr);
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS)
            state.SkipWithError("the PNG was not written");
        cairo_surface_destroy(surface);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCairoPNG)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The rates are pages per second, so 1000 / rate is ms per page and the ratio of times is the
    // inverse ratio of rates. With a = 10 and b = 20 it prints 100 ms against 50 ms, ratio 2. A
    // missing benchmark has rate 0 and is left out, which also avoids dividing by zero.
    const auto report = [&reporter](const char* what, const char* ours, const char* bare)
    {
        const double a = reporter.rates[ours], b = reporter.rates[bare];
        if (a > 0 && b > 0)
            std::printf("%s: %.1f ms per page, bare cairo %.1f ms; ratio %.2f\n", what, 1000 / a, 1000 / b,
                        b / a);
    };
    report("Paint + RenderImage", "BM_DrawingRenderImage", "BM_BareCairoRaster");
    report("SavePDF", "BM_DrawingSavePDF", "BM_BareCairoPDF");
    report("SavePNG", "BM_DrawingSavePNG", "BM_BareCairoPNG");
    // Must follow the runs that write here. If none of them ran, this call creates the folder and
    // removes it at once.
    fs::remove_all(Folder());
    return 0;
}
