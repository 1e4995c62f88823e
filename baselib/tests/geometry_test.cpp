/*
 * Checks the geometry and statistics helpers: lines, circles, unit conversions, angle and slope
 * texts, robust and running fits, and sliding windows. Functions with one numeric result share a
 * table, while the classes are fed value by value and compared with a known line, a few
 * hand-worked numbers or a plain two-pass calculation. Faults are checked by their message, which
 * must name the source file by its full path.
 */
#include "baselib/geometry.h"
#include "baselib/statistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr double pi = std::numbers::pi;

// The geometry faults carry the full source path, not the short name.
void ExpectFullPathFault(const std::function<void()>& f, const std::string& sourceFile)
{
    try
    {
        f();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // MatchesRegex has to match the whole text, so the path must start at '/' and nothing may
        // follow the line number.
        EXPECT_THAT(e.what(), testing::MatchesRegex("Exception raised at /.*/baselib/" +
                                                    sourceFile + ":[0-9]+"));
    }
}
} // namespace

TEST(Geometry, NumericCases)
{
    // The largest double is what the unbounded conversion returns for a curvature of 0, in place
    // of a division by zero.
    constexpr double big = std::numeric_limits<double>::max();
    // A line is held as A * x + B * y + C = 0, so y = 0 has A = 0, B = -1 and C = 0. The points
    // (0, 1) and (2, 5) give slope 2 and y = 7 at x = 3. A vertical line, with B = 0, reports
    // slope 0.
    struct Case
    {
        const char* name;
        // The actual values are computed while the table is built, so an exception in one row ends
        // the test before any row is compared. A tolerance of 0 asks for the exact value.
        double actual, expected, tolerance;
    } cases[] = {
        {"circle x", CircleThroughPoints({0, 0}, {1, 1}, {2, 0}).x, 1, 1e-12},
        {"circle y", CircleThroughPoints({0, 0}, {1, 1}, {2, 0}).y, 0, 1e-12},
        {"circle r", CircleThroughPoints({0, 0}, {1, 1}, {2, 0}).radius, 1, 1e-12},
        {"horizontal a", VLine(point_t{0, 0}, point_t{2, 0}).GetA(), 0, 0},
        {"horizontal b", VLine(point_t{0, 0}, point_t{2, 0}).GetB(), -1, 0},
        {"horizontal c", VLine(point_t{0, 0}, point_t{2, 0}).GetC(), 0, 0},
        {"horizontal y", VLine(point_t{0, 0}, point_t{2, 0}).GetY(123.5), 0, 0},
        {"line y", VLine(point_t{0, 1}, point_t{2, 5}).GetY(3), 7, 1e-12},
        {"line slope", VLine(point_t{0, 1}, point_t{2, 5}).GetSlope(), 2, 1e-12},
        {"vertical slope", VLine(1, 0, -3).GetSlope(), 0, 0},
        {"y = value", VLine(4.5).GetY(-10), 4.5, 0},
        {"angle line", VLine(point_t{1, 1}, VAngle(pi / 4)).GetY(3), 3, 1e-12},
        {"parallel x", VLine(2.0).Intersect(VLine(3.0)).x, 0, 0},
        {"parallel y", VLine(2.0).Intersect(VLine(3.0)).y, 0, 0},
        {"cross x", VLine(point_t{0, 0}, point_t{1, 1}).Intersect(VLine(2.0)).x, 2, 1e-12},
        {"cross y", VLine(point_t{0, 0}, point_t{1, 1}).Intersect(VLine(2.0)).y, 2, 1e-12},
        {"angle between", AngleBetweenLines(VLine(point_t{0, 0}, point_t{1, 1}), VLine(0.0)),
         pi / 4, 1e-12},
        {"anp", CalcAnp(100, 50, 100), 100.0 * 100 * 50 / 650000 - 0.61, 1e-12},
        {"psi", CalcPsi(36, 0, 1, 0, 10), 1.0, 1e-12},
        {"psi same x", CalcPsi(36, 0, 1, 5, 5), 0, 0},
        {"radius 0.5", CurvatureToRadius(0.5), 50000, 0},
        {"radius -100", CurvatureToRadius(-100), -500, 0},
        {"radius unbounded 0", CurvatureToRadiusUnbounded(0), big, 0},
        {"versine small", VersineToRadius(0.5), 50000, 0},
        {"versine 10", VersineToRadius(10), 0.5 * std::sqrt(0.0001 + 319.57 + 5089.4 / 0.0001),
         1e-9},
        {"versine -10", VersineToRadius(-10), -0.5 * std::sqrt(0.0001 + 319.57 + 5089.4 / 0.0001),
         1e-9},
        {"scale round trip", ScaleDown1_4017(ScaleUp1_4017(7)), 7, 1e-12},
        {"kmh", KmhToMetresPerSecond(36), 10, 1e-12},
        {"round 2.5", Round(2.5), 3, 0},
        {"round -2.5", Round(-2.5), -2, 0},
        {"round digits -1", Round(3.14159, -1), 3.14159, 0},
        {"round digits 2", Round(3.14159, 2), 3.14, 1e-12},
        {"round to", RoundTo(7.4, 2.5), 7.5, 1e-12},
        {"percent difference", PercentDifference(200, 150), 25, 0},
        {"relative difference", RelativeDifference(150, 50), 100, 0},
        {"percent of", PercentOf(5, 10, 10), 5, 1e-12},
        {"value of percent", ValueOfPercent(5, 10, 10), 5, 1e-12},
        {"trapezoid", TrapezoidArea({1, 2}, {3, 4}), 6, 0},
        {"score 0.2", StatisticScore(0.2), 250, 1e-9},
        {"score 0.42", StatisticScore(0.42), 235, 1e-9},
        {"score 1.0", StatisticScore(1.0), 120, 1e-9},
        {"score 3", StatisticScore(3), 15, 1e-9},
        {"score NaN", StatisticScore(std::nan("")), 0, 0},
        {"mean4 no counts", WeightedMean4(1, 2, 3, 4, 0, 0, 0, 0), -1, 0},
        {"mean4", WeightedMean4(2.1f, 0, 2, 3, 1, 0, 1, 1), (1.0 + 1.0 + 1.0) / 3, 1e-6},
        {"mean4 experiment", WeightedMean4Experiment(0, 0, 0, 3, 0, 0, 0, 1), 1.5, 1e-12},
        {"geo one degree", GeoDistance(0, 0, pi / 180, 0), 111130, 10},
        {"gauss peak", GaussianDensity(0, 0, 1), 1 / std::sqrt(2 * pi), 1e-12},
        {"dms degrees", AngleWholeDegrees(VAngle(12, 30, 15)), 12, 0},
        {"dms minutes", AngleWholeMinutes(VAngle(12, 30, 15)), 30, 0},
        {"dms seconds", AngleSeconds(VAngle(12, 30, 15)), 15, 1e-6},
        {"rotate", double(RotateLeft32(0x80000001u, 33)), 3, 0},
    };
    // Some rows show limits and rounding: a curvature of -100 gives 50000 / -100 = -500, while 0.5
    // would give 100000 and is held at 50000. Halves round upwards, so 2.5 gives 3 and -2.5 gives
    // -2. A rotation by 33 is one by 33 - 32 = 1 and turns 0x80000001 into 3.
    for (const auto& c : cases)
        EXPECT_NEAR(c.actual, c.expected, c.tolerance) << c.name;

    // Intersect answers (0, 0) for parallel lines, which a real crossing can give too; IsParallel
    // tells the two apart.
    EXPECT_TRUE(VLine(2.0).IsParallel(VLine(3.0)));
    EXPECT_TRUE(IsRadiusInRange(1));
    // The limit 50000, which the conversions return for nearly straight curves, itself counts as
    // out of range.
    EXPECT_FALSE(IsRadiusInRange(50000));
}

