#include "calclib/tests/detection/anp_construction_kit.h"

#include "baselib/exception.h"
#include "calclib/detection/anp_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
using anpkit::AnpConstructionTest;
using anpkit::AnpFrame;
using anpkit::AnpValues;
using anpkit::AnpWindow;
using anpkit::CurvatureOf;
using anpkit::Hundredths;
using anpkit::OnCurve600;

// The curvature whose acceleration at the speed is the target with level 100.
double AnpTestCurvatureFor(double anp, int32_t speed)
{
    return (anp + 0.0061 * 100) * 650000.0 / (speed * speed);
}

// --- Conditions

TEST_F(AnpConstructionTest, ConditionsOfTheMeanAndTheOlderRules)
{
    // Strictly above the norm of the category and radius, by magnitude.
    EXPECT_FALSE(VAnpAverageCondition(0, 600).Check(0.7, 0));
    EXPECT_TRUE(VAnpAverageCondition(0, 600).Check(-0.71, 0));
    EXPECT_FALSE(VAnpCloseToUnsafeCondition(0, 600).Check(0.65, 0));
    EXPECT_TRUE(VAnpCloseToUnsafeCondition(0, 600).Check(0.66, 0));
    EXPECT_FALSE(VAnpAverageCondition(8, 600).Check(1.5, 0));
    EXPECT_TRUE(VAnpAverageCondition(8, 600).Check(1.51, 0));

    // The older rules: both the value and a length above 20 m.
    struct Case
    {
        const char* name;
        std::function<bool(double, double)> check;
        double threshold;
    };
    const Case cases[] = {
        {"Anp old", [](double v, double l) { return VAnpConditionOld().Check(v, l); }, 0.7},
        {"Anp Talgo", [](double v, double l) { return VAnpConditionTalgo().Check(v, l); }, 1.0},
        {"Psi old", [](double v, double l) { return VPsiConditionOld().Check(v, l); }, 0.6},
        {"Psi Talgo", [](double v, double l) { return VPsiConditionTalgo().Check(v, l); }, 0.6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.check(c.threshold, 30));
        EXPECT_TRUE(c.check(c.threshold + 0.01, 20.5));
        EXPECT_TRUE(c.check(-c.threshold - 0.01, -21));
        EXPECT_FALSE(c.check(c.threshold + 1, 20));
    }
}

// --- Mean acceleration

// Frames a metre apart over [1580.5, 1619.5] on the circular part: 120 km/h
// below 1600, 100 above.
TEST_F(AnpConstructionTest, MeanValueRestrictionAndPlace)
{
    const double k = CurvatureOf(600);
    const double a120 = CalcAnp(120, k, 100);
    const double a100 = CalcAnp(100, k, 100);
    // By hand: 20 frames at 120, 20 at 100; hundredths twice.
    const double mean = Hundredths(Hundredths((20 * a120 + 20 * a100) / 40));
    ASSERT_NEAR(mean, 0.95, 1e-12);

    for (int sign : {1, -1})
    {
        SCOPED_TRACE(sign);
        AnpValues v = OnCurve600();
        v.curvature *= sign;
        v.level *= sign;
        const VCurveCalc window = AnpWindow(1580.5, 1619.5, 1, v);
        const VAnpAverageOverstep o(window, 0, Situation());

        // The sign of the curve is that of the running mean of the curvature.
        EXPECT_DOUBLE_EQ(o.GetValue(), mean);
        EXPECT_EQ(o.GetType(), 56u);
        EXPECT_EQ(o.GetDegree(), 0u);
        EXPECT_EQ(o.category, 0);
        EXPECT_DOUBLE_EQ(o.maxValue, 0);
        EXPECT_DOUBLE_EQ(o.minValue, 0);
        EXPECT_DOUBLE_EQ(o.GetLength(), 39);
        EXPECT_DOUBLE_EQ(o.GetNorma(), 0.7);
        EXPECT_DOUBLE_EQ(o.start, 1580.5);
        EXPECT_DOUBLE_EQ(o.end, 1619.5);
        EXPECT_EQ(o.GetDpp(), 16005);
        EXPECT_EQ(o.GetStartDpp(), 15805);
        EXPECT_EQ(o.GetEndDpp(), 16195);
        EXPECT_EQ(o.spdPrk.GetSpeed(0), 120);

        // Means at 115, 110, 105 (0.88, 0.81, 0.74) break 0.7; at 100 0.67.
        EXPECT_EQ(o.spdRestriction.GetSpeed(0), 100);
        EXPECT_EQ(o.spdRestriction.GetSpeed(1), 80);
        EXPECT_EQ(o.spdRestriction.GetSpeed(4), 160);
        EXPECT_TRUE(o.HasRestriction());
        EXPECT_FALSE(anpkit::HasComment(o, L"пасс"));
        EXPECT_FALSE(o.IsExcluded());

        // The median of the frames faster than 100: those below 1600.
        const double median = window.GetMedianCoordAboveSpeed(0, 100, Situation());
        EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), median);
        EXPECT_GE(median, 1588.5);
        EXPECT_LE(median, 1591.5);
        const VWayCoord way = Situation().GetRealCoord(o.GetAbsCoord());
        EXPECT_EQ(o.GetWayCoord().km, way.km);
        EXPECT_FLOAT_EQ(o.GetWayCoord().m, way.m);
    }
}

