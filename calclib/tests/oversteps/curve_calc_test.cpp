/*
 * Checks the curve window VCurveCalc by filling it with synthetic frames and comparing its answers
 * with references worked out here in a plainer way or with values known beforehand. The CurveRef
 * functions walk the frames in the order they were added and recompute the maxima of acceleration,
 * its rate and the level slope. Speeds and zero lines come from the situation that the
 * CurveCalcTest fixture builds anew for each test, so a test fits the curve's zero lines before it
 * asks for them. Later tests feed empty, single-coordinate and not-a-number windows. The speed
 * algorithm is read once per process, so its three settings are tested in child processes, each
 * started with its own option file.
 */
#include "calclib/tests/oversteps/curve_calc_kit.h"

#include "baselib/geometry.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/speed_base.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using curvekit::CurveCalcTest;
using curvekit::CurveFrame;
using curvekit::FrameValues;

// Rounds to hundredths with halves going up, also below zero: 0.125 gives 0.13 but -0.125 gives
// -0.12. The order of turning a sign and rounding can therefore change the last digit.
double CurveTestNear2(double x)
{
    return std::floor(x * 100 + 0.5) / 100;
}

// --- References written from the rules, over the frames as added

struct CurveRefFrame
{
    double x;
    VCurveCalcFrame f;
};

// Pairs a copy of each frame with its coordinate and keeps the order of adding. On a falling ride
// the coordinates therefore decrease, and "first" and "later" below mean order in the window, not
// position on the way.
std::vector<CurveRefFrame> CurveRefFrames(const VCurveCalc& window)
{
    std::vector<CurveRefFrame> out;
    for (const VCurveCalcFrame& f : window.GetFrames())
        out.push_back({f.GetCoord(), f});
    return out;
}

// Per frame: the largest signed value, the first of equals, from (0, 0).
VPoint CurveRefMaxAnp(const VCurveCalc& window, VTrainCategory c, const VSituation& s, int32_t speed,
                 const VInterval* range)
{
    // The start value is also the answer when no frame gives more than 0, so a window of negative
    // values yields coordinate 0 and not a frame's coordinate.
    VPoint best(0, 0);
    for (const CurveRefFrame& r : CurveRefFrames(window))
    {
        // A speed of 0 asks for the situation's speed at each frame; -1 means that no speed is set
        // there, and the frame is skipped.
        const int32_t v = speed == 0 ? VCurveCalc::GetFrameSpeed(r.x, c, s) : speed;
        if (r.f.IsCorrupt(c) || v == -1 || (range && !range->Contains(r.x)))
            continue;
        // The sign turns a left-hand curve's values positive before the comparison. Rounding also
        // comes first, so two values that agree to hundredths are a tie, which the strict
        // comparison leaves with the earlier frame.
        const double a = CurveTestNear2(r.f.GetAnp(c, v) * window.GetSign());
        if (a > best.value)
            best = VPoint(r.x, a);
    }
    return best;
}

// Per sub-window: S grows at the back and loses its front each time it
// reaches the base.
VPoint CurveRefMaxPsi(const VCurveCalc& window, VTrainCategory c, const VSituation& s, int32_t speed,
                 const VInterval* range, bool later)
{
    VPoint best(0, 0);
    std::deque<CurveRefFrame> sub;
    for (const CurveRefFrame& r : CurveRefFrames(window))
    {
        // Corrupt frames join as well: unlike the acceleration maximum, this search does not look
        // at the corrupt flag.
        sub.push_back(r);
        const CurveRefFrame& a = sub.front();
        const CurveRefFrame& b = sub.back();
        const double m = (a.x + b.x) / 2;
        // The speed is taken at the middle of the sub-window, so the base can change as the
        // sub-window grows across a speed limit.
        const int32_t v = speed == 0 ? VCurveCalc::GetFrameSpeed(m, c, s) : speed;
        if (PSI_BASE().GetBase(v) > std::fabs(a.x - b.x))
            continue;
        // The range is tested against the middle, not the ends. A sub-window outside it still
        // loses its front below, so the later ones are formed as they would be without a range.
        if (!range || range->Contains(m))
        {
            const double psi = CurveTestNear2(
                std::fabs(CalcPsi(v, a.f.GetAnp(c, v), b.f.GetAnp(c, v), a.x, b.x)));
            // With later set, an equal value replaces the best one, and as the best starts at 0,
            // even a rate of 0 moves the coordinate. Without it the first of equals stays, and a
            // rate of 0 leaves (0, 0).
            if (later ? best.value <= psi : psi > best.value)
                best = VPoint(m, psi);
        }
        // One frame leaves for the one that joined. At 0.5 m steps and a base of 40 m, 81 frames
        // make a sub-window, 80 remain and the next frame completes the following one. If the base
        // shrinks, the sub-window stays longer than it has to be.
        sub.pop_front();
    }
    return best;
}

