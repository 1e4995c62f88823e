// The geometry tape's construction over the option matrix: elements, norm
// lines with their labels and clips, row order, axes directions and scales,
// and the page's refusal without options or situation.
#include "rt/tests/tapes/tape_test_kit.h"

#include "calclib/options/debug_values.h"
#include "rt/tapes/geometry_page.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using GeoPage = VRTGeometryGraph;

// One row of the option matrix. The last two fields are expected counts that Build never reads, so
// tests that check something else pass zeros there.
struct GeoMatrixCase
{
    const wchar_t* instruction;
    const wchar_t* scale;
    bool developer;
    const wchar_t* corrupt;
    size_t elements;
    size_t normLines;
};

// Fixture that builds a page for one combination of options. The two debug values are process-wide
// and are reset after each test; the axes tests count on the reversed x direction being on.
class GeometryPageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DEVELOPER_MODE::Instance().value = false;
        INVERSE_X_AXIS::Instance().value = true;
    }
    // The options and the developer flag are both set before the constructor runs, because the set
    // of elements is fixed there: a flag turned on later would leave the page with its 68 ordinary
    // elements.
    std::unique_ptr<GeoPage> Build(const GeoMatrixCase& c)
    {
        kmkit::Ground({{L"INSTRUCTION", c.instruction},
                       {L"SCALE", c.scale},
                       {L"SHOW_CORRUPT_GRAPH", c.corrupt}});
        DEVELOPER_MODE::Instance().value = c.developer;
        return std::make_unique<GeoPage>(L"/report", L"/ride", L"R1");
    }
};

// (value, label, clip) of the norm lines on one axes.
std::vector<std::tuple<double, std::wstring, uint32_t>> GeoNormsOn(const GeoPage& page,
                                                                   GeoPage::Axes axes)
{
    // The lines keep the page's own order, so the comparisons below check the order as well as the
    // values. Just the first point of each line is read, which means that a norm line must hold at
    // least one point.
    std::vector<std::tuple<double, std::wstring, uint32_t>> lines;
    for (const GeoPage::NormLine& line : page.GetNormLines())
        if (line.axes == axes)
            lines.emplace_back(line.data->GetY(0), line.data->GetLabel(0), line.clip);
    return lines;
}

TEST_F(GeometryPageTest, ElementAndNormLineCountsOverTheOptionMatrix)
{
    // Without developer mode there are 68 elements under both instructions. Developer mode adds 16
    // under ЦП-617 and 19 under ЦДИ-436/р. The norm lines depend on the scale alone, 20 or 17, and
    // SHOW_CORRUPT_GRAPH changes neither count.
    const GeoMatrixCase cases[] = {
        {L"ЦП-617", L"основной", false, L"Да", 68, 20},
        {L"ЦДИ-436/р", L"основной", false, L"Нет", 68, 20},
        {L"ЦП-617", L"основной", true, L"Да", 84, 20},
        {L"ЦДИ-436/р", L"основной", true, L"Да", 87, 20},
        {L"ЦП-617", L"дополнительный 1", false, L"Нет", 68, 17},
        {L"ЦДИ-436/р", L"дополнительный 2", true, L"Да", 87, 17},
        {L"ЦП-617", L"дополнительный 2", true, L"Нет", 84, 17},
        {L"ЦДИ-436/р", L"дополнительный 1", false, L"Да", 68, 17},
    };
    for (const GeoMatrixCase& c : cases)
    {
        SCOPED_TRACE(ToUtf8(std::wstring(c.instruction) + L" " + c.scale) +
                     (c.developer ? " developer" : ""));
        const auto page = Build(c);
        EXPECT_EQ(page->GetElementCount(), c.elements);
        EXPECT_EQ(page->GetNormLines().size(), c.normLines);
        // Summing over the five painted layers finds elements that were created but put in no
        // layer, or in two. For the first case the sum must be 68 + 20 = 88.
        size_t painted = 0;
        for (const wchar_t* layer : {L"Background", L"Summary", L"Frames", L"Graphs", L"Events"})
            painted += page->GetLayer(layer)->GetElementCount();
        EXPECT_EQ(painted, c.elements + c.normLines);
        // The sixth layer exists but stays empty, in developer mode too, so it adds nothing to the
        // sum.
        EXPECT_EQ(page->GetLayer(L"Debug")->GetElementCount(), 0u);
        EXPECT_EQ(page->GetLayerCount(), 6u);
    }
}

