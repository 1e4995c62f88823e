/*
 * Paints the graph elements on a small chart canvas and checks what comes out: single pixels, the
 * amount of ink, the recorded positions of texts, or the runs that a wrapped line is split into.
 * Points go into a data provider, which an element holds together with the canvas's axes, and
 * Paint turns them into drawing. One group compares joined painting with a plain reference
 * element. The last tests cover null collaborators and data that cannot be placed, after which the
 * cairo context must still be usable.
 */
#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/graph_elements.h"
#include "grlib/point_providers.h"
#include "grlib/tests/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr uint32_t kGraphRed = 0xFF0000u, kGraphBlue = 0x0000FFu, kGraphWhite = 0xFFFFFFu;
// Element colours carry alpha in their lowest byte, here FF for opaque, while the pixel colours
// above have no alpha. The two forms cannot be exchanged.
constexpr VColour kGraphRedRGBA = 0xFF0000FF, kGraphBlueRGBA = 0x0000FFFF;

struct GraphTestPoint
{
    double x, y;
    uint64_t flags;
};

struct GraphProbe
{
    double x, y;
    uint32_t colour;
};

std::shared_ptr<VVectorData> GraphPoints(const std::vector<GraphTestPoint>& points)
{
    auto data = std::make_shared<VVectorData>();
    for (const auto& p : points)
        data->AddPoint(p.x, p.y, p.flags);
    return data;
}

// A deque provider that also answers a short label.
class GraphShortLabelData : public VDequeData
{
public:
    explicit GraphShortLabelData(std::wstring shortLabel) : shortLabel(std::move(shortLabel)) {}
    // The index is ignored: every point answers the same short label.
    std::wstring GetShortLabel(uint64_t) const override { return shortLabel; }

private:
    std::wstring shortLabel;
};

// The extents of a text in the face and size the elements use.
cairo_text_extents_t GraphExtents(VChartCanvas& canvas, const std::wstring& text)
{
    // The font is selected between save and restore, so measuring an expected text leaves the
    // canvas's own font as it was.
    cairo_save(canvas.cr);
    SetFont(canvas.cr, GetArialFace(), canvas.axes->GetFontSize());
    cairo_text_extents_t extents;
    // This asks cairo directly and not through GetTextExtents, so the measurement does not pass
    // the text seam and cannot appear in a recording.
    cairo_text_extents(canvas.cr, ToUtf8(text).c_str(), &extents);
    cairo_restore(canvas.cr);
    return extents;
}