// Reference for the steepest level slope: the level difference between the ends of a sub-window
// divided by its span, with the result placed at the middle.
VPoint CurveRefTapSlope(const VCurveCalc& window, VTrainCategory c)
{
    VPoint best(0, 0);
    // A window shorter than 30 m lowers the limit to its own length, so it still gives one slope,
    // from its first frame to its last.
    const double limit = std::min(window.GetLength(), 30.0);
    std::deque<CurveRefFrame> sub;
    for (const CurveRefFrame& r : CurveRefFrames(window))
    {
        sub.push_back(r);
        const CurveRefFrame& a = sub.front();
        const CurveRefFrame& b = sub.back();
        const double span = std::fabs(a.x - b.x);
        if (span < limit)
            continue;
        // Categories up to 3 read level S, higher ones level F. Category 11 is thus on F here,
        // although its acceleration reads pair S.
        const double la = c <= 3 ? a.f.levelS.value : a.f.levelF.value;
        const double lb = c <= 3 ? b.f.levelS.value : b.f.levelF.value;
        const double v = CurveTestNear2(std::fabs(la - lb) / span);
        if (v > best.value)
            best = VPoint((a.x + b.x) / 2, v);
        sub.pop_front();
    }
    return best;
}

// Compares both the place and the size of a maximum, so a tie settled the wrong way fails even
// when the values agree.
void CurveExpectSamePoint(const VPoint& got, const VPoint& want, const std::string& what)
{
    EXPECT_DOUBLE_EQ(got.coordinate, want.coordinate) << what;
    EXPECT_DOUBLE_EQ(got.value, want.value) << what;
}

// A noisy curve window of n frames from x0 with the step (negative for a
// falling ride); every seventh frame has a corrupt pair S, every eleventh a
// corrupt pair F.
VCurveCalc CurveNoisyWindow(double x0, double step, int n, unsigned seed)
{
    // The seed is fixed by the caller, so a failing window can be built again.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    VCurveCalc window;
    for (int i = 0; i < n; ++i)
    {
        FrameValues v;
        const double t = static_cast<double>(i) / n;
        // Half a sine wave: the curvature climbs from 0 to about 80 in the middle and falls back
        // without going negative, which keeps the window's sign at 1.
        v.curv = 80 * std::sin(3.14159 * t);
        v.curvS = v.curv + 5 * noise(rng);
        v.curvF = v.curv + 5 * noise(rng);
        v.levelS = 90 * std::sin(3.14159 * t) + 3 * noise(rng);
        v.levelF = v.levelS + 2 * noise(rng);
        // Pair S is corrupt at frames 3, 10, 17 and so on, pair F at 5, 16, 27 and so on, so the
        // categories skip different frames.
        v.corruptS = i % 7 == 3;
        v.corruptF = i % 11 == 5;
        window.AddFrame(CurveFrame(x0 + step * i, v));
    }
    return window;
}

TEST_F(CurveCalcTest, MaximaMatchTheRulesFrameBySubWindow)
{
    // Steps of 0.5 m put frames exactly on 520, 530.5, 545 and 560, so the way an interval treats
    // its own ends shows in the results.
    const VInterval ranges[] = {VInterval(520, 560), VInterval(520, 560, false, false),
                                VInterval(530.5, 545, true, false)};
    for (double step : {0.5, -0.5, 0.25})
    {
        // The 240 frames cover 500 to 619.5 rising, 600 down to 480.5 falling, and 500 to 559.75
        // at the fine step. All of it lies below 1000, where the speeds do not change.
        const double x0 = step > 0 ? 500 : 600;
        VCurveCalc w = CurveNoisyWindow(x0, step, 240, 7);
        // The three categories cover the channel choices: 0 reads S for both curvature and level
        // slope, 4 reads F for both, and 11 reads S for the acceleration and F for the slope.
        for (VTrainCategory c : {VTrainCategory(0), VTrainCategory(4), VTrainCategory(11)})
        {
            const std::string at = "step " + std::to_string(step) + " category " +
                                   std::to_string(c);
            CurveExpectSamePoint(w.GetMaxAnp(c, Situation()),
                            CurveRefMaxAnp(w, c, Situation(), 0, nullptr), at + " anp");
            // The maximum at the situation's speeds keeps the later of equal sub-windows, while
            // the ones at a given speed below keep the earlier; hence true here and false there.
            CurveExpectSamePoint(w.GetMaxPsi(c, Situation()),
                            CurveRefMaxPsi(w, c, Situation(), 0, nullptr, true), at + " psi");
            CurveExpectSamePoint(w.GetMaxTapSlope(c), CurveRefTapSlope(w, c), at + " tap");
            for (int32_t speed : {60, 100, 150})
            {
                CurveExpectSamePoint(w.GetMaxAnpAtSpeed(c, speed),
                                CurveRefMaxAnp(w, c, Situation(), speed, nullptr), at);
                CurveExpectSamePoint(w.GetMaxPsiAtSpeed(c, speed),
                                CurveRefMaxPsi(w, c, Situation(), speed, nullptr, false), at);
                for (const VInterval& r : ranges)
                {
                    CurveExpectSamePoint(w.GetMaxAnpAtSpeedInRange(c, speed, r),
                                    CurveRefMaxAnp(w, c, Situation(), speed, &r), at);
                    CurveExpectSamePoint(w.GetMaxPsiAtSpeedInRange(c, speed, r),
                                    CurveRefMaxPsi(w, c, Situation(), speed, &r, false), at);
                }
            }
        }
    }
}

