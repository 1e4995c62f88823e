// The additional tapes' km drawing: the plan or acceleration line by the
// variant's conditions, lines only while their channel switch is on, gaps,
// magnetic gaps and butt straps, rail-type events, oversteps and events by
// page, the header instruction, and the developer switch marks emptied.
#include "rt/tests/tapes/tape_test_kit.h"

#include "calclib/live/button_flags.h"
#include "calclib/options/debug_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using X436Probe = tapekit::VExtraProbe;
using X2230Probe = tapekit::VExtra2230Probe;

// Holds one page of each additional tape and feeds both the same km, so a test can compare what
// each keeps of it. The pages are read through probe types that expose their lines, marks and
// oversteps. A change that the pages take in at construction needs Rebuild before Draw; one they
// read while drawing needs only another Draw.
class ExtraDrawingTest : public ::testing::Test
{
protected:
    // Gives each test a pair of freshly built pages, even when the test never calls Ground itself.
    void SetUp() override { Ground({{L"INSTRUCTION", L"ЦП-617"}}); }
    void TearDown() override
    {
        // These values are singletons and outlive the test, so a value left changed would alter
        // the pages of whichever test runs next.
        SHOW_DIFF_WIDTH::Instance().value = true;
        SHOW_RAILS_TYPE::Instance().value = false;
        DEVELOPER_MODE::Instance().value = false;
    }
    // Replaces both pages, so a line or mark pointer taken from the old ones must not be used
    // after this call.
    void Ground(const rtkit::Settings& settings)
    {
        kmkit::Ground(settings);
        Rebuild();
    }
    // Needed on its own when a switch is flipped after Ground: the pages already exist by then and
    // were built with the earlier value.
    void Rebuild()
    {
        page = std::make_unique<X436Probe>(L"/report", L"/ride", L"R1");
        page2230 = std::make_unique<X2230Probe>(L"/report", L"/ride", L"R1");
    }
    // Empties both pages first, so that counts and index 0 refer to the km just drawn and a test
    // may draw several times on the same pages.
    void Draw(const VRTKmDataPtr& km)
    {
        // The two pointers have different types, and a braced list in a range loop needs one
        // common type, hence the casts to the base.
        for (VRTGraph* p : {static_cast<VRTGraph*>(page.get()), static_cast<VRTGraph*>(page2230.get())})
        {
            p->ClearData();
            p->ClearMarks();
        }
        page->m_events->Clear();
        page2230->m_events->Clear();
        // The situation is fetched anew for each draw, so a change made to it after the pages were
        // built still reaches the drawing.
        page->DrawKm(km, CheckedSituation());
        page2230->DrawKm(km, CheckedSituation());
    }
    std::unique_ptr<X436Probe> page;
    std::unique_ptr<X2230Probe> page2230;
};

// Acceleration wins when the oversteps are applied and the speeds are high, with USE_CURV either
// way. SHOW_ACCELERATION_HORIZONTAL_GRAPH, which the page's variant also depends on, is left as
// Ground sets it.
TEST_F(ExtraDrawingTest, PlanOrAccelerationByTheThreeConditionsWhateverUseCurv)
{
    struct Case
    {
        const wchar_t* apply;
        bool highSpeed;
        const wchar_t* useCurv;
        bool plan, acceleration;
    };
    // The first two rows differ in USE_CURV alone and both give acceleration. Rows three and four
    // each take away one condition and fall back to the plan line. The last row has neither line.
    const Case cases[] = {
        {L"Да", true, L"Да", false, true},
        {L"Да", true, L"Нет", false, true},
        {L"Да", false, L"Да", true, false},
        {L"Нет", true, L"Да", true, false},
        {L"Нет", false, L"Нет", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(std::wstring(c.apply) + L" USE_CURV " + c.useCurv) +
                     (c.highSpeed ? " hs" : ""));
        // Grounding inside the loop keeps the cases apart: the third expects ordinary speeds
        // although the two before it raised them.
        Ground({{L"APPLY_PLAN_PROFILE_OVERSTEPS", c.apply}, {L"USE_CURV", c.useCurv}});
        // The pages were built by Ground just above, before the speeds change, so the expected
        // acceleration line depends on the situation handed over at drawing.
        if (c.highSpeed)
            tapekit::ChangeSituation([](VAprinfo& a)
                                     { a.speedList.GetItem(1).spd = VSpeeds(160, 90, 90, 200); });
        const VRTKmDataPtr km = tapekit::Km5();
        Draw(km);
        // A chosen line has one point per frame and the other stays at zero, so checking both
        // shows that they are never filled together in these cases.
        EXPECT_EQ(page->GetLine(X436Probe::LINE_PLAN)->GetCount(), c.plan ? km->GetFrameCount() : 0);
        EXPECT_EQ(page->GetLine(X436Probe::LINE_ACCELERATION)->GetCount(),
                  c.acceleration ? km->GetFrameCount() : 0);
    }
}

