// The two additional tapes' construction: rows and the ANP strip by
// SHOW_DIFF_WIDTH, row order and axes direction by instruction, the plan or
// acceleration variant, scales, norm lines with labels and dashes, the
// 1540 line outside a narrow gauge area, the base sizes, and the refusal
// without options or situation.
#include "rt/tests/tapes/tape_test_kit.h"

#include "calclib/options/debug_values.h"
#include "grlib/cairo_draw.h"
#include "grlib/fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using X436 = VRTExtraGraph;
using X2230 = VRTExtraGraph2230;

// (value, label) of the norm lines on one axes of a page.
std::vector<std::pair<double, std::wstring>> ExtraNormsOn(const VRTGraph& page, size_t axes)
{
    // The lines keep the order in which the page lists them, so the expected lists in the tests
    // depend on order as well as content.
    std::vector<std::pair<double, std::wstring>> lines;
    // A norm line is level, so its first point stands for the whole line. Axes that the page lacks
    // simply yield an empty list.
    for (const VRTGraph::NormLine& line : page.GetNormLines())
        if (line.axes == axes)
            lines.emplace_back(line.data->GetY(0), line.data->GetLabel(0));
    return lines;
}

// Adds up the five working layers and leaves out Debug, which the tests check separately. When the
// sum equals the page's elements plus its norm lines, nothing was left off the layers or put on
// them twice.
size_t ExtraPainted(VDrawing& page)
{
    size_t painted = 0;
    for (const wchar_t* layer : {L"Background", L"Summary", L"Frames", L"Graphs", L"Events"})
        painted += page.GetLayer(layer)->GetElementCount();
    return painted;
}

// y and height of an area in percent of the page area (0.4 cm from the top,
// 20.5 cm high).
std::pair<double, double> ExtraRowPercent(const VArea& area)
{
    // The page is measured at 300 units per inch, about 118.11 per cm. A row starting 1.425 cm
    // down gives (1.425 - 0.4) / 20.5 = 0.05, hence 5.0 percent.
    const double unitsPerCm = 300 / 2.54;
    // Multiplying by 1000, rounding and dividing by 10 keeps one decimal, so results compare
    // exactly with plain numbers such as 41 or 50. Only the position has the top margin taken off;
    // a height has none.
    return {std::round((area.GetY() / unitsPerCm - 0.4) / 20.5 * 1000) / 10,
            std::round(area.GetHeight() / unitsPerCm / 20.5 * 1000) / 10};
}

// Builds pages under chosen settings and puts back the two process-wide switches that its tests
// change, so no test depends on which one ran before it.
class ExtraPagesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SHOW_DIFF_WIDTH::Instance().value = true;
        INVERSE_X_AXIS::Instance().value = true;
    }
    // The order matters: settings and switch must both be in place before the page is made, since
    // its rows are laid out in the constructor.
    std::unique_ptr<X436> Build436(const rtkit::Settings& settings, bool diff = true)
    {
        kmkit::Ground(settings);
        SHOW_DIFF_WIDTH::Instance().value = diff;
        return std::make_unique<X436>(L"/report", L"/ride", L"R1");
    }
};

