// Profile irregularities over half-waves and body accelerations.
#include "calclib/tests/detection/rail_detector_kit.h"

#include "calclib/detection/profile_detectors.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/ride_quality_oversteps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// 80/60/60 on km 1, 120/80/80 on km 2.
class ProfileDetectorTest : public setkit::DetectorSetTest
{
protected:
    // One way serves both speed cases: coordinates below 1000 stand on km 1 at 80 km/h and those
    // above on km 2 at 120, so a test picks the norm by where it places its points.
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        replaykit::UseReplayWay(
            railkit::TwoKmWay(VSpeeds(80, 60, 60), VSpeeds(120, 80, 80)).Build());
    }

    // Frames of profile differences (x, value); the records held after the
    // last, after Flush when asked.
    static std::vector<VBasicOverstepPtr>
    Profile(const std::vector<std::pair<double, double>>& points, bool flush = false)
    {
        // Every call starts a fresh detector, so a test can add a point and replay the whole list
        // without a half-wave left over from the call before.
        VProfileOverstepDetector detector;
        for (const auto& [x, v] : points)
        {
            auto f = setkit::FrameAt(x);
            // The channel gets a tenth of the given value and the record is expected to give it
            // back tenfold: 45 goes in as 4.5 and comes out as 45.
            railkit::SetValid(f->profile, v / 10);
            railkit::SetValid(f->midProfile, 0);
            detector.Put(f);
        }
        return railkit::Records(detector, flush);
    }

    // value over [a, b] a metre apart.
    static void Span(std::vector<std::pair<double, double>>& points, double a, double b, double v)
    {
        // Both ends are included, so [100, 106] yields seven points. Whole-metre steps from a
        // whole start are exact in a double, so the last point is not lost to rounding.
        for (double x = a; x <= b; x += 1)
            points.emplace_back(x, v);
    }
};
} // namespace

TEST_F(ProfileDetectorTest, ZeroCountsPositiveAndTheSignChangeClosesTheHalfWave)
{
    std::vector<std::pair<double, double>> points{{99, 3}};
    Span(points, 100, 106, 45);
    points.emplace_back(107, 0);
    EXPECT_TRUE(Profile(points).empty()) << "0 does not change the sign";
    // The first negative point closes the half-wave held since 99. The run above the norm inside
    // it covers 100 to 106, which puts its middle at (100 + 106) / 2 = 103.
    points.emplace_back(108, -2);
    const auto records = Profile(points);
    ASSERT_EQ(records.size(), 1u);
    const VBasicOverstep& r = *records[0];
    EXPECT_EQ(r.type, 90u);
    EXPECT_EQ(r.value, 45);
    EXPECT_EQ(r.start, 99) << "the half-wave's first point";
    EXPECT_EQ(r.end, 107) << "its last point before the sign change";
    EXPECT_EQ(r.absCoord, 103) << "the run's middle";
}

TEST_F(ProfileDetectorTest, KindsBySpeedLengthAndOpenRuns)
{
    struct Case
    {
        const char* name;
        double a;
        double value;
        // Empty when nothing is reported.
        std::wstring comment;
    };
    // At each speed one value is reported and one is not, so a norm that moved past 40 or 45 would
    // fail here. The comment tells which kind made the record.
    const Case cases[] = {
        {"45 at 80: kind 0 only", 100, 45, L"?"},   {"40 at 80", 100, 40, L""},
        {"45 at 120: kind 1 only", 1100, 45, L"В"}, {"40 at 120", 1100, 40, L""},
        {"61 at 80: kind 2", 100, 61, L"П"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<double, double>> points;
        // Eleven points make a run of 10 m, twice the 5 m tested further down, so length does not
        // decide these cases. The 0 after it ends the run and the -1 ends the half-wave.
        Span(points, c.a, c.a + 10, c.value);
        points.emplace_back(c.a + 11, 0);
        points.emplace_back(c.a + 12, -1);
        const auto records = Profile(points);
        if (c.comment.empty())
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_TRUE(records[0]->HasComment(c.comment)) << c.name;
    }

    // Length is taken from the first to the last high point: 104.9 - 100 = 4.9 is too short,
    // although the 0 comes 5.5 m after the start. In the next case 105 - 100 = 5 is enough, so the
    // minimum itself counts.
    EXPECT_TRUE(Profile({{100, 65},
                         {101, 65},
                         {102, 65},
                         {103, 65},
                         {104, 65},
                         {104.9, 65},
                         {105.5, 0},
                         {106, -1}})
                    .empty())
        << "4.9 m";
    EXPECT_EQ(Profile({{100, 65},
                       {101, 65},
                       {102, 65},
                       {103, 65},
                       {104, 65},
                       {105, 65},
                       {105.5, 0},
                       {106, -1}})
                  .size(),
              1u)
        << "5 m";

    std::vector<std::pair<double, double>> open;
    Span(open, 100, 110, 45);
    // Flush alone does not rescue a run that no lower point has ended. The 0 added at 111 ends it,
    // after which Flush reports it without waiting for a sign change.
    EXPECT_TRUE(Profile(open, true).empty()) << "a run open at the half-wave's end";
    open.emplace_back(111, 0);
    EXPECT_EQ(Profile(open, true).size(), 1u) << "Flush processes the half-wave held";

    // A run with a corrupt point is not kept.
    VProfileOverstepDetector corrupt;
    for (double x = 100; x <= 112; x += 1)
    {
        auto f = setkit::FrameAt(x);
        // The zeros at 111 and 112 end the run, so an open end cannot be why nothing is reported.
        // The valid stretches beside the corrupt point, 100 to 104 and 106 to 110, are 4 m each
        // and too short to count alone.
        railkit::SetValid(f->profile, x < 111 ? 4.5 : 0, x == 105);
        railkit::SetValid(f->midProfile, 0);
        corrupt.Put(f);
    }
    EXPECT_TRUE(railkit::Records(corrupt, true).empty());
}

TEST_F(ProfileDetectorTest, OfEqualAmplitudesTheLowerKindsRunWins)
{
    // Kind 0 finds [100, 112], kinds 1 and 2 [103, 108], all of amplitude 65.
    std::vector<std::pair<double, double>> points;
    // The lower shoulders make the runs differ in place but not in amplitude: kind 0's middle is
    // (100 + 112) / 2 = 106, the others' (103 + 108) / 2 = 105.5, so the coordinate reveals which
    // run won.
    for (double x = 100; x <= 112; x += 1)
        points.emplace_back(x, x >= 103 && x <= 108 ? 65 : 45);
    points.emplace_back(113, 0);
    points.emplace_back(114, -1);
    const auto records = Profile(points);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->absCoord, 106) << "the middle of kind 0's run";
    EXPECT_EQ(records[0]->value, 65);
}

