// Shared kit of the tape tests: a stand-in page (one graph area with the
// main axes, an events strip, the header and page-number boxes, and one line
// of the km's frames), km records of the synthetic way made by the km
// processor, and the PDF and PNG readers.
#pragma once

#include "calclib/tests/oversteps/km_test_kit.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/event_strip.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "calclib/live/coord_correction.h"
#include "rt/tapes/extra2230_page.h"
#include "rt/tapes/extra_page.h"
#include "rt/tapes/geometry_page.h"
#include "rt/tapes/page_utils.h"
#include "rt/tapes/tape_processor.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace tapekit
{
// Paints a 20 x 20 square in the top left corner whose red is the page
// number and whose green tells the page kind, so that a raster names its page.
class VPageMarkElement : public VElement
{
public:
    VPageMarkElement(std::shared_ptr<uint64_t> number, VRTPageKind kind)
        : number(std::move(number)), kind(kind)
    {
    }
    void Paint(cairo_t* cr) override
    {
        cairo_set_source_rgb(cr, static_cast<double>(*number % 256) / 255.0,
                             static_cast<double>(static_cast<int>(kind) * 100) / 255.0, 0.0);
        cairo_rectangle(cr, 0, 0, 20, 20);
        cairo_fill(cr);
    }

private:
    std::shared_ptr<uint64_t> number;
    VRTPageKind kind;
};

class VStandInPage : public VRTGraph
{
public:
    VStandInPage(VRTPageKind kind, const std::wstring& reportFolder, const std::wstring& rideFolder,
                 const std::wstring& fileBase, double scale = 40)
        : VRTGraph(kind, reportFolder, rideFolder, fileBase)
    {
        for (const wchar_t* layer : {L"Background", L"Frames", L"Graphs", L"Events", L"Marks"})
            AddLayer(layer);
        auto graphArea = std::make_shared<VArea>();
        auto eventArea = std::make_shared<VArea>();
        m_placements.push_back(std::make_shared<VAreaSizer>(graphArea, 0, 0, 100, 70));
        m_placements.push_back(std::make_shared<VAreaSizer>(eventArea, 0, 70, 100, 30));
        m_headerArea = std::make_shared<VArea>();
        m_cornerArea = std::make_shared<VArea>();
        m_mainAxes = std::make_shared<VAxes>(graphArea, device);
        m_mainAxes->SetScaleY(5);
        m_axes.push_back(m_mainAxes);
        auto eventAxes = std::make_shared<VAxes>(eventArea, device);
        m_axes.push_back(eventAxes);
        line = std::make_shared<VVectorData>();

        GetLayer(L"Background")->AddElement(std::make_shared<VBackgroundElement>(0xFFFFFFFF));
        GetLayer(L"Marks")->AddElement(std::make_shared<VPageMarkElement>(m_pageNumber, kind));
        GetLayer(L"Marks")->AddElement(
            std::make_shared<VTextElement>(m_headerArea, device, m_header));
        GetLayer(L"Marks")->AddElement(
            std::make_shared<VPageNumberElement>(m_cornerArea, device, m_pageNumber));
        GetLayer(L"Frames")->AddElement(std::make_shared<VAreaFrameElement>(
            graphArea, device, 0.2, VAreaFrameElement::SIDE_TOP | VAreaFrameElement::SIDE_BOTTOM));
        GetLayer(L"Graphs")->AddElement(
            std::make_shared<VLineGraph>(line, m_mainAxes, BLACK_COLOUR, GetCorruptShadeColour(),
                                         VDash{}, VDash{}, 0.3, VArea::CLIP_ALL));
        GetLayer(L"Events")->AddElement(std::make_shared<VKVLPEventElement>(m_events, eventAxes));
        SetXScale(scale);
        Layout();
    }

    void DrawKm(const VRTKmDataPtr& km, const VSituation&) override
    {
        if (km->GetKmNumber() == failKm)
            throw std::runtime_error("stand-in page failed on km " + std::to_string(failKm));
        const auto scale = kmScales.find(km->GetKmNumber());
        SetXScale(scale != kmScales.end() ? scale->second : baseScale);
        for (uint64_t i = 0; i < km->GetFrameCount(); ++i)
        {
            const VRtParameter& f = *km->GetFrame(i);
            line->AddPoint(f.absCoord, std::fmod(f.absCoord, 100.0) / 10.0, 0);
        }
        for (int i = 0; i < eventsPerKm; ++i)
            m_events->AddEvent(km->GetBegin() + 500, std::to_wstring(i), L"событие", 1);
        m_summaryText->AddText(L"Км " + km->GetKmText());
    }

    void ClearData() override
    {
        ClearCommon();
        line->Clear();
    }

    std::shared_ptr<VVectorData> line;
    int32_t failKm = -1000;
    int eventsPerKm = 0;
    double baseScale = 40;
    std::map<int32_t, double> kmScales;
    const std::shared_ptr<VRTEventInfoData>& Events() const { return m_events; }
    const std::shared_ptr<VAxes>& MainAxes() const { return m_mainAxes; }
    const std::shared_ptr<VArea>& HeaderArea() const { return m_headerArea; }
    uint64_t GetPageCounter() const { return m_pageCounter; }
};

// A tape page with its common providers in reach of the tests.
template <class Page> class VPageProbe : public Page
{
public:
    using Page::DrawCommon;
    using Page::m_events;
    using Page::m_events2;
    using Page::m_header;
    using Page::m_insulatedJoints;
    using Page::m_operatorMarks;
    using Page::m_passportStatus;
    using Page::m_peregonText;
    using Page::m_rfid;
    using Page::m_sideways;
    using Page::m_spalaStatus;
    using Page::m_summaryText;
    using Page::m_switches;
    using Page::m_switchMarksLeft;
    using Page::m_switchMarksRight;
    using Page::m_switchSpans;
    using Page::m_switchZonesLeft;
    using Page::m_switchZonesRight;
    using Page::m_threadStatus;
    using Page::m_xLines;
    using Page::Page;
};

using VGeometryProbe = VPageProbe<VRTGeometryGraph>;
using VExtraProbe = VPageProbe<VRTExtraGraph>;
using VExtra2230Probe = VPageProbe<VRTExtraGraph2230>;

// The current situation rebuilt from its a-priori information as changed.
inline void ChangeSituation(const std::function<void(VAprinfo&)>& change)
{
    VAprinfo a = CheckedSituation().GetAprinfo();
    change(a);
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
}

// Km 5's record over [1000, 1500) (its first division) by the km processor,
// with the oversteps (those left at the default x 500 are put at 1200).
inline VRTKmDataPtr Km5(const std::vector<kmkit::Ov>& list = {})
{
    std::vector<VBasicOverstepPtr> oversteps;
    for (const kmkit::Ov& o : list)
    {
        kmkit::Ov at = o;
        if (at.x == 500)
            at.At(1200);
        oversteps.push_back(kmkit::Make(at));
    }
    return kmkit::Process(kmkit::Frames(1000, 1500), oversteps).at(0);
}

// Paints the page at a small scale onto an image: whether it paints cleanly.
inline bool PaintsCleanly(VDrawing& page)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 600, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 0.15, 0.15);
    page.Paint(cr);
    const bool clean = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return clean;
}