// n frames 1 m apart from x0; pair S and pair F carry curvature c(i), level 0;
// the main curvature is positive.
template <class C> VCurveCalc CurveTestRamp(double x0, int n, C curvature)
{
    VCurveCalc window;
    for (int i = 0; i < n; ++i)
    {
        FrameValues v;
        // The window's sign follows this channel, so it stays 1 even where the curvature function
        // returns 0.
        v.curv = 10;
        v.curvS = curvature(i);
        v.curvF = curvature(i);
        window.AddFrame(CurveFrame(x0 + i, v));
    }
    return window;
}

TEST_F(CurveCalcTest, AnpMaximumOfNegativeValuesAndOfTies)
{
    // Signed values all negative: the level outweighs the curvature.
    VCurveCalc negative;
    // Curvatures of 1 to 3 against a level of 100 leave each acceleration below 0, so the maximum
    // never leaves its start value.
    for (int i = 0; i < 3; ++i)
    {
        FrameValues v;
        v.curv = 10;
        v.curvS = 1 + i;
        v.levelS = 100;
        negative.AddFrame(CurveFrame(500 + i, v));
    }
    CurveExpectSamePoint(negative.GetMaxAnp(0, Situation()), VPoint(0, 0), "negative");

    // Two equal largest values: the first frame.
    const double values[] = {30, 50, 20, 50};
    // The value 50 stands at 501 and again at 503; 501 has to win.
    VCurveCalc ties = CurveTestRamp(500, 4, [&](int i) { return values[i]; });
    CurveExpectSamePoint(ties.GetMaxAnp(0, Situation()),
                    VPoint(501, CurveTestNear2(CalcAnp(150, 50, 0))), "ties");

    // A left-hand curve: the sign turns the negative values positive.
    VCurveCalc left;
    // The curvatures are -40, -50 and -60. Turned by the sign of -1, the last is the largest, so
    // the maximum lies at 502.
    for (int i = 0; i < 3; ++i)
    {
        FrameValues v;
        v.curv = -10;
        v.curvS = -40 - 10 * i;
        left.AddFrame(CurveFrame(500 + i, v));
    }
    EXPECT_EQ(left.GetSign(), -1);
    CurveExpectSamePoint(left.GetMaxAnp(0, Situation()),
                    VPoint(502, CurveTestNear2(-CalcAnp(150, -60, 0))), "left");
}

TEST_F(CurveCalcTest, PsiTiesAndBasesBySpeed)
{
    // A linear acceleration: every sub-window of one span has the same rate.
    struct Zone
    {
        double x0;
        int32_t speed;
        double base;
    };
    // Each window of 61 frames stays inside one speed span, so one base holds throughout: 40 m at
    // 150, 30 m at 100 and 20 m where no speed is set.
    for (const Zone& z : {Zone{500, 150, 40}, Zone{1100, 100, 30}, Zone{1910, -1, 20}})
    {
        // The curvature grows by 2 per metre, so the ends of a sub-window differ by twice the
        // base, for example 80 over 40 m. At speed 150 the middles run from 520 to 540: the
        // earlier tie is 520, the later 540.
        VCurveCalc w = CurveTestRamp(z.x0, 61, [](int i) { return 2.0 * i; });
        const std::string at = "speed " + std::to_string(z.speed);
        // The later of equal sub-windows: the one ending at the last frame.
        EXPECT_DOUBLE_EQ(w.GetMaxPsi(0, Situation()).coordinate, z.x0 + 60 - z.base / 2) << at;
        // Without a set speed the lookup still gives the coordinate checked above, but -1 passed
        // as the speed gives (0, 0).
        if (z.speed == -1)
        {
            CurveExpectSamePoint(w.GetMaxPsiAtSpeed(0, -1), VPoint(0, 0), at);
            continue;
        }
        const double rate = CurveTestNear2(std::fabs(
            CalcPsi(z.speed, CalcAnp(z.speed, 0, 0), CalcAnp(z.speed, 2 * z.base, 0), 0, z.base)));
        // The earlier of equal sub-windows: the first to reach the base.
        CurveExpectSamePoint(w.GetMaxPsiAtSpeed(0, z.speed), VPoint(z.x0 + z.base / 2, rate), at);
        EXPECT_DOUBLE_EQ(w.GetMaxPsi(0, Situation()).value, rate) << at;
    }
}