const double kGraphNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Line graph pieces and styles, plain and wrapped, probed on the picture.
// Area 200 x 100, X(v) = v, Y(v) = 100 - 10 v; lines 2 units wide.
TEST(GraphElements, LineGraphPicture)
{
    struct Case
    {
        const char* name;
        std::vector<GraphTestPoint> points;
        bool wrap;
        VColour colour2;
        VDash dash2;
        std::vector<GraphProbe> probes;
        bool blank;
    };
    const VDash solid{0, 0}, sparse{2, 20};
    // A value of 5 lies at Y 50. In the wrapped crossings the value rises from 5 to 25 over 160
    // units, so it passes 10 at x 60 and 20 at x 140. At x 100 it is 15, which wraps to 5 and
    // paints Y 50. The sparse dash is 2 on and 20 off, so x 110 falls into the gap after the point
    // at 100.
    const std::vector<Case> cases = {
        {"one point draws nothing", {{100, 5, 0}}, false, kGraphBlueRGBA, solid, {}, true},
        {"two points, one segment", {{20, 5, 0}, {180, 5, 0}}, false, kGraphBlueRGBA, solid,
         {{100, 50, kGraphRed}}, false},
        // The segment into a point takes its predecessor's style.
        {"flags 0 1 0", {{20, 5, 0}, {100, 5, 1}, {180, 5, 0}}, false, kGraphBlueRGBA, solid,
         {{60, 50, kGraphRed}, {140, 50, kGraphBlue}}, false},
        {"NaN breaks the line", {{20, 5, 0}, {60, 5, 0}, {100, kGraphNaN, 0}, {140, 5, 0}, {180, 5, 0}},
         false, kGraphBlueRGBA, solid,
         {{40, 50, kGraphRed}, {100, 50, kGraphWhite}, {160, 50, kGraphRed}}, false},
        {"NaN breaks the wrapped line", {{20, 5, 0}, {60, 5, 0}, {100, kGraphNaN, 0}, {140, 5, 0}, {180, 5, 0}},
         true, kGraphBlueRGBA, solid,
         {{40, 50, kGraphRed}, {100, 50, kGraphWhite}, {160, 50, kGraphRed}}, false},
        {"infinite X is skipped", {{20, 5, 0}, {INFINITY, 5, 0}}, false, kGraphBlueRGBA, solid,
         {}, true},
        // Equal colours: wrapped, a change of flags keeps the run's (solid) dash.
        {"plain dash changes", {{20, 5, 0}, {100, 5, 1}, {180, 5, 1}}, false, kGraphRedRGBA, sparse,
         {{60, 50, kGraphRed}, {110, 50, kGraphWhite}}, false},
        {"wrapped dash kept", {{20, 5, 0}, {100, 5, 1}, {180, 5, 1}}, true, kGraphRedRGBA, sparse,
         {{60, 50, kGraphRed}, {110, 50, kGraphRed}}, false},
        // From Y 50 up through 0 and -100: verticals at x 60 and 140.
        {"wrapped crossings", {{20, 5, 0}, {180, 25, 0}}, true, kGraphBlueRGBA, solid,
         {{60, 80, kGraphRed}, {140, 20, kGraphRed}, {100, 20, kGraphWhite}, {100, 50, kGraphRed}},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new canvas, so ink from an earlier case cannot satisfy or spoil a
        // probe.
        VChartCanvas canvas;
        canvas.axes->SetWrapY(c.wrap);
        VLineGraph graph(GraphPoints(c.points), canvas.axes, kGraphRedRGBA, c.colour2, solid, c.dash2,
                         2.0, VArea::CLIP_ALL);
        canvas.Paint(graph);
        for (const auto& p : c.probes)
            EXPECT_EQ(canvas.At(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
        // The blank cases have no probes, so without this count they would check nothing.
        if (c.blank)
        {
            EXPECT_EQ(canvas.CountInk(), 0);
        }
    }
}

TEST(GraphElements, WrappedRuns)
{
    VChartCanvas canvas;
    canvas.axes->SetWrapY(true);
    const VDash solid{0, 0};
    // Two pairs of edge points, each on the vertical of its crossing.
    {
        // The value passes 10 at x = 20 + 160 * 5 / 20 = 60 and 20 at x 140. At each crossing the
        // line goes to the top edge, Y 0, and enters again at the bottom, Y 100, on the same x.
        // The last value, 25, wraps to 5 and so ends at Y 50.
        VLineGraph graph(GraphPoints({{20, 5, 0}, {180, 25, 0}}), canvas.axes, kGraphRedRGBA,
                         kGraphBlueRGBA, solid, solid, 0.2, 15);
        const auto runs = graph.CollectWrappedRuns();
        ASSERT_EQ(runs.size(), 1u);
        std::vector<std::pair<double, double>> pts;
        for (const auto& p : runs[0].points)
            pts.emplace_back(p.x, p.y);
        EXPECT_THAT(pts, testing::ElementsAre(std::pair(20.0, 50.0), std::pair(60.0, 0.0),
                                              std::pair(60.0, 100.0), std::pair(140.0, 0.0),
                                              std::pair(140.0, 100.0), std::pair(180.0, 50.0)));
        // Falling through 100 the other way round.
        VLineGraph down(GraphPoints({{20, 5, 0}, {180, -15, 0}}), canvas.axes, kGraphRedRGBA,
                        kGraphBlueRGBA, solid, solid, 0.2, 15);
        // The value falls from 5 to -15 and passes 0 at x 60 and -10 at x 140. The line now leaves
        // at the bottom edge and enters at the top, so the Y values of each pair are swapped.
        const auto runsDown = down.CollectWrappedRuns();
        ASSERT_EQ(runsDown.size(), 1u);
        ASSERT_EQ(runsDown[0].points.size(), 6u);
        EXPECT_DOUBLE_EQ(runsDown[0].points[1].x, 60.0);
        EXPECT_DOUBLE_EQ(runsDown[0].points[1].y, 100.0);
        EXPECT_DOUBLE_EQ(runsDown[0].points[2].y, 0.0);
        EXPECT_DOUBLE_EQ(runsDown[0].points[3].x, 140.0);
    }
    // A run closes at 750 points; the next one goes on from it.
    {
        // The values alternate between 0 and 0.5, inside the scale of 0 to 10, so no crossing adds
        // points and the 750 in the first run are all points of the data.
        auto data = std::make_shared<VVectorData>();
        for (int i = 0; i < 1000; ++i)
            data->AddPoint(i * 0.2, (i % 2) * 0.5, 0);
        VLineGraph graph(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, solid, solid, 0.2, 15);
        const auto runs = graph.CollectWrappedRuns();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].points.size(), 750u);
        EXPECT_FALSE(runs[0].joined);
        EXPECT_TRUE(runs[1].joined);
    }
    // Different colours: a change of flags closes the run; equal ones do not.
    {
        // A segment takes the flags of its starting point: 20 to 60 has the first style, 60 to 140
        // the second. The first run thus holds two points, and the second starts joined to it.
        const auto points = GraphPoints({{20, 5, 0}, {60, 5, 1}, {100, 5, 1}, {140, 5, 0}});
        VLineGraph two(points, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, solid, {2, 2}, 0.2, 15);
        const auto runs = two.CollectWrappedRuns();
        // Closed after the first change (at point 1) and at the last point.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].points.size(), 2u);
        EXPECT_EQ(runs[0].colour, kGraphRedRGBA);
        EXPECT_EQ(runs[1].colour, kGraphBlueRGBA);
        EXPECT_TRUE(runs[1].joined);
        // With equal colours the change of flags at 60 does not close the run. Its dash stays that
        // of the first point, which is solid, so dash.on is 0 and not 2.
        VLineGraph one(points, canvas.axes, kGraphRedRGBA, kGraphRedRGBA, solid, {2, 2}, 0.2, 15);
        const auto single = one.CollectWrappedRuns();
        ASSERT_EQ(single.size(), 1u);
        EXPECT_EQ(single[0].dash.on, 0.0);
    }
    // Values far out of scale end, with finite points only; infinity breaks the line.
    {
        // Values of 1e300 would cross the scale edges some 1e299 times, so the collecting must be
        // bounded for this test to end at all. The infinite value at 160 separates the runs, so
        // the second one is not joined to the first.
        VLineGraph graph(GraphPoints({{20, 5, 0}, {100, 1e300, 0}, {140, -1e300, 0}, {160, INFINITY, 0},
                                      {180, 5, 0}}),
                         canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, solid, solid, 2.0, 15);
        const auto runs = graph.CollectWrappedRuns();
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_FALSE(runs[1].joined);
        // Huge values can overflow in the arithmetic, and a NaN or infinite coordinate would put
        // the cairo context into an error state.
        for (const auto& run : runs)
            for (const auto& p : run.points)
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        // Painting has to end too, not just the collecting of runs.
        canvas.Paint(graph);
    }
}

TEST(GraphElements, BarsSquaresAndSticks)
{
    // A bar whose ends map to one device x is skipped; a wider one is filled.
    {
        VChartCanvas canvas;
        auto data = std::make_shared<VDequeData>();
        // The second argument is the width of the bar: it runs from 100 to 100.01, both on the
        // same device x.
        data->AddPoint(100, 0.01, 5, 0, L"", 0);
        VBarGraph thin(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, 0.2, 0, false);
        canvas.Paint(thin);
        EXPECT_EQ(canvas.CountInk(), 0);
        // The element shares the provider and reads it at each Paint, so the same graph object
        // shows the new bar. That one spans x 100 to 120 and Y 50 to 100: 110 is inside it and 130
        // outside.
        data->Clear();
        data->AddPoint(100, 20, 5, 0, L"", 0);
        canvas.Paint(thin);
        EXPECT_EQ(canvas.At(110, 75), kGraphBlue);
        EXPECT_EQ(canvas.At(130, 75), kGraphWhite);
    }
    // A square of zero width and height is one unit each way.
    {
        VChartCanvas canvas;
        auto data = std::make_shared<VDequeData>();
        data->AddPoint(100, 0, 5, 0, L"", 0);
        VSquareGraph square(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, 0.2, 15, false);
        canvas.Paint(square);
        // The value 5 puts the square at Y 50. Without a minimum size, a point of zero width and
        // height would leave nothing to see.
        EXPECT_EQ(canvas.At(100, 50), kGraphRed);
    }
    // Stick labels start 1 mm beyond a positive end, 2.5 mm beyond a negative one.
    {
        VChartCanvas canvas;
        auto data = std::make_shared<VDequeData>();
        data->AddPoint(50, 0, 4, 0, L"up", 0);
        data->AddPoint(150, 0, -3, 0, L"down", 1);
        // The clip mask is 0, so the stick for -3 may run past the bottom edge at 100 to Y 130.
        // The probe at Y 110 relies on this.
        VStickGraph sticks(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, 2.0, 0, true);
        VTextRecording recording;
        canvas.Paint(sticks);
        const auto shown = recording.Shown();
        ASSERT_EQ(shown.size(), 2u);
        double x = shown[0].x, y = shown[0].y;
        // The labels are shown in a rotated coordinate system; this takes the recorded position
        // back to chart coordinates.
        VChartCanvas::Unrotate(x, y);
        const double hUp = GraphExtents(canvas, L"up").height;
        // The height of a vertical text runs along X, so moving its baseline right by half the
        // height centres it on the stick. The value 4 ends at Y 60, and the gap of 1 mm puts the
        // start at 59.
        EXPECT_DOUBLE_EQ(x, 50 + hUp / 2);
        EXPECT_DOUBLE_EQ(y, 60 - 1.0);
        x = shown[1].x;
        y = shown[1].y;
        VChartCanvas::Unrotate(x, y);
        const double hDown = GraphExtents(canvas, L"down").height;
        EXPECT_DOUBLE_EQ(x, 150 + hDown / 2);
        EXPECT_DOUBLE_EQ(y, 130 + 2.5);
        EXPECT_EQ(canvas.At(50, 80), kGraphRed);
        EXPECT_EQ(canvas.At(150, 110), kGraphBlue);
    }
}

TEST(GraphElements, TextGraphPushesEdgeLabelsOnly)
{
    struct Case
    {
        int32_t orientation, position;
        bool pushed;
    };
    // Labels are pushed apart only when they are vertical and their position is 4, 5 or 7.
    // Horizontal ones stay on their points even at position 5.
    for (const Case c : {Case{TEXT_VERTICAL, 4, true}, Case{TEXT_VERTICAL, 5, true},
                         Case{TEXT_VERTICAL, 7, true}, Case{TEXT_VERTICAL, 0, false},
                         Case{TEXT_VERTICAL, 3, false}, Case{0, 5, false}})
    {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.position);
        VChartCanvas canvas;
        auto data = std::make_shared<VDequeData>();
        // The first three points lie closer together than a text height, so their labels would
        // overlap. The fourth is far enough away to keep its own place, 50 units from the first,
        // even when the others are pushed.
        for (double x : {100.0, 100.3, 100.4, 150.0})
            data->AddPoint(x, 0, 5, 0, L"8", 0);
        VTextGraph text(data, canvas.axes, c.orientation, c.position);
        VTextRecording recording;
        canvas.Paint(text);
        const auto shown = recording.Shown();
        ASSERT_EQ(shown.size(), 4u);
        const auto e = GraphExtents(canvas, L"8");
        const double step = c.pushed ? e.height + 1.0 : 0.0;
        std::vector<double> xs;
        // Each call is copied, because Unrotate changes the coordinates in place.
        for (auto call : shown)
        {
            if (c.orientation == TEXT_VERTICAL)
                VChartCanvas::Unrotate(call.x, call.y);
            xs.push_back(call.x);
        }
        // Each pushed anchor lies a text height plus 1 mm right of the last.
        EXPECT_NEAR(xs[1] - xs[0], step, 1e-9);
        EXPECT_NEAR(xs[2] - xs[1], step, 1e-9);
        EXPECT_NEAR(xs[3] - xs[0], 50.0, 1e-9);
    }
}