// Crosses the gauge-difference switch with the instruction. The switch decides the row height and
// whether the extra row and the ANP strip exist; the instruction swaps the left and right gap rows
// and turns the plan axis.
TEST_F(ExtraPagesTest, Page436RowsByGaugeDifferenceAndInstruction)
{
    struct Case
    {
        bool diff;
        const wchar_t* instruction;
        double rowHeight;
        double leftY, rightY;
        size_t elements, normLines;
    };
    // Without the difference the rows grow from 9 to 10 percent, and the page has two elements and
    // three norm lines fewer. Changing the instruction only exchanges the two gap positions, for
    // example 41 and 50, and leaves the counts as they are.
    const Case cases[] = {
        {true, L"ЦП-617", 9, 41, 50, 55, 23},
        {true, L"ЦДИ-436/р", 9, 50, 41, 55, 23},
        {false, L"ЦП-617", 10, 35, 45, 53, 20},
        {false, L"ЦДИ-436/р", 10, 45, 35, 53, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.instruction) + (c.diff ? " with" : " without"));
        const auto page = Build436({{L"INSTRUCTION", c.instruction}}, c.diff);
        EXPECT_EQ(page->GetElementCount(), c.elements);
        EXPECT_EQ(page->GetNormLines().size(), c.normLines);
        // With the difference shown this is 55 + 23 = 78, without it 53 + 20 = 73.
        EXPECT_EQ(ExtraPainted(*page), c.elements + c.normLines);
        EXPECT_EQ(page->GetLayer(L"Debug")->GetElementCount(), 0u);
        EXPECT_EQ(ExtraRowPercent(*page->GetArea(X436::AREA_PLAN)),
                  std::make_pair(5.0, c.rowHeight));
        EXPECT_EQ(ExtraRowPercent(*page->GetArea(X436::AREA_ZAZOR_LEFT)).first, c.leftY);
        EXPECT_EQ(ExtraRowPercent(*page->GetArea(X436::AREA_ZAZOR_RIGHT)).first, c.rightY);
        EXPECT_EQ(ExtraRowPercent(*page->GetArea(X436::AREA_EVENTS)), std::make_pair(74.0, 26.0));
        // The plan (or acceleration) grows downwards under "ЦДИ-436/р" only.
        EXPECT_EQ(page->GetAxes(X436::AXES_PLAN)->IsReversedY(),
                  std::wstring(c.instruction) == L"ЦДИ-436/р");
        EXPECT_EQ(page->GetArea(X436::AREA_DIFF_WIDTH) != nullptr, c.diff);
        EXPECT_EQ(page->GetAxes(X436::AXES_DIFF_WIDTH) != nullptr, c.diff);
        // Reads as "there are norm lines exactly when the difference is shown": with it, empty()
        // is false and differs from true; without it, true differs from false.
        EXPECT_TRUE(ExtraNormsOn(*page, X436::AXES_DIFF_WIDTH).empty() != c.diff);
        // Dereferenced in both cases, so the ANP area must exist even without the difference row;
        // it is then an area of zero size, not a null pointer.
        const VArea& anp = *page->GetArea(X436::AREA_ANP);
        if (c.diff)
        {
            EXPECT_EQ(ExtraRowPercent(anp), std::make_pair(68.0, 3.0));
        }
        else
        {
            EXPECT_TRUE(anp.GetWidth() == 0 && anp.GetHeight() == 0);
        }
    }
}

// The acceleration variant needs the applied oversteps, the display setting and high speeds
// together. Unlike the drawing test, this one looks at what the constructor alone decides: the
// variant, the axis scale and the norm lines.
TEST_F(ExtraPagesTest, Page436SecondRowVariantNeedsAllThreeConditions)
{
    struct Case
    {
        const wchar_t* apply;
        const wchar_t* show;
        bool highSpeed;
        bool acceleration;
    };
    // The first row meets all the conditions; each of the others drops a different one and must
    // give the plan.
    const Case cases[] = {
        {L"Да", L"Да", true, true},
        {L"Да", L"Да", false, false},
        {L"Да", L"Нет", true, false},
        {L"Нет", L"Да", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(std::wstring(c.apply) + L" " + c.show) + (c.highSpeed ? " hs" : ""));
        kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"},
                       {L"APPLY_PLAN_PROFILE_OVERSTEPS", c.apply},
                       {L"SHOW_ACCELERATION_HORIZONTAL_GRAPH", c.show}});
        // Has to come before the page is made, because the variant is expected right after
        // construction, with no km drawn.
        if (c.highSpeed)
            tapekit::ChangeSituation([](VAprinfo& a)
                                     { a.speedList.GetItem(1).spd = VSpeeds(160, 90, 90, 200); });
        // Confirms that the changed speed record really turns high speed on or off; otherwise a
        // wrong variant could be blamed on the page.
        ASSERT_EQ(CheckedSituation().HasHighSpeedTrains(), c.highSpeed);
        const X436 page(L"/report", L"/ride", L"R1");
        EXPECT_EQ(page.IsAccelerationVariant(), c.acceleration);
        // The two variants share the same axes and differ in scale and lines. Their labels carry
        // no sign, so -0.2 reads 0.2 and -50 reads 50.
        EXPECT_EQ(page.GetAxes(X436::AXES_PLAN)->GetScaleY(), c.acceleration ? 0.7 : 150);
        using Lines = std::vector<std::pair<double, std::wstring>>;
        EXPECT_EQ(ExtraNormsOn(page, X436::AXES_PLAN),
                  c.acceleration ? (Lines{{0.2, L"0.2"}, {0, L"0.0"}, {-0.2, L"0.2"}})
                                 : (Lines{{50, L"50"}, {0, L"0"}, {-50, L"50"}}));
    }
}