// Speed 0 over [1900, 2000): the mean breaks the norm but no step is taken,
// and no frame is faster than the final speed, so the record moves to the
// middle of the window's ends (not its middle frame).
TEST_F(AnpConstructionTest, MeanWithoutFasterFramesMovesToTheMiddleOfTheEnds)
{
    VCurveCalc window;
    AnpValues v;
    v.level = -200;
    for (double x : {1950.0, 1951.0, 1952.0, 1960.0})
        window.AddFrame(AnpFrame(x, v));
    const VAnpAverageOverstep o(window, 0, Situation());
    EXPECT_DOUBLE_EQ(o.GetValue(), 1.22);
    EXPECT_EQ(o.spdRestriction.GetSpeed(0), 0);
    EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), 1955);
    EXPECT_FLOAT_EQ(o.GetWayCoord().m, Situation().GetRealCoord(1955).m);
    EXPECT_TRUE(anpkit::HasComment(o, L"пасс"));
}

// Uniform 120 km/h over [1510, 1550]: the close-to-unsafe norm is 0.65, the
// norm 0.7.
TEST_F(AnpConstructionTest, MeanCloseToUnsafe)
{
    struct Case
    {
        double anp;
        bool close;
        bool restricted;
    };
    for (const Case& c : {Case{0.68, true, false}, Case{0.65, false, false}, Case{0.7, true, false},
                          Case{0.75, false, true}})
    {
        SCOPED_TRACE(c.anp);
        AnpValues v = OnCurve600();
        v.curvature = AnpTestCurvatureFor(c.anp, 120);
        const VAnpAverageOverstep o(AnpWindow(1510, 1550, 1, v), 0, Situation());
        EXPECT_DOUBLE_EQ(o.GetValue(), c.anp);
        EXPECT_EQ(o.IsCloseToUnsafe(), c.close);
        EXPECT_EQ(anpkit::HasComment(o, L"?"), c.close);
        EXPECT_EQ(o.IsExcluded(), c.close);
        EXPECT_EQ(o.GetExclusionReason(), c.close ? L"Близкое к предельному" : L"");
        EXPECT_EQ(o.HasRestriction(), c.restricted);
        EXPECT_EQ(anpkit::HasComment(o, L"пасс"), !c.restricted);
    }
}

TEST_F(AnpConstructionTest, MeanHardwareFailureBelowHalfValidFrames)
{
    struct Case
    {
        int invalid;
        bool failed;
    };
    // 10 frames: 5 invalid is exactly half and no failure.
    for (const Case& c : {Case{0, false}, Case{5, false}, Case{6, true}, Case{10, true}})
    {
        SCOPED_TRACE(c.invalid);
        const VCurveCalc window = AnpWindow(1510, 1519, 1,
                                            [&](double x)
                                            {
                                                AnpValues v = OnCurve600();
                                                v.corruptMain = x < 1510 + c.invalid;
                                                return v;
                                            });
        const VAnpAverageOverstep o(window, 0, Situation());
        EXPECT_EQ(o.IsExcluded(), c.failed);
        EXPECT_EQ(o.GetExclusionReason(), c.failed ? L"Сбой аппаратуры" : L"");
        EXPECT_EQ(anpkit::HasComment(o, L"сбой"), c.failed);
    }

    // Every frame invalid for the category's pair: value 0, no restriction.
    AnpValues v = OnCurve600();
    v.corruptS = true;
    const VAnpAverageOverstep slow(AnpWindow(1510, 1519, 1, v), 0, Situation());
    EXPECT_DOUBLE_EQ(slow.GetValue(), 0);
    EXPECT_FALSE(slow.HasRestriction());
    EXPECT_FALSE(slow.IsExcluded());
    // The fast categories read the other pair.
    const VAnpAverageOverstep fast(AnpWindow(1510, 1519, 1, v), 4, Situation());
    EXPECT_GT(fast.GetValue(), 0);
}

