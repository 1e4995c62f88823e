/*
 * Builds curve records directly from hand-made windows of points, without a detector, and checks
 * their numbers, speeds and texts. The rate tests share a window of steadily rising curvature: a
 * run of rates decides whether the norm is broken, and the window decides how far the speed must
 * fall. The curve line tests combine a plan window, which gives radius and wear, with a level
 * window, or use the plan window for both. They fit the situation's zero lines first, because the
 * expected level is read from them at the window's middle.
 */
#include "calclib/tests/detection/anp_construction_kit.h"

#include "calclib/oversteps/curve_oversteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using anpkit::AnpConstructionTest;
using anpkit::AnpValues;
using anpkit::AnpWindow;
using anpkit::Hundredths;
using anpkit::OnCurve600;

// Curvature rising by 1 a metre over [1510, 1570] at level 100: the rate at
// v km/h is v^3 / 2,340,000 (0.74 at 120, 0.65 at 115, 0.57 at 110; 0.94
// at 130, 0.83 at 125).
VCurveCalc PsiRampWindow()
{
    return AnpWindow(1510, 1570, 1,
                     [](double x)
                     {
                         AnpValues v;
                         // Curvature climbs from 0 to 60 while the level stays at 100, so the
                         // curvature is what changes along the window.
                         v.curvature = x - 1510;
                         v.level = 100;
                         return v;
                     });
}

// --- Rate runs

TEST_F(AnpConstructionTest, PsiRunAgainstTheCategorysNorm)
{
    const VCurveCalc window = PsiRampWindow();
    struct Case
    {
        VTrainCategory category;
        std::vector<double> run;
        double value;
        int32_t restriction;
    };
    // Category 8 against 0.9, the others against 0.6; a value at the norm
    // is no overstep; a negative value keeps its sign and is tested by its
    // magnitude.
    const Case cases[] = {
        {0, {0.5, 0.6, 0.55}, 0.6, 120},
        {0, {0.5, 0.61, 0.55}, 0.61, 110},
        {0, {-0.7, -0.65, -0.8}, -0.65, 110},
        {4, {0.5, 0.61, 0.55}, 0.61, 110},
        {8, {0.5, 0.9, 0.55}, 0.9, 160},
        {8, {0.5, 0.914, 0.55}, 0.91, 125},
    };
    // The run is what triggers a restriction: at 0.6 category 0 keeps 120, though the window's own
    // rate there is 0.74. Once 0.61 breaks the norm, the speed steps down until the window's rate
    // fits: 0.65 at 115 is still too high, 0.57 at 110 is not. Category 8 likewise stops at 125,
    // where 0.83 is within 0.9.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.category);
        SCOPED_TRACE(c.value);
        // Three points a metre apart from 1530 give the length 2 and the middle 1531. In the
        // negative run -0.65 is reported, not -0.8, which is larger by magnitude; 0.914 is rounded
        // to 0.91.
        const VPsiOverstep o(constructfix::MakeRun(1530, c.run), window, c.category, Situation());
        EXPECT_DOUBLE_EQ(o.GetValue(), c.value);
        EXPECT_DOUBLE_EQ(o.maxValue, c.value);
        EXPECT_DOUBLE_EQ(o.minValue, c.value);
        EXPECT_EQ(o.spdRestriction.GetSpeed(c.category), c.restriction);
        EXPECT_EQ(o.spdRestriction.GetSpeed(1), 80);
        EXPECT_EQ(o.GetType(), 58u);
        EXPECT_EQ(o.GetDegree(), 0u);
        EXPECT_DOUBLE_EQ(o.GetNorma(), 0);
        EXPECT_DOUBLE_EQ(o.GetLength(), 2);
        EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), 1531);
        // The category's name is added just when the speed is left alone, so a restricted record
        // carries no such comment.
        EXPECT_EQ(anpkit::HasComment(o, TrainCategoryToString(c.category)), !o.HasRestriction());
        EXPECT_EQ(o.GetListComment(), L"");
    }
}

// --- Older rate rules