// The (x, metre text, description, kind) of every event, in list order.
inline std::vector<std::tuple<double, std::wstring, std::wstring, uint64_t>>
EventRows(const VRTEventInfoData& events)
{
    std::vector<std::tuple<double, std::wstring, std::wstring, uint64_t>> rows;
    for (uint64_t i = 0; i < events.GetCount(); ++i)
    {
        const VRTEventInfo& e = events.GetEvent(i);
        rows.emplace_back(e.x, e.metre_text, e.name_text, e.kind);
    }
    return rows;
}

// The X of every point of a provider.
inline std::vector<double> PointXs(const VDataProvider& points)
{
    std::vector<double> xs;
    for (uint64_t i = 0; i < points.GetCount(); ++i)
        xs.push_back(points.GetX(i));
    return xs;
}

// The labels of every point of a provider.
inline std::vector<std::wstring> PointLabels(const VDataProvider& points)
{
    std::vector<std::wstring> labels;
    for (uint64_t i = 0; i < points.GetCount(); ++i)
        labels.push_back(points.GetLabel(i));
    return labels;
}

// The process-wide coordinate correction with one km-post binding at each
// coordinate (the binding log then holds one entry for each). The detection
// options must be loaded.
inline void FillBindingLog(const std::vector<double>& coords)
{
    static VAprinfo known(1);
    known = VAprinfo(1);
    for (size_t i = 0; i < coords.size(); ++i)
        known.markers_passport.Append(VCoordMarker(-1, coords[i], static_cast<int64_t>(i + 1),
                                                   VCoordMarker::KM_POST, 0, 0, VDateTime(),
                                                   L"паспорт"));
    known.markers_passport.Sort();
    std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
    VCoordCorrection& correction = VCoordCorrection::Instance();
    correction.Reset(known);
    for (size_t i = 0; i < coords.size(); ++i)
        correction.Bind(VCoordMarker(-1, coords[i], static_cast<int64_t>(i + 1),
                                     VCoordMarker::KM_POST, 0, 0, VDateTime(), L"измерения"));
}

