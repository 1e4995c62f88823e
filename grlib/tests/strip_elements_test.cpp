/*
 * Paints strip elements onto small in-memory canvases and checks the result by probing chosen
 * points instead of comparing whole images. Test items go through StripItems into a data provider,
 * an element is built from that provider and the canvas's axes, and after Paint the test asks the
 * canvas for ink or colour at positions in mm, or in canvas units through At. Label positions are
 * checked through a VTextRecording, which has to exist before Paint and is read afterwards. Ink
 * stays on a canvas once painted, so a case that must not see another's drawing gets its own
 * canvas. The last two tests cover unusable numbers and null constructor arguments.
 */
#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/point_providers.h"
#include "grlib/strip_elements.h"
#include "grlib/text_providers.h"
#include "grlib/tests/strip_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace
{
// The default canvas is 120 units high and kStripMm is the number of units in a millimetre, about
// 11.8 at 300 dpi, so this comes to about 10.16 mm.
constexpr double kStripH = 120 / kStripMm; // the strip's height in mm
// Measured downwards, so adding to it moves towards the bottom edge and subtracting moves towards
// the top.
constexpr double kStripY0 = 60 / kStripMm; // the middle line in mm from the top

// One provider entry in short form, without the text. The fields stand in the order of AddPoint's
// numeric arguments, which lets the tables below use plain brace lists.
struct StripTestItem
{
    // Positions along the strip are in metres, and on the default canvas 1 m is drawn as 1 mm, so
    // x = 20 can be probed at 20 mm. What size_y means depends on the element: the overstep bars
    // read their degree from it.
    double x, size_x, y, size_y;
    // Two values can share this field: a kind in the lower 32 bits and a separate mark in the
    // upper 32, as the switches and pickets use it.
    uint64_t flags;
};

// Keeps the order of the items, and an empty list gives a valid provider without points. Labels
// are left empty, so a test that needs them calls AddPoint itself.
std::shared_ptr<VDequeData> StripItems(const std::vector<StripTestItem>& items)
{
    auto data = std::make_shared<VDequeData>();
    for (const auto& i : items)
        data->AddPoint(i.x, i.size_x, i.y, i.size_y, L"", i.flags);
    return data;
}

// One expected answer from the picture. Points without ink matter as much as points with it,
// because they catch a shape that is too large or turned the wrong way.
struct StripTestProbe
{
    double x, y; // mm from the area's top left corner
    bool ink;
};

// An empty tag that carries an element type as a function argument. The templated lambdas below
// deduce T from it, which spares the call the explicit template operator() syntax.
template <class T> struct StripKind
{
};

using StripMaker =
    std::function<std::shared_ptr<VElement>(std::shared_ptr<VDataProvider>, std::shared_ptr<VAxes>)>;

// NaN stands for a coordinate or degree that cannot be drawn.
const double kStripNaN = std::numeric_limits<double>::quiet_NaN();
// Written as red, green, blue, alpha, one byte each. ColourAt gives back 0xRRGGBB without alpha,
// so kStripBlue is expected as 0x0000FF.
const VColour kStripRed = 0xFF0000FF, kStripBlue = 0x0000FFFF;

void StripExpectProbes(const StripTestCanvas& canvas, const std::vector<StripTestProbe>& probes)
{
    // EXPECT_EQ lets the loop go on after a failure, so one run reports each wrong point of a
    // shape with its position.
    for (const auto& p : probes)
        EXPECT_EQ(canvas.Ink(p.x, p.y), p.ink) << "at " << p.x << " mm, " << p.y << " mm";
}

} // namespace