// A category without speeds over the window: mean 0, no search.
TEST_F(AnpConstructionTest, MeanOfACategoryWithoutSpeeds)
{
    const VAnpAverageOverstep o(AnpWindow(1510, 1550, 1, OnCurve600()), 12, Situation());
    EXPECT_DOUBLE_EQ(o.GetValue(), 0);
    EXPECT_FALSE(o.HasRestriction());
    EXPECT_TRUE(anpkit::HasComment(o, TrainCategoryToString(12)));
}

// On the switch at 500.765 (150 km/h, a straight): a window of a radius
// below 350 m and shorter than 30 m is neither restricted nor tested for
// closeness to the unsafe norm.
TEST_F(AnpConstructionTest, MeanOnASwitchOfAShortTightWindow)
{
    struct Case
    {
        double from;
        double courseChange;
        bool searched;
    };
    // 25 m / 0.1 = 250 m; 25 / 0.05 = 500 m; 35 / 0.14 = 250 m.
    for (const Case& c : {Case{490, 0.1, false}, Case{490, 0.05, true}, Case{480, 0.14, true}})
    {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.courseChange);
        for (double anp : {2.0, 0.68})
        {
            const double to = 515;
            const VCurveCalc window = AnpWindow(c.from, to, 0.5,
                                                [&](double x)
                                                {
                                                    AnpValues v;
                                                    v.curvature = AnpTestCurvatureFor(anp, 150);
                                                    v.level = 100;
                                                    v.course = c.courseChange * (x - c.from) / (to - c.from);
                                                    return v;
                                                });
            const VAnpAverageOverstep o(window, 0, Situation());
            ASSERT_TRUE(o.on_switch);
            EXPECT_DOUBLE_EQ(o.GetValue(), anp);
            if (anp > 1)
                EXPECT_EQ(o.HasRestriction(), c.searched);
            else
                EXPECT_EQ(o.IsCloseToUnsafe(), c.searched);
        }
    }
}

// The fast category 6 at 160 km/h with a mean of 0.8: on a radius of 400 m
// the table's norm 0.7, above 400 m the option's.
TEST_F(AnpConstructionTest, MeanOfCategory6ByRadiusAndOption)
{
    struct Case
    {
        double from;
        const wchar_t* norm;
        bool restricted;
        double expectedNorm;
    };
    for (const Case& c : {Case{250, L"0.7", true, 0.7}, Case{250, L"0.9", true, 0.7},
                          Case{700, L"0.7", true, 0.7}, Case{700, L"0.9", false, 0.9}})
    {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(std::wstring(c.norm));
        UseAnp({{L"LST_ANP_NORMA", c.norm}});
        AnpValues v;
        v.curvature = AnpTestCurvatureFor(0.8, 160);
        v.level = 100;
        const VAnpAverageOverstep o(AnpWindow(c.from, c.from + 40, 1, v), 6, Situation());
        EXPECT_DOUBLE_EQ(o.GetPassportRadius(), c.from == 250 ? 400 : 401);
        EXPECT_DOUBLE_EQ(o.GetValue(), 0.8);
        EXPECT_DOUBLE_EQ(o.GetNorma(), c.expectedNorm);
        EXPECT_EQ(o.HasRestriction(), c.restricted);
    }
}

// --- Group of the restricted means of a window

VBasicOverstepPtr AnpTestMember(double x, double value, bool restricted)
{
    auto m = std::make_shared<VAnpAverageOverstep>(56, x);
    m->value = value;
    m->dpp = static_cast<int32_t>(x * 10);
    m->pprCode1 = 1;
    m->pprCode2 = 2;
    m->latitude = x / 1000;
    m->longitude = x / 100;
    m->altitude = x / 10;
    m->time = 1.7e9;
    m->kmDivisionIndex = static_cast<uint64_t>(x);
    m->spdPrk = VSpeeds(120, 80);
    m->spdRestriction = restricted ? VSpeeds(100, 80) : m->spdPrk;
    return m;
}