TEST_F(CurveCalcTest, TapSlopeOfAShortWindowAndTheChannelsOfCategory11)
{
    // 25 m: only the sub-window over the whole span counts, so the steep
    // first metres (2 and 4 mm/m) are not seen.
    VCurveCalc w;
    for (int i = 0; i <= 25; ++i)
    {
        FrameValues v;
        v.curv = 10;
        v.curvS = 60;
        v.curvF = 20;
        // Both levels rise for 5 m and then stay flat, S at 10 and F at 20. Over the whole 25 m
        // that makes 10 / 25 = 0.4 and 20 / 25 = 0.8, both placed at the middle, 512.5.
        v.levelS = std::min(2.0 * i, 10.0);
        v.levelF = std::min(4.0 * i, 20.0);
        w.AddFrame(CurveFrame(500 + i, v));
    }
    CurveExpectSamePoint(w.GetMaxTapSlope(0), VPoint(512.5, 0.4), "level S");
    CurveExpectSamePoint(w.GetMaxTapSlope(11), VPoint(512.5, 0.8), "level F");
    CurveExpectSamePoint(w.GetMaxTapSlope(4), VPoint(512.5, 0.8), "fast");
    // Category 11 reads pair S for the acceleration, category 4 pair F.
    EXPECT_DOUBLE_EQ(w.GetMaxAnpAtSpeed(11, 90).value,
                     CurveTestNear2(CalcAnp(90, 60, 0)));
    EXPECT_DOUBLE_EQ(w.GetMaxAnpAtSpeed(4, 90).value, CurveTestNear2(CalcAnp(90, 20, 0)));
}

TEST_F(CurveCalcTest, MeanAnpUnderACap)
{
    VCurveCalc w;
    for (int i = 0; i < 4; ++i)
    {
        FrameValues v;
        v.curv = 10;
        v.curvS = 100;
        // A corrupt frame does not count.
        v.corruptS = i == 3;
        // An extreme value makes a wrongly counted frame obvious: the mean curvature would be 325
        // instead of 100.
        if (i == 3)
            v.curvS = 1000;
        w.AddFrame(CurveFrame(500 + i, v));
    }
    // The zone's passenger speed is 150.
    EXPECT_DOUBLE_EQ(w.GetMeanAnp(0, 100, Situation()), CurveTestNear2(CalcAnp(100, 100, 0)));
    // The lower of cap and frame speed applies: a cap of 100 holds the speed at 100, while a cap
    // of 200 leaves the 150 of the way.
    EXPECT_DOUBLE_EQ(w.GetMeanAnp(0, 200, Situation()), CurveTestNear2(CalcAnp(150, 100, 0)));
    EXPECT_EQ(w.GetMeanAnp(0, -1, Situation()), 0);
    // No frame with a set speed of category 12.
    EXPECT_EQ(w.GetMeanAnp(12, 100, Situation()), 0);
}

TEST_F(CurveCalcTest, MedianCoordinateAboveASpeed)
{
    // 150 below 1000, 100 from 1000 on.
    VCurveCalc w = CurveTestRamp(990, 21, [](int) { return 10.0; });
    // The ten frames 990 to 999 run at 150, above 120, and their median is 994.5. With -1 all 21
    // frames count, which gives 1000.
    EXPECT_NEAR(w.GetMedianCoordAboveSpeed(0, 120, Situation()), 994.5, 0.5);
    EXPECT_NEAR(w.GetMedianCoordAboveSpeed(0, -1, Situation()), 1000, 0.5);
    // None above: the middle of the ends.
    EXPECT_DOUBLE_EQ(w.GetMedianCoordAboveSpeed(0, 150, Situation()), 1000);
    // Two frames above: their median, not the estimator's unfilled marker.
    VCurveCalc few = CurveTestRamp(998.2, 12, [](int) { return 10.0; });
    EXPECT_DOUBLE_EQ(few.GetMedianCoordAboveSpeed(0, 120, Situation()), 998.7);
}

