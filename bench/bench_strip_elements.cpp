// Strip elements and the event strip against bare cairo on the same
// surface, in the same run. Targets, each as the ratio printed at the end:
// - a km strip of 200 objects (bridges, tunnels, crossings, insulated
//   joints), 500 sleeper-status samples and 50 switches: at most 2 times
//   cairo stroking the same lines;
// - the event strip of 300 events: at most 1.5 times cairo showing the
//   same texts in the same faces, rotated.
#include "rate_reporter.h"

#include "baselib/text.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/event_strip.h"
#include "grlib/live_providers.h"
#include "grlib/point_providers.h"
#include "grlib/strip_elements.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A 300 dpi surface with one strip of 3000 x 120 units over a km (X scale
// 40 m per cm) and the middle line in the middle.
struct StripBenchPage
{
    std::shared_ptr<VDrawingDevice> device;
    std::shared_ptr<VArea> area = std::make_shared<VArea>();
    std::shared_ptr<VAxes> axes;
    // Declared before cr because members are initialised in declaration order and cr is created
    // from this surface.
    cairo_surface_t* surface;
    cairo_t* cr;

    StripBenchPage(double dpi, double width, double height)
        : device(std::make_shared<VDrawingDevice>(dpi / 2.54, dpi / 2.54)),
          surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width) + 100,
                                             static_cast<int>(height) + 100)),
          cr(cairo_create(surface))
    {
        // The surface is 100 units larger than the strip in both directions, so this offset leaves
        // a border of 50 units all round. The bare cairo benchmarks translate by the same 50 and
        // must follow any change here.
        area->SetPosition(50, 50);
        area->SetSize(width, height);
        axes = std::make_shared<VAxes>(area, device);
        // At 300 dpi a cm is about 118 units, so a km at 40 m per cm takes 25 cm, or about 2953 of
        // the 3000 units of width.
        axes->SetScaleX(40);
        axes->SetScaleY(1);
        axes->SetMargin(50);
        PrepareContext(cr);
    }
    ~StripBenchPage()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Paint(VElement& element)
    {
        element.BeginPaint(cr);
        element.Paint(cr);
        element.EndPaint(cr);
    }
    // Turns millimetres on paper into drawing units: 1 mm is about 11.8 units at 300 dpi and 3.8
    // at 96 dpi.
    double Mm(double mm) const { return device->CmToDrawingY(mm / 10); }
};

// The data both km benchmarks draw, built the same way for each so that their rates compare equal
// work.
struct StripBenchKm
{
    std::shared_ptr<VDequeData> bridges = std::make_shared<VDequeData>();
    std::shared_ptr<VDequeData> tunnels = std::make_shared<VDequeData>();
    std::shared_ptr<VDequeData> crossings = std::make_shared<VDequeData>();
    std::shared_ptr<VDequeData> joints = std::make_shared<VDequeData>();
    std::shared_ptr<VDequeData> sleepers = std::make_shared<VDequeData>();
    std::shared_ptr<VDequeData> switches = std::make_shared<VDequeData>();

    StripBenchKm()
    {
        // Each kind repeats every 20 m at its own offset, and the second argument is the length in
        // metres. The last round, i = 49, puts a bridge at 980 to 988 m and a tunnel at 990 to 996
        // m, so everything stays inside the km.
        for (int i = 0; i < 50; ++i)
        {
            bridges->AddPoint(i * 20.0, 8, 0, 0, L"", 0);
            tunnels->AddPoint(i * 20.0 + 10, 6, 0, 0, L"", 0);
            crossings->AddPoint(i * 20.0 + 5, 10, 0, 0, L"", 0);
            joints->AddPoint(i * 20.0 + 15, 0, 0, 0, L"", 0);
            switches->AddPoint(i * 20.0 + 3, 0, 0, 0, L"", static_cast<uint64_t>(i % 5));
        }
        // One sample every 2 m, up to 998 m. The flags cycle through 0 to 3, which the bare
        // version turns into 2, 3, 1 and 3 ticks, 1125 ticks in all.
        for (int i = 0; i < 500; ++i)
            sleepers->AddPoint(i * 2.0, 0, 0, 0, L"", static_cast<uint64_t>(i % 4));
    }
};

