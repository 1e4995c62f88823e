// The situation's zero lines refitted curve by curve from live frames.
#include "calclib/tests/live/test_kit.h"

#include "baselib/tests/log_capture.h"
#include "baselib/way_texts.h"
#include "calclib/situation/situation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace
{
// Frames a metre apart from `first` on, level and curvature following a
// trapezoid of the given height (0 to 100 m in, flat to 200 m, back to 0 at
// 300 m), the curve mark `side` on all of them.
std::deque<VRtParameterPtr> CurveFrames(double first, int count, double height, int32_t side)
{
    std::deque<VRtParameterPtr> frames;
    for (int i = 0; i < count; ++i)
    {
        const double t = i;
        // With height 80 this gives 40 at 50 m, 80 at 150 m and 40 again at 250 m.
        const double y = t < 100 ? height * t / 100 : (t < 200 ? height : height * (300 - t) / 100);
        VRtParameterPtr f = rtkit::Frame(first + t);
        rtkit::Valid(f->level, static_cast<float>(y));
        for (VRtFloatChannel* w : {&f->levelWeight, &f->levelWeightLeft, &f->levelWeightRight})
            rtkit::Valid(*w, 1);
        rtkit::Valid(f->curv, static_cast<float>(y));
        rtkit::Valid(f->midCurv, static_cast<float>(y));
        // The alignment channels get a smaller height than the curvature, so a test can tell from
        // the fitted value which of the two was used.
        rtkit::Valid(f->richLeft, static_cast<float>(y / 1.4017381553125878));
        rtkit::Valid(f->richRight, static_cast<float>(y / 1.4017381553125878));
        f->curveSide = side;
        f->dpp = 5000 + i;
        frames.push_back(f);
    }
    return frames;
}

size_t LevelPoints(const VSituation& s)
{
    // The closed range reaches about 100 m past both ends of the test curve, so points placed at
    // its edges are counted as well.
    return s.CountZeroLineLevelPoints(VInterval(1000, 1500, true, true));
}

size_t PlanPoints(const VSituation& s)
{
    return s.CountZeroLinePlanPoints(VInterval(1000, 1500, true, true));
}
} // namespace

TEST(SituationZeroLines, NothingForAnotherSideOrSmallLevels)
{
    rtkit::Detect();
    rtkit::Calc();
    // The checks below read messages of level 4, so the log has to let that level through.
    VLog::Instance().SetLevel(4);
    VSituation& s = rtkit::Situation();
    VLogCapture log;

    // No frame of the side (level), no frame with a side mark (plan).
    s.BuildLevelZeroLine(CurveFrames(1100, 300, 80, 1), -1, true);
    s.BuildPlanZeroLine(CurveFrames(1100, 300, 80, 0), 1, true);
    EXPECT_EQ(LevelPoints(s), 0u);
    EXPECT_EQ(PlanPoints(s), 0u);
    EXPECT_TRUE(log.At(4).empty());

    // 99 frames at MIN_LEVEL (5) or more, away from the passport's level.
    std::deque<VRtParameterPtr> frames = CurveFrames(1100, 300, 0, 1);
    for (int i = 0; i < 99; ++i)
        rtkit::Valid(frames[static_cast<size_t>(100 + i)]->level, i % 2 ? 5.0f : -7.0f);
    s.BuildLevelZeroLine(frames, 1, true);
    EXPECT_EQ(LevelPoints(s), 0u);
    // The logged section runs from the first frame at 1100 to the last at 1100 + 299 = 1399.
    const std::wstring expected =
        L"Среднее значение возвышения на участке меньше порога, нулевая линия равна 0: " +
        WayCoordToShortString(s.GetRealCoord(1100)) + L" : " +
        WayCoordToShortString(s.GetRealCoord(1399)) + L" [" + SideToShortString(1) + L"]";
    EXPECT_EQ(WayCoordToShortString(s.GetRealCoord(1100)), L"5:100");
    EXPECT_EQ(log.At(4), (std::vector<std::wstring>{expected}));

    // The 100th does it.
    rtkit::Valid(frames[250]->level, 5.0f);
    s.BuildLevelZeroLine(frames, 1, false);
    EXPECT_TRUE(log.Holds(L"Построение нулевых линий для кривой (уровень): 5:100 : 5:399 [", 4));
}

TEST(SituationZeroLines, ACurveAddsItsLineInEitherDirection)
{
    rtkit::Detect();
    rtkit::Calc();
    for (bool descending : {false, true})
    {
        VSituation& s = rtkit::Situation();
        std::deque<VRtParameterPtr> frames = CurveFrames(1100, 300, 80, 1);
        // Reversing the frames makes the coordinates fall, as when the way is travelled towards
        // lower ones. The line must come out the same.
        if (descending)
            std::reverse(frames.begin(), frames.end());
        s.BuildLevelZeroLine(frames, 1, false);
        // A trapezoid has four corners, at about 1100, 1200, 1300 and 1400, so fewer points could
        // not describe it.
        EXPECT_GE(LevelPoints(s), 4u) << descending;
        EXPECT_NEAR(s.GetZeroLineLevelValue(1250), 80, 2) << descending;
        // 1150 is halfway up the entry ramp: 80 * 50 / 100 = 40.
        EXPECT_NEAR(s.GetZeroLineLevelValue(1150), 40, 4) << descending;

        s.BuildPlanZeroLine(frames, 1, false);
        EXPECT_GE(PlanPoints(s), 4u) << descending;
        // Fitted to the alignment (80 / 1.4017 = 57), not to the curvature.
        EXPECT_NEAR(s.GetZeroLinePlan(1250), 80 / 1.4017381553125878, 5) << descending;
    }
}

TEST(SituationZeroLines, ACopyTakenBeforeARefitAnswersTheLinesAsTheyWere)
{
    rtkit::Detect();
    rtkit::Calc();
    VSituation& s = rtkit::Situation();
    const VSituation before(s);
    // The answers are noted before the refit, and the copy must later repeat them exactly, hence
    // the comparisons without a tolerance.
    const double level = before.GetZeroLineLevelValue(1250);
    const double plan = before.GetZeroLinePlan(1250);
    const size_t levelPoints = LevelPoints(before);
    const size_t planPoints = PlanPoints(before);

    const std::deque<VRtParameterPtr> frames = CurveFrames(1100, 300, 80, 1);
    s.BuildLevelZeroLine(frames, 1, false);
    s.BuildPlanZeroLine(frames, 1, false);
    EXPECT_NEAR(s.GetZeroLineLevelValue(1250), 80, 2);
    // If the refit left the plan unchanged, the comparison with the copy would prove nothing, so
    // the test stops here in that case.
    ASSERT_NE(s.GetZeroLinePlan(1250), plan);

    EXPECT_EQ(before.GetZeroLineLevelValue(1250), level);
    EXPECT_EQ(before.GetZeroLinePlan(1250), plan);
    EXPECT_EQ(LevelPoints(before), levelPoints);
    EXPECT_EQ(PlanPoints(before), planPoints);
    const VSituation after(s);
    // A copy taken after the refit must carry the new lines, not those the situation started with.
    EXPECT_EQ(after.GetZeroLineLevelValue(1250), s.GetZeroLineLevelValue(1250));
    EXPECT_EQ(LevelPoints(after), LevelPoints(s));
}