TEST_F(ExtraPagesTest, ScalesBaseSizesAndXDirection)
{
    struct Case
    {
        const wchar_t* scale;
        double x, gauge;
    };
    // The first additional scale halves both directions, while the second keeps 40 along the way
    // and halves only the gauge, from 20 to 10.
    for (const Case& c : {Case{L"основной", 40, 20}, Case{L"дополнительный 1", 20, 10},
                          Case{L"дополнительный 2", 40, 10}})
    {
        SCOPED_TRACE(ToUtf8(c.scale));
        // Both sizes are set to something other than 0.25 first, so finding 0.25 afterwards shows
        // that building the page set them.
        SetBaseFontSize(0.3);
        SetBaseGlyphSize(0.4);
        const auto page = Build436({{L"SCALE", c.scale}});
        EXPECT_EQ(GetBaseFontSize(), 0.25);
        EXPECT_EQ(GetBaseGlyphSize(), 0.25);
        EXPECT_EQ(page->GetAxes(X436::AXES_WIDTH)->GetScaleY(), c.gauge);
        // Spoiled again, since the 436 page has just left 0.25 behind and the 2230 page must be
        // seen to set it by itself.
        SetBaseFontSize(0.3);
        const X2230 page2230(L"/report", L"/ride", L"R1");
        EXPECT_EQ(GetBaseFontSize(), 0.25);
        // Each axes is dereferenced, which relies on the gauge difference being shown: without it
        // the 436 page has no axes for that row.
        for (size_t a = 0; a < X436::AXES_COUNT; ++a)
        {
            EXPECT_EQ(page->GetAxes(static_cast<X436::Axes>(a))->GetScaleX(), c.x);
            EXPECT_TRUE(page->GetAxes(static_cast<X436::Axes>(a))->IsReversedX());
            EXPECT_EQ(page2230.GetAxes(static_cast<X2230::Axes>(a))->GetScaleX(), c.x);
        }
    }
    // Must precede the build on the next line, which creates the page that is looked at.
    INVERSE_X_AXIS::Instance().value = false;
    EXPECT_FALSE(Build436({})->GetAxes(X436::AXES_EVENTS)->IsReversedX());
}

// The gauge lines of the 2230 tape lie 4 mm (16 dots) apart at 1520 and
// 1524, closer than their labels are high: 1524 loses its label, the
// nominal 1520 keeps its own, and of the labels painted in the gauge area
// none runs into another.
TEST_F(ExtraPagesTest, Page2230DropsANormLabelThatWouldOverlapItsNeighbour)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}});
    X2230 page(L"/report", L"/ride", L"R1");
    using Lines = std::vector<std::pair<double, std::wstring>>;
    // A dropped label leaves an empty text, not a missing entry: the 1524 line itself is still
    // there.
    EXPECT_EQ(
        ExtraNormsOn(page, X2230::AXES_WIDTH),
        (Lines{{1542, L"1542"}, {1536, L"1536"}, {1524, L""}, {1520, L"1520"}, {1512, L"1512"}}));

    // Stands in for the text output during one rendering and notes each text with its position,
    // face and size.
    auto recorder = std::make_shared<VTextRecorder>();
    const std::shared_ptr<VTextSeam> previous = SetTextSeam(recorder);
    VRawData raster;
    page.RenderImage(raster);
    // Put back straight after rendering, before any assertion can leave the test and let later
    // tests write into this recorder.
    SetTextSeam(previous);
    // Calls that only measured a text are skipped, as they put nothing on the page. emplace keeps
    // the first painted call for each text, so count is 0 or 1 however often a text appears.
    std::map<std::wstring, VTextRecorder::Call> shown;
    for (const VTextRecorder::Call& call : recorder->GetCalls())
        if (!call.measured)
            shown.emplace(call.text, call);
    EXPECT_EQ(shown.count(L"1524"), 0u);
    std::vector<VTextRecorder::Call> gauge;
    for (const wchar_t* label : {L"1542", L"1536", L"1520", L"1512"})
    {
        // A missing label would make at() throw below, so the test stops here instead.
        ASSERT_EQ(shown.count(label), 1u) << ToUtf8(label);
        gauge.push_back(shown.at(label));
    }
    // One pixel is enough: the surface is never drawn on and serves only to give a context in
    // which texts can be measured.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Compares each pair once, not just neighbours, so the order of the labels on the page does
    // not matter.
    for (size_t i = 0; i < gauge.size(); ++i)
        for (size_t j = i + 1; j < gauge.size(); ++j)
        {
            cairo_set_font_face(cr, gauge[i].face);
            cairo_set_font_size(cr, gauge[i].size);
            cairo_text_extents_t e;
            cairo_text_extents(cr, ToUtf8(gauge[i].text).c_str(), &e);
            // The labels stand in one column, so the vertical distance alone decides whether two
            // of them collide.
            EXPECT_EQ(gauge[i].x, gauge[j].x);
            // The distance between two positions must be at least the height of the first text,
            // measured in the face and size it was painted with.
            EXPECT_GE(std::fabs(gauge[i].y - gauge[j].y), e.height)
                << ToUtf8(gauge[i].text) << " " << ToUtf8(gauge[j].text);
        }
    // The context goes before the surface it draws on. The checks since their creation do not
    // leave the test, so both are always released.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The 1540 line of a 9 % gauge area lies inside it at 20 mm per cm and