TEST_F(CurveCalcTest, ZeroLineQueries)
{
    curvekit::FitCurveZeroLines(*situation);
    // The window runs from 1480 to 1520, across the end of the transition at 1500, so the
    // zero-line acceleration first climbs and then levels out.
    VCurveCalc w = CurveTestRamp(1480, 41, [](int) { return 10.0; });
    double lo = 1e9;
    double hi = -1e9;
    for (int i = 0; i <= 40; ++i)
    {
        const double x = 1480 + i;
        // The lowest passenger speed over the window is 120.
        const double e = std::fabs(CalcAnp(120, ScaleUp1_4017(Situation().GetZeroLinePlan(x)),
                                           Situation().GetZeroLineLevel(x)));
        lo = std::min(lo, e);
        hi = std::max(hi, e);
    }
    // Guards the next check: on a flat zero line both sides would be 0 and agree without proving
    // anything.
    EXPECT_GT(hi - lo, 0.1);
    // Only the difference is rounded, not the two extremes; rounding each of them first could
    // shift the result by a hundredth.
    EXPECT_DOUBLE_EQ(w.GetZeroLineAnpRange(0, Situation()), CurveTestNear2(hi - lo));

    // The peak of the level element at the middle, to whole mm.
    VCurveCalc circular = CurveTestRamp(1520, 61, [](int) { return 10.0; });
    const double peak = circular.GetZeroLineLevelAtMiddle(Situation());
    EXPECT_NEAR(peak, 85, 3);
    EXPECT_EQ(peak, std::floor(peak));
}

TEST_F(CurveCalcTest, RadiusFromTheCourseOrTheZeroLine)
{
    curvekit::FitCurveZeroLines(*situation);
    // 1560 is the middle of the 21-frame window used below, which runs from 1550 to 1570.
    const double zeroLine = Situation().GetZeroLineRadius(1560);
    EXPECT_NEAR(zeroLine, 600, 30);
    auto window = [](int n, double turn)
    {
        VCurveCalc w;
        for (int i = 0; i < n; ++i)
        {
            FrameValues v;
            v.curv = 10;
            // Dividing by n - 1 gives the last frame the full turn. With 26 frames the window is
            // 25 m long, and 25 / 0.05 makes the radius 500.
            v.kurs = turn * i / (n - 1);
            w.AddFrame(CurveFrame(1550 + i, v));
        }
        return w;
    };
    // USE_COURSE is on by default.
    EXPECT_EQ(window(26, 0.05).GetRadius(Situation()), 500);
    // At 20 m the course is not used: it would give 20 / 0.05 = 400, but the zero line's radius is
    // returned.
    EXPECT_EQ(window(21, 0.05).GetRadius(Situation()), zeroLine);
    // No turn at all means a straight, reported as an infinite radius.
    EXPECT_EQ(window(26, 0).GetRadius(Situation()), std::numeric_limits<double>::infinity());
    Use({{L"USE_COURSE", L"Нет"}});
    // Use() replaces the situation, and the fitted zero lines go with it, so they have to be
    // fitted again before the query.
    curvekit::FitCurveZeroLines(*situation);
    EXPECT_EQ(window(26, 0.05).GetRadius(Situation()), Situation().GetZeroLineRadius(1562.5));
}

TEST_F(CurveCalcTest, ValidShareAndTheSwitchCache)
{
    // Two corrupt frames of ten leave exactly 80 %, which still meets the limit; three leave 70 %,
    // which does not.
    for (int corrupt : {2, 3})
    {
        VCurveCalc w;
        for (int i = 0; i < 10; ++i)
        {
            FrameValues v;
            v.corruptLevel = i < corrupt;
            w.AddFrame(CurveFrame(500 + i, v));
        }
        EXPECT_EQ(w.CountValidFrames(), static_cast<size_t>(10 - corrupt));
        EXPECT_EQ(w.IsValidShareAtLeast(80), corrupt == 2);
    }

    // A window 15 m long that ends 3 m before the switch's front.
    VCurveCalc w = CurveTestRamp(480, 16, [](int) { return 10.0; });
    VAprinfo bare = curvekit::MakeCurveAprinfo();
    // With the switch list emptied, a fresh answer from this situation would be false. A true one
    // can therefore only be the answer kept from the first call, so the order of the calls below
    // matters.
    bare.switchList = VAprinfoParameter<VAprinfoSwitchRecord>();
    const VSituation noSwitch(bare);
    EXPECT_TRUE(w.IsShortOnSwitch(Situation()));
    // Kept, whatever the situation asked next.
    EXPECT_TRUE(w.IsShortOnSwitch(noSwitch));
    // Adding a frame discards the kept answer, and the next call really asks the situation without
    // switches.
    w.AddFrame(CurveFrame(496, FrameValues()));
    EXPECT_FALSE(w.IsShortOnSwitch(noSwitch));
    // 30 m and more is never short.
    VCurveCalc longer = CurveTestRamp(470, 31, [](int) { return 10.0; });
    EXPECT_FALSE(longer.IsShortOnSwitch(Situation()));
}

