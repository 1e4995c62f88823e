/*
 * Checks how data providers find points by X, work out values between them and refuse bad indexes,
 * on points held in memory. ProvOf and ProvAtX turn literal lists into a small ordered provider,
 * whose count and coordinate getters feed the inherited searches. The lists are stored as given,
 * without sorting, so an expected index is a position in the literal. A visible range is empty or
 * a pair of first and last index, while a selection lists each index in it. Each test builds its
 * own providers, so the tests can run in any order.
 */
#include "grlib/data_provider.h"
#include "grlib/point_providers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
// The abstract ordered base over points that a test chooses.
class VProvTestOrdered : public VXOrderedDataProvider
{
public:
    VProvTestOrdered() = default;
    explicit VProvTestOrdered(std::vector<VDataPoint> points) : points(std::move(points)) {}
    uint64_t GetCount() const override { return points.size(); }
    double GetX(uint64_t i) const override
    {
        // The check must come before the subscript, since operator[] of a vector does not test its
        // index. The name passed here ends up in the error text that the last test compares.
        CheckProviderIndex("VProvTestOrdered", i, points.size());
        return points[i].x;
    }
    double GetY(uint64_t i) const override
    {
        CheckProviderIndex("VProvTestOrdered", i, points.size());
        return points[i].y;
    }
    double GetSizeX(uint64_t i) const override
    {
        CheckProviderIndex("VProvTestOrdered", i, points.size());
        return points[i].size_x;
    }

    std::vector<VDataPoint> points;
};

struct VProvXY
{
    // The default extent lets a row be written as {x, y}; a third number gives the point a width
    // along X.
    double x, y, size_x = 0.0;
};

VProvTestOrdered ProvOf(const std::vector<VProvXY>& xys)
{
    VProvTestOrdered p;
    for (const VProvXY& q : xys)
    {
        // The reference is used up before the next emplace_back, which may move the points and
        // leave it dangling.
        VDataPoint& point = p.points.emplace_back();
        point.x = q.x;
        point.y = q.y;
        point.size_x = q.size_x;
    }
    return p;
}

VProvTestOrdered ProvAtX(std::initializer_list<double> xs)
{
    std::vector<VProvXY> xys;
    for (double x : xs)
        xys.push_back({x, 0.0});
    return ProvOf(xys);
}

using ProvRange = std::vector<uint64_t>;
} // namespace

TEST(DataProvider, SelectionAndCurrentIndex)
{
    VDequeData p;
    EXPECT_EQ(p.GetCurrentIndex(), -1);
    p.SetCurrentIndex(4);
    EXPECT_EQ(p.GetCurrentIndex(), 4);
    p.ResetCurrentIndex();
    EXPECT_EQ(p.GetCurrentIndex(), -1);

    p.SelectRange(2, 5);
    EXPECT_EQ(p.GetSelection(), (ProvRange{2, 3, 4, 5}));
    // A reversed range selects nothing and also drops the earlier selection of 2 to 5.
    p.SelectRange(7, 6);
    EXPECT_TRUE(p.GetSelection().empty());
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    p.SelectRange(top, top); // the last index ends the loop without wrapping
    EXPECT_EQ(p.GetSelection(), (ProvRange{top}));
    p.ClearSelection();
    EXPECT_TRUE(p.GetSelection().empty());
    EXPECT_FALSE(p.HandleEvent(VDrawingEvent(VEvent::POINTER_MOVED)));
}