namespace
{
// 140/90/90 on km 1, 141/90/90 on km 2 with a right-hand curve over
// [1400, 1800] whose zero lines are fitted.
class AccelerationDetectorTest : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        auto builder = railkit::TwoKmWay(VSpeeds(140, 90, 90), VSpeeds(141, 90, 90));
        builder.Curve(1400, 1450, 1750, 1800, 800, 100);
        VSituation& situation = replaykit::UseReplayWay(builder.Build());
        // The fit works on the situation UseReplayWay returns, so the way has to be installed
        // first, and it repeats the curve's numbers so that zero line and listed curve agree.
        replaykit::FitCurveZeroLines(situation, 1400, 1450, 1750, 1800, 800, 100);
    }
    void TearDown() override
    {
        // The switch is a process-wide singleton; left on, it would let vertical records into
        // later tests that expect it off.
        ENABLE_ACCELERATIONS_VERTICAL_DETECTOR::Instance().value = false;
        DetectorSetTest::TearDown();
    }

    // Frames every 0.25 m over [a, b] with the acceleration on the channel
    // and 12.4 on its companion, then one at b + 0.25 with 0.
    static void Run(VAccelerationOverstepDetector& detector, double a, double b, double value,
                    bool vertical = false)
    {
        // Steps of 0.25 are exact in binary, so the loop does reach b + 0.25. That last frame,
        // with 0, closes the run without a Flush.
        for (double x = a; x <= b + 0.25; x += 0.25)
        {
            const double v = x <= b ? value : 0;
            auto f = setkit::FrameAt(x);
            railkit::SetValid(vertical ? f->accelVertical : f->accelHorizontal, v);
            railkit::SetValid(vertical ? f->accelVerticalExtra : f->accelHorizontalExtra,
                              x <= b ? 12.4 : 0);
            detector.Put(f);
        }
    }

    static std::vector<uint32_t> Types(double a, double b, double value, bool vertical = false)
    {
        VAccelerationOverstepDetector detector;
        Run(detector, a, b, value, vertical);
        return framekit::Tags(railkit::Records(detector, true));
    }
};
} // namespace

TEST_F(AccelerationDetectorTest, HorizontalRunsAboveTheSpeedValueAndLength)
{
    EXPECT_TRUE(Types(100, 130, 0.3).empty()) << "140 km/h";
    // The channel is a float: its 0.2 is 0.2000000030, above the norm; the
    // condition's own bound is checked with the conditions.
    EXPECT_TRUE(Types(1100, 1130, 0.1999).empty()) << "below 0.2";
    // The run's last high frame is at 1110, exactly 10 m on, and is not enough; one frame more
    // gives 10.25 m and a record. The closing frame is not counted, or this case would be 10.25 m
    // too. The negative value next shows that the magnitude is tested.
    EXPECT_TRUE(Types(1100, 1110, 0.3).empty()) << "exactly ACCELERATION_LENGTH";
    EXPECT_EQ(Types(1100, 1110.25, -0.3), (std::vector<uint32_t>{20100}));

    VAccelerationOverstepDetector detector;
    Run(detector, 1100, 1120, 0.35);
    const auto records = railkit::Records(detector);
    ASSERT_EQ(records.size(), 1u) << "reported when the run closes";
    // A float 0.35 is about 0.34999999, which would fail this comparison in double, so the
    // record's value is not the bare channel value widened.
    EXPECT_DOUBLE_EQ(records[0]->value, 0.35);
    EXPECT_TRUE(records[0]->HasComment(L"Макс.нер.12"));

    EXPECT_TRUE(Types(1550, 1580, 0.3).empty()) << "on a zero-line curve";
}

TEST_F(AccelerationDetectorTest, VerticalRunsOnlyWhenSwitchedOn)
{
    EXPECT_TRUE(Types(1100, 1120, 0.3, true).empty()) << "off, even at the end";
    ENABLE_ACCELERATIONS_VERTICAL_DETECTOR::Instance().value = true;
    EXPECT_EQ(Types(1100, 1120, 0.3, true), (std::vector<uint32_t>{20101}));
    EXPECT_EQ(Types(1550, 1580, 0.3, true), (std::vector<uint32_t>{20101})) << "curves too";

    // A run open at the end is closed by Flush.
    VAccelerationOverstepDetector open;
    // The loop stops at 1120 with no zero frame after it, so the run stays open. The first drain
    // must come before the flushing one, as both use the same detector.
    for (double x = 1100; x <= 1120; x += 0.25)
    {
        auto f = setkit::FrameAt(x);
        railkit::SetValid(f->accelVertical, 0.3);
        open.Put(f);
    }
    EXPECT_TRUE(railkit::Records(open).empty());
    EXPECT_EQ(railkit::Records(open, true).size(), 1u);
}