// One symbol of each provider-bound strip at x = 20 m (20 mm), probed on
// the picture around the middle line y0 and the bottom edge.
TEST(StripElements, SymbolsOnTheStrip)
{
    // One row of the table: how to build the element, what to feed it and what the picture must
    // show. The element is made late, through the function, because it needs the axes of the
    // canvas created for that row.
    struct Case
    {
        const char* name;
        StripMaker make;
        std::vector<StripTestItem> items;
        std::vector<StripTestProbe> probes;
    };
    const double y0 = kStripY0, H = kStripH;
    // The three helpers differ in the constructor they call. This one is for elements that take a
    // single colour after the provider and the axes.
    const auto coloured = []<class T>(StripKind<T>) {
        return StripMaker([](auto p, auto a) { return std::make_shared<T>(p, a, kStripBlue); });
    };
    // For elements with two colours, a line width of 0.2 mm and one more number.
    const auto styled = []<class T>(StripKind<T>) {
        return StripMaker(
            [](auto p, auto a) { return std::make_shared<T>(p, a, kStripBlue, kStripRed, 0.2, 15); });
    };
    const auto plain = []<class T>(StripKind<T>) {
        return StripMaker([](auto p, auto a) { return std::make_shared<T>(p, a); });
    };
    // A stretch from 20 to 30 m, so 25 is its middle, while 19.6 and 30.4 lie just outside its
    // ends, where the wings of a bridge or tunnel reach.
    const std::vector<StripTestItem> extent = {{20, 10, 0, 0, 0}};
    // A single point at 20 m without length, for symbols that stand at one place.
    const std::vector<StripTestItem> mark = {{20, 0, 0, 0, 0}};
    // Heights in y are drawn upwards at 10 mm per unit: 0.2 is probed at y0 - 2 and -0.2 at y0 +
    // 2. The thread status kind is a signed 32-bit number in the lower half of the flags, so -1 is
    // entered as 0xFFFFFFFF with the upper half zero. Where a row holds several items they stand
    // 10 mm apart, which keeps their symbols from touching each other's probes.
    const std::vector<Case> cases = {
        // Wings 0.5 mm long turned away from the middle line.
        {"bridge", coloured(StripKind<VKVLPBridgeElement>()), extent,
         {{25, y0 + 1.5, true}, {25, y0 - 1.5, true}, {25, y0, false},
          {19.6, y0 + 1.9, true}, {19.6, y0 - 1.9, true}, {30.4, y0 + 1.9, true},
          {30.4, y0 - 1.9, true}, {19.6, y0 + 1.1, false}, {30.4, y0 - 1.1, false}}},
        // The same lines with the wings turned towards it.
        {"tunnel", coloured(StripKind<VKVLPTunnelElement>()), extent,
         {{25, y0 + 1.5, true}, {25, y0 - 1.5, true}, {19.6, y0 + 1.1, true},
          {19.6, y0 - 1.1, true}, {30.4, y0 + 1.1, true}, {30.4, y0 - 1.1, true},
          {19.6, y0 + 1.9, false}, {30.4, y0 - 1.9, false}}},
        {"bridge zone", coloured(StripKind<VKVLPBridgeAreaElement>()), extent,
         {{25, y0 + 1.5, true}, {25, y0 - 1.5, true}, {19.6, y0 + 1.9, false},
          {19.6, y0 + 1.1, false}, {31, y0 + 1.5, false}}},
        {"chamfered joint", coloured(StripKind<VKVLPChamferedJointElement>()), extent,
         {{25, y0 + 1.5, true}, {25, y0 - 1.5, true}, {25, y0, false}, {19.6, y0 - 1.9, false}}},
        {"level crossing", coloured(StripKind<VKVLPCrossingElement>()), extent,
         {{25, y0 + 1.5, true}, {25, y0, true}, {25, y0 - 1.5, true}, {20, y0 + 2, true},
          {20, y0 - 2, true}, {30, y0 + 2, true}, {30, y0 - 2, true}, {25, y0 + 2, false},
          {20, y0 + 2.7, false}, {25, y0 - 0.75, false}}},
        // Stem from 0.6 mm above y0 to the bar 2.6 mm above it, ticks at x +- 1 mm.
        {"insulated joint", styled(StripKind<VKVLPInsulatedJointsElement>()),
         mark,
         {{20, y0 - 1.6, true}, {20.6, y0 - 2.6, true}, {19.4, y0 - 2.6, true},
          {21, y0 - 2.2, true}, {21, y0 - 3.0, true}, {19, y0 - 2.2, true},
          {20, y0 - 0.2, false}, {20, y0 + 1, false}, {22, y0 - 2.6, false}}},
        {"rfid", styled(StripKind<VKVLPRFIDElement>()), mark,
         {{20, y0, true}, {20, y0 + 0.8, false}, {20.8, y0, false}}},
        // Ticks 0.6 mm long hanging from the top edge, for non-zero flags only.
        {"passport",
         [](auto p, auto a) { return std::make_shared<VKVLPPassportStatusElement>(p, a, 15); },
         {{20, 0, 0, 0, 1}, {30, 0, 0, 0, 0}},
         {{20, 0.3, true}, {20, 0.9, false}, {30, 0.3, false}}},
        // Kind -1 above the middle line, 1 below, 0 nothing.
        {"thread status",
         [](auto p, auto a) { return std::make_shared<VKVLPThreadStatusElement>(p, a, 15); },
         {{20, 0, 0, 0, 0xFFFFFFFFu}, {30, 0, 0, 0, 1}, {40, 0, 0, 0, 0}},
         {{20, y0 - 0.9, true}, {20, y0 + 0.9, false}, {30, y0 + 0.9, true},
          {30, y0 - 0.9, false}, {40, y0 - 0.9, false}, {40, y0 + 0.9, false}}},
        // A flag at the middle of the item, 1 to 3 mm above the bottom.
        {"anp", plain(StripKind<VKVLPAnpElement>()), extent,
         {{25.3, H - 2, true}, {25.1, H - 2.8, true}, {24.5, H - 2, false}, {26.5, H - 2, false}}},
        // Eight rays of 1 mm round (20 mm, H - 2 mm).
        {"psi", plain(StripKind<VKVLPPsiElement>()), mark,
         {{20, H - 2.7, true}, {20, H - 1.3, true}, {20.7, H - 2, true}, {19.3, H - 2, true},
          {20.7, H - 2.7, true}, {19.3, H - 1.3, true}, {20.31, H - 2.74, false},
          {21.4, H - 2, false}}},
        {"tap", plain(StripKind<VKVLPTapElement>()), mark,
         {{20.5, H - 1.5, true}, {20.5, H - 2.5, true}, {19.5, H - 2, false},
          {21.4, H - 2, false}}},
        {"gauge ramp", plain(StripKind<VKVLPOtvodWidthElement>()), mark,
         {{19.5, H - 1.5, true}, {20.5, H - 1.5, true}, {20, H - 1.2, false},
          {20, H - 2.6, false}}},
        // Y(0.2) lies 2 mm above the middle line.
        {"subgrade", plain(StripKind<VKVLPSubgradeElement>()), {{20, 10, 0.2, 0, 0}},
         {{25, y0 - 2, true}, {25, y0, false}, {31, y0 - 2, false}}},
        {"long rails",
         [](auto p, auto a) { return std::make_shared<VKVLPWobElement>(p, a, 3); },
         {{20, 10, -0.2, 0, 0}},
         {{25, y0 + 2, true}, {25, y0, false}, {19, y0 + 2, false}}},
    };
    for (const auto& c : cases)
    {
        // The probes report only positions, so the trace is what tells which element failed.
        SCOPED_TRACE(c.name);
        StripTestCanvas canvas;
        const auto element = c.make(StripItems(c.items), canvas.axes);
        canvas.Paint(*element);
        StripExpectProbes(canvas, c.probes);
    }
}