// The plan line: the curvature channel while USE_CURV is on and the channel
// sound, else the alignment mean scaled up, faulted with either alignment.
TEST_F(ExtraDrawingTest, PlanPointsFromCurvatureOrAlignments)
{
    const VRTKmDataPtr km = tapekit::Km5();
    // Only the first frame is altered, which is why the checks below read point 0.
    VRtParameter& f = *km->frames.front();
    rtkit::Valid(f.curv, 3);
    rtkit::Valid(f.richLeft, 10);
    rtkit::Valid(f.richRight, 20);
    // Marked corrupt before the first draw on purpose: while the curvature is sound the point is
    // still 3, whatever state the alignments are in.
    f.richRight.handCorrupt = true;
    Draw(km);
    EXPECT_EQ(page->GetLine(X436Probe::LINE_PLAN)->GetY(0), 3);
    f.curv.handCorrupt = true;
    Draw(km);
    // With the curvature corrupt the alignments step in: (10 + 20) / 2 = 15, times the factor,
    // about 21.03. The corrupt right value still takes part in the mean.
    EXPECT_NEAR(page->GetLine(X436Probe::LINE_PLAN)->GetY(0), 15 * 1.4017381553125878, 1e-9);
    // One corrupt alignment is enough to flag the point; the left one is sound here.
    EXPECT_NE(page->GetLine(X436Probe::LINE_PLAN)->GetFlags(0), 0u);
}

// Checks the switches in two opposite settings, so that an empty line in one block is matched by a
// filled one in the other for width and push. An empty line has no points at all, while a line
// that is on has one for each frame.
TEST_F(ExtraDrawingTest, LinesOnlyWhileTheirSwitchesAreOn)
{
    const auto frames = [](const VVectorData& line) { return line.GetCount(); };
    {
        // Switching the width off also empties the lines that depend on it: the difference line on
        // the 436 page and the push line on the 2230 page.
        Ground({{L"WIDTH_SOURCE", L"стандарт"}, {L"USE_WIDTH", L"Нет"}});
        const VRTKmDataPtr km = tapekit::Km5();
        Draw(km);
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_WIDTH)), 0u);
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_DIFF_WIDTH)), 0u);
        EXPECT_EQ(frames(*page2230->GetLine(X2230Probe::LINE_WIDTH)), 0u);
        EXPECT_EQ(frames(*page2230->GetLine(X2230Probe::LINE_PUSH)), 0u);
        // The rest of the 2230 lines are on by default.
        for (auto line : {X2230Probe::LINE_CANT_LEFT, X2230Probe::LINE_NPK_RIGHT,
                          X2230Probe::LINE_WEAR_LEFT, X2230Probe::LINE_WEAR_RIGHT})
            EXPECT_EQ(frames(*page2230->GetLine(line)), km->GetFrameCount()) << line;
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_PROFILE)), km->GetFrameCount());
    }
    {
        Ground({{L"USE_CANTING_LEFT_PPR", L"Нет"}, {L"USE_GRADIENT", L"Нет"}});
        // Ground has already built the pages with the difference shown, so they must be built
        // again for the new value to count.
        SHOW_DIFF_WIDTH::Instance().value = false;
        Rebuild();
        const VRTKmDataPtr km = tapekit::Km5();
        Draw(km);
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_WIDTH)), km->GetFrameCount());
        // The width line above is full, so this line is empty because of SHOW_DIFF_WIDTH and not
        // for want of width data.
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_DIFF_WIDTH)), 0u);
        EXPECT_EQ(frames(*page->GetLine(X436Probe::LINE_PROFILE)), 0u);
        EXPECT_EQ(frames(*page2230->GetLine(X2230Probe::LINE_PUSH)), km->GetFrameCount());
        EXPECT_EQ(frames(*page2230->GetLine(X2230Probe::LINE_CANT_LEFT)), 0u);
        // The left and right canting have separate switches: turning off the left must not touch
        // the right.
        EXPECT_EQ(frames(*page2230->GetLine(X2230Probe::LINE_CANT_RIGHT)), km->GetFrameCount());
        // A switched-off channel leaves its graph empty; the page still paints.
        EXPECT_TRUE(tapekit::PaintsCleanly(*page));
        EXPECT_TRUE(tapekit::PaintsCleanly(*page2230));
    }
}