// above it at 10 mm per cm, where it is neither drawn nor labelled.
TEST_F(ExtraPagesTest, Page436GaugeLine1540OnlyWhereTheAreaReachesIt)
{
    // The area is about 1.845 cm high, 9 percent of 20.5, so it spans some 37 mm of gauge at the
    // first scale but only about 18 mm at the second.
    for (const auto& [scale, seen] : {std::make_pair(L"основной", true),
                                      std::make_pair(L"дополнительный 1", false)})
    {
        SCOPED_TRACE(ToUtf8(scale));
        const auto page = Build436({{L"SCALE", scale}, {L"INSTRUCTION", L"ЦП-617"}});
        VRawData raster;
        page->RenderImage(raster);
        // The axes answer within their area; a line one unit wide lands on
        // the row above or below its coordinate. Only the area's width is
        // looked at: the labels stand right of it.
        const VArea& gauge = *page->GetArea(X436::AREA_WIDTH);
        // The axes give a height within their area, so the top of the area is added to get a row
        // of the raster.
        const auto y = static_cast<uint64_t>(gauge.GetY() +
                                             page->GetAxes(X436::AXES_WIDTH)->ToDrawingY(1540));
        // Three rows are read, the last being y + 1, so that one must still lie inside the image.
        ASSERT_LT(y + 1, raster.GetHeight());
        size_t blue = 0;
        for (uint64_t r = y - 1; r <= y + 1; ++r)
        {
            // The raster has three bytes per pixel with no padding between rows, so row r begins
            // at r * width * 3.
            const uint8_t* row = raster.GetData() + r * raster.GetWidth() * 3;
            // Counts pixels that are low in the first two channels and high in the third; the
            // comparison yields 0 or 1, which is added directly.
            for (auto x = static_cast<uint64_t>(gauge.GetX());
                 x < static_cast<uint64_t>(gauge.GetX() + gauge.GetWidth()); ++x)
                blue += row[3 * x] < 100 && row[3 * x + 1] < 100 && row[3 * x + 2] > 200;
        }
        // When the line should be absent, a single such pixel in the three rows is enough to fail.
        EXPECT_EQ(blue > 0, seen) << blue;
    }
}