TEST_F(GeometryPageTest, NormLinesByScaleAndInstruction)
{
    using Lines = std::vector<std::tuple<double, std::wstring, uint32_t>>;
    // Lines are cut at the top and bottom of their area but not at its sides.
    const uint32_t tb = VArea::CLIP_TOP | VArea::CLIP_BOTTOM;
    {
        const auto page = Build({L"ЦП-617", L"основной", false, L"Да", 0, 0});
        // Under ЦП-617 the pit labels keep their minus sign, while the alignment and level lines
        // below zero are labelled without it.
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_PIT_LEFT),
                  (Lines{{10, L"10", tb}, {0, L"0", tb}, {-10, L"-10", tb}}));
        // Seven gauge lines on the main scale. The additional scales drop 1548, 1542 and 1510,
        // which is the whole difference between 20 and 17 norm lines.
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_WIDTH),
                  (Lines{{1548, L"1548", tb}, {1542, L"1542", tb}, {1536, L"1536", tb},
                         {1528, L"1528", tb}, {1520, L"1520", tb}, {1512, L"1512", tb},
                         {1510, L"", tb}}));
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_RICH_RIGHT),
                  (Lines{{-30, L"30", tb}, {0, L"0", tb}}));
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_LEVEL),
                  (Lines{{30, L"30", tb}, {0, L"0", tb}, {-30, L"30", tb}}));
    }
    {
        const auto page = Build({L"ЦДИ-436/р", L"дополнительный 1", false, L"Да", 0, 0});
        // Under ЦДИ-436/р the pit labels lose their sign too: the line at -5 reads "5".
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_PIT_RIGHT),
                  (Lines{{5, L"5", tb}, {0, L"0", tb}, {-5, L"5", tb}}));
        // The 1512 line alone is not clipped: it may run over the next row.
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_WIDTH),
                  (Lines{{1536, L"1536", tb}, {1528, L"1528", tb}, {1520, L"1520", tb},
                         {1512, L"1512", 0}}));
        // The zero line comes first here, whereas under ЦП-617 it follows the -30 line; the order
        // is part of the check.
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_RICH_RIGHT),
                  (Lines{{0, L"0", tb}, {-15, L"15", tb}}));
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_LEVEL),
                  (Lines{{15, L"15", tb}, {0, L"0", tb}, {-15, L"15", tb}}));
    }
    {
        // "дополнительный 2" keeps the level at scale 40 with its lines at 30.
        const auto page = Build({L"ЦП-617", L"дополнительный 2", false, L"Да", 0, 0});
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_LEVEL),
                  (Lines{{30, L"30", tb}, {0, L"0", tb}, {-30, L"30", tb}}));
        // "дополнительный 1" has a level scale of 20 with lines at 15, so the two additional
        // scales agree on the pits but not on the level.
        EXPECT_EQ(page->GetAxes(GeoPage::AXES_LEVEL)->GetScaleY(), 40);
        EXPECT_EQ(GeoNormsOn(*page, GeoPage::AXES_PIT_LEFT),
                  (Lines{{5, L"5", tb}, {0, L"0", tb}, {-5, L"-5", tb}}));
    }
}