// Puts usable, negative and NaN gaps on neighbouring frames and expects a mark for the first kind
// alone, on each page according to the marks it keeps.
TEST_F(ExtraDrawingTest, GapsMagneticGapsAndButtStraps)
{
    // The two butt-strap switches differ so that the same joint marks on both rails give a glyph
    // on one side only.
    Ground({{L"USE_MAG_ZAZOR_LEFT", L"Да"},
            {L"USE_MAG_ZAZOR_RIGHT", L"Да"},
            {L"USE_BUTT_STRAP_LEFT", L"Нет"},
            {L"USE_BUTT_STRAP_RIGHT", L"Да"}});
    const VRTKmDataPtr km = tapekit::Km5();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < 4; ++i)
    {
        VRtParameter& f = *km->frames[i];
        // Frame 0 has gaps and marks; 1 negative values; 2 NaN; 3 nothing.
        const float gap = i == 0 ? 12.0f : (i == 1 ? -2.0f : (i == 2 ? nan : -1.0f));
        rtkit::Valid(f.zazorLeft, gap);
        rtkit::Valid(f.zazorRight, gap);
        rtkit::Valid(f.magZazorLeft, gap);
        rtkit::Valid(f.magZazorRight, gap);
        // Both rails get their joint mark on frame 0, so the missing left glyph below can only
        // come from its switch.
        f.buttonFlags.Set(VButtonFlags::LeftJointMark, i == 0);
        f.buttonFlags.Set(VButtonFlags::RightJointMark, i == 0);
        // Frame 2 also carries NaN in channels drawn as lines, so the painting at the end of the
        // test has to cope with broken lines as well as skipped marks.
        for (auto* p : {&f.width, &f.curv, &f.richLeft, &f.wearLeft})
            rtkit::Valid(*p, i == 2 ? nan : 1.0f);
    }
    Draw(km);
    using M = X436Probe;
    // The coordinate of frame 0, the one place where a mark may stand. Comparing whole coordinate
    // lists also catches a mark wrongly added for -2, NaN or -1.
    const double x0 = km->frames[0]->absCoord;
    for (auto mark : {M::MARK_ZAZOR_LEFT, M::MARK_ZAZOR_RIGHT, M::MARK_MAG_ZAZOR_LEFT,
                      M::MARK_MAG_ZAZOR_RIGHT})
        EXPECT_EQ(tapekit::PointXs(*page->GetMarks(mark)), std::vector<double>{x0}) << mark;
    // A gap mark stands at the height of its own value, 12 here.
    EXPECT_EQ(page->GetMarks(M::MARK_MAG_ZAZOR_LEFT)->GetY(0), 12);
    // A butt-strap flag while its switch is off adds no glyph.
    EXPECT_EQ(page->GetMarks(M::MARK_BUTT_STRAP_LEFT)->GetCount(), 0u);
    ASSERT_EQ(page->GetMarks(M::MARK_BUTT_STRAP_RIGHT)->GetCount(), 1u);
    // The glyph sits at -3 although this frame's gap is 12, so its height does not follow the gap.
    EXPECT_EQ(page->GetMarks(M::MARK_BUTT_STRAP_RIGHT)->GetY(0), -3);
    EXPECT_EQ(tapekit::PointXs(*page2230->GetMarks(X2230Probe::MARK_ZAZOR_LEFT)),
              std::vector<double>{x0});
    // The 2230 page keeps no magnetic gaps or butt straps.
    EXPECT_EQ(page2230->GetMarks(X2230Probe::MARK_MAG_ZAZOR_LEFT)->GetCount(), 0u);
    EXPECT_EQ(page2230->GetMarks(X2230Probe::MARK_BUTT_STRAP_RIGHT)->GetCount(), 0u);
    EXPECT_TRUE(tapekit::PaintsCleanly(*page));
    EXPECT_TRUE(tapekit::PaintsCleanly(*page2230));
}

// The rail section runs from 900 to 1300 and the km begins at 1000, so its start falls outside the
// km and only the end may be listed.
TEST_F(ExtraDrawingTest, RailTypeStartingInThePreviousKmGivesOnlyItsEnd)
{
    tapekit::ChangeSituation(
        [](VAprinfo& a)
        {
            VAprinfoRailRecord rail;
            rail.base = 900;
            rail.end = 1300;
            rail.value = 1;
            rail.descr = L"Р65";
            a.railsType.Add(rail);
        });
    // The km has other events too, so rows are picked by the beginning of their text; the
    // comparison then does not depend on what else is listed.
    auto railEvents = [](const VRTEventInfoData& events)
    {
        std::vector<std::tuple<double, std::wstring, std::wstring, uint64_t>> found;
        for (const auto& row : tapekit::EventRows(events))
            if (std::get<2>(row).rfind(L"Тип рельсов", 0) == 0)
                found.push_back(row);
        return found;
    };
    Draw(tapekit::Km5());
    EXPECT_TRUE(railEvents(*page->m_events).empty()) << "SHOW_RAILS_TYPE off";
    // No rebuild follows, so the pages must read this switch while drawing.
    SHOW_RAILS_TYPE::Instance().value = true;
    Draw(tapekit::Km5());
    // The label is the distance from the km's start: 1300 - 1000 = 300.
    const std::vector<std::tuple<double, std::wstring, std::wstring, uint64_t>> expected = {
        {1300.0, L"300", L"Тип рельсов: Р65", VRTEventInfo::END}};
    EXPECT_EQ(railEvents(*page->m_events), expected);
    EXPECT_EQ(railEvents(*page2230->m_events), expected);
}

