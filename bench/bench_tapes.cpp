// The km output of a tape page against bare cairo doing the same work, in
// the same run. Targets, each as the ratio printed at the end over the least
// CPU time of each run:
// - ProcessKm of a page with eleven line graphs over a km of 10,000 frames,
//   every output on (ride PDF, km PDF, measurement-file image, print
//   raster), at most 1.2 times bare cairo producing those outputs of the
//   same page (BM_ProcessKmFloor).
// - The ride PDF alone: ProcessKm over kms until 60 pages are written into
//   it (no other output), then WriteRidePdf, at most 1.2 times bare cairo
//   filling the same page per km and writing the same 60 pages into one
//   PDF (BM_BareRidePdf60).
// The bare Paint of the page is printed beside them for information: what
// the outputs cost over painting the page once.
// Exit status 1 when a target is not met.
// Each compared benchmark runs three times, the repetitions of all of them
// interleaved in random order, and a ratio takes each one's least CPU time:
// on a shared machine a single run can be a third slower for seconds at a
// time (the process moved between cores), which one run of each side
// would take for the ratio.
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
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
BENCHMARK(BM_ProcessKmAllOutputs)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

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

// A recording of the page as it stands, painted as the page paints it.
cairo_surface_t* RecordTapeBenchPage(VTapeBenchPage& page)
{
    cairo_rectangle_t extents{0, 0, page.GetWidth(), page.GetHeight()};
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(recording);
    PrepareContext(cr);
    page.Paint(cr);
    cairo_destroy(cr);
    return recording;
}

// A PDF whose sheets have the page's paper size in points, its context
// taking the page's device units, as the page's own PDFs are made.
cairo_t* OpenBarePdf(const std::string& path, const VTapeBenchPage& page)
{
    // A4 landscape: 29.7 cm in points across the page's width.
    const double k = 29.7 / 2.54 * 72.0 / page.GetWidth();
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(path.c_str(), page.GetWidth() * k, page.GetHeight() * k);
    cairo_t* cr = cairo_create(pdf);
    cairo_surface_destroy(pdf);
    cairo_scale(cr, k, k);
    PrepareContext(cr);
    return cr;
}

// Finishes the PDF of the context and releases both.
void CloseBarePdf(cairo_t* cr)
{
    cairo_surface_finish(cairo_get_target(cr));
    cairo_destroy(cr);
}

// Ends the page and begins the next, as the page's own outputs do.
void AddBarePdfPage(cairo_t* pdf, cairo_surface_t* recording)
{
    cairo_set_source_surface(pdf, recording, 0, 0);
    cairo_paint(pdf);
    cairo_show_page(pdf);
}

// Calls `onPage(xEnd)` for every page of the km as ProcessKm lays them out,
// each page set to start where the last ended.
template <class OnPage>
void ForTapeBenchPages(VTapeBenchPage& page, const VRTKmDataPtr& km, const VSituation& situation,
                       OnPage onPage)
{
    const VAprinfoKmRecord record = situation.GetKm(km->GetKmNumber());
    double x0 = std::min(km->GetBegin(), record.base);
    for (;;)
    {
        const double xEnd = page.StartPageAt(x0);
        onPage();
        if (!(xEnd < record.end) || !(xEnd > x0))
            break;
        x0 = xEnd;
    }
}

// The least that ProcessKm's outputs take with this page, done by bare
// cairo: per km the page filled and an image for the measurement file and a
// km PDF opened; per page its Paint into a recording replayed into the ride
// PDF (open across the kms, as the page's is) and the km PDF, its Paint
// into the image written as PNG and into the print raster, turned into RGB
// bytes. Nothing else (no header, events, file names or checks).
void BM_ProcessKmFloor(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const int w = static_cast<int>(std::lround(page.GetWidth()));
    const int h = static_cast<int>(std::lround(page.GetHeight()));
    const std::string ridePath = (ground.folder / "floor_ride.pdf").string();
    const std::string pdfPath = (ground.folder / "floor.pdf").string();
    const std::string pngPath = (ground.folder / "floor.png").string();
    cairo_t* rideContext = OpenBarePdf(ridePath, page);
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    int pages = 0;
    for (auto _ : state)
    {
        page.DrawKm(ground.km, situation);
        cairo_t* pdfContext = OpenBarePdf(pdfPath, page);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        pages = 0;
        ForTapeBenchPages(page, ground.km, situation, [&] {
            ++pages;
            cairo_surface_t* recording = RecordTapeBenchPage(page);
            AddBarePdfPage(rideContext, recording);

            cairo_t* cr = cairo_create(image);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            PrepareContext(cr);
            page.Paint(cr);
            cairo_destroy(cr);
            cairo_surface_write_to_png(image, pngPath.c_str());

            AddBarePdfPage(pdfContext, recording);

            cr = cairo_create(raster);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            PrepareContext(cr);
            page.Paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(raster);
            const unsigned char* in = cairo_image_surface_get_data(raster);
            const int stride = cairo_image_surface_get_stride(raster);
            uint8_t* out = rgb.data();
            for (int row = 0; row < h; ++row)
            {
                const unsigned char* p = in + static_cast<ptrdiff_t>(row) * stride;
                for (int col = 0; col < w; ++col, p += 4, out += 3)
                {
                    uint32_t pixel;
                    std::memcpy(&pixel, p, sizeof pixel);
                    out[0] = static_cast<uint8_t>(pixel >> 16);
                    out[1] = static_cast<uint8_t>(pixel >> 8);
                    out[2] = static_cast<uint8_t>(pixel);
                }
            }
            benchmark::DoNotOptimize(rgb.data());
            cairo_surface_destroy(recording);
        });
        cairo_surface_destroy(image);
        CloseBarePdf(pdfContext);
        page.ClearData();
    }
    cairo_surface_destroy(raster);
    CloseBarePdf(rideContext);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ProcessKmFloor)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

