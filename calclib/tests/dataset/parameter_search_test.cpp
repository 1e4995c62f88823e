/*
 * Builds small coordinate, counter, speed and value series by hand and checks the searches and
 * derived values of the data set classes against numbers worked out in advance. Two helpers turn
 * plain vectors into series, and each test then asks for frames, ranges, steps or times. Most
 * searches are read-only, but the non-zero caches and the calculated times keep their first
 * result, so the order of the calls in those two tests is part of what they check. Where a
 * coordinate falls between two frames, the random test accepts either neighbour.
 */
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// The series is first created with the final frame count and then takes over the vector, so the
// count and the values agree. The size has to be read before the move empties c.
VAbsCoordData Coords(std::vector<double> c)
{
    VAbsCoordData d;
    d.Create(c.size(), 0, 0.0);
    d.GetValues() = std::move(c);
    return d;
}

// P appears only in the result and must be named by the caller. T is named too when the values
// come as a bare braced list, from which it can't be deduced.
template <class P, class T> P Series(std::vector<T> v)
{
    P p;
    p.Create(v.size(), 0, T{});
    p.GetValues() = std::move(v);
    return p;
}
} // namespace

TEST(ParameterSearch, FindIndexTable)
{
    // Every ordered comparison with NaN is false, so it counts neither as before the first frame
    // nor as after the last, and clamping must not turn it into a frame.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<double> c;
        double x;
        bool clamp;
        // -1 stands for no frame, which is why the type is signed.
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 1.0, false, -1},
        {"empty, clamped", {}, 1.0, true, -1},
        {"before the first, unclamped", {0, 10, 20, 30, 40}, -5, false, -1},
        {"before the first, clamped", {0, 10, 20, 30, 40}, -5, true, 0},
        {"after the last, unclamped", {0, 10, 20, 30, 40}, 45, false, -1},
        {"after the last, clamped", {0, 10, 20, 30, 40}, 45, true, 4},
        {"the first exactly", {0, 10, 20, 30, 40}, 0, false, 0},
        {"the last exactly", {0, 10, 20, 30, 40}, 40, false, 4},
        {"an inner frame exactly", {0, 10, 20, 30, 40}, 30, false, 3},
        {"an inner frame of an uneven ride", {0, 1, 2, 3, 100}, 3, false, 3},
        // Between frames: the last probe decides.
        {"between, last step moved lo", {0, 10, 20, 30, 40}, 15, false, 1},
        {"between, last step moved hi", {0, 90, 91, 92, 100}, 89, false, 1},
        {"between on an uneven ride", {0, 1, 2, 3, 100}, 2.5, false, 2},
        // Bad coordinates end the search.
        {"all equal, the value", {5, 5, 5}, 5, false, 0},
        {"all equal, another value", {5, 5, 5}, 6, false, -1},
        {"falling", {10, 5, 0}, 5, false, -1},
        {"falling, clamped", {10, 5, 0}, 5, true, 0},
        {"a dip in the middle", {0, 10, 5, 20}, 7, false, 1},
        {"a flat stretch", {0, 10, 10, 10, 20}, 15, false, 3},
        {"NaN asked", {0, 10, 20}, nan, false, -1},
        {"NaN asked, clamped", {0, 10, 20}, nan, true, -1},
        {"NaN coordinate probed", {0, nan, 20}, 15, false, 1},
        {"NaN first coordinate", {nan, 10, 20}, 15, false, -1},
    };
    // Clamping changes the answer only for a coordinate outside the series: -5 gives -1 or frame
    // 0, and 45 gives -1 or frame 4. An empty series has no frame to clamp to and stays at -1.
    for (const auto& k : cases)
        EXPECT_EQ(Coords(k.c).FindIndex(k.x, k.clamp), k.expected) << k.what;
}