TEST_F(ExtraDrawingTest, OverstepsAndEventsByPage)
{
    // Events of a km without oversteps, to count what the oversteps add.
    Draw(tapekit::Km5());
    // Must be taken before the cases run. Draw clears the events each time, so any later count
    // minus this one is what the single overstep added.
    const uint64_t bare436 = page->m_events->GetCount();
    const uint64_t bare2230 = page2230->m_events->GetCount();
    struct Case
    {
        kmkit::Ov overstep;
        uint64_t events436, wear, anp, events2230, gauge;
    };
    // Type 4 goes to the wear strip and the events of 436, and reaches the 2230 events in groups 2
    // and 4 but not in group 1. Type 20100 goes to the ANP strip. Types 1 and 2 concern the 2230
    // page alone, in its gauge strip and its events.
    const Case cases[] = {
        {kmkit::Ov(4).Degree(2).Group(1), 1, 1, 0, 0, 0},
        {kmkit::Ov(4).Degree(2).Group(2), 1, 1, 0, 1, 0},
        {kmkit::Ov(4).Degree(2).Group(4), 1, 1, 0, 1, 0},
        {kmkit::Ov(20100).Degree(2).Group(1), 1, 0, 1, 0, 0},
        {kmkit::Ov(1).Degree(2).Group(1), 0, 0, 0, 1, 1},
        // Offered once to the events although both rules take it.
        {kmkit::Ov(1).Degree(2).Group(2), 0, 0, 0, 1, 1},
        {kmkit::Ov(2).Degree(2).Group(4), 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.overstep.type) + " group " + std::to_string(c.overstep.group));
        Draw(tapekit::Km5({c.overstep}));
        // The counts are unsigned, so an event lost against the bare km would wrap to a huge
        // number and fail rather than pass as a small difference.
        EXPECT_EQ(page->m_events->GetCount() - bare436, c.events436);
        EXPECT_EQ(page->GetOversteps(X436Probe::OVR_WEAR)->GetCount(), c.wear);
        EXPECT_EQ(page->GetOversteps(X436Probe::OVR_ANP)->GetCount(), c.anp);
        EXPECT_EQ(page2230->m_events->GetCount() - bare2230, c.events2230);
        EXPECT_EQ(page2230->GetOversteps(X2230Probe::OVR_WIDTH)->GetCount(), c.gauge);
    }
}

TEST_F(ExtraDrawingTest, HeaderInstructionUnchangedAndTitle)
{
    const VRTKmDataPtr km = tapekit::Km5();
    // Raises the km's own speeds after it is made; the instruction in the header must still be the
    // text from the settings.
    km->maxSpeeds = VSpeeds(141, 80);
    Draw(km);
    EXPECT_EQ(page->m_header->m_instruction, L"ЦП-617");
    EXPECT_EQ(page2230->m_header->m_instruction, L"ЦП-617");
    EXPECT_EQ(page->m_peregonText->GetText(0), km->GetTitle() + L" Км: 5");
    // Stops the test before text 1 is read if the summary does not hold both of its entries.
    ASSERT_EQ(page2230->m_summaryText->GetCount(), 2u);
    EXPECT_EQ(page2230->m_summaryText->GetText(1), km->FormatRating(2));
}

// The common drawing fills the developer switch marks on every page; the
// additional pages empty them with their providers, else they would grow
// for the whole ride.
TEST_F(ExtraDrawingTest, ClearDataEmptiesTheDeveloperSwitchMarks)
{
    // Set after SetUp has built the pages, which works because the marks are filled during
    // drawing.
    DEVELOPER_MODE::Instance().value = true;
    const VRTKmDataPtr km = kmkit::Process(kmkit::Frames(0, 1000)).at(0);
    page->DrawKm(km, CheckedSituation());
    page2230->DrawKm(km, CheckedSituation());
    // Without marks to begin with, the zero counts after ClearData would prove nothing.
    ASSERT_GT(page->m_switchMarksLeft->GetCount(), 0u);
    ASSERT_GT(page2230->m_switchMarksLeft->GetCount(), 0u);
    page->ClearData();
    page2230->ClearData();
    // The counts are unsigned, so a sum of zero means that both sides are empty.
    EXPECT_EQ(page->m_switchMarksLeft->GetCount() + page->m_switchMarksRight->GetCount(), 0u);
    EXPECT_EQ(page2230->m_switchMarksLeft->GetCount() + page2230->m_switchMarksRight->GetCount(),
              0u);
}

} // namespace