constexpr uint64_t RIDE_PDF_BENCH_PAGES = 60;

// The ride PDF alone: a new page run over the km until 60 pages are in its
// ride PDF (no km PDF, image or raster), then completed.
void BM_RidePdf60(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetValue(L"SAVE_POLICY_GEOMETRY", L"нет");
    options.SetValue(L"SAVE_POLICY_O5F", L"Нет");
    fs::create_directories(ground.folder / "report");
    const VSituation& situation = VSingleton<VSituation>::Instance();
    uint64_t pages = 0;
    for (auto _ : state)
    {
        VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
        while (page.GetRecordedPageCount() < RIDE_PDF_BENCH_PAGES)
            page.ProcessKm(ground.km, situation);
        page.WriteRidePdf();
        pages = page.GetRecordedPageCount();
    }
    options.SetValue(L"SAVE_POLICY_GEOMETRY", L"все");
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_RidePdf60)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

// The same by bare cairo: the page filled per km, its pages recorded and
// replayed into one PDF as many as BM_RidePdf60 writes, the PDF finished.
void BM_BareRidePdf60(benchmark::State& state)
{
    TapeBenchGround& ground = TapeGround();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const std::string path = (ground.folder / "bare_ride.pdf").string();
    uint64_t pages = 0;
    for (auto _ : state)
    {
        VTapeBenchPage page(ground.Folder("report"), ground.Folder("ride"));
        cairo_t* cr = OpenBarePdf(path, page);
        pages = 0;
        while (pages < RIDE_PDF_BENCH_PAGES)
        {
            page.DrawKm(ground.km, situation);
            ForTapeBenchPages(page, ground.km, situation, [&] {
                ++pages;
                cairo_surface_t* recording = RecordTapeBenchPage(page);
                AddBarePdfPage(cr, recording);
                cairo_surface_destroy(recording);
            });
            page.ClearData();
        }
        CloseBarePdf(cr);
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_BareRidePdf60)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    VMsPerRunReporter reporter;
    RunInterleaved(argc, argv, reporter);
    // Over the least CPU time of each run: the machine is shared.
    const auto ratio = [&reporter](const char* ours, const char* plain)
    {
        const double a = reporter.leastCpu[ours], b = reporter.leastCpu[plain];
        return a > 0 && b > 0 ? a / b : 0.0;
    };
    bool met = true;
    const auto report =
        [&ratio, &met](const char* what, const char* ours, const char* plain, double target)
    {
        const double r = ratio(ours, plain);
        if (r > 0)
            std::printf("%s: ratio %.2f (target at most %.1f): %s\n", what, r, target,
                        r <= target ? "met" : "NOT met");
        met = met && r <= target;
    };
    const auto inform = [&ratio](const char* what, const char* ours, const char* plain)
    {
        const double r = ratio(ours, plain);
        if (r > 0)
            std::printf("%s: ratio %.2f (for information)\n", what, r);
    };
    report("ProcessKm, 11 lines over 10,000 frames, all outputs, against bare cairo's same outputs",
           "BM_ProcessKmAllOutputs", "BM_ProcessKmFloor", 1.2);
    report("The ride PDF of 60 pages against bare cairo's same PDF", "BM_RidePdf60",
           "BM_BareRidePdf60", 1.2);
    inform("ProcessKm, all outputs, against one bare Paint of the page", "BM_ProcessKmAllOutputs",
           "BM_BarePagePaint");
    inform("Bare cairo's same outputs against one bare Paint of the page", "BM_ProcessKmFloor",
           "BM_BarePagePaint");
    return met ? 0 : 1;
}
