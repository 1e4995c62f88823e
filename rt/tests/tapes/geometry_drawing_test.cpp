// The geometry tape's km drawing: header items, title, measured lines
// whatever the channel switches, oversteps by kind and side, the lines of
// the developer and "ЦДИ-436/р" modes, binding-log and situation-point
// events of this km only, and broken km records.
#include "rt/tests/tapes/tape_test_kit.h"

#include "calclib/options/debug_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using GeoKmPage = tapekit::VGeometryProbe;

// 141 km/h for passengers, no limit for freight.
VSpeeds UnlimitedFreight()
{
    // The -1 given first stands for "no limit"; index 0, the passengers, is then overwritten with
    // 141, so the fill has to come before SetSpeed.
    VSpeeds speeds(-1);
    speeds.SetSpeed(0, 141);
    return speeds;
}

// Fixture that holds one probe page over the grounded settings. A test that needs other settings
// calls Ground again in mid-test, which replaces the page, and then Draw.
class GeometryDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override { Ground({{L"INSTRUCTION", L"ЦП-617"}}); }
    // The developer flag and the binding log live outside the fixture and would carry over into
    // the next test, so both are put back here.
    void TearDown() override
    {
        DEVELOPER_MODE::Instance().value = false;
        tapekit::FillBindingLog({});
    }
    // The settings are grounded before the page is built, and the page is replaced on each call.
    // Changing the settings without a new page would leave a page that was constructed under the
    // old ones.
    void Ground(const rtkit::Settings& settings)
    {
        kmkit::Ground(settings);
        page = std::make_unique<GeoKmPage>(L"/report", L"/ride", L"R1");
    }
    static VRTKmDataPtr Km5(const std::vector<kmkit::Ov>& list = {}) { return tapekit::Km5(list); }
    // Empties the page's data, marks and events before drawing, so that a test can draw twice on
    // one page and still count what a single km produced.
    void Draw(const VRTKmDataPtr& km)
    {
        page->ClearData();
        page->ClearMarks();
        page->m_events->Clear();
        page->DrawKm(km, CheckedSituation());
    }
    std::unique_ptr<GeoKmPage> page;
};

TEST_F(GeometryDrawingTest, HeaderInstructionTitleAndSummary)
{
    const VRTKmDataPtr km = Km5();
    struct Case
    {
        const wchar_t* instruction;
        VSpeeds maxSpeeds;
        std::wstring shown;
    };
    // The first two rows straddle the limit: a passenger speed of 141 adds "/2650р" to ЦП-617,
    // while 140 does not. The last row shows that even 200 adds nothing under ЦДИ-436/р.
    const Case cases[] = {
        {L"ЦП-617", VSpeeds(141, 80), L"ЦП-617/2650р"},
        {L"ЦП-617", VSpeeds(140, 80), L"ЦП-617"},
        // A category without limit: the highest speed is not set.
        {L"ЦП-617", UnlimitedFreight(), L"ЦП-617"},
        {L"ЦДИ-436/р", VSpeeds(200, 80), L"ЦДИ-436/р"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.shown));
        Ground({{L"INSTRUCTION", c.instruction}});
        km->maxSpeeds = c.maxSpeeds;
        Draw(km);
        EXPECT_EQ(page->m_header->m_instruction, c.shown);
    }
    // The page still holds the drawing of the last case. These items do not depend on the
    // instruction, so checking them once after the loop is enough.
    EXPECT_EQ(page->m_header->m_kmSubtitle, km->GetSubtitle());
    EXPECT_EQ(page->m_header->m_countDirection, 1);
    ASSERT_EQ(page->m_peregonText->GetCount(), 1u);
    EXPECT_EQ(page->m_peregonText->GetText(0), km->GetTitle() + L" Км: 5");
    ASSERT_EQ(page->m_summaryText->GetCount(), 2u);
    EXPECT_EQ(page->m_summaryText->GetText(0), km->FormatHeader(CheckedSituation()));

    // On a side track the title has no km number.
    km->frames.front()->sideway = true;
    // The flag was set on the first frame alone, and that is enough to change the title of the
    // whole km.
    Draw(km);
    EXPECT_EQ(page->m_peregonText->GetText(0), km->GetTitle() + L" [боковой путь]");
}