TEST(Geometry, Texts)
{
    // A slope is written as one over its inverse, 1 / 0.02 = 50, and one of 0.01 or less in size
    // as "0". At minus half a degree the whole degrees are 0 and carry no sign, so the minus has
    // to be written separately. The compact form leaves out zero parts, and a zero angle gives an
    // empty text.
    struct Case
    {
        std::wstring actual, expected;
    } cases[] = {
        {SlopeToText(0.01), L"0"},
        {SlopeToText(-0.004), L"0"},
        {SlopeToText(0.02), L"1/50"},
        {SlopeToText(-0.025), L"-1/40"},
        {AngleToDmsText(VAngle(12, 30, 0)), L"12°30'0\""},
        {AngleToDmsText(VAngle(-0.5 * pi / 180)), L"-0°30'0\""},
        {AngleToDmsTextCompact(VAngle(12, 0, 0)), L"12°"},
        {AngleToDmsTextCompact(VAngle(0.0)), L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Geometry, FaultsCarryTheFullPath)
{
    // Three points on one line have no circle through them.
    ExpectFullPathFault([] { CircleThroughPoints({0, 0}, {1, 1}, {2, 2}); }, "geometry.cpp");
    // Four points are refused although three are accepted below, so having more than three is not
    // enough for a line.
    for (size_t n : {0, 1, 2, 4})
    {
        VResistantLine line;
        for (size_t i = 0; i < n; ++i)
            line.points.push_back({double(i), double(i)});
        ExpectFullPathFault([&] { line.GetLine(); }, "statistics.cpp");
    }
    VResistantLine three;
    three.points = {{0, 1}, {1, 3}, {2, 5}};
    // The three points lie on y = 2x + 1, which gives 21 at x = 10.
    EXPECT_NEAR(three.GetLine().GetY(10), 21, 1e-9);
}

TEST(VResistantLine, OutlierDoesNotMoveTheLine)
{
    // Ten points lie on y = 2x + 1 and the one at x = 5 has 100 in place of 11. A least-squares
    // line would keep the slope, as 5 is the mean x, but rise by 89 / 11 = 8.09, so the heights
    // are what prove the outlier has no effect.
    VResistantLine line;
    // Out of order on purpose: the fit sorts by x.
    for (int x : {10, 3, 0, 7, 5, 1, 9, 2, 8, 4, 6})
        line.points.push_back({double(x), x == 5 ? 100.0 : 2.0 * x + 1});
    EXPECT_TRUE(line.IsReady());
    VLine l = line.GetLine();
    EXPECT_EQ(l.GetSlope(), 2.0);
    EXPECT_EQ(l.GetY(0), 1.0);
    EXPECT_EQ(l.GetY(10), 21.0);
    line.Clear();
    EXPECT_FALSE(line.IsReady());
}

TEST(RunningStatistics, AgreeWithTwoPass)
{
    // The fixed seed repeats the same sequence in each run, and both calculations see the same
    // numbers.
    std::mt19937_64 rng(42);
    std::normal_distribution<double> nx(5, 3), noise(0, 1);
    std::vector<double> xs, ys;
    VRunningStats stats;
    VCorrelation corr;
    for (int i = 0; i < 1000; ++i)
    {
        double x = nx(rng), y = 0.7 * x + noise(rng);
        xs.push_back(x);
        ys.push_back(y);
        stats.Put(x);
        corr.Put(x, y);
    }
    // The means must be complete before the second loop can take deviations from them.
    double n = double(xs.size()), mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        mx += xs[i] / n;
        my += ys[i] / n;
    }
    // The sums are divided by n, not n - 1, and the running classes have to use the same divisor
    // to agree.
    double vx = 0, vy = 0, cxy = 0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        vx += (xs[i] - mx) * (xs[i] - mx) / n;
        vy += (ys[i] - my) * (ys[i] - my) / n;
        cxy += (xs[i] - mx) * (ys[i] - my) / n;
    }
    EXPECT_EQ(stats.GetCount(), 1000u);
    EXPECT_NEAR(stats.GetMean(), mx, 1e-9);
    EXPECT_NEAR(stats.GetVariance(), vx, 1e-9);
    EXPECT_NEAR(corr.GetCovariance(), cxy, 1e-9);
    EXPECT_NEAR(corr.GetCorrelation(), cxy / std::sqrt(vx * vy), 1e-9);

    VRunningStats one;
    EXPECT_EQ(one.Put(4), 4); // the mean for the first value
    // The mean of 4 and 6 is 5, so the variance is (1 + 1) / 2 = 1; a divisor of n - 1 would give
    // 2.
    EXPECT_EQ(one.Put(6), 1); // then the variance
}