// A bridge and a tunnel over one extent differ in the wings (above) and in
// the width: 0.4 mm against 0.2 mm. Colours: the member; the subgrade half
// transparent blue, the long rails grey.
TEST(StripElements, WidthsAndColours)
{
    // Counts the inked units in one column through the middle of the item. The scan covers rows 60
    // to 99, from the middle line down, so it meets the lower line at y0 + 1.5 mm (about row 77)
    // and leaves out the upper one, which would double the result. Partly covered edge pixels
    // count too, hence the tolerance in the checks.
    const auto thickness = [](VElement&& element, StripTestCanvas& canvas) {
        canvas.Paint(element);
        int n = 0;
        for (int y = 0; y < 40; ++y)
            n += canvas.At(25 * kStripMm, 60 + y) != kStripWhite;
        return n;
    };
    StripTestCanvas bridgeCanvas, tunnelCanvas;
    // One provider can serve both elements, but the axes must come from the canvas that the
    // element is painted on.
    const auto items = StripItems({{20, 10, 0, 0, 0}});
    const int bridge = thickness(VKVLPBridgeElement(items, bridgeCanvas.axes, kStripBlue), bridgeCanvas);
    const int tunnel = thickness(VKVLPTunnelElement(items, tunnelCanvas.axes, kStripBlue), tunnelCanvas);
    // 0.4 mm is about 4.7 units and 0.2 mm about 2.4. With a tolerance of 1 the accepted ranges,
    // 3.7 to 5.7 and 1.4 to 3.4, do not overlap, so swapped widths would fail.
    EXPECT_NEAR(bridge, 0.4 * kStripMm, 1.0);
    EXPECT_NEAR(tunnel, 0.2 * kStripMm, 1.0);
    EXPECT_EQ(bridgeCanvas.ColourAt(25, kStripY0 + 1.5), 0x0000FFu);

    StripTestCanvas subgrade, wob;
    const auto level = StripItems({{20, 10, 0, 0, 0}});
    subgrade.Paint(*std::make_shared<VKVLPSubgradeElement>(level, subgrade.axes));
    wob.Paint(*std::make_shared<VKVLPWobElement>(level, wob.axes, 0));
    // Half transparent blue over white leaves blue at 0xFF and brings red and green down to about
    // half, 0x7F. Painting on a background other than white would change this value.
    EXPECT_EQ(subgrade.ColourAt(25, kStripY0), 0x7F7FFFu);
    EXPECT_EQ(wob.ColourAt(25, kStripY0), 0x808080u);
}

