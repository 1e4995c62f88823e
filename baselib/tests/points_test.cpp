/*
 * Pins down the small value types that the searches build on: points with their marks and extra
 * fields, intervals with open or closed ends, and optional integer ranges. The interval tests are
 * tables of edge cases, since membership, intersection and ordering each treat a shared end
 * differently. The tests share no state and can run in any order.
 */
#include "baselib/interval.h"
#include "baselib/points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(VPoint, ValidityAndDefaults)
{
    VPoint p(5.0, 2.0);
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.coordinate, 5.0);
    EXPECT_EQ(p.value, 2.0);
    EXPECT_EQ(p.GetDpp(), 0);
    EXPECT_EQ(p.GetPprKadrCode(), 0);
    EXPECT_EQ(p.GetPprFileCode(), 0);
    EXPECT_EQ(p.GetLatitude(), 0.0);
    EXPECT_EQ(p.GetLongitude(), 0.0);
    EXPECT_EQ(p.GetAltitude(), 0.0);
    EXPECT_EQ(p.GetTime(), 0.0);

    // Either mark alone makes a point invalid: the third constructor argument here, or Sideway(),
    // which returns a reference and can be set later.
    EXPECT_FALSE(VPoint(5.0, 2.0, true).IsValid());
    VPoint side(1, 1);
    side.Sideway() = true;
    EXPECT_FALSE(side.IsValid());

    // Each field gets its own number, so two arguments stored in each other's place would show.
    VPoint full(1, 2, false, false, 3, 4, 5, 6.5, 7.5, 8.5, 9.5);
    EXPECT_EQ(full.GetDpp(), 3);
    EXPECT_EQ(full.GetPprKadrCode(), 4);
    EXPECT_EQ(full.GetPprFileCode(), 5);
    EXPECT_EQ(full.GetLatitude(), 6.5);
    EXPECT_EQ(full.GetLongitude(), 7.5);
    EXPECT_EQ(full.GetAltitude(), 8.5);
    EXPECT_EQ(full.GetTime(), 9.5);
    EXPECT_EQ(CoordDistance(VPoint(3, 0), VPoint(-1, 0)), 4.0);
}

TEST(PointsDiffer, WithinOneStepIsEqual)
{
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(PointsDiffer({1, 2}, {1, std::nextafter(2.0, inf)}));
    EXPECT_FALSE(PointsDiffer({1, 2}, {std::nextafter(1.0, -inf), 2}));
    EXPECT_TRUE(PointsDiffer({1, 2}, {1, 2.000001}));
    EXPECT_TRUE(PointsDiffer({1, 2}, {1.000001, 2}));
    // Two representable steps above 2.0 already differ, so the tolerance is a single step of the
    // double and not a fixed small number.
    EXPECT_TRUE(PointsDiffer({1, 2}, {1, std::nextafter(std::nextafter(2.0, inf), inf)}));
}

