// The km output of a tape page against bare cairo, in the same run. Targets,
// each as the ratio printed at the end:
// - ProcessKm of a page with eleven line graphs over a km of 10,000 frames,
//   every output on (km PDF, measurement-file image, print raster), at most
//   3 times that page's bare Paint into an RGB24 surface of the page size.
// The ride PDF is written page by page as the kms come, so no page is kept
// for the ride's end.
#include "ms_reporter.h"
#include "synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/live/km_record.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/cairo_draw.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "rt/tapes/tape_page.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <cairo-pdf.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

constexpr int TAPE_BENCH_GRAPHS = 11;

// Eleven graph rows over the page, one line each.
class VTapeBenchPage : public VRTGraph
{
public:
    VTapeBenchPage(const std::wstring& report, const std::wstring& ride)
        : VRTGraph(VRTPageKind::GEOMETRY, report, ride, L"bench")
    {
        for (const wchar_t* layer : {L"Background", L"Frames", L"Graphs"})
            AddLayer(layer);
        GetLayer(L"Background")->AddElement(std::make_shared<VBackgroundElement>(0xFFFFFFFF));
        for (int i = 0; i < TAPE_BENCH_GRAPHS; ++i)
        {
            auto area = std::make_shared<VArea>();
            m_placements.push_back(std::make_shared<VAreaSizer>(
                area, 0, i * 100.0 / TAPE_BENCH_GRAPHS, 100, 100.0 / TAPE_BENCH_GRAPHS));
            auto axes = std::make_shared<VAxes>(area, device);
            axes->SetScaleY(5);
            m_axes.push_back(axes);
            if (!m_mainAxes)
                m_mainAxes = axes;
            lines.push_back(std::make_shared<VVectorData>());
            GetLayer(L"Frames")->AddElement(std::make_shared<VAreaFrameElement>(
                area, device, 0.2, VAreaFrameElement::SIDE_TOP));
            GetLayer(L"Graphs")->AddElement(
                std::make_shared<VLineGraph>(lines.back(), axes, 0x000000FF, 0xFF000040, VDash{},
                                             VDash{}, 0.3, VArea::CLIP_ALL));
        }
        SetXScale(40);
        Layout();
    }
    void DrawKm(const VRTKmDataPtr& km, const VSituation&) override
    {
        for (int g = 0; g < TAPE_BENCH_GRAPHS; ++g)
        {
            lines[g]->Reserve(km->GetFrameCount());
            for (uint64_t i = 0; i < km->GetFrameCount(); ++i)
            {
                const VRtParameter& f = *km->GetFrame(i);
                lines[g]->AddPoint(f.absCoord, 10 * std::sin(f.absCoord / (7.0 + g)), 0);
            }
        }
    }
    void ClearData() override
    {
        ClearCommon();
        for (const auto& line : lines)
            line->Clear();
    }
    // Sets the page to start at x0; the X where it ends.
    double StartPageAt(double x0)
    {
        for (const auto& axes : m_axes)
            axes->SetStartX(x0);
        return m_mainAxes->GetEndX();
    }

    std::vector<std::shared_ptr<VVectorData>> lines;
};

// Options at their defaults, the synthetic way, a km of 10,000 frames and
// a folder for the files.
struct TapeBenchGround
{
    fs::path folder;
    VRTKmDataPtr km;

    TapeBenchGround()
    {
        std::string pattern = (fs::temp_directory_path() / "tapebench_XXXXXX").string();
        folder = mkdtemp(pattern.data());
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(MakeSyntheticAprinfo());
        situation.SetInitialized();
        km = boost::make_shared<VRTKmData>(1, 0.0, situation);
        for (int i = 0; i < 10000; ++i)
        {
            auto frame = boost::make_shared<VRtParameter>();
            frame->absCoord = i * 0.1;
            frame->speed = 60;
            km->AddFrame(frame);
        }
    }
    ~TapeBenchGround() { fs::remove_all(folder); }
    std::wstring Folder(const char* sub) const { return (folder / sub).wstring(); }
};

TapeBenchGround& TapeGround()
{
    static TapeBenchGround ground;
    return ground;
}