// Degree bars centred on the Y origin: half-heights 0.2, 0.5, 1 and 2.5 mm;
// degrees 0 and 5 (and not finite or negative ones) draw nothing; flags 0
// fill and outline, other flags outline in the fill colour only.
TEST(StripElements, OverstepBars)
{
    struct Case
    {
        // Passed to the element as size_y.
        double degree;
        uint64_t flags;
        // Expected distance from the middle line to the middle of the outline stroke, so the bar
        // is twice as high.
        double half; // mm; 0: nothing drawn
    };
    // 3.7 must give the bar of degree 3, so the fraction is dropped and not rounded up to 4. NaN
    // and the infinities have their own rows because converting them to an integer is undefined in
    // C++. Degree 4 comes with both flag values to show the filled and the hollow form.
    for (const Case c : {Case{1, 0, 0.2}, Case{2, 0, 0.5}, Case{3.7, 0, 1.0}, Case{4, 0, 2.5},
                         Case{4, 1, 2.5}, Case{0, 0, 0}, Case{5, 0, 0}, Case{-1, 0, 0},
                         Case{kStripNaN, 0, 0}, Case{INFINITY, 0, 0}, Case{-INFINITY, 0, 0}})
    {
        SCOPED_TRACE(testing::Message() << "degree " << c.degree << " flags " << c.flags);
        StripTestCanvas canvas;
        // A line 0.4 mm wide keeps the outline's edge clear of the fill.
        VKVLPOverstepElement bars(StripItems({{20, 10, 0, c.degree, c.flags}}), canvas.axes,
                                  kStripBlue, kStripRed, 0.4, 15);
        canvas.Paint(bars);
        // With no bar there are no edges to probe, so the whole canvas must be blank and the rest
        // of the checks is skipped.
        if (c.half == 0)
        {
            EXPECT_EQ(canvas.CountInk(), 0);
            continue;
        }
        const double y0 = kStripY0;
        // The outline's edges at the half-height, nothing beyond it.
        const uint32_t edge = c.flags == 0 ? 0x0000FFu : 0xFF0000u;
        // The stroke is centred on the bar's border, so a probe exactly at the half-height lands
        // in the middle of the line.
        EXPECT_EQ(canvas.ColourAt(25, y0 - c.half), edge);
        EXPECT_EQ(canvas.ColourAt(25, y0 + c.half), edge);
        EXPECT_EQ(canvas.ColourAt(20, y0), edge);
        EXPECT_EQ(canvas.ColourAt(30, y0), edge);
        // The 0.4 mm stroke reaches 0.2 mm past the border, so a point 0.4 mm out is clear of it
        // by another 0.2 mm.
        EXPECT_FALSE(canvas.Ink(25, y0 - c.half - 0.4));
        EXPECT_FALSE(canvas.Ink(25, y0 + c.half + 0.4));
        // For the lowest bar, 0.2 mm, the inner halves of the two strokes meet at the middle line
        // and no fill shows there. The inside is therefore checked on the higher bars.
        if (c.half >= 1)
        {
            EXPECT_EQ(canvas.ColourAt(25, y0), c.flags == 0 ? 0xFF0000u : kStripWhite);
        }
    }
    // Degree 4 is 5 mm high: 59 units at 300 dpi.
    StripTestCanvas canvas;
    // Outline and fill share one colour so that the column through the bar is a single run of ink
    // and its length can be counted.
    VKVLPOverstepElement bar(StripItems({{20, 10, 0, 4, 0}}), canvas.axes, kStripRed, kStripRed,
                             0.2, 15);
    canvas.Paint(bar);
    int high = 0;
    for (int y = 0; y < 120; ++y)
        high += canvas.At(25 * kStripMm, y) != kStripWhite;
    EXPECT_NEAR(high, 5.2 * kStripMm, 1.5); // the stroke adds half its 0.2 mm at each edge
}