TEST_F(CurveCalcTest, ResetEmptiesTheRunningMeanClearKeepsIt)
{
    VCurveCalc w;
    FrameValues left;
    left.curv = -50;
    w.AddFrame(CurveFrame(500, left));
    w.Clear();
    FrameValues right;
    right.curv = 10;
    w.AddFrame(CurveFrame(501, right));
    // The removed frame still counts: -50 and 10 average to -20. Had Clear() dropped it, the sign
    // would be 1, as it is after Reset().
    EXPECT_EQ(w.GetSign(), -1);
    w.Reset();
    EXPECT_TRUE(w.IsEmpty());
    w.AddFrame(CurveFrame(502, right));
    EXPECT_EQ(w.GetSign(), 1);
}

// --- Runs

std::vector<std::pair<double, double>> CurveTestRunSpans(const std::deque<VExcessPtr>& runs)
{
    // Reduces the runs to their front and back coordinates, so a whole list can be compared at
    // once.
    std::vector<std::pair<double, double>> spans;
    for (const VExcessPtr& r : runs)
        spans.emplace_back(r->GetFrontCoord(), r->GetBackCoord());
    return spans;
}

TEST_F(CurveCalcTest, HorizontalRunsOfTenMetresAndMore)
{
    // High on [500, 511] with a corrupt frame at 505, low on [512, 515],
    // high on [516, 520] (4 m), low on [521, 523], high on [524, 540] up to
    // the last frame.
    VCurveCalc w;
    for (int i = 0; i <= 40; ++i)
    {
        const double x = 500 + i;
        const bool high = x <= 511 || (x >= 516 && x <= 520) || x >= 524;
        FrameValues v;
        v.curv = 10;
        v.curvS = high ? 90 : 10;
        v.corruptS = x == 505;
        w.AddFrame(CurveFrame(x, v));
    }
    const auto runs = w.FindHorizontalAnpRuns(0, Situation());
    using Spans = std::vector<std::pair<double, double>>;
    // The 4 m run is dropped for its length, and the last run is closed by the end of the window
    // although no low frame follows it.
    EXPECT_EQ(CurveTestRunSpans(runs), (Spans{{500, 511}, {524, 540}}));
    // Stops the test here on a wrong count, as the lines below index both runs.
    ASSERT_EQ(runs.size(), 2u);
    // 500 to 511 holds twelve frames. The corrupt one at 505 adds no point but does not split the
    // run either.
    EXPECT_EQ(runs[0]->GetPoints().size(), 11u);
    EXPECT_DOUBLE_EQ(runs[1]->GetMaxValue(), CurveTestNear2(CalcAnp(150, 90, 0)));
}

TEST_F(CurveCalcTest, PsiNeighboursByBisectionMatchALinearSearch)
{
    for (double direction : {1.0, -1.0})
    {
        // Uneven steps, with three pairs of frames sharing a coordinate.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> gap(0.1, 0.9);
        std::vector<double> xs;
        double x = 0;
        for (int i = 0; i < 160; ++i)
        {
            xs.push_back(x);
            // No step follows indices 7, 57, 107 and 157, so each of these frames shares its
            // coordinate with the next one.
            if (i % 50 != 7)
                x += gap(rng);
        }
        VCurveCalc w;
        for (size_t i = 0; i < xs.size(); ++i)
        {
            FrameValues v;
            v.curv = 10;
            // The curvature grows unevenly, 0, 47, 94, 120 and on, so picking a frame beside the
            // right neighbour changes the rate.
            v.curvS = 40 * static_cast<double>(i) + 7 * static_cast<double>(i % 3);
            w.AddFrame(CurveFrame(direction > 0 ? 500 + xs[i] : 700 - xs[i], v));
        }
        // Linear search: the smallest coordinate at or above (above) the
        // bound, the first in order of equals.
        auto smallest = [&](double bound, bool strict) -> const VCurveCalcFrame*
        {
            const VCurveCalcFrame* found = nullptr;
            // Compares coordinates, not positions in the window, so the same search serves the
            // rising and the falling ride. The strict test on coordinates keeps the first added of
            // two equals.
            for (const VCurveCalcFrame& f : w.GetFrames())
                if ((strict ? f.GetCoord() > bound : f.GetCoord() >= bound) &&
                    (!found || f.GetCoord() < found->GetCoord()))
                    found = &f;
            return found;
        };
        std::vector<std::pair<double, double>> expected;
        for (const VCurveCalcFrame& f : w.GetFrames())
        {
            const double at = f.GetCoord();
            const int32_t s = VCurveCalc::GetFrameSpeed(at, 0, Situation());
            const double half = PSI_BASE().GetBase(s) / 2;
            // The lower bound includes a frame exactly on it, the upper one does not. The speed
            // here is 150, so the bounds lie 20 m to each side.
            const VCurveCalcFrame* a = smallest(at - half, false);
            const VCurveCalcFrame* b = smallest(at + half, true);
            // The lower neighbour is always found, since the frame itself meets that bound; near
            // the low end the pair is just shorter than the base. The upper one is missing within
            // 20 m of the highest coordinate, and those frames have no rate.
            if (a && b)
                expected.emplace_back(
                    at, CurveTestNear2(std::fabs(CalcPsi(s, a->GetAnp(0, s), b->GetAnp(0, s),
                                                         a->GetCoord(), b->GetCoord()))));
        }
        std::vector<std::pair<double, double>> got;
        for (const VExcessPtr& r : w.FindPsiRuns(0, Situation()))
            for (const VPoint& p : r->GetPoints())
                got.emplace_back(p.coordinate, p.value);
        ASSERT_FALSE(expected.empty());
        // The points of all runs are strung together, so a point left out, doubled or out of order
        // fails as well as a wrong value.
        EXPECT_EQ(got, expected) << "direction " << direction;
    }
}