TEST_F(AnpConstructionTest, PsiOlderRulesLowerTheirOwnCategoryOnly)
{
    // Both are set before a record is built, and with opposite signs, so that mixing up the two
    // fields would show.
    situation->SetMoveDirection(1);
    situation->SetCarOrientation(-1);
    const VCurveCalc window = PsiRampWindow();
    struct Case
    {
        const char* name;
        // Construction is deferred to the loop, where the trace already names the rule. The
        // lambdas hold the window by reference, so it must outlive the cases.
        std::function<VBasicOverstepPtr()> make;
        VTrainCategory category;
    };
    const Case cases[] = {
        {"old", [&] { return std::make_shared<VPsiOverstepOld>(window, Situation()); }, 0},
        {"Talgo", [&] { return std::make_shared<VPsiOverstepTalgo>(window, Situation()); }, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VBasicOverstepPtr o = c.make();
        // The expected peak comes from the same window and category. maxValue and minValue keep it
        // unrounded, whereas GetValue rounds to hundredths.
        const VPoint top = window.GetMaxPsi(c.category, Situation());
        EXPECT_DOUBLE_EQ(o->maxValue, std::fabs(top.value));
        EXPECT_DOUBLE_EQ(o->minValue, std::fabs(top.value));
        EXPECT_DOUBLE_EQ(o->GetValue(), Hundredths(std::fabs(top.value)));
        EXPECT_GT(o->GetValue(), 0.6);
        EXPECT_DOUBLE_EQ(o->GetExactAbsCoord(), 1540);
        EXPECT_DOUBLE_EQ(o->start, 1510);
        EXPECT_DOUBLE_EQ(o->end, 1570);
        EXPECT_DOUBLE_EQ(o->GetLength(), 60);
        EXPECT_EQ(o->GetType(), 58u);
        // The counter runs at ten per metre, so the middle at 1540 gives 15400.
        EXPECT_EQ(o->GetDpp(), 15400);
        // 0.65 at 115 breaks 0.6, 0.57 at 110 does not; the other
        // categories keep their speeds.
        EXPECT_EQ(o->spdRestriction.GetSpeed(c.category), 110);
        for (VTrainCategory other : {0, 1, 4, 6, 8, 10})
            if (other != c.category)
            {
                EXPECT_EQ(o->spdRestriction.GetSpeed(other), o->spdPrk.GetSpeed(other)) << other;
            }
        EXPECT_TRUE(o->comments.empty());
        EXPECT_DOUBLE_EQ(o->GetNorma(), 0);
        EXPECT_EQ(o->GetMoveDirection(), 1);
        EXPECT_EQ(o->GetCarOrientation(), -1);
    }
}

// --- Curve line

TEST_F(AnpConstructionTest, CurveInfoCommentText)
{
    // Radius and level are rounded to whole numbers and the level loses its sign: 612.4 becomes
    // 612 and -85.6 becomes 86.
    EXPECT_EQ(CurveInfoComment(612.4, -85.6, 4), L"R:612 H:86 И:4");
    EXPECT_EQ(CurveInfoComment(600, 100, 0), L"R:600 H:100 И:0");
}

// The plan window over [1500, 1550] with a course change of 0.08 (625 m) and
// wear; level windows after it.
TEST_F(AnpConstructionTest, CurveInfoOfTwoWindows)
{
    curvekit::FitCurveZeroLines(*situation);
    const VCurveCalc plan = AnpWindow(1500, 1550, 1,
                                      [](double x)
                                      {
                                          AnpValues v = OnCurve600();
                                          // The course turns by 0.08 over 50 m, so the radius is
                                          // 50 / 0.08 = 625. This differs on purpose from the
                                          // listed 600, which the passport radius must still
                                          // return.
                                          v.course = 0.08 * (x - 1500) / 50;
                                          // Wear is 3 on the 26 even metres and 5 on the 25 odd
                                          // ones, a plain mean of 203 / 51, about 3.98. The
                                          // estimate is expected above 4, so it is not that mean.
                                          v.wear = static_cast<int>(x) % 2 == 0 ? 3 : 5;
                                          return v;
                                      });
    struct Case
    {
        double from;
        double to;
        double place;
    };
    // Touching in 1550; disjoint: the middle of the plan window; overlapping
    // over [1520, 1550].
    for (const Case& c : {Case{1550, 1990, 1550}, Case{1560, 1990, 1525}, Case{1520, 1990, 1535}})
    {
        SCOPED_TRACE(c.from);
        // The place follows from how the windows meet: the shared point 1550, the plan window's
        // middle (1500 + 1550) / 2 = 1525 across a gap, or the overlap's middle (1520 + 1550) / 2
        // = 1535. The record is a single point there, so its length is 0.
        const VCurveCalc level = AnpWindow(c.from, c.to, 1, OnCurve600());
        const VCurveInfoOverstep o(plan, level, Situation());
        EXPECT_DOUBLE_EQ(o.start, c.place);
        EXPECT_DOUBLE_EQ(o.end, c.place);
        EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), c.place);
        EXPECT_FLOAT_EQ(o.GetWayCoord().m, Situation().GetRealCoord(c.place).m);
        EXPECT_DOUBLE_EQ(o.GetLength(), 0);
        // Counters from the plan window.
        EXPECT_EQ(o.GetDpp(), 15250);
        EXPECT_EQ(o.GetStartDpp(), 15000);
        EXPECT_EQ(o.GetEndDpp(), 15500);
        EXPECT_EQ(o.GetType(), 95u);
        EXPECT_DOUBLE_EQ(o.GetValue(), 0);
        EXPECT_FALSE(o.HasRestriction());
        EXPECT_EQ(o.spdPrk.GetSpeed(0), 120);
        EXPECT_DOUBLE_EQ(o.GetPassportRadius(), 600);

        EXPECT_DOUBLE_EQ(o.radius, 625);
        // The level of the level window, whose middle lies past the curve.
        const double h = std::floor(std::fabs(level.GetZeroLineLevelAtMiddle(Situation())) + 0.5);
        EXPECT_DOUBLE_EQ(o.level, h);
        EXPECT_DOUBLE_EQ(o.wear, plan.GetWearEstimate());
        EXPECT_GT(o.wear, 4);
        EXPECT_EQ(o.GetCommentText(), CurveInfoComment(625, h, o.wear));
    }
    // The level window's middle lies past the curve, the plan window's on
    // its circular part.
    EXPECT_NE(std::floor(AnpWindow(1550, 1990, 1, OnCurve600()).GetZeroLineLevelAtMiddle(Situation()) + 0.5),
              std::floor(plan.GetZeroLineLevelAtMiddle(Situation()) + 0.5));
}