// Switches: the point (two arms) at the top or the bottom and the branch by
// kind; the diamond for a non-zero upper half.
TEST(StripElements, SwitchKinds)
{
    // Position of the switch, the middle line, and the sideways and vertical steps from which the
    // probes are built, in mm. The arms are probed 0.25 mm aside and 1.5 mm from the middle line,
    // the branches 0.75 mm aside and 2.5 mm from it.
    const double e = 20, h = kStripY0, f = 0.5, g = 2;
    // The middle of each arm and branch, mm.
    const StripTestProbe topPoint[2] = {{e - f / 2, h - 0.75 * g, true}, {e + f / 2, h - 0.75 * g, true}};
    const StripTestProbe bottomPoint[2] = {{e - f / 2, h + 0.75 * g, true}, {e + f / 2, h + 0.75 * g, true}};
    const StripTestProbe rightDown = {e + 1.5 * f, h + 1.25 * g, true};
    const StripTestProbe leftUp = {e - 1.5 * f, h - 1.25 * g, true};
    const StripTestProbe rightUp = {e + 1.5 * f, h - 1.25 * g, true};
    const StripTestProbe leftDown = {e - 1.5 * f, h + 1.25 * g, true};
    struct Case
    {
        // The kind is in the lower 32 bits; a non-zero upper half asks for the diamond.
        uint64_t flags;
        // Expected ink at the two points and the four branches; rd, lu, ru and ld belong to
        // rightDown, leftUp, rightUp and leftDown.
        bool top, bottom, rd, lu, ru, ld, diamond;
    };
    const uint64_t upper = uint64_t(1) << 32;
    // In kinds 1 to 4 the branch lies on the side of the middle line opposite to the point. Kinds
    // 0 and 9 show what a kind outside that range gives: both points and no branch. The rows with
    // the upper half set repeat kinds 3 and 0 and must differ from them in the diamond alone,
    // which proves that the two halves are read separately.
    for (const Case c : {Case{1, true, false, true, false, false, false, false},
                         Case{2, false, true, false, true, false, false, false},
                         Case{3, false, true, false, false, true, false, false},
                         Case{4, true, false, false, false, false, true, false},
                         Case{0, true, true, false, false, false, false, false},
                         Case{9, true, true, false, false, false, false, false},
                         Case{upper + 3, false, true, false, false, true, false, true},
                         Case{upper, true, true, false, false, false, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        StripTestCanvas canvas;
        VKVLPSwitchesElement switches(StripItems({{e, 0, 0, 0, c.flags}}), canvas.axes,
                                      kStripBlue, kStripRed, 0.2, 15);
        canvas.Paint(switches);
        // The stem above and below the middle line is there whatever the kind.
        EXPECT_TRUE(canvas.Ink(e, h - 1.0));
        EXPECT_TRUE(canvas.Ink(e, h + 1.0));
        // Both arms must agree with the expected value, so half a point fails whether the point
        // should be there or not.
        for (const auto& p : topPoint)
            EXPECT_EQ(canvas.Ink(p.x, p.y), c.top);
        for (const auto& p : bottomPoint)
            EXPECT_EQ(canvas.Ink(p.x, p.y), c.bottom);
        EXPECT_EQ(canvas.Ink(rightDown.x, rightDown.y), c.rd);
        EXPECT_EQ(canvas.Ink(leftUp.x, leftUp.y), c.lu);
        EXPECT_EQ(canvas.Ink(rightUp.x, rightUp.y), c.ru);
        EXPECT_EQ(canvas.Ink(leftDown.x, leftDown.y), c.ld);
        EXPECT_EQ(canvas.Ink(e + f, h), c.diamond);
        EXPECT_EQ(canvas.Ink(e - f, h), c.diamond);
    }
}

// Sleeper ticks 0.5 mm apart between the rails by kind; the rails across
// the whole strip, also without items.
TEST(StripElements, SleeperTicksAndRails)
{
    const double y0 = kStripY0;
    struct Case
    {
        uint64_t kind;
        // Expected ticks at 20, 20.5 and 21 mm.
        bool ticks[3];
    };
    // Kinds 1 and 3 look the same, with three ticks; kind 0 gives two, kind 2 one and kind 4 none.
    for (const Case c : {Case{0, {true, true, false}}, Case{1, {true, true, true}},
                         Case{3, {true, true, true}}, Case{2, {true, false, false}},
                         Case{4, {false, false, false}}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        StripTestCanvas canvas;
        VKVLPSpalaStatusElement sleepers(StripItems({{20, 0, 0, 0, c.kind}}), canvas.axes, 15);
        canvas.Paint(sleepers);
        // The probes sit on the middle line, between the rails at 0.6 mm above and below it, so
        // rail ink cannot pass for a tick.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(canvas.ColourAt(20 + 0.5 * k, y0) != kStripWhite, c.ticks[k]) << k;
        // One step past the last possible tick, to catch a fourth one.
        EXPECT_EQ(canvas.ColourAt(21.5, y0), kStripWhite);
    }
    StripTestCanvas canvas;
    // The provider is empty but not null, since a null one makes the constructor throw. What is
    // drawn here can only be the rails.
    VKVLPSpalaStatusElement rails(std::make_shared<VDequeData>(), canvas.axes, 15);
    canvas.Paint(rails);
    for (const double x : {0.5, 25.0, 50.0})
    {
        EXPECT_TRUE(canvas.Ink(x, y0 - 0.6)) << x;
        EXPECT_TRUE(canvas.Ink(x, y0 + 0.6)) << x;
        EXPECT_FALSE(canvas.Ink(x, y0)) << x;
    }
}

// Km marks while 1000 m take more than 1 cm, pickets while 100 m take more
// than 0.5 cm and their upper half is set; labels right of the tick, left of
// it on a reversed axis.
TEST(StripElements, CoordinateMarks)
{
    // Kind 2 is a picket, and the upper half set to 1 allows it to be shown.
    const uint64_t picket = 2 + (uint64_t(1) << 32);
    auto marks = std::make_shared<VDequeData>();
    // Kinds 1 and 3 are both drawn as km marks, while kind 7 at 1400 must stay hidden at each
    // scale. The km and one picket share the label 2 on purpose, so face and position have to tell
    // them apart.
    marks->AddPoint(1000, 1000, 0, 0, L"2", 3);
    marks->AddPoint(1000, 100, 0, 0, L"1", 2); // the km's first picket: no upper half
    marks->AddPoint(1100, 100, 0, 0, L"2", picket);
    marks->AddPoint(1300, 1000, 0, 0, L"3", 1);
    marks->AddPoint(1400, 0, 0, 0, L"x", 7);
    struct Case
    {
        // Metres per centimetre of drawing.
        double scale;
        bool reversed;
        std::vector<std::wstring> texts;
    };
    // The scales sit on both sides of the limits. At 199 the 100 m of a picket take 0.503 cm and
    // it is shown; at 200 they take exactly 0.5 cm and it is not. For a km, 999 is still shown and
    // 1000, exactly 1 cm, is not.
    for (const Case c : {Case{100, false, {L"2", L"2", L"3"}}, Case{199, false, {L"2", L"2", L"3"}},
                         Case{200, false, {L"2", L"3"}}, Case{999, false, {L"2", L"3"}},
                         Case{1000, false, {}}, Case{100, true, {L"2", L"2", L"3"}}})
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.reversed ? " reversed" : ""));
        // 1200 units are about 10.2 cm, so at 100 m per cm the marks from 1000 to 1400 m fit with
        // room for their labels.
        StripTestCanvas canvas(1200, 120);
        canvas.axes->SetScaleX(c.scale);
        canvas.axes->SetDirectionX(c.reversed);
        // Starting at 900 puts the first mark 1 cm inside the strip at scale 100, so its label has
        // space on either side.
        canvas.axes->SetStartX(900);
        VKVLPCoordinatesElement element(marks, canvas.axes, 0);
        // Must be alive before Paint, or the labels drawn there are not recorded.
        VTextRecording recording;
        canvas.Paint(element);
        const auto shown = recording.Shown();
        std::vector<std::wstring> texts;
        for (const auto& s : shown)
            texts.push_back(s.text);
        EXPECT_EQ(texts, c.texts);
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // The label 2 belongs to the km when it comes first and to the picket at 1100 when it
            // comes later; 3 is a km.
            const bool km = shown[i].text != L"2" || i == 0;
            EXPECT_EQ(shown[i].face, km ? GetArialBoldFace() : GetArialFace());
            const double v = km ? (i == 0 ? 1000 : 1300) : 1100;
            const double x = canvas.axes->ToDrawingX(v);
            // On a reversed axis the label ends 1 mm left of the tick, so its start depends on its
            // own width, measured with the same face.
            const double w = StripTextExtents(canvas, shown[i].face, shown[i].text).width;
            EXPECT_NEAR(shown[i].x, c.reversed ? x - w - kStripMm : x + kStripMm, 0.01);
            EXPECT_NEAR(shown[i].y, 120 - 0.5 * kStripMm, 0.01);
            // The tick stands on the bottom edge: 3 mm for a km, 2 mm for a picket.
            const double tick = km ? 3 : 2;
            // The tick's top is bracketed by 0.3 mm: a km mark has ink 2.7 mm above the bottom
            // edge and none at 3.3 mm, a picket 1.7 and 2.3 mm. The label starts 1 mm aside and
            // does not touch this column.
            EXPECT_TRUE(canvas.Ink(x / kStripMm, kStripH - tick + 0.3));
            EXPECT_FALSE(canvas.Ink(x / kStripMm, kStripH - tick - 0.3));
        }
    }
}