// Makers of stand-in pages for the three kinds; `setup` may change each page.
inline VRTPageMakers StandInMakers(std::function<void(VStandInPage&)> setup = {})
{
    VRTPageMakers makers;
    for (int k = 0; k < RT_PAGE_KIND_COUNT; ++k)
        makers[k] = [k, setup](const std::wstring& report, const std::wstring& ride,
                               const std::wstring& base) -> std::unique_ptr<VRTGraph>
        {
            auto page =
                std::make_unique<VStandInPage>(static_cast<VRTPageKind>(k), report, ride, base);
            if (setup)
                setup(*page);
            return page;
        };
    return makers;
}

inline VStandInPage& StandIn(const VRTGraphProcessor& processor, VRTPageKind kind)
{
    return dynamic_cast<VStandInPage&>(*processor.GetPage(kind));
}

// A processor of stand-in pages on the base "R1" with the title "ГРК тест".
inline std::unique_ptr<VRTGraphProcessor>
MakeProcessor(const std::wstring& report, const std::wstring& ride,
              std::function<void(VStandInPage&)> setup = {})
{
    VDateTime start;
    start.year = 2026;
    start.month = 6;
    start.day = 1;
    start.hour = 10;
    return std::make_unique<VRTGraphProcessor>(report, ride, L"R1", &start, L"ГРК тест",
                                               L"01.05.2026", L"Раб.", L"ВПС-1", L"Вендор",
                                               L"Модель", StandInMakers(std::move(setup)));
}

// The km records of frames every 10 m from `from` to `to`.
inline std::vector<VRTKmDataPtr> Kms(double from, double to)
{
    return kmkit::Process(kmkit::Frames(from, to));
}

// Km 4 of the synthetic way with 4,000 frames (every 0.25 m) of smooth
// measured values for every tape, a faulty stretch, a few gaps and a few
// oversteps.
inline VRTKmDataPtr RenderKm()
{
    std::vector<VRtParameterPtr> frames;
    for (int i = 0; i < 4000; ++i)
    {
        const double x = i * 0.25;
        VRtParameterPtr f = rtkit::Frame(x);
        f->speed = 60;
        rtkit::Valid(f->pitLeft, static_cast<float>(6 * std::sin(x / 7)));
        rtkit::Valid(f->pitRight, static_cast<float>(5 * std::cos(x / 9)));
        rtkit::Valid(f->width, static_cast<float>(1522 + 8 * std::sin(x / 50)));
        rtkit::Valid(f->richLeft, static_cast<float>(20 * std::sin(x / 40)));
        rtkit::Valid(f->richRight, static_cast<float>(-18 * std::sin(x / 40)));
        rtkit::Valid(f->level, static_cast<float>(25 * std::sin(x / 100)));
        rtkit::Valid(f->curv, static_cast<float>(30 * std::sin(x / 120)));
        rtkit::Valid(f->wearLeft, static_cast<float>(6 + 4 * std::sin(x / 60)));
        rtkit::Valid(f->wearRight, static_cast<float>(5 + 3 * std::cos(x / 70)));
        rtkit::Valid(f->ppr.pprPodLeft, static_cast<float>(5 + 3 * std::sin(x / 30)));
        rtkit::Valid(f->ppr.pprPodRight, static_cast<float>(5 - 3 * std::sin(x / 30)));
        rtkit::Valid(f->ppr.pprNakLeft, static_cast<float>(4 + 2 * std::cos(x / 45)));
        rtkit::Valid(f->ppr.pprNakRight, static_cast<float>(4 - 2 * std::cos(x / 45)));
        rtkit::Valid(f->profile, static_cast<float>(3 * std::sin(x / 20)));
        rtkit::Valid(f->midProfile, 0);
        const bool joint = i % 500 == 100;
        rtkit::Valid(f->zazorLeft, joint ? 14.0f : -1.0f);
        rtkit::Valid(f->zazorRight, joint ? 18.0f : -1.0f);
        if (x >= 600 && x < 650)
            f->level.handCorrupt = true;
        frames.push_back(f);
    }
    std::vector<VBasicOverstepPtr> oversteps;
    for (const kmkit::Ov& o : {kmkit::Ov(5).Degree(3).At(210).Value(18, 6),
                               kmkit::Ov(1).Degree(2).At(455).Value(1540, 20),
                               kmkit::Ov(9).Degree(2).At(820).Value(30, 15),
                               kmkit::Ov(4).Degree(2).Group(2).At(640).Value(14, 10)})
        oversteps.push_back(kmkit::Make(o));
    return kmkit::Process(frames, oversteps).at(0);
}