TEST_F(AnpConstructionTest, CurveInfoOfThePlanWindowAlone)
{
    curvekit::FitCurveZeroLines(*situation);
    AnpValues v = OnCurve600();
    v.corruptWear = true;
    v.wear = 9;
    // Starting at 1500.5, the fiftieth and last point is 1549.5, as the next would pass 1550. The
    // expected place is the point with index 50 / 2 = 25, which is 1525.5, not the arithmetic
    // middle 1525.
    const VCurveCalc plan = AnpWindow(1500.5, 1550, 1, v);
    const VCurveInfoOverstep o(plan, Situation());
    EXPECT_DOUBLE_EQ(o.start, 1500.5);
    EXPECT_DOUBLE_EQ(o.end, 1549.5);
    EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), 1525.5);
    EXPECT_DOUBLE_EQ(o.GetLength(), 49);
    // No valid wear point.
    EXPECT_DOUBLE_EQ(o.wear, 0);
    const double h = std::floor(std::fabs(plan.GetZeroLineLevelAtMiddle(Situation())) + 0.5);
    EXPECT_DOUBLE_EQ(o.level, h);
    EXPECT_EQ(o.GetCommentText(), CurveInfoComment(o.radius, h, 0));
    EXPECT_NE(o.GetCommentText().find(L" И:0"), std::wstring::npos);
}
} // namespace
