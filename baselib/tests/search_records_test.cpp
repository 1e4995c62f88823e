/*
 * Checks the records that a search hands on: VExcess, a run of points with its statistics, and
 * VWave, a stretch between two ends with the points around it. Small hand-made runs go in, and the
 * results are compared with numbers that can be worked out on paper. Ties, falling coordinates,
 * invalid points and empty runs get cases of their own, because the records must give a defined
 * answer there too.
 */
#include "baselib/search_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::deque<VPoint> Points(std::initializer_list<std::pair<double, double>> cv)
{
    std::deque<VPoint> out;
    for (auto [c, v] : cv)
        out.emplace_back(c, v);
    return out;
}

// A template, so that it takes whatever container GetPoints returns. Its parameter hides the
// function Points above within this body.
template <class Points> std::vector<double> Coords(const Points& pts)
{
    std::vector<double> out;
    for (const auto& p : pts)
        out.push_back(p.coordinate);
    return out;
}
} // namespace

TEST(VExcess, OnePointRun)
{
    auto src = Points({{7, 3}});
    // Takes the deque by reference and empties it, so a caller must not count on its points
    // afterwards.
    VExcess e(src);
    EXPECT_TRUE(src.empty()); // taken over
    EXPECT_EQ(e.GetLength(), 0);
    EXPECT_EQ(e.GetMiddleCoord(), 7);
    EXPECT_EQ(e.GetMiddlePoint().coordinate, 7);
    EXPECT_EQ(e.GetMaxValue(), 3);
    EXPECT_EQ(e.GetMinValue(), 3);
    EXPECT_EQ(e.GetMeanValue(), 3);
    EXPECT_EQ(e.GetStdDev(), 0);
    EXPECT_TRUE(e.AllValid());
    EXPECT_TRUE(e.GetPaired().empty());
}

TEST(VExcess, ValuesAndTieBreaks)
{
    VExcess e(Points({{10, 3}, {11, 5}, {12, 5}, {13, 1}}), Points({{10, 9}}));
    EXPECT_EQ(e.GetMaxValue(), 5);
    EXPECT_EQ(e.GetMaxValueCoord(), 11); // the first of the equal maxima
    EXPECT_EQ(e.GetMinValue(), 1);
    EXPECT_EQ(e.GetMiddleCoord(), 11.5);
    EXPECT_EQ(e.GetMiddlePoint().coordinate, 11); // 11 and 12 equally near
    EXPECT_EQ(e.GetMeanValue(), 3.5);
    // The squared distances from the mean 3.5 are divided by the number of points, 4, and not by
    // 3: 11 / 4 = 2.75, whose root is about 1.66.
    EXPECT_NEAR(e.GetStdDev(), std::sqrt((0.25 + 2.25 * 2 + 6.25) / 4), 1e-12);
    EXPECT_EQ(e.GetPaired().size(), 1u);

    // The run goes from 20 down to 18, yet its length is positive and its range starts at the
    // lower coordinate. The largest absolute value comes from -7.
    VExcess falling(Points({{20, -7}, {18, 4}}), {});
    EXPECT_EQ(falling.GetMaxAbsValue(), 7);
    EXPECT_EQ(falling.GetLength(), 2);
    VInterval r = falling.GetCoordRange();
    EXPECT_EQ(r.begin, 18);
    EXPECT_EQ(r.end, 20);
    EXPECT_TRUE(r.beginClosed && r.endClosed);
}

TEST(VExcess, CorruptPointsLeaveTheMeanAndDeviation)
{
    std::deque<VPoint> pts = {VPoint(0, 1, true), VPoint(1, 3, true)};
    VExcess all(pts, {});
    // With no usable point there is no mean, so it is NaN, while the deviation stays 0. Callers
    // have to test for the NaN.
    EXPECT_TRUE(std::isnan(all.GetMeanValue()));
    EXPECT_EQ(all.GetStdDev(), 0);
    EXPECT_TRUE(all.HasCorrupt());
    EXPECT_FALSE(all.AllValid());

    pts.emplace_back(2, 10);
    pts.emplace_back(3, 20);
    VExcess some(pts, {});
    // The corrupt values 1 and 3 are left out: (10 + 20) / 2 = 15. With them the mean would be
    // 8.5.
    EXPECT_EQ(some.GetMeanValue(), 15);
    EXPECT_EQ(some.GetStdDev(), 5);

    std::deque<VPoint> side = {VPoint(0, 1)};
    // A sideway point is invalid without being corrupt, so the two queries give different answers.
    side[0].Sideway() = true;
    VExcess onSide(side, {});
    EXPECT_FALSE(onSide.HasCorrupt());
    EXPECT_FALSE(onSide.AllValid());
}

TEST(VExcess, MergeInBothDirections)
{
    VExcess rising(Points({{1, 0}, {2, 0}}), Points({{1, 5}}));
    rising.Merge(VExcess(Points({{10, 0}, {11, 0}}), {}));
    EXPECT_EQ(Coords(rising.GetPoints()), (std::vector<double>{1, 2, 10, 11}));
    EXPECT_EQ(rising.GetPaired().size(), 1u);

    VExcess before(Points({{1, 0}, {2, 0}}), {});
    // The merged run falls from 5 to 4 and goes in front with its own order kept, whereas the
    // rising run above was appended.
    before.Merge(VExcess(Points({{5, 0}, {4, 0}}), {}));
    EXPECT_EQ(Coords(before.GetPoints()), (std::vector<double>{5, 4, 1, 2}));
}