TEST_F(AnpConstructionTest, GroupTakesTheMemberWithTheLargestCoordinate)
{
    // The largest coordinate, 1530, twice: the first of them, not the
    // largest value.
    const std::deque<VBasicOverstepPtr> members = {
        AnpTestMember(1510, 0.9, true), AnpTestMember(1530, 0.8, true),
        AnpTestMember(1530, 0.85, false), AnpTestMember(1520, 1.2, true)};
    const VAnpAverageGroupOverstep g(members, Situation());
    EXPECT_DOUBLE_EQ(g.GetValue(), 0.8);
    EXPECT_DOUBLE_EQ(g.GetExactAbsCoord(), 1530);
    EXPECT_EQ(g.GetDpp(), 15300);
    EXPECT_EQ(g.GetIntAttr1(), 1);
    EXPECT_EQ(g.GetKmDivisionIndex(), 1530u);
    EXPECT_DOUBLE_EQ(g.GetLatitude(), 1.53);
    // The ends at the first and the last member, the plain length.
    EXPECT_DOUBLE_EQ(g.start, 1510);
    EXPECT_DOUBLE_EQ(g.end, 1520);
    EXPECT_DOUBLE_EQ(g.GetLength(), 10);
    EXPECT_EQ(g.GetStartDpp(), 15100);
    EXPECT_EQ(g.GetEndDpp(), 15200);
    EXPECT_DOUBLE_EQ(g.GetTime(), 0);
    EXPECT_EQ(g.GetType(), 105u);
    EXPECT_EQ(g.members.size(), 4u);
    EXPECT_FLOAT_EQ(g.GetWayCoord().m, Situation().GetRealCoord(1530).m);
    // No speeds of its own: the restriction is read through the members.
    EXPECT_FALSE(g.spdPrk.HasMainSpeed());
    EXPECT_TRUE(g.HasRestriction());
    EXPECT_TRUE(g.comments.empty());
}

// --- Horizontal acceleration

// Frames on the circular part inside [1520, 1540], of radius 600 /
// 1.44 outside; the run lies on [1520, 1540].
TEST_F(AnpConstructionTest, HorizontalLowersOverTheRunsRange)
{
    curvekit::FitCurveZeroLines(*situation);
    const VCurveCalc window = AnpWindow(1510, 1560, 1,
                                        [](double x)
                                        {
                                            AnpValues v = OnCurve600();
                                            if (x < 1520 || x > 1540)
                                                v.curvature *= 1.44;
                                            return v;
                                        });
    std::vector<double> values(21, 1.0);
    values[3] = 1.254;
    values[7] = -1.3;
    const VExcessPtr run = constructfix::MakeRun(1520, values);

    struct Case
    {
        VTrainCategory category;
        int32_t restriction;
    };
    // Passenger 120: 1.24, 1.09 and 0.94 break 0.9 in the range, 0.80 at
    // 105 does not (outside the range the frames would still give 1.43).
    // Freight 80 gives 0.21 at once.
    for (const Case& c : {Case{0, 105}, Case{1, 80}})
    {
        SCOPED_TRACE(c.category);
        const VAnpHorizontalOverstep o(run, window, c.category, Situation());
        // The largest signed value, not the largest magnitude.
        EXPECT_DOUBLE_EQ(o.GetValue(), 1.25);
        EXPECT_DOUBLE_EQ(o.maxValue, 1.25);
        EXPECT_DOUBLE_EQ(o.minValue, 1.25);
        EXPECT_EQ(o.GetType(), 57u);
        EXPECT_EQ(o.GetDegree(), 0u);
        EXPECT_DOUBLE_EQ(o.GetLength(), 20);
        EXPECT_DOUBLE_EQ(o.GetNorma(), 0.9);
        EXPECT_EQ(o.spdRestriction.GetSpeed(c.category), c.restriction);
        // The place stays at the run's middle point.
        EXPECT_DOUBLE_EQ(o.GetExactAbsCoord(), 1530);
        EXPECT_EQ(anpkit::HasComment(o, TrainCategoryToString(c.category)), !o.HasRestriction());
    }
}

// --- Older rules