TEST_F(GeometryDrawingTest, MeasuredLinesTakeOnePointPerFrameWhateverTheSwitches)
{
    Ground({{L"INSTRUCTION", L"ЦП-617"},
            {L"USE_PIT_LEFT", L"Нет"},
            {L"USE_PIT_RIGHT", L"Нет"},
            {L"USE_WIDTH", L"Нет"},
            {L"USE_RICH_LEFT", L"Нет"},
            {L"USE_RICH_RIGHT", L"Нет"},
            {L"USE_LEVEL", L"Нет"}});
    const VRTKmDataPtr km = Km5();
    Draw(km);
    for (auto line : {GeoKmPage::LINE_PIT_LEFT, GeoKmPage::LINE_PIT_RIGHT, GeoKmPage::LINE_WIDTH,
                      GeoKmPage::LINE_RICH_LEFT, GeoKmPage::LINE_RICH_RIGHT, GeoKmPage::LINE_LEVEL})
    {
        // The count is tied to the frame count, so a frame skipped because of a switch would show
        // up here; the flags must be non-zero at each point as well.
        const VVectorData& points = *page->GetLine(line);
        ASSERT_EQ(points.GetCount(), km->GetFrameCount()) << line;
        for (uint64_t i = 0; i < points.GetCount(); ++i)
            EXPECT_NE(points.GetFlags(i), 0u) << line;
    }
    // The a-priori lines are there too; the mode lines are empty.
    for (auto line : {GeoKmPage::LINE_PASSPORT_PLAN, GeoKmPage::LINE_PASSPORT_LEVEL,
                      GeoKmPage::LINE_NORM_WIDTH, GeoKmPage::LINE_ZERO_LINE_PLAN,
                      GeoKmPage::LINE_ZERO_LINE_LEVEL})
        EXPECT_EQ(page->GetLine(line)->GetCount(), km->GetFrameCount()) << line;
    for (auto line : {GeoKmPage::LINE_RICH_VARIANT_LEFT, GeoKmPage::LINE_LEVEL_VARIANT,
                      GeoKmPage::LINE_RICH_ZERO_LEFT, GeoKmPage::LINE_LEVEL_WEIGHT,
                      GeoKmPage::LINE_WEAR_NORM, GeoKmPage::LINE_PLAN_MODEL})
        EXPECT_EQ(page->GetLine(line)->GetCount(), 0u) << line;

    // Developer mode and "ЦДИ-436/р" fill their own lines.
    Ground({{L"INSTRUCTION", L"ЦДИ-436/р"}});
    // Ground has already built the page when the flag is turned on. The developer lines are filled
    // all the same, so the flag has to be in place by the time of drawing, not of construction.
    DEVELOPER_MODE::Instance().value = true;
    Draw(km);
    for (auto line : {GeoKmPage::LINE_RICH_VARIANT_LEFT, GeoKmPage::LINE_RICH_VARIANT_RIGHT,
                      GeoKmPage::LINE_LEVEL_VARIANT, GeoKmPage::LINE_RICH_ZERO_LEFT,
                      GeoKmPage::LINE_LEVEL_WEIGHT_RIGHT, GeoKmPage::LINE_LEVEL_ZERO_LEFT,
                      GeoKmPage::LINE_WEAR_NORM, GeoKmPage::LINE_MIN_NORM_WIDTH,
                      GeoKmPage::LINE_PLAN_MODEL})
        EXPECT_EQ(page->GetLine(line)->GetCount(), km->GetFrameCount()) << line;
    // The wear norm is drawn on top of a base of 1520, so a norm of 6, for example, would put the
    // point at 1526.
    EXPECT_EQ(page->GetLine(GeoKmPage::LINE_WEAR_NORM)->GetY(0),
              1520 + CheckedSituation().GetWearNorm(1000));
}