TEST(GraphElements, XMarkPositions)
{
    struct Case
    {
        int32_t position;
        double y; // a point inside the 10 mm mark
    };
    // Y 95 is inside the area near its bottom edge and 5 near its top edge, while -5 lies above
    // the area and 105 below it. Positions 0, 2 and 5 share one place.
    for (const Case c : {Case{0, 95}, Case{2, 95}, Case{5, 95}, Case{1, 5}, Case{3, -5}, Case{4, 105}})
    {
        SCOPED_TRACE(c.position);
        VChartCanvas canvas;
        auto data = std::make_shared<VDequeData>();
        data->AddPoint(100, 0, 0, 0, L"", 0);
        VXMarkGraph mark(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, 2.0, 10.0, c.position,
                         false);
        canvas.Paint(mark);
        EXPECT_EQ(canvas.At(100, c.y), kGraphRed);
        // At x 100 a width of 2 covers two whole pixel columns, so the mark has no soft edges. The
        // exact count also fails if a second mark or a label is drawn.
        EXPECT_EQ(canvas.CountInk(), 20); // 2 x 10 units, nothing else
    }
}

namespace
{
// The marks painted one by one: each stroked with its colour and width,
// then its label in the first colour; they hang below the bottom edge
// (position 4), so that a label overlaps the marks beside it.
class GraphMarksOneByOne : public VXMarkGraph
{
public:
    using VXMarkGraph::VXMarkGraph;
    // This is the slow but plain way of painting, which the joined painting of VXMarkGraph has to
    // match pixel for pixel. Line, label, line, label is the order that counts: a later mark
    // covers the label of an earlier one.
    void Paint(cairo_t* cr) override
    {
        const auto range = GetVisibleIndices(*provider, *axes);
        const auto area = axes->GetArea();
        // Only the left and right sides are clipped. The marks hang below the bottom edge, so
        // clipping there would remove them.
        area->BeginPaint(cr, VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
        const double to = area->GetHeight() + MmToY(*axes, length);
        // Both ends of the range are included.
        for (uint64_t i = range[0]; i <= range[1]; ++i)
        {
            const double x = axes->ToDrawingX(provider->GetX(i));
            SetColour(cr, provider->GetFlags(i) != 0 ? colour2 : colour);
            SetLineWidth(cr, MmToY(*axes, width));
            cairo_move_to(cr, x, area->GetHeight());
            cairo_line_to(cr, x, to);
            cairo_stroke(cr);
            const std::wstring label = provider->GetLabel(i);
            SetFont(cr, GetArialBoldFace(), axes->GetFontSize());
            cairo_text_extents_t e;
            GetTextExtents(cr, label, &e);
            // The stroke may have used the second colour, so the first is set again for the label.
            SetColour(cr, colour);
            // The label is centred on the mark by its measured width, with its baseline at the
            // lower end of the mark.
            cairo_move_to(cr, x - e.width / 2, to);
            ShowText(cr, label);
            // Showing text leaves a current point behind; clearing it keeps a leftover path away
            // from the next mark and from EndPaint.
            cairo_new_path(cr);
        }
        area->EndPaint(cr);
    }
};
} // namespace

// Marks painted together look as painted one by one: runs closer than their
// width, both colours, labels between them, the clipped sides, a
// semi-transparent colour, marks in falling X.
TEST(GraphElements, XMarksAsPaintedOneByOne)
{
    struct Mark
    {
        double x;
        uint64_t flags;
        const wchar_t* label;
    };
    struct Case
    {
        const char* name;
        std::vector<Mark> marks;
        VColour colour2;
    };
    std::vector<Mark> dense, mixed, falling;
    // The marks below are 4 wide. Steps of 0.5 and 1.5 make neighbours overlap, while the extra 6
    // after every ten falling marks leaves a gap of 6.75. In the mixed set the flags change every
    // five marks, and each seventh mark has a label that its neighbours reach into.
    for (int i = 0; i < 40; ++i)
    {
        dense.push_back({30 + i * 0.5, 0, L""});
        mixed.push_back({20 + i * 1.5, static_cast<uint64_t>((i / 5) % 2), i % 7 == 6 ? L"12" : L""});
        falling.push_back({150 - i * 0.75 - (i / 10) * 6.0, 0, L""});
    }
    // The dense run ends at 49.5, so this mark is 7.5 away and must not be merged into it.
    dense.push_back({57, 0, L""}); // beside the run, farther than a width
    dense.push_back({57, 0, L""}); // twice on one X
    // At the sides, a mark at -1 covers -3 to 1 and is seen only in part. The semi-transparent
    // case shows overlaps: two marks painted one over the other are darker than one shape filled
    // once, so joining must not lose the second layer.
    const std::vector<Case> cases = {
        {"dense run and a lone mark", dense, kGraphBlueRGBA},
        {"both colours, labels among them", mixed, kGraphBlueRGBA},
        {"falling X with gaps", falling, kGraphBlueRGBA},
        {"at and beyond the sides",
         {{-4, 0, L"777"}, {-1, 1, L""}, {3, 0, L""}, {198, 1, L""}, {201, 0, L"33"}, {206, 0, L""}},
         kGraphBlueRGBA},
        {"semi-transparent second colour", mixed, 0x0000FF80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto data = std::make_shared<VDequeData>();
        for (const Mark& m : c.marks)
            data->AddPoint(m.x, 0, 0, 0, m.label, m.flags);
        VChartCanvas together, oneByOne;
        VXMarkGraph marks(data, together.axes, kGraphRedRGBA, c.colour2, 4.0, 10.0, 4, true);
        GraphMarksOneByOne reference(data, oneByOne.axes, kGraphRedRGBA, c.colour2, 4.0, 10.0, 4,
                                     true);
        together.Paint(marks);
        oneByOne.Paint(reference);
        // Two empty pictures would also be equal, so the reference must have drawn something.
        ASSERT_GT(oneByOne.CountInk(), 0);
        // The differences are counted and reported once, not as a failure for every pixel.
        int differing = 0;
        const int w = cairo_image_surface_get_width(together.surface);
        const int h = cairo_image_surface_get_height(together.surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (PixelAt(together.surface, x, y) != PixelAt(oneByOne.surface, x, y))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }
}

TEST(GraphElements, WaySectionLabels)
{
    const std::wstring longLabel = L"Перегон Москва - Петушки";
    struct Case
    {
        const char* name;
        double x, size;
        bool fallback;
        std::wstring shortLabel;
        std::wstring expected; // empty: no label
    };
    // The first two numbers are the start and the length of the section. One from 95 to 105 is too
    // narrow for the long label: with the fallback it shows the short label if that fits and
    // nothing otherwise, and without it the long label is shown all the same.
    const std::vector<Case> cases = {
        {"across the whole area", -50, 350, false, L"", longLabel},
        {"narrow, fallback fits", 95, 10, true, L"П", L"П"},
        {"narrow, fallback empty", 95, 10, true, L"", L""},
        {"narrow, short too long", 95, 10, true, longLabel, L""},
        {"narrow, no fallback", 95, 10, false, L"П", longLabel},
        {"wholly left", -80, 50, false, L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VChartCanvas canvas;
        auto data = std::make_shared<GraphShortLabelData>(c.shortLabel);
        data->AddPoint(c.x, c.size, 0, 0, longLabel, 0);
        VWaySectionGraph section(data, canvas.axes, kGraphRedRGBA, kGraphBlueRGBA, 0.2, true,
                                 c.fallback);
        VTextRecording recording;
        canvas.Paint(section);
        const auto shown = recording.Shown();
        if (c.expected.empty())
        {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.expected);
        const auto e = GraphExtents(canvas, c.expected);
        // The label is centred on the visible part of the section. From -50 with length 350 that
        // part is 0 to 200, so the centre is 100 and not 125.
        const double a = std::max(0.0, c.x), b = std::min(200.0, c.x + c.size);
        EXPECT_DOUBLE_EQ(shown[0].x, (a + b - e.width) / 2);
        // Text is placed by its baseline, so half its height is added to the middle of the area, Y
        // 50.
        EXPECT_DOUBLE_EQ(shown[0].y, 50 + e.height / 2);
    }
}

TEST(GraphElements, ShowTextAtStartPoints)
{
    VChartCanvas canvas;
    // An offset of 0.1 cm is 1 mm, which is one unit on this canvas both ways.
    const double x = 100, y = 40, H = 100, d = 1.0, dx = 1.0; // offset 0.1 cm
    const std::wstring text = L"Км 7";
    const auto e = GraphExtents(canvas, text);
    const double w = e.width, h = e.height;
    // Codes 0 to 3 put the text above, below, left and right of the point. Codes 4 to 7 keep only
    // its x and take Y from an edge: inside and outside the bottom, then outside and inside the
    // top. The start is the left end of the baseline, so places below a line add the text height.
    const double horizontal[8][2] = {{x - w / 2, y - d}, {x - w / 2, y + h + d}, {x - w - dx, y + h / 2},
                                     {x + dx, y + h / 2}, {x - w / 2, H - d},    {x - w / 2, H + h + d},
                                     {x - w / 2, -d},     {x - w / 2, d + h}};
    // Vertical text reads upwards from its start, so its width runs along Y and its height along
    // X: below the point the start moves down by w, and to the right it moves by h as well as the
    // offset.
    const double vertical[8][2] = {{x + h / 2, y - d}, {x + h / 2, y + w + d}, {x - dx, y + w / 2},
                                   {x + dx + h, y + w / 2}, {x + h / 2, H - d}, {x + h / 2, H + d + w},
                                   {x + h / 2, -d},        {x + h / 2, d + w}};
    VTextRecording recording;
    // The recording holds the eight horizontal texts first and then the eight vertical ones, so
    // code 3 is found at 3 and at 11.
    for (int orientation : {0, TEXT_VERTICAL})
        for (int code = 0; code < 8; ++code)
        {
            // The font is set inside save and restore, so whatever one call does to the context
            // cannot shift the next text.
            cairo_save(canvas.cr);
            SetFont(canvas.cr, GetArialFace(), canvas.axes->GetFontSize());
            ShowTextAt(canvas.cr, *canvas.axes, x, y, text, orientation, code, 0.1);
            cairo_restore(canvas.cr);
        }
    const auto shown = recording.Shown();
    ASSERT_EQ(shown.size(), 16u);
    for (int code = 0; code < 8; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_NEAR(shown[code].x, horizontal[code][0], 1e-9);
        EXPECT_NEAR(shown[code].y, horizontal[code][1], 1e-9);
        double vx = shown[8 + code].x, vy = shown[8 + code].y;
        VChartCanvas::Unrotate(vx, vy);
        EXPECT_NEAR(vx, vertical[code][0], 1e-9);
        EXPECT_NEAR(vy, vertical[code][1], 1e-9);
    }
}

namespace
{
// Lets a test take the collaborators away after construction.
class GraphHollowXLine : public VXLineGraph
{
public:
    using VXLineGraph::VXLineGraph;
    // Only the element's own pointer is cleared; the canvas keeps its axes.
    void Drop() { axes.reset(); }
};

class GraphHollowXMark : public VXMarkGraph
{
public:
    using VXMarkGraph::VXMarkGraph;
    void Drop() { provider.reset(); }
};
} // namespace

TEST(GraphElements, NullCollaborators)
{
    VChartCanvas canvas;
    auto data = std::make_shared<VDequeData>();
    const std::shared_ptr<VDataProvider> none;
    const std::shared_ptr<VAxes> noAxes;
    // The whole message has to match. Any number after the colon is accepted, so the checks in the
    // source may move.
    const auto nullMessage = testing::ThrowsMessage<std::runtime_error>(
        testing::MatchesRegex("Null pointer graph_elements\\.cpp:[0-9]+"));
    const VDash dash;
    // One collaborator is null at a time and the other is valid, so each constructor has to check
    // both of them.
    for (int missing = 0; missing < 2; ++missing)
    {
        const auto p = missing == 0 ? none : std::shared_ptr<VDataProvider>(data);
        const auto a = missing == 1 ? noAxes : canvas.axes;
        EXPECT_THAT([&] { VLineGraph(p, a, 0, 0, dash, dash, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VBarGraph(p, a, 0, 0, 0.2, 15, true); }, nullMessage);
        EXPECT_THAT([&] { VSquareGraph(p, a, 0, 0, 0.2, 15, true); }, nullMessage);
        EXPECT_THAT([&] { VStickGraph(p, a, 0, 0, 0.2, 15, true); }, nullMessage);
        EXPECT_THAT([&] { VTextGraph(p, a, 1, 5); }, nullMessage);
        EXPECT_THAT([&] { VXLineGraph(p, a, dash, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VXMarkGraph(p, a, 0, 0, 0.2, 2, 2, true); }, nullMessage);
        EXPECT_THAT([&] { VWaySectionGraph(p, a, 0, 0, 0.2, true, true); }, nullMessage);
    }
    // The constructor gets valid pointers here, so the exception can come only from the check that
    // Paint makes itself.
    GraphHollowXLine line(data, canvas.axes, dash, 0, 0.2, 15);
    line.Drop();
    EXPECT_THAT([&] { line.Paint(canvas.cr); }, nullMessage);
    GraphHollowXMark mark(data, canvas.axes, 0, 0, 0.2, 2, 2, true);
    mark.Drop();
    EXPECT_THAT([&] { mark.Paint(canvas.cr); }, nullMessage);
}

// Empty providers, empty windows and unplaceable values draw nothing, leave
// cairo sound and the state as it was (every BeginPaint has its EndPaint).
TEST(GraphElements, NothingToDraw)
{
    const VDash dash{1, 1};
    // Builds one of each of the eight element kinds over the same provider and axes, so a new kind
    // of element has to be added here to be covered.
    const auto elementsOver = [&](std::shared_ptr<VDataProvider> p, std::shared_ptr<VAxes> a) {
        std::vector<std::shared_ptr<VElement>> all = {
            std::make_shared<VLineGraph>(p, a, 0xFF, 0xFF, dash, dash, 0.2, 15),
            std::make_shared<VBarGraph>(p, a, 0xFF, 0xFF, 0.2, 0, true),
            std::make_shared<VSquareGraph>(p, a, 0xFF, 0xFF, 0.2, 15, true),
            std::make_shared<VStickGraph>(p, a, 0xFF, 0xFF, 0.2, 15, true),
            std::make_shared<VTextGraph>(p, a, 1, 5),
            std::make_shared<VXLineGraph>(p, a, dash, 0xFF, 0.2, 15),
            std::make_shared<VXMarkGraph>(p, a, 0xFF, 0xFF, 0.2, 2, 2, true),
            std::make_shared<VWaySectionGraph>(p, a, 0xFF, 0xFF, 0.2, true, true)};
        return all;
    };
    auto empty = std::make_shared<VDequeData>();
    auto bad = std::make_shared<VDequeData>();
    // The three points put NaN and both infinities into the position, the width and the value. A
    // finite coordinate beside a bad one shows that each number has to be checked for itself.
    bad->AddPoint(kGraphNaN, 1, 5, 1, L"a", 0);
    bad->AddPoint(50, kGraphNaN, INFINITY, 1, L"b", 0);
    bad->AddPoint(INFINITY, 1, -INFINITY, 1, L"c", 0);
    for (bool wrap : {false, true})
        for (const auto& provider : std::vector<std::shared_ptr<VDataProvider>>{empty, bad})
        {
            // All eight elements paint on one canvas, so state left behind by one of them would
            // also disturb those after it.
            VChartCanvas canvas;
            canvas.axes->SetWrapY(wrap);
            for (const auto& element : elementsOver(provider, canvas.axes))
            {
                element->Paint(canvas.cr);
                // An error in a cairo context is permanent and turns later drawing into nothing,
                // so the test stops at the first element that causes one.
                ASSERT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
                cairo_matrix_t m;
                cairo_get_matrix(canvas.cr, &m);
                // The translation has to be back at zero; a shift into the chart area that is not
                // undone would remain here.
                EXPECT_EQ(m.x0, 0.0);
                EXPECT_EQ(m.y0, 0.0);
            }
            // The ink is counted for the empty provider only; for the bad points the loop checks
            // the state of the context.
            if (provider == empty)
            {
                EXPECT_EQ(canvas.CountInk(), 0);
            }
        }
}