TEST_F(AnpConstructionTest, OlderRulesOfPassengerAndTiltingTrains)
{
    situation->SetMoveDirection(-1);
    situation->SetCarOrientation(1);
    // The largest acceleration at 1525.
    auto values = [](double x)
    {
        AnpValues v = OnCurve600();
        if (x == 1525)
            v.curvature += 1;
        return v;
    };
    const VCurveCalc window = AnpWindow(1510, 1540, 1, values);
    // 20.9 m is 20 after the floor: never restricted.
    VCurveCalc shortWindow = AnpWindow(1510, 1530, 1, values);
    shortWindow.AddFrame(AnpFrame(1530.9, OnCurve600()));

    struct Case
    {
        const char* name;
        std::function<VBasicOverstepPtr(const VCurveCalc&)> make;
        VTrainCategory category;
        int32_t restriction;
    };
    // Passenger 120 down to 100 (0.67 is not above 0.7); tilting 160 down to
    // 110 (0.94 is not above 1).
    const Case cases[] = {
        {"old", [&](const VCurveCalc& w) { return std::make_shared<VAnpOverstepOld>(w, Situation()); }, 0, 100},
        {"Talgo", [&](const VCurveCalc& w) { return std::make_shared<VAnpOverstepTalgo>(w, Situation()); }, 10, 110},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VBasicOverstepPtr o = c.make(window);
        const VPoint top = window.GetMaxAnp(c.category, Situation());
        ASSERT_DOUBLE_EQ(top.coordinate, 1525);
        EXPECT_DOUBLE_EQ(o->start, 1525);
        EXPECT_DOUBLE_EQ(o->end, 1525);
        EXPECT_DOUBLE_EQ(o->GetExactAbsCoord(), 1525);
        EXPECT_DOUBLE_EQ(o->GetValue(), Hundredths(top.value));
        EXPECT_DOUBLE_EQ(o->maxValue, o->GetValue());
        EXPECT_DOUBLE_EQ(o->GetLength(), 30);
        EXPECT_EQ(o->GetType(), 19u);
        EXPECT_EQ(o->GetDpp(), 15250);
        EXPECT_EQ(o->GetStartDpp(), 15100);
        EXPECT_EQ(o->GetEndDpp(), 15400);
        EXPECT_EQ(o->spdRestriction.GetSpeed(c.category), c.restriction);
        EXPECT_EQ(o->spdRestriction.GetSpeed(1), 80);
        EXPECT_FALSE(anpkit::HasComment(*o, L"?"));
        // No situation attached, no norm; the ride's direction and the car's
        // orientation.
        EXPECT_DOUBLE_EQ(o->GetNorma(), 0);
        EXPECT_DOUBLE_EQ(o->GetPassportRadius(), 0);
        EXPECT_EQ(o->GetMoveDirection(), -1);
        EXPECT_EQ(o->GetCarOrientation(), 1);

        const VBasicOverstepPtr s = c.make(shortWindow);
        EXPECT_DOUBLE_EQ(s->GetLength(), 20);
        EXPECT_GT(s->GetValue(), 1);
        EXPECT_FALSE(s->HasRestriction());
        EXPECT_TRUE(anpkit::HasComment(*s, L"?"));
    }
}

// --- Bad input

TEST_F(AnpConstructionTest, EmptyWindowsRunsAndGroupsRaiseOutOfRange)
{
    const VCurveCalc empty;
    const VCurveCalc window = AnpWindow(1510, 1550, 1, OnCurve600());
    const VExcessPtr run = constructfix::MakeRun(1520, {1.0, 1.1});
    std::deque<VPoint> none;
    const VExcessPtr emptyRun(new VExcess(none));
    const VSituation& s = Situation();
    EXPECT_THROW((void)VAnpAverageOverstep(empty, 0, s), std::out_of_range);
    EXPECT_THROW((void)VAnpOverstepOld(empty, s), std::out_of_range);
    EXPECT_THROW((void)VAnpOverstepTalgo(empty, s), std::out_of_range);
    EXPECT_THROW((void)VPsiOverstepOld(empty, s), std::out_of_range);
    EXPECT_THROW((void)VPsiOverstepTalgo(empty, s), std::out_of_range);
    EXPECT_THROW((void)VCurveInfoOverstep(empty, s), std::out_of_range);
    EXPECT_THROW((void)VCurveInfoOverstep(window, empty, s), std::out_of_range);
    EXPECT_THROW((void)VCurveInfoOverstep(empty, window, s), std::out_of_range);
    EXPECT_THROW((void)VAnpHorizontalOverstep(emptyRun, window, 0, s), std::out_of_range);
    EXPECT_THROW((void)VPsiOverstep(emptyRun, window, 0, s), std::out_of_range);
    EXPECT_THROW((void)VAnpAverageGroupOverstep({}, s), std::out_of_range);
    // A run on an empty window finds nothing to lower against.
    EXPECT_NO_THROW((void)VPsiOverstep(run, empty, 0, s));
}

TEST_F(AnpConstructionTest, OptionsNotLoadedRaiseTheSingletonsError)
{
    const VCurveCalc window = AnpWindow(1510, 1550, 1, OnCurve600());
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
    try
    {
        (void)VAnpAverageOverstep(window, 0, Situation());
        ADD_FAILURE() << "no error";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("not initialaized"), std::string::npos) << e.what();
    }
}
} // namespace