// Mean absolute difference of two RGB24 rasters of one size, per channel.
inline double RasterDistance(cairo_surface_t* a, cairo_surface_t* b)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            if (x % 4 != 3)
                sum += std::abs(pa[y * sa + x] - pb[y * sb + x]);
    return sum / (w * h * 3.0);
}

inline std::string Run(const std::string& command);

// The PDF's first page rastered at a ninth of the page's 300 dots per inch
// (390 x 276 for A4 landscape; written to `png`.png) against
// the reference: (distance to it, distance of a blank page to it). With
// LAVESTA_UPDATE_REFERENCE set the raster becomes the reference. A missing
// or differently sized reference gives (1e9, 0).
inline std::pair<double, double> CompareWithReference(const std::string& pdf, const std::string& png,
                                                      const std::string& reference)
{
    Run("pdftoppm -r 33.3333 -png -singlefile '" + pdf + "' '" + png + "'");
    if (std::getenv("LAVESTA_UPDATE_REFERENCE"))
        std::filesystem::copy_file(png + ".png", reference,
                                   std::filesystem::copy_options::overwrite_existing);
    cairo_surface_t* made = cairo_image_surface_create_from_png((png + ".png").c_str());
    cairo_surface_t* ref = cairo_image_surface_create_from_png(reference.c_str());
    std::pair<double, double> result{1e9, 0};
    if (cairo_surface_status(made) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(ref) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(made) == cairo_image_surface_get_width(ref) &&
        cairo_image_surface_get_height(made) == cairo_image_surface_get_height(ref))
    {
        cairo_surface_t* blank = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(made),
            cairo_image_surface_get_height(made));
        cairo_t* cr = cairo_create(blank);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(blank);
        result = {RasterDistance(made, ref), RasterDistance(blank, ref)};
        cairo_surface_destroy(blank);
    }
    cairo_surface_destroy(made);
    cairo_surface_destroy(ref);
    return result;
}

// The output of a command.
inline std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The value of a pdfinfo field ("Pages", "Title", ...), trimmed.
inline std::string PdfInfo(const std::string& path, const std::string& field)
{
    const std::string out = Run("pdfinfo '" + path + "' 2>/dev/null");
    const size_t at = out.find("\n" + field + ":");
    const size_t start =
        at == std::string::npos ? (out.rfind(field + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos)
        return {};
    size_t value = out.find(':', start) + 1;
    while (value < out.size() && out[value] == ' ')
        ++value;
    return out.substr(value, out.find('\n', value) - value);
}

// The page numbers ("Л: n") of the PDF's pages in page order.
inline std::vector<int> PdfPageNumbers(const std::string& path)
{
    std::vector<int> numbers;
    const int pages = std::atoi(PdfInfo(path, "Pages").c_str());
    for (int p = 1; p <= pages; ++p)
    {
        const std::string text = Run("pdftotext -f " + std::to_string(p) + " -l " +
                                     std::to_string(p) + " '" + path + "' - 2>/dev/null");
        const size_t at = text.find("Л: ");
        numbers.push_back(at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 4));
    }
    return numbers;
}

// The page mark of a raster: (page number, kind).
inline std::pair<int, int> RasterMark(const VRawData& page)
{
    const uint8_t* p = page.GetData() + (10 * page.GetWidth() + 10) * 3;
    return {p[0], (p[1] + 50) / 100};
}
} // namespace tapekit