// Fourteen oversteps go in, one of each type. The expected counts place eight of them in lists and
// four as marks; the list for type 76 stays empty although the km carries a 76.
TEST_F(GeometryDrawingTest, OverstepsGoToTheirListsByKindAndSide)
{
    std::vector<kmkit::Ov> list = {kmkit::Ov(5).Degree(2),  kmkit::Ov(6).Degree(2),
                                   kmkit::Ov(1).Degree(2),  kmkit::Ov(2).Degree(2),
                                   kmkit::Ov(13).Degree(2), kmkit::Ov(14).Degree(2),
                                   kmkit::Ov(92).Degree(2), kmkit::Ov(9).Degree(2),
                                   kmkit::Ov(11).Degree(2), kmkit::Ov(19).Degree(2),
                                   kmkit::Ov(58).Degree(2), kmkit::Ov(59).Degree(2),
                                   kmkit::Ov(3).Degree(2),  kmkit::Ov(76).Degree(2)};
    const VRTKmDataPtr km = Km5(list);
    // Makes sure that the km kept the whole input; otherwise the low counts below could come from
    // oversteps lost while the km was built.
    ASSERT_EQ(km->GetOverstepCount(), list.size());
    // Alignment oversteps: 13 on the left, 14 on the right, 92 on no side.
    for (uint64_t i = 0; i < km->GetOverstepCount(); ++i)
    {
        VBasicOverstep& o = *km->oversteps[i];
        // Types other than 13 and 14 get side 0, the pit types 5 and 6 included. Those two still
        // go to a left and a right list, so for pits the type decides the side and not this field.
        o.side = o.GetBaseType() == 13 ? -1 : (o.GetBaseType() == 14 ? 1 : 0);
    }
    Draw(km);
    struct Case
    {
        GeoKmPage::Oversteps list;
        uint64_t count;
    };
    const Case cases[] = {
        {GeoKmPage::OVR_PIT_LEFT, 1}, {GeoKmPage::OVR_PIT_RIGHT, 1},
        {GeoKmPage::OVR_WIDTH, 2},    {GeoKmPage::OVR_RICH_LEFT, 1},
        {GeoKmPage::OVR_RICH_RIGHT, 1}, {GeoKmPage::OVR_LEVEL, 2},
        {GeoKmPage::OVR_TYPE_76, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page->GetOversteps(c.list)->GetCount(), c.count) << c.list;
    for (auto mark : {GeoKmPage::MARK_ANP, GeoKmPage::MARK_PSI, GeoKmPage::MARK_TAP,
                      GeoKmPage::MARK_OTVOD_WIDTH})
    {
        ASSERT_EQ(page->GetMarks(mark)->GetCount(), 1u) << mark;
        // No overstep is given a position in this test, so the four marks are expected at the same
        // x.
        EXPECT_EQ(page->GetMarks(mark)->GetX(0), 1200) << mark;
    }
    // The events are sorted by x at the end.
    const auto rows = tapekit::EventRows(*page->m_events);
    // The comparison looks at x alone and is strict, so events that share an x may stand in either
    // order.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b)
                               { return std::get<0>(a) < std::get<0>(b); }));
}

TEST_F(GeometryDrawingTest, BindingLogAndSituationPointsOfThisKmOnly)
{
    // Of the three coordinates, 1250 alone lies inside the drawn km: 800 comes before it and 2600
    // after it.
    tapekit::FillBindingLog({800, 1250, 2600});
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation.CorrectInsulatedJoint(1103, 1); // km 5
    situation.CorrectInsulatedJoint(2104, 1); // km 7
    // Both joints must be stored before drawing. Otherwise a single joint event at the end could
    // mean that the second joint never existed, not that it was left out as belonging to another
    // km.
    ASSERT_EQ(situation.GetPointCount(), 2u);
    Draw(Km5());
    const auto rows = tapekit::EventRows(*page->m_events);
    auto count = [&](const std::wstring& prefix)
    {
        // rfind with position 0 can match at the very start of the text only, so this is a prefix
        // test that does not search the rest.
        return std::count_if(rows.begin(), rows.end(), [&](const auto& r)
                             { return std::get<2>(r).rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count(L"Привязка"), 1);
    // A row is a tuple of x, shown position, text and a number. The shown position counts from the
    // start of the km, so 1250 appears as 250.
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        std::make_tuple(1250.0, std::wstring(L"250"),
                                        std::wstring(L"Привязка Км: 0 м"), uint64_t{1})),
              rows.end());
    EXPECT_EQ(count(L"Положение изостыка"), 1);
}

TEST_F(GeometryDrawingTest, NaNValuesAreDrawnAsNothing)
{
    const VRTKmDataPtr km = Km5({kmkit::Ov(5).Degree(2)});
    for (const auto& f : km->frames)
    {
        // Two channels lose their values in each frame while the overstep stays, so the page has
        // to cope with gaps in the lines next to an ordinary overstep.
        f->level.value = std::numeric_limits<float>::quiet_NaN();
        f->pitLeft.value = std::numeric_limits<float>::quiet_NaN();
    }
    Draw(km);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 600, 400);
    cairo_t* cr = cairo_create(surface);
    // The scale fits the page into the small surface: about 3508 by 2480 units become 526 by 372
    // pixels, inside 600 by 400.
    cairo_scale(cr, 0.15, 0.15);
    EXPECT_NO_THROW(page->Paint(cr));
    // An error in a cairo context is sticky, so one look at the status after painting catches a
    // failure in any call made before it.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