void BM_KmStrip(benchmark::State& state)
{
    StripBenchPage page(300, 3000, 120);
    StripBenchKm km;
    // The elements are built before the timed loop, so their construction is not part of the
    // measured rate.
    VKVLPBridgeElement bridges(km.bridges, page.axes, 0x000000FF);
    VKVLPTunnelElement tunnels(km.tunnels, page.axes, 0x000000FF);
    VKVLPCrossingElement crossings(km.crossings, page.axes, 0x000000FF);
    VKVLPInsulatedJointsElement joints(km.joints, page.axes, 0x000000FF, 0, 0.2, 15);
    VKVLPSpalaStatusElement sleepers(km.sleepers, page.axes, 15);
    VKVLPSwitchesElement switches(km.switches, page.axes, 0x000000FF, 0, 0.2, 15);
    for (auto _ : state)
    {
        page.Paint(bridges);
        page.Paint(tunnels);
        page.Paint(crossings);
        page.Paint(joints);
        page.Paint(sleepers);
        page.Paint(switches);
    }
    // One item is one whole strip, so the rate is strips per second. The bare benchmark must count
    // the same way for the ratio in main to hold.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KmStrip);

// The same lines with cairo alone: one path per kind, stroked at the same
// widths.
void BM_BareKmStrip(benchmark::State& state)
{
    StripBenchPage page(300, 3000, 120);
    StripBenchKm km;
    const VAxes& axes = *page.axes;
    const double y0 = axes.ToDrawingY(0), W = page.area->GetWidth();
    const auto X = [&](double v) { return axes.ToDrawingX(v); };
    const auto mm = [&](double v) { return page.Mm(v); };
    const auto line = [&](double x1, double y1, double x2, double y2) {
        cairo_move_to(page.cr, x1, y1);
        cairo_line_to(page.cr, x2, y2);
    };
    // Adds two polylines per object, 1.5 mm to either side of the middle line, with a slanted wing
    // at each end. A positive wing points away from the middle line and a negative one towards it:
    // 0.5 ends 2 mm from it, -0.5 ends 1 mm from it.
    const auto winged = [&](const VDequeData& data, double wing) {
        for (uint64_t i = 0; i < data.GetCount(); ++i)
        {
            const double a = X(data.GetX(i)), b = X(data.GetX(i) + data.GetSizeX(i));
            for (const double side : {1.0, -1.0})
            {
                const double y = y0 + side * mm(1.5);
                cairo_move_to(page.cr, a - mm(0.5), y + side * mm(wing));
                cairo_line_to(page.cr, a, y);
                cairo_line_to(page.cr, b, y);
                cairo_line_to(page.cr, b + mm(0.5), y + side * mm(wing));
            }
        }
    };
    for (auto _ : state)
    {
        cairo_t* cr = page.cr;
        cairo_save(cr);
        cairo_translate(cr, 50, 50);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Cairo uses the width in force when cairo_stroke is called, and the stroke then clears
        // the path. Each change of width therefore has to come after the previous stroke.
        cairo_set_line_width(cr, mm(0.4));
        winged(*km.bridges, 0.5);
        cairo_stroke(cr);
        cairo_set_line_width(cr, mm(0.2));
        winged(*km.tunnels, -0.5);
        cairo_stroke(cr);
        // The length of 10 m is written out here and has to match the size given to the crossings
        // in StripBenchKm.
        for (uint64_t i = 0; i < km.crossings->GetCount(); ++i)
        {
            const double a = X(km.crossings->GetX(i)), b = X(km.crossings->GetX(i) + 10);
            for (const double y : {y0 + mm(1.5), y0, y0 - mm(1.5)})
                line(a, y, b, y);
            line(a, y0 - mm(2.25), a, y0 + mm(2.25));
            line(b, y0 - mm(2.25), b, y0 + mm(2.25));
        }
        cairo_stroke(cr);
        for (uint64_t i = 0; i < km.joints->GetCount(); ++i)
        {
            const double x = X(km.joints->GetX(i)), t = y0 - mm(2.6);
            line(x, y0 - mm(0.6), x, t);
            line(x - mm(1), t, x + mm(1), t);
            line(x - mm(1), t - mm(0.5), x - mm(1), t + mm(0.5));
            line(x + mm(1), t - mm(0.5), x + mm(1), t + mm(0.5));
        }
        cairo_stroke(cr);
        // This width is in drawing units, not millimetres. The two lines run the whole width of
        // the strip, and the sleeper ticks below span the gap between them.
        cairo_set_line_width(cr, 2.0);
        line(0, y0 + mm(0.6), W, y0 + mm(0.6));
        line(0, y0 - mm(0.6), W, y0 - mm(0.6));
        cairo_stroke(cr);
        cairo_set_line_width(cr, mm(0.2));
        for (uint64_t i = 0; i < km.sleepers->GetCount(); ++i)
        {
            const double x = X(km.sleepers->GetX(i));
            // Flag 2 gives one tick, 0 gives two, and the others three. Ticks are 0.5 mm apart,
            // which is also the 2 m sample step at this scale, so a second tick falls on the first
            // tick of the next sample but is still stroked.
            const int ticks = km.sleepers->GetFlags(i) == 2 ? 1 : km.sleepers->GetFlags(i) == 0 ? 2 : 3;
            for (int k = 0; k < ticks; ++k)
                line(x + k * mm(0.5), y0 - mm(0.6), x + k * mm(0.5), y0 + mm(0.6));
        }
        cairo_stroke(cr);
        // The flags are not read here: each switch gets the same four lines, an upright, two
        // strokes of an arrow head at its top and a slanted tail at its foot.
        for (uint64_t i = 0; i < km.switches->GetCount(); ++i)
        {
            const double e = X(km.switches->GetX(i)), f = mm(0.5), g = mm(2);
            line(e, y0 + g, e, y0 - g);
            line(e, y0 - g, e - f, y0 - g / 2);
            line(e, y0 - g, e + f, y0 - g / 2);
            line(e, y0 + g, e + 3 * f, y0 + 1.5 * g);
        }
        cairo_stroke(cr);
        // Undoes the translation; without it each iteration would draw another 50 units further
        // right and down.
        cairo_restore(cr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareKmStrip);

// 300 events with seven texts each, on a 96 dpi strip wide enough for all.
std::shared_ptr<VRTEventInfoData> StripBenchEvents()
{
    auto events = std::make_shared<VRTEventInfoData>();
    for (int i = 0; i < 300; ++i)
    {
        VRTEventInfo& e = events->AddEvent(i * 3.0, std::to_wstring(i), L"Пр.лв", 1);
        e.degree_text = L"3";
        e.value_text = L"28";
        e.length_text = L"12";
        e.amount_text = L"1";
        e.restriction_text = L"60/60 ";
        e.service = false;
        e.highlighted = i % 10 == 0;
    }
    return events;
}

void BM_EventStrip(benchmark::State& state)
{
    StripBenchPage page(96, 4200, 220);
    // Replaces the 40 m per cm set by the page's constructor. BM_BareEventTexts has to use the
    // same scale to get the same places.
    page.axes->SetScaleX(100);
    VKVLPEventElement strip(StripBenchEvents(), page.axes);
    for (auto _ : state)
        page.Paint(strip);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventStrip);

// The same texts at the same places, shown rotated with cairo alone.
void BM_BareEventTexts(benchmark::State& state)
{
    StripBenchPage page(96, 4200, 220);
    page.axes->SetScaleX(100);
    const auto events = StripBenchEvents();
    // All texts and positions are worked out before the timed loop, leaving only cairo calls
    // inside it.
    const double F = page.axes->GetFontSize(), column = F + page.Mm(1);
    const double yb = 220 - page.Mm(1);
    std::vector<std::string> texts;
    std::vector<double> xs, ys;
    std::vector<bool> bold;
    double edge = 0;
    // Millimetres above the bottom baseline at which each text starts, in the same order as the
    // array of text pointers below.
    const double heights[7] = {0, 7, 18, 25, 30, 37, 38};
    for (uint64_t i = 0; i < events->GetCount(); ++i)
    {
        // An event goes to its own X unless the previous column still covers it. Events 3 m apart
        // are only about 1.1 units apart at this scale, less than a column, so each one after the
        // first is pushed to the edge.
        const double e = std::max(edge, page.axes->ToDrawingX(events->GetX(i)));
        edge = e + column;
        const VRTEventInfo& ev = events->GetEvent(i);
        for (int c = 0; c < 7; ++c)
        {
            const std::wstring* t[7] = {&ev.metre_text,  &ev.name_text,   &ev.degree_text,
                                        &ev.value_text,  &ev.length_text, &ev.amount_text,
                                        &ev.restriction_text};
            texts.push_back(ToUtf8(*t[c]));
            // Text turned to read upwards has its letters to the left of the baseline, so the
            // baseline is moved right by a third of the font size to let them straddle e.
            xs.push_back(e + F / 3);
            ys.push_back(yb - page.Mm(heights[c]));
            bold.push_back(ev.highlighted);
        }
    }
    for (auto _ : state)
    {
        cairo_t* cr = page.cr;
        cairo_save(cr);
        cairo_translate(cr, 50, 50);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, F);
        for (size_t k = 0; k < texts.size(); ++k)
        {
            // The seven texts of an event are adjacent and share one weight, so the face is chosen
            // once per event. It is set outside the inner save, so the restore after each text
            // does not drop it.
            if (k % 7 == 0)
                cairo_set_font_face(cr, bold[k] ? GetArialNarrowBoldFace() : GetArialNarrowFace());
            cairo_move_to(cr, xs[k], ys[k]);
            // Confines the rotation to one text, so that the next cairo_move_to again takes
            // unrotated coordinates.
            cairo_save(cr);
            cairo_rotate(cr, -M_PI / 2);
            cairo_show_text(cr, texts[k].c_str());
            cairo_restore(cr);
        }
        cairo_restore(cr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEventTexts);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Rates are paints per second, so plain over ours equals our time over the plain time: 400
    // against 600 gives a ratio of 1.50. Requiring both to be above zero also avoids a division by
    // zero.
    const auto report = [&reporter](const char* what, const char* ours, const char* plain,
                                    double target) {
        const double a = reporter.rates[ours], b = reporter.rates[plain];
        if (a > 0 && b > 0)
            std::printf("%s: ratio %.2f (target at most %.1f)\n", what, b / a, target);
    };
    // The results are looked up by benchmark name, so renaming a function registered with
    // BENCHMARK means changing its string here too.
    report("km strip, 200 objects, 500 sleeper samples, 50 switches", "BM_KmStrip",
           "BM_BareKmStrip", 2.0);
    report("event strip of 300 events", "BM_EventStrip", "BM_BareEventTexts", 1.5);
    return 0;
}