// --- Bad input

TEST_F(CurveCalcTest, EmptyWindowAnswersZeroOrRaisesOutOfRange)
{
    // Questions that need a position in the window raise out_of_range when there is no frame,
    // while lengths, maxima, means and run searches answer with zero or an empty list.
    const VCurveCalc w;
    const VSituation& s = Situation();
    EXPECT_THROW(w.GetMiddleCoord(), std::out_of_range);
    EXPECT_THROW(w.GetFirstCoord(), std::out_of_range);
    EXPECT_THROW(w.GetLastCoord(), std::out_of_range);
    EXPECT_THROW(w.GetSituationSpeeds(s), std::out_of_range);
    EXPECT_THROW(w.GetSituationMinSpeeds(s), std::out_of_range);
    EXPECT_THROW(w.GetRadius(s), std::out_of_range);
    EXPECT_THROW(w.IsShortOnSwitch(s), std::out_of_range);
    EXPECT_THROW(w.GetMedianCoordAboveSpeed(0, 100, s), std::out_of_range);
    EXPECT_EQ(w.GetLength(), 0);
    CurveExpectSamePoint(w.GetMaxAnp(0, s), VPoint(0, 0), "anp");
    CurveExpectSamePoint(w.GetMaxPsi(0, s), VPoint(0, 0), "psi");
    CurveExpectSamePoint(w.GetMaxTapSlope(0), VPoint(0, 0), "tap");
    EXPECT_EQ(w.GetMeanAnp(0, 100, s), 0);
    EXPECT_EQ(w.GetZeroLineAnpRange(0, s), 0);
    EXPECT_EQ(w.GetZeroLineLevelAtMiddle(s), 0);
    // An empty window fails even a limit of 0 %: without frames there is no share to compare.
    EXPECT_FALSE(w.IsValidShareAtLeast(0));
    EXPECT_TRUE(w.FindHorizontalAnpRuns(0, s).empty());
    EXPECT_TRUE(w.FindPsiRuns(0, s).empty());
}

TEST_F(CurveCalcTest, NoNonFiniteResultFromDegenerateFrames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All on one coordinate with speeds (500) and without (1950); some
    // values not a number; a spread-out window with NaN values.
    for (double x0 : {500.0, 1950.0})
        for (double step : {0.0, 1.0})
        {
            // With a step of 0 the 30 frames share one coordinate, so spans are 0 and a division
            // by one would give infinity or not a number.
            VCurveCalc w;
            for (int i = 0; i < 30; ++i)
            {
                FrameValues v;
                // A single value that is not a number would spoil a plain mean for good; the sign
                // check below shows that it is left out.
                v.curv = i == 4 ? nan : 10;
                // The different periods mix the bad values: frame 0 has them in all four channels,
                // frame 5 only in curvature S, frame 28 in curvature F and level F.
                v.curvS = i % 5 == 0 ? nan : 50;
                v.curvF = i % 4 == 0 ? nan : 50;
                v.levelS = i % 6 == 0 ? nan : 3.0 * i;
                v.levelF = i % 7 == 0 ? nan : 2.0 * i;
                w.AddFrame(CurveFrame(x0 + step * i, v));
            }
            EXPECT_EQ(w.GetSign(), 1);
            for (VTrainCategory c : {VTrainCategory(0), VTrainCategory(4)})
            {
                const std::string at = std::to_string(x0) + " step " + std::to_string(step);
                for (const VPoint& p : {w.GetMaxAnp(c, Situation()), w.GetMaxPsi(c, Situation()),
                                        w.GetMaxTapSlope(c), w.GetMaxAnpAtSpeed(c, 100),
                                        w.GetMaxPsiAtSpeed(c, 100)})
                {
                    EXPECT_TRUE(std::isfinite(p.coordinate)) << at;
                    EXPECT_TRUE(std::isfinite(p.value)) << at;
                }
                EXPECT_TRUE(std::isfinite(w.GetMeanAnp(c, 100, Situation()))) << at;
                EXPECT_TRUE(std::isfinite(w.GetZeroLineAnpRange(c, Situation()))) << at;
                for (const auto& runs :
                     {w.FindHorizontalAnpRuns(c, Situation()), w.FindPsiRuns(c, Situation())})
                    for (const VExcessPtr& r : runs)
                        for (const VPoint& p : r->GetPoints())
                            EXPECT_TRUE(std::isfinite(p.value)) << at;
            }
        }
}