TEST(VWave, MeasuresAndSlopes)
{
    auto source = Points({{-2, 0}, {-1, 1}, {0, 2}, {5, 4}, {10, 6}, {11, 7}, {12, 8}});
    VWave w(VPoint(0, 2), VPoint(10, 6), source);
    // Points from 1 m before to 1 m after, both included.
    EXPECT_EQ(Coords(w.GetPoints()), (std::vector<double>{-1, 0, 5, 10, 11}));
    EXPECT_EQ(w.GetLength(), 10);
    EXPECT_EQ(w.GetHeight(), 4);
    EXPECT_EQ(w.GetMiddleCoord(), 5);
    EXPECT_EQ(w.GetMiddlePoint().value, 4);
    EXPECT_NEAR(w.GetSlope(), 0.4, 1e-12);
    VLine zero(0.0), one(1.0);
    // The line under the end comes first here: (6 - 1) - (2 - 0) = 3 over the length 10.
    // GetHeightOverLines below takes the line under the start first, so the two argument orders
    // differ.
    EXPECT_NEAR(w.GetSlopeOverLines(one, zero), (5.0 - 2.0) / 10, 1e-12);
    EXPECT_NEAR(w.GetHeightOverLines(zero, one), std::fabs(2.0 - 5.0), 1e-12);
    EXPECT_NEAR(w.GetHeightOverLine(one), 4, 1e-12);
    EXPECT_TRUE(w.AllValid());

    VWave flat(VPoint(3, 1), VPoint(3, 9), source);
    // Both ends lie at 3, so the length is 0 and the slope is given as 0 instead of a division by
    // it.
    EXPECT_EQ(flat.GetSlope(), 0);
    EXPECT_EQ(flat.GetSlopeOverLines(zero, zero), 0);
    EXPECT_EQ(flat.GetLength(), 0);

    // From two extrema the points come from the later one's window.
    VExtremum max(VPoint(0, 2), source, 1), min(VPoint(10, 6), Points({{9, 0}, {10, 6}}), -1);
    VWave fromExtrema(max, min);
    EXPECT_EQ(Coords(fromExtrema.GetPoints()), (std::vector<double>{9, 10}));
    EXPECT_EQ(fromExtrema.GetStart().coordinate, 0);
    EXPECT_FALSE(max.skip);
}

TEST(VWave, IsBetweenEnds)
{
    auto span0to10 = Points({{0, 0}, {5, 1}, {10, 0}});
    EXPECT_TRUE(VWave(VPoint(0, 0), VPoint(10, 0), span0to10).IsBetweenEnds());
    auto span1to10 = Points({{1, 0}, {5, 1}, {10, 0}});
    // The points begin at 1 and do not reach the end at 0.
    EXPECT_FALSE(VWave(VPoint(0, 0), VPoint(10, 0), span1to10).IsBetweenEnds());
    EXPECT_FALSE(VWave(VPoint(0, 0), VPoint(10, 0), {}).IsBetweenEnds());
    // Falling coordinates.
    EXPECT_TRUE(VWave(VPoint(10, 0), VPoint(0, 0), span0to10).IsBetweenEnds());
}

TEST(VWave, IsFlatNearMiddle)
{
    auto pts = Points({{0, 0}, {4, 10}, {5, 11}, {6, 12}, {10, 50}});
    VWave w(VPoint(0, 0), VPoint(10, 50), pts);
    // Within 1 m of the middle 5: values 10, 11, 12, spread 2.
    EXPECT_TRUE(w.IsFlatNearMiddle(2, 2.5));
    // The limit is strict: a spread of exactly 2 is not flat. The first argument is the full
    // width, half of it on each side of the middle.
    EXPECT_FALSE(w.IsFlatNearMiddle(2, 2));
    // No point within 0.2 m: spread 0.
    auto gap = Points({{0, 0}, {10, 50}});
    EXPECT_TRUE(VWave(VPoint(0, 0), VPoint(10, 50), gap).IsFlatNearMiddle(0.4, 0.1));
    // Without points the answer is false, however wide the limits.
    EXPECT_FALSE(VWave(VPoint(0, 0), VPoint(10, 50), {}).IsFlatNearMiddle(100, 100));
}

TEST(VWave, SplitAtEnds)
{
    std::deque<VPoint> pts;
    for (int c = 0; c <= 50; c += 2)
        pts.emplace_back(c, c * 0.1);
    VWave w(pts.front(), pts.back(), pts);
    // The distance is measured inwards from both ends: the first part ends near 0 + 19, the second
    // starts near 50 - 19 = 31.
    auto [first, second] = w.SplitAtEnds(19);
    // Nearest 19: 18 and 20 are equally near; the earliest wins.
    EXPECT_EQ(first.GetStart().coordinate, 0);
    EXPECT_EQ(first.GetEnd().coordinate, 18);
    EXPECT_EQ(second.GetStart().coordinate, 30); // nearest 31: 30 (earliest of 30, 32)
    EXPECT_EQ(second.GetEnd().coordinate, 50);
    EXPECT_EQ(Coords(first.GetPoints()).back(), 18); // 19 is the limit

    VWave back(pts.back(), pts.front(), pts);
    // This wave runs from 50 down to 0, so the first part ends at 50 - 20 = 30 and the second
    // starts at 0 + 20 = 20.
    auto [b1, b2] = back.SplitAtEnds(20);
    EXPECT_EQ(b1.GetEnd().coordinate, 30);
    EXPECT_EQ(b2.GetStart().coordinate, 20);

    // With no points there is nothing nearest to split at, so the call throws.
    EXPECT_THROW(VWave(VPoint(0, 0), VPoint(1, 1), {}).SplitAtEnds(1), std::runtime_error);
}