// On a ride with uneven steps every coordinate finds its frame or the one
// beside it, and every frame's own coordinate finds the frame itself.
TEST(ParameterSearch, FindIndexBracketsEveryCoordinateOfAnUnevenRide)
{
    std::mt19937 gen(11);
    // The steps are positive, so the coordinates rise strictly and no two frames share one. The
    // last loop needs this to expect exactly one frame for each coordinate.
    std::uniform_real_distribution<double> step(0.2, 0.3);
    std::vector<double> c(5000);
    c[0] = 1000;
    for (size_t i = 1; i < c.size(); ++i)
        c[i] = c[i - 1] + step(gen);
    const VAbsCoordData d = Coords(c);
    std::uniform_real_distribution<double> anywhere(c.front(), c.back());
    for (int n = 0; n < 20000; ++n)
    {
        const double x = anywhere(gen);
        // upper_bound gives the first frame beyond x, so the one before it is the last frame at or
        // below x. With x drawn between the first and the last coordinate, k is at least 0.
        const int64_t k = std::upper_bound(c.begin(), c.end(), x) - c.begin() - 1;
        const int64_t found = d.FindIndex(x, false);
        ASSERT_TRUE(found == k || found == k + 1) << x << " gave " << found << ", below is " << k;
    }
    for (size_t i = 0; i < c.size(); ++i)
        ASSERT_EQ(d.FindIndex(c[i], false), static_cast<int64_t>(i));
}

TEST(ParameterSearch, FrameRangeMapFrameAndMeanStep)
{
    const VAbsCoordData d = Coords({0, 10, 20, 30, 40});
    // The second argument is the whole width, not half of it: 20 around 20 covers 10 to 30, which
    // are frames 1 and 3.
    auto range = d.FindFrameRange(20, 20, false);
    ASSERT_TRUE(range.first && range.second);
    EXPECT_EQ(*range.first, 1);
    EXPECT_EQ(*range.second, 3);
    // The window is 25 to 45. The lower edge lies between frames 2 and 3 and gives 2, and the
    // upper edge is past 40 and is clamped to frame 4.
    range = d.FindFrameRange(35, 20, true);
    EXPECT_EQ(*range.first, 2);
    EXPECT_EQ(*range.second, 4);
    // An edge outside the ride still yields a filled optional that holds -1, so has_value alone
    // doesn't tell that a frame was found.
    range = d.FindFrameRange(35, 20, false);
    ASSERT_TRUE(range.second.has_value());
    EXPECT_EQ(*range.second, -1);

    const VAbsCoordData other = Coords({5, 30, 50});
    // MapFrame takes a frame of the other series and replaces it with the frame of this one at the
    // same coordinate: frame 1 of other lies at 30, which is frame 3 here. On failure the number
    // keeps its old value.
    uint64_t i = 1;
    EXPECT_TRUE(d.MapFrame(i, other));
    EXPECT_EQ(i, 3u);
    // Coordinate 5 lies midway between frames 0 and 1, and either is accepted.
    i = 0;
    EXPECT_TRUE(d.MapFrame(i, other));
    EXPECT_TRUE(i == 0 || i == 1);
    i = 2;
    EXPECT_FALSE(d.MapFrame(i, other)) << "outside this series";
    EXPECT_EQ(i, 2u);
    i = 3;
    EXPECT_FALSE(d.MapFrame(i, other)) << "past the other's end";

    // The mean step is the distance between the two end frames over the number of steps: (6 - 1) /
    // 2 = 2.5 for frames 1 to 3, and 6 / 3 = 2 for the whole series. Equal, reversed or too large
    // frame numbers give 0.
    const VAbsCoordData steps = Coords({0, 1, 3, 6});
    EXPECT_DOUBLE_EQ(steps.GetMeanStep(1, 3), 2.5);
    EXPECT_EQ(steps.GetMeanStep(2, 2), 0);
    EXPECT_EQ(steps.GetMeanStep(3, 1), 0);
    EXPECT_EQ(steps.GetMeanStep(1, 4), 0);
    EXPECT_DOUBLE_EQ(steps.GetMeanStep(), 2.0);
    EXPECT_EQ(Coords({5}).GetMeanStep(), 0);
    EXPECT_EQ(Coords({}).GetMeanStep(), 0);
}