// --- Speed lookup by SPEED_CHANGE_ALGORITHM, read once per process

void CurveTestSpeedChild(int algorithm)
{
    rtkit::Detect();
    const VSituation situation(curvekit::MakeCurveAprinfo());
    // Makes sure the option file reached this process; otherwise the checks below could run
    // against another algorithm.
    EXPECT_EQ(SPEED_CHANGE_ALGORITHM::Instance().value, algorithm);
    // The lowest speeds over the element that holds 1350 reach beyond the
    // speeds at 1350 (120).
    if (algorithm == 3)
    {
        EXPECT_LT(VCurveCalc::GetFrameSpeed(1350, 0, situation), 120);
    }
    // The points lie just before the speed change at 1000, exactly on it, past the one at 1300,
    // and inside the curve that begins at 1400.
    for (double x : {995.0, 1000.0, 1350.0, 1450.0})
    {
        const int32_t got = VCurveCalc::GetFrameSpeed(x, 0, situation);
        const VSpeeds tap = GetTapSpeeds(x, situation);
        if (algorithm == 1)
        {
            EXPECT_EQ(got, situation.GetSpeeds(x).GetSpeed(0)) << x;
            EXPECT_EQ(tap, situation.GetSpeeds(x)) << x;
        }
        else if (algorithm == 2)
        {
            // Algorithm 2 smooths the frame speed only; the tap speeds stay the plain ones of the
            // coordinate, as with algorithm 1.
            EXPECT_EQ(got, situation.GetSmoothedSpeed(x, 0)) << x;
            EXPECT_EQ(tap, situation.GetSpeeds(x)) << x;
        }
        else
        {
            // Algorithm 3 takes the lowest speeds over the whole plan element around x, for the
            // frame speed and the tap speeds alike.
            const VInterval e = situation.GetZeroLinePlanElementRange(x);
            const VSpeeds lowest = situation.GetMinSpeedsOnRange(e.begin, e.end);
            EXPECT_EQ(got, lowest.GetSpeed(0)) << x;
            EXPECT_EQ(tap, lowest) << x;
        }
    }
    // Stands last, so the mark is set only after the checks above have run.
    testprofile::MarkChildRan();
}

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary run, where the option
// file is not prepared. The parent test below builds the name from the text and the number, so a
// renamed child has to be renamed there too.
TEST(CurveCalcChild, DISABLED_SpeedAlgorithm1)
{
    CurveTestSpeedChild(1);
}
TEST(CurveCalcChild, DISABLED_SpeedAlgorithm2)
{
    CurveTestSpeedChild(2);
}
TEST(CurveCalcChild, DISABLED_SpeedAlgorithm3)
{
    CurveTestSpeedChild(3);
}

TEST(CurveCalc, FrameSpeedBySpeedChangeAlgorithm)
{
    for (int algorithm : {1, 2, 3})
    {
        const auto root = testprofile::MakeTempFolder("curve_speed");
        // The file has to exist before the child starts, as the child reads the setting just once.
        testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                               "SPEED_CHANGE_ALGORITHM=" + std::to_string(algorithm) + "\n");
        // EXPECT rather than ASSERT lets a failed child through to the clean-up below and to the
        // remaining algorithms.
        EXPECT_EQ(testprofile::RunChildTest("CurveCalcChild.DISABLED_SpeedAlgorithm" +
                                                std::to_string(algorithm),
                                            root),
                  0)
            << algorithm;
        std::filesystem::remove_all(root);
    }
}
} // namespace