void BM_ProcessKmAllOutputs(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    VSingleton<VDetectOptions>::Instance().SetValue(L"SAVE_POLICY_O5F", L"Да");
    fs::create_directories(ground.folder / "report");
    VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
    page.SetPrinting(true);
    const VSituation& situation = VSingleton<VSituation>::Instance();
    for (auto _ : state)
    {
        page.ProcessKm(ground.km, situation);
        while (page.GetPageCount() != 0)
            page.PopPrintPage();
    }
    VSingleton<VDetectOptions>::Instance().SetValue(L"SAVE_POLICY_O5F", L"Нет");
    state.counters["pages"] = static_cast<double>(page.GetRecordedPageCount()) / state.iterations();
}
BENCHMARK(BM_ProcessKmAllOutputs)->Unit(benchmark::kMillisecond)->Iterations(8);

// The same page filled once and painted alone.
void BM_BarePagePaint(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
    page.DrawKm(ground.km, VSingleton<VSituation>::Instance());
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(page.GetWidth())),
        static_cast<int>(std::lround(page.GetHeight())));
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(surface);
        PrepareContext(cr);
        page.Paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BarePagePaint)->Unit(benchmark::kMillisecond);

// The least that ProcessKm's outputs take with this page: per page its
// Paint into a recording, into an image written as PNG and into a print
// raster, the recording replayed into the km PDF; nothing else (no header,
// events, file names or checks). What lies between this and the bare Paint
// is the cost of the outputs themselves.
void BM_ProcessKmFloor(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
    const VSituation& situation = VSingleton<VSituation>::Instance();
    page.DrawKm(ground.km, situation);
    const VAprinfoKmRecord record = situation.GetKm(ground.km->GetKmNumber());
    const int w = static_cast<int>(std::lround(page.GetWidth()));
    const int h = static_cast<int>(std::lround(page.GetHeight()));
    const std::string pdfPath = (ground.folder / "floor.pdf").string();
    const std::string pngPath = (ground.folder / "floor.png").string();
    int pages = 0;
    for (auto _ : state)
    {
        cairo_surface_t* pdf = cairo_pdf_surface_create(pdfPath.c_str(), w, h);
        cairo_t* pdfContext = cairo_create(pdf);
        double x0 = std::min(ground.km->GetBegin(), record.base);
        pages = 0;
        for (;;)
        {
            const double xEnd = page.StartPageAt(x0);
            ++pages;
            cairo_rectangle_t extents{0, 0, page.GetWidth(), page.GetHeight()};
            cairo_surface_t* recording =
                cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
            cairo_t* cr = cairo_create(recording);
            PrepareContext(cr);
            page.Paint(cr);
            cairo_destroy(cr);

            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            cr = cairo_create(image);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            PrepareContext(cr);
            page.Paint(cr);
            cairo_destroy(cr);
            cairo_surface_write_to_png(image, pngPath.c_str());
            cairo_surface_destroy(image);

            cairo_set_source_surface(pdfContext, recording, 0, 0);
            cairo_paint(pdfContext);
            cairo_show_page(pdfContext);

            cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
            cr = cairo_create(raster);
            PrepareContext(cr);
            page.Paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(raster);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(raster));
            cairo_surface_destroy(raster);
            cairo_surface_destroy(recording);
            if (!(xEnd < record.end) || !(xEnd > x0))
                break;
            x0 = xEnd;
        }
        cairo_destroy(pdfContext);
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ProcessKmFloor)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto report =
        [&reporter](const char* what, const char* ours, const char* plain, double target)
    {
        const double a = reporter.ms[ours], b = reporter.ms[plain];
        if (a > 0 && b > 0)
            std::printf("%s: ratio %.2f (target at most %.1f)\n", what, a / b, target);
    };
    report("ProcessKm, 11 lines over 10,000 frames, all outputs, against bare Paint",
           "BM_ProcessKmAllOutputs", "BM_BarePagePaint", 3.0);
    report("The least those outputs take (bare cairo), against bare Paint", "BM_ProcessKmFloor",
           "BM_BarePagePaint", 3.0);
    report("ProcessKm against that least", "BM_ProcessKmAllOutputs", "BM_ProcessKmFloor", 3.0);
    report("WriteRidePdf of 300 recorded pages against a bare cairo PDF", "BM_WriteRidePdf300",
           "BM_BareRidePdf300", 1.2);
    return 0;
}