TEST(ParameterSearch, CounterSearchRisingAndFalling)
{
    const auto rising = Series<VDPPData, uint32_t>({10, 20, 30, 40});
    const auto falling = Series<VDPPData, uint32_t>({40, 30, 20, 10});
    struct Case
    {
        // The case refers to one of the two series above, which outlive the table.
        const VDPPData& d;
        uint32_t v;
        int64_t expected;
    };
    // The search works in both directions. 25 lies between frames 1 and 2 in either series and
    // gives 2, and values beyond either end give -1.
    const std::vector<Case> cases = {
        {rising, 25, 2},  {rising, 10, 0},  {rising, 40, 3},  {rising, 5, -1},  {rising, 45, -1},
        {falling, 25, 2}, {falling, 40, 0}, {falling, 10, 3}, {falling, 9, -1}, {falling, 41, -1}};
    for (const auto& k : cases)
        EXPECT_EQ(k.d.FindIndex(k.v), k.expected) << k.v;
    EXPECT_EQ(VDPPData().FindIndex(0), -1);
}

TEST(ParameterSearch, NonZeroCachesStayUntilReset)
{
    VParameter p;
    p.Create(4, 0, 0.0f);
    p.GetValues() = {0, 1, 2, 0};
    EXPECT_EQ(p.GetFirstNonZero(), 1u);
    EXPECT_EQ(p.GetLastNonZero(), 2u);
    // The first search has already stored 1 and 2. New values in the same object don't disturb
    // them, so the span is out of date until ResetCache is called.
    p.Create(4, 0, 0.0f);
    p.GetValues() = {5, 0, 0, 6};
    EXPECT_EQ(p.GetFirstNonZero(), 1u) << "Create leaves the caches alone";
    EXPECT_EQ(p.GetLastNonZero(), 2u);
    EXPECT_FALSE(p.IsInNonZeroSpan(3));
    p.ResetCache();
    EXPECT_EQ(p.GetFirstNonZero(), 0u);
    EXPECT_EQ(p.GetLastNonZero(), 3u);
    EXPECT_TRUE(p.IsInNonZeroSpan(3));
    EXPECT_FALSE(p.IsInNonZeroSpan(4));

    VParameter zeros;
    zeros.Create(3, 0, 0.0f);
    EXPECT_EQ(zeros.GetFirstNonZero(), VParameter::NoFrame);
    EXPECT_EQ(zeros.GetLastNonZero(), VParameter::NoFrame);
    EXPECT_FALSE(zeros.IsInNonZeroSpan(0));
    zeros.GetValues()[1] = std::nanf("");
    EXPECT_EQ(zeros.GetFirstNonZero(), 1u) << "an all-zero series is rescanned; a NaN is not 0";
    EXPECT_EQ(zeros.GetLastNonZero(), 1u);
}

// The expected times are each step divided by the mean speed of its two frames. From frame 1 to 2
// that is 10 m at (10 + 0) / 2 = 5 m/s, or 2 s, and from frame 3 to 4 it is 10 m at (0 + 20) / 2 =
// 10 m/s, or 1 s. Between frames 2 and 3 neither distance nor speed is there, and the time stands
// still.
TEST(ParameterSearch, TimeFromSpeed)
{
    // 36 km/h is 10 m/s.
    auto speed = Series<VSpeedData, float>({36, 36, 0, 0, 72});
    const auto c = Coords({0, 10, 20, 20, 30});
    VTimestampData t;
    ASSERT_TRUE(t.Calculate(speed, c));
    EXPECT_EQ(t.GetStatus(), L"");
    ASSERT_EQ(t.GetCount(), 5u);
    const std::vector<float> expected = {0, 1, 3, 3, 4};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(t.GetValues()[i], expected[i]) << i;
    for (float v : t.GetValues())
        EXPECT_TRUE(std::isfinite(v)) << "a standing car spreads no infinity";

    // At 3600 km/h, or 1000 m/s, the whole 30 m would take 0.03 s, so a last time of 4 can only
    // come from the first calculation.
    speed.GetValues().assign(5, 3600);
    EXPECT_TRUE(t.Calculate(speed, c));
    EXPECT_FLOAT_EQ(t.GetValues()[4], 4) << "a second Calculate recomputes nothing";

    VTimestampData bad;
    // Two coordinates can't be paired with five speeds, so the calculation is refused and the
    // series stays unloaded.
    const auto shorter = Coords({0, 10});
    EXPECT_FALSE(bad.Calculate(speed, shorter));
    EXPECT_EQ(bad.GetStatus(), L"Необходимый параметр не загружен");
    EXPECT_FALSE(bad.IsLoaded());
    EXPECT_FALSE(bad.Calculate(VSpeedData(), VAbsCoordData()));
}
