// Body accelerations, the comfort indicator, tilt and course curvature with
// their overstep lists, over rides written to a measurement file.
#include "calclib/calc/ride_comfort.h"
#include "calclib/oversteps/ride_comfort_lists.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Gives the start and end of the records in list order, so that one comparison checks the number,
// order and bounds of the runs.
std::vector<std::pair<double, double>> ComfortRunsOf(const VOverstepList& list)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& r : list.GetRecords())
        out.emplace_back(r->start, r->end);
    return out;
}

// Builds a run without a ride: the values stand one metre apart from 500 m on, so {v, v} covers
// 500 to 501 m.
VExcess ComfortRunOf(std::initializer_list<double> values)
{
    std::deque<VPoint> points;
    double x = 500;
    for (double v : values)
        points.emplace_back(x++, v);
    return VExcess(points);
}
} // namespace

TEST(SummaryAcceleration, RunsOfOneMetreOrLessGiveNoOverstep)
{
    // F2 closes 1.5..2.0 (1 m) when 2.5 arrives; F3 closes 2.5 alone, F2 the
    // second 2.0 alone.
    std::vector<float> vertical = compfix::Values(40, 0.5f);
    const float run[] = {1.0f, 1.5f, 2.0f, 2.5f, 2.0f, 1.0f};
    for (uint64_t k = 0; k < 6; ++k)
        vertical[10 + k] = run[k];
    // With a horizontal acceleration of 0 the summary value equals the vertical one, so the run
    // above can be read directly as the tested values.
    compfix::Ride ride(40, {{49, vertical}, {50, compfix::Values(40, 0.0f)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(181)) << ds.message;
    EXPECT_TRUE(ds.summaryAccelerationOversteps.IsLoaded());
    EXPECT_TRUE(ds.summaryAccelerationOversteps.GetRecords().empty());
    // Loading the overstep list 181 has also loaded 180, the parameter it is searched in.
    EXPECT_TRUE(ds.IsLoaded(180));
    EXPECT_FLOAT_EQ(ds.GetParameter(180).GetValues()[13], 2.5f);
}

TEST(SummaryAcceleration, DegreeFromTheRoundedValueAndTheRunAtTheEnd)
{
    // sqrt(1.8² + 1.5²) = 2.343 in frames 10..13; 1.5 over the last four
    // frames, still open at the end of the ride.
    std::vector<float> vertical = compfix::Values(40, 0.5f);
    for (uint64_t i = 10; i <= 13; ++i)
        vertical[i] = 1.8f;
    // The horizontal part is 0 here, so the value is 1.5 itself. No lower value follows to close
    // the run, so the end of the data must do it.
    for (uint64_t i = 36; i < 40; ++i)
        vertical[i] = 1.5f;
    std::vector<float> horizontal = compfix::Values(40, 0.0f);
    for (uint64_t i = 10; i <= 13; ++i)
        horizontal[i] = 1.5f;
    compfix::Ride ride(40, {{49, vertical}, {50, horizontal}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(181)) << ds.message;
    const auto& records = ds.summaryAccelerationOversteps.GetRecords();
    // Frame i lies at 100 + i metres, so frames 10..13 give 110 to 113 m. The assertion also
    // guards the indexing of both records below.
    ASSERT_EQ(ComfortRunsOf(ds.summaryAccelerationOversteps),
              (std::vector<std::pair<double, double>>{{110, 113}, {136, 139}}));
    EXPECT_DOUBLE_EQ(records[0]->value, 2.34);
    EXPECT_EQ(records[0]->degree, 3);
    EXPECT_EQ(records[0]->type, 20002u);
    EXPECT_EQ(records[0]->length, 3);
    EXPECT_EQ(records[0]->GetGroup(), 2);
    EXPECT_DOUBLE_EQ(records[1]->value, 1.5);
    EXPECT_EQ(records[1]->degree, 2);

    // The band edges on the two-decimal value.
    const VAprinfo a = sitfix::MakeAprinfo();
    // The upper edge belongs to the lower band: 2.3 is still degree 2 and 2.31 already 3, 3.0 is 3
    // and 3.01 is 4. The sign does not count, as -2.5 gives degree 3.
    const std::pair<double, int32_t> cases[] = {{2.3, 2}, {2.31, 3}, {3.0, 3}, {3.01, 4},
                                                {1.1, 1}, {-2.5, 3}};
    for (const auto& [v, degree] : cases)
        EXPECT_EQ(VSummaryAccelerationOverstep(ComfortRunOf({v, v}), a).degree, degree) << v;
}

TEST(ComfortIndicator, ValueFromTheWindowMeanAndRange)
{
    // A constant integral acceleration of 1 at 60 km/h: the 33.3 m window
    // has mean 1 and range 0 (13.05), and 0 where it reaches past the ride.
    compfix::Ride ride(100, {{49, compfix::Values(100, 1.0f)},
                             {50, compfix::Values(100, 0.0f)},
                             {51, compfix::Values(100, 0.0f)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(183)) << ds.message;
    const std::vector<float>& v = ds.GetParameter(183).GetValues();
    // 100 * (0.0846 * 0 + 0.1305 * 1) = 13.05. The window reaches about 16.7 m to each side, so it
    // fits around frame 50, but from frame 5 it would begin before the ride and from frame 95 end
    // after it.
    EXPECT_NEAR(v[50], 13.05, 1e-4);
    EXPECT_EQ(v[5], 0.0f);
    EXPECT_EQ(v[95], 0.0f);
}

TEST(ComfortIndicator, WindowStatisticsMatchTheParameterOnes)
{
    // Varying speeds and values: the indicator is what the parameter's own
    // speed-window mean and range give, frame by frame.
    const uint64_t n = 1500;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 3.0f);
    std::vector<float> vertical(n), speed(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        vertical[i] = value(random);
        // Speeds run through 0 to 259 km/h, so the two-second windows vary from no length at all
        // to about 144 m, and near both ends of the ride some do not fit.
        speed[i] = static_cast<float>((i * 7) % 260);
    }
    vertical[0] = 0; // the mean counts only inside the non-zero span
    compfix::Ride ride(n, {{49, vertical},
                           {50, compfix::Values(n, 0.0f)},
                           {51, compfix::Values(n, 0.0f)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(182)) << ds.message;
    VParameter& integral = ds.GetParameter(182);
    // The varying speed goes into a parameter of its own, and the calculation is called directly
    // with it instead of through the data set.
    VParameter speedParam;
    speedParam.Create(n, 0, 0.0f);
    speedParam.GetValues() = speed;
    VParameter out;
    out.Create(n, 0, 0.0f);
    CalcComfortIndicator(integral, speedParam, ds.absCoord, out);
    for (uint64_t i = 0; i < n; ++i)
    {
        const double m = integral.GetMeanBySpeed(i, 2, ds.absCoord, speedParam);
        const double r = integral.GetRangeBySpeed(i, 2, ds.absCoord, speedParam);
        // The reference formula takes the range and the size of the mean, so a negative mean
        // counts like a positive one. The statistics come from the parameter's own methods,
        // independently of VRangeStatistics.
        const double expected = 100 * std::max(0.0, 0.0846 * r + 0.1305 * std::fabs(m));
        ASSERT_NEAR(out.GetValues()[i], expected, 1e-3) << i;
    }
    // Every short range, block edges included.
    const VRangeStatistics stats(integral);
    // Takes the 20100 pairs with a <= b below 200, single frames included. ASSERT stops at the
    // first difference instead of reporting thousands.
    for (uint64_t a = 0; a < 200; ++a)
        for (uint64_t b = a; b < 200; ++b)
        {
            ASSERT_NEAR(stats.Range(a, b), integral.GetRange(a, b), 1e-6) << a << " " << b;
            ASSERT_NEAR(stats.Mean(a, b), integral.GetMean(a, b), 1e-6) << a << " " << b;
        }
    // Bounds outside the data, NoFrame or n, one past the last frame, answer 0.
    EXPECT_EQ(stats.Range(VParameter::NoFrame, 10), 0);
    EXPECT_EQ(stats.Mean(10, n), 0);
}

TEST(ComfortIndicator, OverstepsAboveTenToWholeUnits)
{
    // 10.4 rounds to 10 and starts nothing; 10.5 rounds to 11. The last run
    // is still open at the end of the ride.
    compfix::Ride ride(40, {});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(4));
    // The ride has no acceleration channels, so 183 could not be calculated here. Filling it by
    // hand gives 184 its source and sets the exact values around the rounding edge.
    VParameter& comfort = ds.GetParameter(183);
    comfort.Create(40, 0, 0.0f);
    for (uint64_t i = 5; i <= 8; ++i)
        comfort.GetValues()[i] = 10.4f;
    for (uint64_t i = 12; i <= 14; ++i)
        comfort.GetValues()[i] = 10.5f;
    comfort.GetValues()[13] = 25.2f;
    for (uint64_t i = 38; i < 40; ++i)
        comfort.GetValues()[i] = 12.0f;
    ASSERT_TRUE(ds.Load(184)) << ds.message;
    const auto& records = ds.comfortIndicatorDiscreteOversteps.GetRecords();
    ASSERT_EQ(ComfortRunsOf(ds.comfortIndicatorDiscreteOversteps),
              (std::vector<std::pair<double, double>>{{112, 114}, {138, 139}}));
    // The value is the highest of the run in whole units: 25.2 becomes 25.
    EXPECT_EQ(records[0]->value, 25);
    EXPECT_EQ(records[0]->type, 20001u);
    EXPECT_EQ(records[0]->degree, 0);
    EXPECT_EQ(records[0]->length, 2);
    // 113 m is the place of the 25.2 peak and also the middle of the run.
    EXPECT_DOUBLE_EQ(records[0]->absCoord, 113);
}

TEST(ComfortIndicator, MissingSourceNamesTheType)
{
    compfix::Ride ride(40, {});
    VDataSet ds;
    compfix::Open(ds, ride);
    EXPECT_FALSE(ds.Load(183));
    // The message names the type that was asked for, not the source that could not be loaded. The
    // load returns false and leaves the parameter unloaded.
    EXPECT_EQ(ds.message, dsfix::NotLoadedText(183, L"Необходимый параметр не загружен"));
    EXPECT_FALSE(ds.GetParameter(183).IsLoaded());
    EXPECT_FALSE(ds.Load(179));
    EXPECT_EQ(ds.message, dsfix::NotLoadedText(179, L"Необходимый параметр не загружен"));
}

TEST(Tilt, AngleOrFaultWhereNoAngleCanBeTaken)
{
    // LEVEL is the fixture's ramp 1 + i.
    std::vector<float> width = compfix::Values(10, 1520.0f);
    // Two ways to have no angle: a width of 0 cannot divide, and 4 / 2 = 2 lies outside the range
    // of the arcsine. Both frames must give 0 with the fault mark instead of a NaN.
    width[2] = 0;
    width[3] = 2; // level 4 over width 2
    compfix::Ride ride(10, {{31, width}});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(179)) << ds.message;
    const VParameter& tilt = ds.GetParameter(179);
    // At frame 5 the ramp gives level 6, so the tilt is asin(6 / 1520), in radians.
    EXPECT_FLOAT_EQ(tilt.GetValues()[5], static_cast<float>(std::asin(6.0 / 1520.0)));
    EXPECT_FALSE(tilt.IsCorrupt(5));
    for (uint64_t i : {2, 3})
    {
        EXPECT_EQ(tilt.GetValues()[i], 0.0f) << i;
        EXPECT_TRUE(tilt.IsCorrupt(i)) << i;
    }
}

TEST(CourseCurvature, SlopeOfTheCourseTimesFiftyThousand)
{
    compfix::Ride ride(200, {});
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(4));
    // A course rising 0.001 per metre.
    ds.course.Create(200, 0, 0.0f);
    // Frames are one metre apart from 100 m on, so the course equals 0.001 times the coordinate
    // and its slope is the same everywhere.
    for (uint64_t i = 0; i < 200; ++i)
        ds.course.GetValues()[i] = static_cast<float>(0.001 * (100.0 + i));
    ASSERT_TRUE(ds.Load(117)) << ds.message;
    const std::vector<float>& curvature = ds.GetParameter(117).GetValues();
    // 0.001 * 50000 = 50. Frames within 20 of either end are left out, so nothing is said about
    // the values there; the tolerance leaves room for the rounding of the course to float.
    for (uint64_t i = 20; i < 180; i += 7)
        EXPECT_NEAR(curvature[i], 50.0, 1e-2) << i;
}