// Runs the same checks under both instructions, because the 2230 page keeps its layout and axis
// directions in either case; the one difference expected is the label of the lowest push line.
TEST_F(ExtraPagesTest, Page2230TablesRowsAndLabels)
{
    for (const wchar_t* instruction : {L"ЦП-617", L"ЦДИ-436/р"})
    {
        SCOPED_TRACE(ToUtf8(instruction));
        kmkit::Ground({{L"INSTRUCTION", instruction}});
        const X2230 page(L"/report", L"/ride", L"R1");
        EXPECT_EQ(page.GetNormLines().size(), 42u);
        // With 42 norm lines this leaves 56 other elements, and the painted count below must reach
        // the same 98.
        EXPECT_EQ(page.GetElementCount() + page.GetNormLines().size(), 98u);
        EXPECT_EQ(ExtraPainted(const_cast<X2230&>(page)), 98u);
        EXPECT_EQ(const_cast<X2230&>(page).GetLayer(L"Debug")->GetElementCount(), 0u);

        using Lines = std::vector<std::pair<double, std::wstring>>;
        // Under this instruction the push line at -10 is labelled without its sign.
        const bool i436 = std::wstring(instruction) == L"ЦДИ-436/р";
        // The push lines lie 5 mm (20 dots) apart, closer than their labels
        // are high: every other one keeps its label.
        EXPECT_EQ(
            ExtraNormsOn(page, X2230::AXES_PUSH),
            (Lines{{10, L"10"}, {5, L""}, {0, L"0"}, {-5, L""}, {-10, i436 ? L"10" : L"-10"}}));
        for (X2230::Axes axes : {X2230::AXES_CANT_LEFT, X2230::AXES_CANT_RIGHT,
                                 X2230::AXES_NPK_LEFT, X2230::AXES_NPK_RIGHT})
        {
            EXPECT_EQ(ExtraNormsOn(page, axes), (Lines{{5.0, L"1/20"},
                                                       {9.090909090909092, L"1/12"},
                                                       {1.639344262295082, L"1/60"},
                                                       {0.0, L""}}))
                << axes;
        }
        // Both sides are truth values, so the check works both ways: the line at 5.0 must have the
        // 1.0 by 1.0 dash and the other lines on these axes must not.
        for (const VRTGraph::NormLine& line : page.GetNormLines())
        {
            if (line.axes == X2230::AXES_CANT_LEFT)
            {
                EXPECT_EQ(line.dash.on == 1.0 && line.dash.off == 1.0, line.data->GetY(0) == 5.0);
            }
        }
        EXPECT_EQ(ExtraNormsOn(page, X2230::AXES_ZAZOR_RIGHT),
                  (Lines{{0, L"0"}, {25, L"25"}, {30, L"30"}, {35, L"35"}}));

        // Right above left in every pair, each group's box right of its rails'.
        const std::tuple<X2230::Area, X2230::Area, X2230::Area> pairs[] = {
            {X2230::AREA_CANT_RIGHT, X2230::AREA_CANT_LEFT, X2230::AREA_CANT},
            {X2230::AREA_NPK_RIGHT, X2230::AREA_NPK_LEFT, X2230::AREA_NPK},
            {X2230::AREA_WEAR_RIGHT, X2230::AREA_WEAR_LEFT, X2230::AREA_WEAR},
            {X2230::AREA_ZAZOR_RIGHT, X2230::AREA_ZAZOR_LEFT, X2230::AREA_ZAZOR},
        };
        // A smaller Y is higher on the page. The group box starts level with the right rail's row,
        // the upper one of the pair, and reaches further to the right than it.
        for (const auto& [right, left, group] : pairs)
        {
            EXPECT_LT(page.GetArea(right)->GetY(), page.GetArea(left)->GetY());
            const VArea& g = *page.GetArea(group);
            const VArea& r = *page.GetArea(right);
            EXPECT_GT(g.GetX() + g.GetWidth(), r.GetX() + r.GetWidth());
            EXPECT_EQ(g.GetY(), r.GetY());
        }
        // Contrast with the 436 page, whose plan axis turns over under one of these instructions.
        for (size_t a = 0; a < X2230::AXES_COUNT; ++a)
            EXPECT_FALSE(page.GetAxes(static_cast<X2230::Axes>(a))->IsReversedY()) << a;
    }
}

// Building either page with the options unloaded must throw, and building must work again once
// they are back.
TEST_F(ExtraPagesTest, NoPageWithoutOptions)
{
    kmkit::Ground();
    // Ground comes first so that everything else is in place and the options are the only thing
    // lacking.
    sitfix::UnloadOptions();
    for (auto make : {GetTapePageMakers()[1], GetTapePageMakers()[2]})
    {
        // Written out instead of using a throw macro because the message is examined too. Another
        // exception type is not caught here and fails the test.
        try
        {
            make(L"/report", L"/ride", L"R1");
            ADD_FAILURE() << "a page without options";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("is not initialaized"), std::string::npos)
                << e.what();
        }
    }
    // Loads the options again, both for the check below and so that later tests do not start
    // without them.
    kmkit::Ground();
    EXPECT_NO_THROW(X436(L"/report", L"/ride", L"R1"));
}
} // namespace