TEST(VInterval, Contains)
{
    double nan = std::nan("");
    struct Case
    {
        VInterval i;
        double x;
        // With two arguments both ends are closed. NaN is outside even the unbounded interval,
        // because a comparison with NaN is false.
        bool expected;
    } cases[] = {
        {VInterval(0, 10), 0, true},
        {VInterval(0, 10), 10, true},
        {VInterval(0, 10, false, false), 0, false},
        {VInterval(0, 10, false, false), 10, false},
        {VInterval(0, 10, false, false), 5, true},
        {VInterval(0, 10, true, false), 0, true},
        {VInterval(0, 10, true, false), 10, false},
        {VInterval(0, 10), nan, false},
        {VInterval(-VInterval::Unbounded, VInterval::Unbounded), nan, false},
        {VInterval(10, 0), 5, false}, // begin above end holds nothing
        {VInterval(10, 0), 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.i.Contains(c.x), c.expected)
            << (c.i.beginClosed ? "[" : "(") << c.i.begin << ", " << c.i.end
            << (c.i.endClosed ? "]" : ")") << " contains " << c.x;
}

TEST(VInterval, Intersects)
{
    struct Case
    {
        VInterval a, b;
        // The rows fit one rule: two intervals intersect when an end of one is contained in the
        // other. [0, 1] and (1, 2] meet, because 1 is in the first; [0, 1) and (1, 2] do not. Two
        // equal open intervals give false, since neither contains its own ends.
        bool expected;
    } cases[] = {
        {VInterval(0, 1), VInterval(1, 2), true},
        {VInterval(0, 1, true, false), VInterval(1, 2, false, true), false},
        {VInterval(0, 1), VInterval(1, 2, false, true), true},
        {VInterval(0, 1, false, false), VInterval(0, 1, false, false), false},
        {VInterval(0, 3, false, false), VInterval(1, 2, false, false), true},
        {VInterval(0, 10), VInterval(20, 30), false},
        // Begin above end: contains nothing but intersects through its own ends.
        {VInterval(5, 3), VInterval(0, 10), true},
        {VInterval(0, 10), VInterval(5, 3), true},
        {VInterval(50, 30), VInterval(0, 10), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a.Intersects(c.b), c.expected)
            << c.a.begin << ".." << c.a.end << " with " << c.b.begin << ".." << c.b.end;
        // The answer must not depend on which interval is asked.
        EXPECT_EQ(c.b.Intersects(c.a), c.expected) << "symmetric";
    }
}

TEST(VInterval, FactoriesAreHalfOpen)
{
    // The whole number 3 stands for [3, 4), so that 3.5 belongs to it and 4 does not.
    VInterval e = VInterval::Exactly(3);
    EXPECT_TRUE(e.Contains(3));
    EXPECT_TRUE(e.Contains(3.5));
    EXPECT_FALSE(e.Contains(4));
    // The arguments may come in either order, and the upper one is widened by one: 7 and 2 give
    // [2, 8).
    VInterval b = VInterval::Between(7, 2);
    EXPECT_TRUE(b.Contains(2));
    EXPECT_TRUE(b.Contains(7.9));
    EXPECT_FALSE(b.Contains(8));
    VInterval l = VInterval::AtLeast(5);
    EXPECT_FALSE(l.Contains(4.99));
    EXPECT_TRUE(l.Contains(1e300));
}

TEST(CompareIntervals, OrdersDisjointIntervals)
{
    EXPECT_EQ(CompareIntervals(VInterval(0, 1), VInterval(0, 1)),
              std::partial_ordering::equivalent);
    // Sharing just the end 1 still counts as less, although Intersects is true for the same two
    // intervals. A longer overlap, as in the next check, is unordered.
    EXPECT_EQ(CompareIntervals(VInterval(0, 1), VInterval(1, 2)), std::partial_ordering::less);
    EXPECT_EQ(CompareIntervals(VInterval(0, 2), VInterval(1, 3)), std::partial_ordering::unordered);
    EXPECT_EQ(CompareIntervals(VInterval(2, 3), VInterval(0, 1)), std::partial_ordering::greater);
    // Same numbers, different closedness: not equivalent, and they overlap.
    EXPECT_EQ(CompareIntervals(VInterval(0, 1), VInterval(0, 1, false, true)),
              std::partial_ordering::unordered);
}

TEST(VOptionalIntRange, Constructors)
{
    VOptionalIntRange none;
    EXPECT_EQ(none.first, -1);
    // The flag tells whether an end was given; the -1 beside it is just the default number.
    EXPECT_FALSE(none.firstSet);
    EXPECT_EQ(none.second, -1);
    EXPECT_FALSE(none.secondSet);
    VOptionalIntRange r(81, 90);
    EXPECT_EQ(r.first, 81);
    EXPECT_TRUE(r.firstSet);
    EXPECT_EQ(r.second, 90);
    EXPECT_TRUE(r.secondSet);
}