TEST(SlidingWindows, RegressionAverageAndRange)
{
    VLinearRegression reg;
    // This point lies far off the line of the others, so the exact slope below holds only if
    // PopFront also takes it out of the fit.
    reg.Put({100, 0}); // dropped below
    for (int x = 0; x < 5; ++x)
        reg.Put({double(x), 3.0 * x - 2});
    reg.PopFront();
    EXPECT_EQ(reg.GetCount(), 5u);
    EXPECT_EQ(reg.GetFrontX(), 0);
    EXPECT_NEAR(reg.GetLine().GetSlope(), 3, 1e-12);
    EXPECT_NEAR(reg.GetLine().GetY(0), -2, 1e-12);
    VLinearRegression single;
    single.Put({1, 1});
    // One point has no spread in x to give a slope; B is then epsilon and not 0.
    EXPECT_EQ(single.GetLine().GetB(), std::numeric_limits<double>::epsilon());

    VMovingAverage avg;
    EXPECT_EQ(avg.GetMean(), 0);
    // Put returns the running sum, 2 and then 2 + 4 = 6, while GetMean divides it by the count. An
    // empty window has mean 0.
    EXPECT_EQ(avg.Put(2), 2);
    EXPECT_EQ(avg.Put(4), 6);
    EXPECT_EQ(avg.GetMean(), 3);
    avg.Clear();
    EXPECT_EQ(avg.GetMean(), 0);

    VMinMaxWindow window;
    EXPECT_EQ(window.GetRange(), 0);
    // Only the y values count for the range: 7 - 3 = 4.
    for (double y : {3, 7, 5})
        window.Put({0, y});
    EXPECT_EQ(window.GetRange(), 4);
    // Points gives access to the stored points themselves, so after a change made there Recompute
    // has to find the limits again: without the 3 the range is 7 - 5 = 2.
    window.Points().pop_front();
    window.Recompute();
    EXPECT_EQ(window.GetRange(), 2);
}