TEST_F(GeometryPageTest, RowOrderAxesDirectionsAndScales)
{
    struct Case
    {
        const wchar_t* instruction;
        const wchar_t* scale;
        bool rightFirst;
        double scaleX, pitScale, richScale, levelScale;
    };
    // rightFirst follows the instruction and the four numbers follow the scale name, so each row
    // mixes two independent choices.
    const Case cases[] = {
        {L"ЦП-617", L"основной", false, 40, 20, 40, 40},
        {L"ЦДИ-436/р", L"основной", true, 40, 20, 40, 40},
        {L"ЦП-617", L"дополнительный 1", false, 20, 10, 20, 20},
        {L"ЦДИ-436/р", L"дополнительный 2", true, 40, 10, 20, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(std::wstring(c.instruction) + L" " + c.scale));
        const auto page = Build({c.instruction, c.scale, false, L"Да", 0, 0});
        const double pitLeftY = page->GetArea(GeoPage::AREA_PIT_LEFT)->GetY();
        const double pitRightY = page->GetArea(GeoPage::AREA_PIT_RIGHT)->GetY();
        const double richLeftY = page->GetArea(GeoPage::AREA_RICH_LEFT)->GetY();
        const double richRightY = page->GetArea(GeoPage::AREA_RICH_RIGHT)->GetY();
        // A smaller y means a higher row. Comparing the two positions with the flag checks both
        // outcomes with one line: left above right for ЦП-617, right above left for ЦДИ-436/р.
        EXPECT_EQ(pitRightY < pitLeftY, c.rightFirst);
        EXPECT_EQ(richRightY < richLeftY, c.rightFirst);
        // The y direction of the alignment and level axes turns together with the row order; the
        // gauge axes keep theirs.
        for (GeoPage::Axes a : {GeoPage::AXES_RICH_LEFT, GeoPage::AXES_RICH_RIGHT, GeoPage::AXES_LEVEL})
            EXPECT_EQ(page->GetAxes(a)->IsReversedY(), c.rightFirst);
        EXPECT_FALSE(page->GetAxes(GeoPage::AXES_WIDTH)->IsReversedY());
        // The upper alignment row has its zero line low, the lower one high.
        const auto upper = page->GetAxes(c.rightFirst ? GeoPage::AXES_RICH_RIGHT : GeoPage::AXES_RICH_LEFT);
        const auto lower = page->GetAxes(c.rightFirst ? GeoPage::AXES_RICH_LEFT : GeoPage::AXES_RICH_RIGHT);
        // The two positions belong to the place of the row and not to the rail side: the left row
        // gets 90 under ЦП-617, the right one under ЦДИ-436/р.
        EXPECT_EQ(upper->GetPositionY(), 90);
        EXPECT_EQ(lower->GetPositionY(), 25);
        for (size_t a = 0; a < GeoPage::AXES_COUNT; ++a)
        {
            // The axes share one x scale and direction, so that a coordinate lands at the same x
            // in each row. The cast relies on the enumerators running from 0 to AXES_COUNT without
            // gaps.
            EXPECT_EQ(page->GetAxes(static_cast<GeoPage::Axes>(a))->GetScaleX(), c.scaleX);
            EXPECT_TRUE(page->GetAxes(static_cast<GeoPage::Axes>(a))->IsReversedX());
        }
        EXPECT_EQ(page->GetAxes(GeoPage::AXES_PIT_LEFT)->GetScaleY(), c.pitScale);
        // The gauge has no scale of its own in the table; it follows the pit scale.
        EXPECT_EQ(page->GetAxes(GeoPage::AXES_WIDTH)->GetScaleY(), c.pitScale);
        EXPECT_EQ(page->GetAxes(GeoPage::AXES_RICH_RIGHT)->GetScaleY(), c.richScale);
        EXPECT_EQ(page->GetAxes(GeoPage::AXES_LEVEL)->GetScaleY(), c.levelScale);
    }
}

TEST_F(GeometryPageTest, GaugeAreaHeightAndTheXDirectionSwitch)
{
    const auto page = Build({L"ЦП-617", L"основной", false, L"Да", 0, 0});
    // The page is measured at 300 units per inch, about 118.11 per centimetre. The tolerance of
    // 0.01 cm is therefore a little over one unit, which leaves room for rounding to whole units.
    const double unitsPerCm = 300 / 2.54;
    EXPECT_NEAR(page->GetArea(GeoPage::AREA_WIDTH)->GetHeight() / unitsPerCm, 2.46, 0.01);
    // The height is 20.5 steps of 0.26 cm, that is 5.33 cm.
    EXPECT_NEAR(page->GetArea(GeoPage::AREA_EVENTS)->GetHeight() / unitsPerCm, 20.5 * 0.26, 0.01);
    // The four fixed areas sit in centimetres around the page area.
    EXPECT_NEAR(page->GetArea(GeoPage::AREA_HEADER)->GetHeight() / unitsPerCm, 0.4, 0.01);
    EXPECT_NEAR(page->GetArea(GeoPage::AREA_MARGIN)->GetHeight() / unitsPerCm, 18.5, 0.01);

    // The switch is set before the second page is built, because the direction is expected from
    // construction. TearDown turns it on again.
    INVERSE_X_AXIS::Instance().value = false;
    const auto forward = Build({L"ЦП-617", L"основной", false, L"Да", 0, 0});
    EXPECT_FALSE(forward->GetAxes(GeoPage::AXES_LEVEL)->IsReversedX());
}

TEST_F(GeometryPageTest, NoPageWithoutOptions)
{
    // Grounding first and unloading afterwards leaves the options as the one thing that is missing
    // when the constructor throws.
    kmkit::Ground();
    sitfix::UnloadOptions();
    EXPECT_THROW(GeoPage(L"/report", L"/ride", L"R1"), std::runtime_error);
    // Loading the options again shows that the same arguments work once they are there, and it
    // leaves them loaded for the tests that follow.
    kmkit::Ground();
    EXPECT_NO_THROW(GeoPage(L"/report", L"/ride", L"R1"));
}
} // namespace