// Texts beside and in the strips: the name in its box, the stage name and
// the summary, placed in page units (the area starts at 20, 20).
TEST(StripElements, NamesAndSummary)
{
    const double L = VChartCanvas::MARGIN, T = VChartCanvas::MARGIN;
    {
        StripTestCanvas canvas(900, 120);
        // The area is narrower than the canvas, which leaves space to the right of the strip for
        // these texts.
        canvas.area->SetSize(600, 120);
        VKVLPAreaNameElement name(canvas.area, canvas.device, L"Мосты", 0.2);
        VTextRecording recording;
        canvas.Paint(name);
        const auto shown = recording.Shown();
        ASSERT_EQ(shown.size(), 1u);
        const double w = StripTextExtents(canvas, GetArialFace(), L"Мосты").width;
        double x = shown[0].x, y = shown[0].y;
        // The texts run up the page and are recorded in turned coordinates. Unrotate brings the
        // start point back to page coordinates, where the text's width lies along y.
        VChartCanvas::Unrotate(x, y);
        EXPECT_NEAR(x, L + 600 + 11 * kStripMm, 0.01);
        // The text is centred on the strip's height of 120: it starts half its width below the
        // middle and runs upwards.
        EXPECT_NEAR(y, T + 60 + w / 2, 0.01);
        // The box: 8 to 12 mm right of the strip, 0.5 mm inside its height.
        EXPECT_NE(PixelAt(canvas.surface, static_cast<int>(L + 600 + 8 * kStripMm), 80), kStripWhite);
        EXPECT_NE(PixelAt(canvas.surface, static_cast<int>(L + 600 + 12 * kStripMm), 80), kStripWhite);
        // The box's sides are near 714 and 762, so column 740 crosses its top edge between them.
        EXPECT_NE(PixelAt(canvas.surface, 740, static_cast<int>(T + 0.5 * kStripMm)), kStripWhite);
        EXPECT_EQ(PixelAt(canvas.surface, 740, static_cast<int>(T - 2)), kStripWhite);
    }
    // Stage names: ending 1 mm below the strip's top; a long one starting
    // 1 mm above its bottom. Nothing without a text.
    for (const std::wstring text : {L"Пе", L"Перегон Петушки - Костерёво", L""})
    {
        StripTestCanvas canvas(900, 120);
        canvas.area->SetSize(600, 120);
        auto texts = std::make_shared<VUserTextProvider>();
        // An empty case leaves the provider without texts, which is not the same as adding an
        // empty one.
        if (!text.empty())
            texts->AddText(text);
        VKVLPPeregonElement peregon(canvas.area, canvas.device, texts);
        VTextRecording recording;
        canvas.Paint(peregon);
        const auto shown = recording.Shown();
        if (text.empty())
        {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        const double w = StripTextExtents(canvas, GetArialFace(), text).width;
        double x = shown[0].x, y = shown[0].y;
        VChartCanvas::Unrotate(x, y);
        EXPECT_NEAR(x, L + 600 + 7 * kStripMm, 0.01);
        // A text narrower than about 96 units fits with 1 mm free at both ends and is hung from
        // the top, so its start moves down with its width. A longer one keeps its start 1 mm above
        // the bottom and may run past the top. The branch uses the measured width because it
        // depends on the installed font.
        if (w + kStripMm < 120 - kStripMm)
        {
            EXPECT_NEAR(y, T + kStripMm + w, 0.01);
        }
        else
        {
            EXPECT_NEAR(y, T + 120 - kStripMm, 0.01);
        }
    }
    // The summary: two texts along the right edge; one text draws nothing.
    for (int count : {1, 2, 3})
    {
        StripTestCanvas canvas(600, 400);
        auto texts = std::make_shared<VUserTextProvider>();
        for (const wchar_t* t : {L"Оценка: 5", L"Ограничений нет", L"лишняя"})
            texts->AddText(t);
        // The provider is filled with three texts and cut back to the wanted count. The cast keeps
        // the comparison unsigned on both sides.
        while (texts->GetCount() > static_cast<uint64_t>(count))
            texts->texts.pop_back();
        VKVLPSummaryElement summary(canvas.area, canvas.device, texts);
        VTextRecording recording;
        canvas.Paint(summary);
        const auto shown = recording.Shown();
        if (count < 2)
        {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(canvas.CountInk(), 0);
            continue;
        }
        // Three texts still give two labels: the third is ignored.
        ASSERT_EQ(shown.size(), 2u);
        const auto e1 = StripTextExtents(canvas, GetArialFace(), L"Оценка: 5");
        const auto e2 = StripTextExtents(canvas, GetArialFace(), L"Ограничений нет");
        // The second text is drawn first, so the recording holds them in reverse order; the digit
        // in the names is the text's own number.
        double x2 = shown[0].x, y2 = shown[0].y, x1 = shown[1].x, y1 = shown[1].y;
        VChartCanvas::Unrotate(x2, y2);
        VChartCanvas::Unrotate(x1, y1);
        EXPECT_EQ(shown[0].text, L"Ограничений нет");
        EXPECT_NEAR(x2, 600 - kStripMm, 0.01);
        // Each start lies lower by the text's own width, so both texts end at the same height, 2
        // mm from the top of the page.
        EXPECT_NEAR(y2, 2 * kStripMm + e2.width, 0.01);
        EXPECT_NEAR(x1, 600 - 2 * kStripMm - e1.height, 0.01);
        EXPECT_NEAR(y1, 2 * kStripMm + e1.width, 0.01);
    }
}

// Items that cannot be placed are skipped and the strip goes on: cairo
// stays sound and the good item after them is drawn.
TEST(StripElements, BadItemsAreSkipped)
{
    // Four items with an unusable position, length or height, then a good one from 30 to 40 m. Its
    // values suit each element at once: degree 4 draws a bar, and flags 1 make a km mark, a
    // passport tick and a thread status mark visible.
    const std::vector<StripTestItem> items = {{kStripNaN, 10, 0.1, 4, 1},
                                              {10, kStripNaN, 0.1, 4, 1},
                                              {INFINITY, 10, kStripNaN, 4, 1},
                                              {-INFINITY, 10, 0.1, 4, 1},
                                              {30, 10, 0.1, 4, 1}};
    // Builds one of each element that reads a provider. A new element of this sort must be added
    // here to be covered, and the loop below takes its count from this list.
    const auto all = [](std::shared_ptr<VDataProvider> p, std::shared_ptr<VAxes> a) {
        std::vector<std::shared_ptr<VElement>> v = {
            std::make_shared<VKVLPCoordinatesElement>(p, a, 0),
            std::make_shared<VKVLPBridgeElement>(p, a, kStripBlue),
            std::make_shared<VKVLPBridgeAreaElement>(p, a, kStripBlue),
            std::make_shared<VKVLPTunnelElement>(p, a, kStripBlue),
            std::make_shared<VKVLPCrossingElement>(p, a, kStripBlue),
            std::make_shared<VKVLPChamferedJointElement>(p, a, kStripBlue),
            std::make_shared<VKVLPSwitchesElement>(p, a, kStripBlue, kStripRed, 0.2, 15),
            std::make_shared<VKVLPSwitchSectionsElement>(p, a, kStripBlue, kStripRed, 0.2, 15),
            std::make_shared<VKVLPInsulatedJointsElement>(p, a, kStripBlue, kStripRed, 0.2, 15),
            std::make_shared<VKVLPRFIDElement>(p, a, kStripBlue, kStripRed, 0.2, 15),
            std::make_shared<VKVLPOverstepElement>(p, a, kStripBlue, kStripRed, 0.2, 15),
            std::make_shared<VKVLPPassportStatusElement>(p, a, 15),
            std::make_shared<VKVLPSpalaStatusElement>(p, a, 15),
            std::make_shared<VKVLPThreadStatusElement>(p, a, 15),
            std::make_shared<VKVLPAnpElement>(p, a),
            std::make_shared<VKVLPPsiElement>(p, a),
            std::make_shared<VKVLPTapElement>(p, a),
            std::make_shared<VKVLPOtvodWidthElement>(p, a),
            std::make_shared<VKVLPSubgradeElement>(p, a),
            std::make_shared<VKVLPWobElement>(p, a, 0)};
        return v;
    };
    StripTestCanvas probe;
    // A throwaway set built only to learn how many elements there are.
    size_t n = all(StripItems({}), probe.axes).size();
    for (size_t k = 0; k < n; ++k)
    {
        SCOPED_TRACE(k);
        StripTestCanvas canvas;
        // Made anew for each canvas, since the elements are bound to the axes they are given.
        auto element = all(StripItems(items), canvas.axes)[k];
        EXPECT_NO_THROW(canvas.Paint(*element));
        // A cairo context keeps its first error and ignores later drawing calls, so one NaN that
        // reached it would silently blank whatever follows.
        EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
        cairo_matrix_t m;
        cairo_get_matrix(canvas.cr, &m);
        // A shift left over from a skipped item would move the items after it, so the horizontal
        // offset must be back at zero.
        EXPECT_EQ(m.x0, 0.0);
        // Something of the last item, drawn after the bad ones.
        bool inked = false;
        // The window runs 1 mm past both ends of the good item, so it finds symbols placed at its
        // start, its middle or its end.
        for (int x = static_cast<int>(29 * kStripMm); x < static_cast<int>(41 * kStripMm) && !inked; ++x)
            for (int y = 0; y < 120 && !inked; ++y)
                inked = canvas.At(x, y) != kStripWhite;
        EXPECT_TRUE(inked);
    }
}

// A null provider, axes, area, device or text source must be refused in the constructor, before
// there is an element that could be painted.
TEST(StripElements, NullCollaborators)
{
    StripTestCanvas canvas;
    auto data = std::make_shared<VDequeData>();
    auto texts = std::make_shared<VUserTextProvider>();
    // The message names a source file and a line. Two file names are accepted, and the line is
    // matched as a number so that edits moving the check do not break the test.
    const auto nullMessage = testing::ThrowsMessage<std::runtime_error>(
        testing::MatchesRegex("Null pointer (strip|graph)_elements\\.cpp:[0-9]+"));
    // One argument is null in each pass, the provider first and then the axes. With the other one
    // valid, the exception can only come from the missing one.
    for (int missing = 0; missing < 2; ++missing)
    {
        const std::shared_ptr<VDataProvider> p = missing == 0 ? nullptr : data;
        const std::shared_ptr<VAxes> a = missing == 1 ? nullptr : canvas.axes;
        // The lambda creates a temporary and never paints it, so the exception has to come from
        // construction.
        EXPECT_THAT([&] { VKVLPCoordinatesElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPBridgeElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPBridgeAreaElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPTunnelElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPCrossingElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPChamferedJointElement(p, a, 0); }, nullMessage);
        EXPECT_THAT([&] { VKVLPSwitchesElement(p, a, 0, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPSwitchSectionsElement(p, a, 0, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPInsulatedJointsElement(p, a, 0, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPRFIDElement(p, a, 0, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPOverstepElement(p, a, 0, 0, 0.2, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPPassportStatusElement(p, a, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPSpalaStatusElement(p, a, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPThreadStatusElement(p, a, 15); }, nullMessage);
        EXPECT_THAT([&] { VKVLPAnpElement(p, a); }, nullMessage);
        EXPECT_THAT([&] { VKVLPPsiElement(p, a); }, nullMessage);
        EXPECT_THAT([&] { VKVLPTapElement(p, a); }, nullMessage);
        EXPECT_THAT([&] { VKVLPOtvodWidthElement(p, a); }, nullMessage);
        EXPECT_THAT([&] { VKVLPSubgradeElement(p, a); }, nullMessage);
        EXPECT_THAT([&] { VKVLPWobElement(p, a, 0); }, nullMessage);
    }
    // Typed null pointers, so that the calls below pass the argument types the constructors
    // expect.
    const std::shared_ptr<VArea> noArea;
    const std::shared_ptr<VDrawingDevice> noDevice;
    const std::shared_ptr<VTextProvider> noTexts;
    // Again one null per call, with the other arguments valid, so each check is exercised by
    // itself.
    EXPECT_THAT([&] { VKVLPAreaNameElement(noArea, canvas.device, L"a", 0.2); }, nullMessage);
    EXPECT_THAT([&] { VKVLPAreaNameElement(canvas.area, noDevice, L"a", 0.2); }, nullMessage);
    EXPECT_THAT([&] { VKVLPPeregonElement(noArea, canvas.device, texts); }, nullMessage);
    EXPECT_THAT([&] { VKVLPPeregonElement(canvas.area, noDevice, texts); }, nullMessage);
    EXPECT_THAT([&] { VKVLPPeregonElement(canvas.area, canvas.device, noTexts); }, nullMessage);
    EXPECT_THAT([&] { VKVLPSummaryElement(noArea, canvas.device, texts); }, nullMessage);
    EXPECT_THAT([&] { VKVLPSummaryElement(canvas.area, noDevice, texts); }, nullMessage);
    EXPECT_THAT([&] { VKVLPSummaryElement(canvas.area, canvas.device, noTexts); }, nullMessage);
}