TEST(DataProvider, OrderedVisibleRangeReachesOnePointBeyondEachEdge)
{
    VProvTestOrdered p = ProvAtX({0, 10, 20, 30});
    struct Case
    {
        double left, right;
        ProvRange expected;
    };
    // The window 12 to 18 lies between the points at 10 and 20, hence 1 and 2. Edges that hit
    // points exactly, 10 and 20, still reach one further, to 0 and 3. A window past the data gives
    // the nearest end point twice.
    const Case cases[] = {
        {12, 18, {1, 2}}, {10, 20, {0, 3}}, {40, 50, {3, 3}}, {-20, -10, {0, 0}}, {0, 30, {0, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.GetVisibleRange(c.left, 100, c.right, -100), c.expected)
            << c.left << " " << c.right;

    // The stored limits narrow the window whatever their present flags say.
    VOptionalRange limits(15, 25);
    // With the edges at 15 and 25 the neighbours are 10 and 30, so the range is 1 to 3; the window
    // 0 to 100 alone would start at 0.
    limits.minSet = false;
    limits.maxSet = false;
    p.SetRangeX(limits);
    EXPECT_EQ(p.GetVisibleRange(0, 0, 100, 0), (ProvRange{1, 3}));

    EXPECT_TRUE(VProvTestOrdered().GetVisibleRange(0, 0, 100, 0).empty());
    VProvTestOrdered one = ProvAtX({7});
    for (double left : {-100.0, 7.0, 50.0})
        EXPECT_EQ(one.GetVisibleRange(left, 0, left + 10, 0), (ProvRange{0, 0})) << left;
}

TEST(DataProvider, SearchesEndOnNanWindowsAndCoordinates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VProvTestOrdered p = ProvAtX({0, 10, 20, 30, 40});
    // NaN compares false with every number, so these points give a search no usable order. The
    // checks below therefore fix no particular index, only that the search ends with indexes
    // inside the data.
    VProvTestOrdered holed = ProvAtX({0, nan, 20, nan, 40});
    for (VProvTestOrdered* q : {&p, &holed})
    {
        for (double left : {nan, 5.0})
        {
            const ProvRange r = q->GetVisibleRange(left, 0, nan, 0);
            ASSERT_TRUE(r.empty() || r.size() == 2);
            for (uint64_t i : r)
                EXPECT_LT(i, q->GetCount());
        }
        EXPECT_LT(q->FindBefore(nan), q->GetCount());
        EXPECT_LT(q->FindAfter(15), q->GetCount());
    }
    EXPECT_EQ(VProvTestOrdered().FindBefore(1), VDataProvider::NO_INDEX);
}

TEST(DataProvider, OrderedValueAt)
{
    struct Case
    {
        const char* what;
        std::vector<VProvXY> points;
        double x, expected;
    };
    // At 15, halfway from 10 to 20, the value is 1 + (3 - 1) * 0.5 = 2. An extent of 10 makes the
    // first point cover that whole gap, so its 1 holds instead. Outside the data the nearest end
    // value is returned.
    const Case cases[] = {
        {"between two points", {{10, 1}, {20, 3}}, 15, 2},
        {"a point with an X extent holds its value", {{10, 1, 10}, {20, 3}}, 15, 1},
        // Before: the chord of the neighbours, 0.
        {"an exact hit of an inner point", {{0, 0}, {10, 5}, {20, 0}}, 10, 5},
        {"beside an inner point", {{0, 0}, {10, 5}, {20, 0}}, 5, 2.5},
        {"equal values", {{0, 4}, {10, 4}}, 3, 4},
        {"below the data", {{10, 1}, {20, 3}}, -5, 1},
        {"above the data", {{10, 1}, {20, 3}}, 25, 3},
        {"one point", {{10, 6}}, -1000, 6},
        {"one point at its X", {{10, 6}}, 10, 6},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ProvOf(c.points).GetValueAt(c.x), c.expected) << c.what;

    // Before: an index error from GetY of the largest index.
    EXPECT_EQ(VProvTestOrdered().GetValueAt(1), VDataProvider::NO_VALUE);
}

TEST(DataProvider, OrderedMinMaxXTakeOnlyTheEnds)
{
    // The smallest X, 1, stands in the middle and is passed over: only the first and last points
    // are compared, which also serves descending data.
    VProvTestOrdered p = ProvAtX({5, 1, 9});
    EXPECT_EQ(p.GetMinX(), 5);
    EXPECT_EQ(p.GetMaxX(), 9);
    VProvTestOrdered down = ProvAtX({9, 1, 5});
    EXPECT_EQ(down.GetMinX(), 5);
    EXPECT_EQ(down.GetMaxX(), 9);
    EXPECT_EQ(VProvTestOrdered().GetMinX(), 0.0);
    EXPECT_EQ(VProvTestOrdered().GetMaxX(), 0.0);
}

TEST(DataProvider, UnorderedProvidersAnswerEveryPointAndNoValue)
{
    VDequeData p;
    EXPECT_TRUE(p.GetVisibleRange(0, 0, 1, 0).empty());
    for (int i = 0; i < 10; ++i)
        p.AddPoint(i * 100.0, i, 0);
    // The points lie at 0 to 900, and none falls between 250 and 260, yet the range spans all ten.
    EXPECT_EQ(p.GetVisibleRange(250, 0, 260, 0), (ProvRange{0, 9}));
    // 300 is exactly the X of point 3, so the missing value does not come from a failed match.
    EXPECT_EQ(p.GetValueAt(300), VDataProvider::NO_VALUE);
}

TEST(DataProvider, IndexErrorNamesTheClassAndTheIndex)
{
    VProvTestOrdered p = ProvAtX({1, 2});
    // Index 2 equals the count, the first one out of range.
    EXPECT_THAT([&] { p.GetX(2); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VProvTestOrdered: index 2")));
    EXPECT_EQ(p.GetCount(), 2u);
}
