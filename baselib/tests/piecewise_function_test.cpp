/*
 * Checks lookups in a function made of straight pieces: which x it covers, what Value and GetSlope
 * return there, and how Add changes the set. Built from points, it is either unbounded, with its
 * end pieces running on past the outer points, or bounded. A lookup remembers the piece it found,
 * so two tests depend on the order of their lookups.
 */
#include "baselib/piecewise_function.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ::testing::MatchesRegex;

namespace
{
const std::vector<point_t> threePoints = {{0, 0}, {10, 10}, {20, 5}};

VPiecewiseFunction Gap()
{
    // Bounded, so that the piece from 2 to 3 does not run on over the rest of the axis. The added
    // piece ends at 1, which leaves the x between 1 and 2 uncovered.
    VPiecewiseFunction f(std::vector<point_t>{{2, 2}, {3, 3}}, true);
    f.Add(VInterval(0, 1), VLine(point_t{0, 0}, point_t{1, 1}));
    return f;
}
} // namespace

TEST(VPiecewiseFunction, LookupCases)
{
    const double nan = std::nan("");
    struct Case
    {
        const char* what;
        VPiecewiseFunction f;
        double x;
        // False past the last bounded end and for NaN, but true before the first piece and inside
        // the gap: at 1.5 Value gives 0. A single point holds everywhere, even when bounded.
        bool contains;
        // At the joint x = 10 the slope 1 shows that the lower piece answers. At 30 the last piece
        // runs on to 5 - 0.5 * 10 = 0.
        double value, slope;
    } cases[] = {
        {"unbounded", VPiecewiseFunction(threePoints), 5, true, 5, 1},
        {"unbounded", VPiecewiseFunction(threePoints), 10, true, 10, 1},
        {"unbounded", VPiecewiseFunction(threePoints), 15, true, 7.5, -0.5},
        {"unbounded", VPiecewiseFunction(threePoints), -10, true, -10, 1},
        {"unbounded", VPiecewiseFunction(threePoints), 30, true, 0, -0.5},
        {"bounded", VPiecewiseFunction(threePoints, true), -1, true, 0, 1},
        {"bounded", VPiecewiseFunction(threePoints, true), 0, true, 0, 1},
        {"bounded", VPiecewiseFunction(threePoints, true), 20, true, 5, -0.5},
        {"bounded", VPiecewiseFunction(threePoints, true), 25, false, 0, 0},
        {"bounded", VPiecewiseFunction(threePoints, true), nan, false, 0, 0},
        {"one point", VPiecewiseFunction(std::vector<point_t>{{3, 7}}), -1e308, true, 7, 0},
        {"one point", VPiecewiseFunction(std::deque<point_t>{{3, 7}}, true), 1e9, true, 7, 0},
        {"gap", Gap(), 0.5, true, 0.5, 1},
        {"gap", Gap(), 1.5, true, 0, 1},
        {"gap", Gap(), 2.5, true, 2.5, 1},
        {"gap", Gap(), 3.5, false, 0, 0},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.x);
        EXPECT_EQ(c.f.Contains(c.x), c.contains);
        EXPECT_DOUBLE_EQ(c.f.Value(c.x), c.value);
        EXPECT_DOUBLE_EQ(c.f.GetSlope(c.x), c.slope);
    }
}

TEST(VPiecewiseFunction, RememberedPieceGivesFreshAnswers)
{
    VPiecewiseFunction f(threePoints);
    // Crosses the joint at 10 both ways, so a remembered piece that no longer fits would show: the
    // first piece gives 15 at x = 15, not 7.5.
    const double sequence[] = {5, 15, 5, 10, 20, -3, 15, 10};
    for (double x : sequence)
    {
        const VPiecewiseFunction fresh(threePoints);
        EXPECT_DOUBLE_EQ(f.Value(x), fresh.Value(x)) << x;
    }
}

TEST(VPiecewiseFunction, EmptyPointSetIsRejected)
{
    for (bool bounded : {false, true})
    {
        try
        {
            VPiecewiseFunction(std::vector<point_t>(), bounded);
            ADD_FAILURE() << "vector";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT(e.what(), MatchesRegex("Not enough data points\\. "
                                               "piecewise_function\\.cpp:[0-9]+"));
        }
        EXPECT_THROW(VPiecewiseFunction(std::deque<point_t>(), bounded), std::runtime_error);
    }
}

TEST(VPiecewiseFunction, AddKeepsOrderAndForgetsTheRememberedPiece)
{
    VPiecewiseFunction f(std::vector<point_t>{{10, 0}, {20, 10}}, true);
    EXPECT_EQ(f.Value(15), 5); // remembers [10, 20]
    // Added below the existing piece: the lookup of 5 must not stop at the
    // remembered piece or at the end of the vector.
    f.Add(VInterval(0, 10, true, false), VLine(2.0));
    f.Add(VInterval(30, 40, false, true), VLine(-1.0));
    // Added after the piece that starts at 30, so Add must place it by position and not at the
    // back. Its open begin leaves 20 to the piece below.
    f.Add(VInterval(20, 30, false, true), VLine(7.0));
    ASSERT_EQ(f.GetPieces().size(), 4u);
    const double starts[] = {0, 10, 20, 30};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(f.GetPieces()[i].start, starts[i]) << i;
    EXPECT_EQ(f.Value(5), 2);
    EXPECT_EQ(f.Value(10), 0); // [0, 10) is open at 10 and finds the piece that holds 10
    EXPECT_EQ(f.Value(25), 7);
    EXPECT_EQ(f.Value(40), -1);
    EXPECT_FALSE(f.Contains(40.5));
}

TEST(VPiecewiseFunction, ManyPointsInterpolate)
{
    std::vector<point_t> points;
    for (int i = 0; i <= 1000; ++i)
        points.push_back({i * 0.5, std::sin(i * 0.5)});
    VPiecewiseFunction f(points, true);
    for (int i = 0; i < 1000; ++i)
    {
        // x lies 0.2 into a step of 0.5, which is the share 0.4 used below.
        const double x = i * 0.5 + 0.2;
        const double expected = points[i].y + (points[i + 1].y - points[i].y) * 0.4;
        ASSERT_NEAR(f.Value(x), expected, 1e-12) << x;
    }
}
