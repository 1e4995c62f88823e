// The curve search over a stream of curvature points and its use as the
// search of the coordinate correction.
#include "calclib/calc/find_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Runs = std::vector<std::vector<double>>;

// Feeds the values (coordinates 0, 1, ...) and gives, after each point, the
// runs that came out by then.
std::vector<Runs> Search(const std::vector<double>& values)
{
    // A threshold of 2 on either side: a value counts only when it is above 2 or below -2.
    VFindCurve search(2);
    std::vector<Runs> out;
    for (size_t i = 0; i < values.size(); ++i)
    {
        search.Put(VPoint(static_cast<double>(i), values[i]));
        Runs runs;
        // Drained after each Put, so a run's index in the result is the number of the point that
        // closed it.
        while (search.Ready())
        {
            std::vector<double> run;
            for (const VPoint& p : search.Front().points)
                run.push_back(p.value);
            EXPECT_TRUE(search.Front().tail.empty());
            runs.push_back(run);
            search.Pop();
        }
        out.push_back(runs);
    }
    // Runs still open after the last point must not surface even after the stream has ended, so
    // the queue is checked once more here and nothing is added to the result.
    search.Flush();
    search.Finish();
    EXPECT_TRUE(search.Empty()) << "an open run is never given out";
    return out;
}

// Drops the step at which each run came out and keeps only their order.
Runs All(const std::vector<Runs>& steps)
{
    Runs all;
    for (const Runs& r : steps)
        all.insert(all.end(), r.begin(), r.end());
    return all;
}
} // namespace

TEST(FindCurve, RunsBeyondTheThresholdOnEachSide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> values;
        Runs runs;
    };
    // In the second case 2 and -2 are not beyond the threshold, so each splits its side into two
    // runs of one point. NaN compares false with both thresholds and therefore closes a run just
    // as a small value does.
    const Case cases[] = {
        {"one of each side", {1, 3, 4, 1, -3, -3, 1}, {{3, 4}, {-3, -3}}},
        {"at the threshold", {3, 2, 3, -3, -2, -3, 0}, {{3}, {3}, {-3}, {-3}}},
        {"open at the end", {1, 3, 4}, {}},
        {"NaN ends the runs", {3, nan, -3, nan, 0}, {{3}, {-3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(All(Search(c.values)), c.runs) << c.name;

    // A side change closes the positive run when -3 arrives; the negative
    // one closes at 1. When both close on one point the negative one comes
    // first.
    const std::vector<Runs> steps = Search({3, -3, 1});
    EXPECT_EQ(steps[1], (Runs{{3}}));
    EXPECT_EQ(steps[2], (Runs{{-3}}));
    VFindCurve both(2);
    for (double v : {-3.0, 1.0})
        both.Put(VPoint(0, v));
    EXPECT_EQ(both.Front().points.front().value, -3);
}

TEST(FindCurve, ConditionBoundsAsFlagged)
{
    const VCurveCondition open(-1, false, 1, false);
    const VCurveCondition closed(-1, true, 1, true);
    EXPECT_FALSE(open.Check(-1, 0));
    EXPECT_FALSE(open.Check(1, 0));
    // The second argument is huge here and 0 elsewhere; the bounds apply to the first one alone.
    EXPECT_TRUE(open.Check(0, 1e9));
    EXPECT_TRUE(closed.Check(-1, 0));
    EXPECT_TRUE(closed.Check(1, 0));
    // NaN fails even with both bounds included.
    EXPECT_FALSE(closed.Check(std::numeric_limits<double>::quiet_NaN(), 0));
}

TEST(FindCurve, MadeForTheCorrectionWithEndsLengthAndMean)
{
    RegisterFindCurve({});
    const std::unique_ptr<VFindCurveProcessor> search = MakeFindCurve(1.0);
    // Stops the test before the pointer is used if no search was made.
    ASSERT_TRUE(search);
    // With the threshold 1 the first run covers 11 to 14. The corrupt 100 at 13 keeps it open but
    // is left out of the mean: (2 + 4 + 3) / 3 = 3, where counting it would give 27.25. The length
    // is the coordinate difference 14 - 11 = 3, not the number of points. The corrupt -5 at 16
    // still forms a run of its own, with nothing to average.
    const struct
    {
        double x, value;
        bool corrupt;
    } points[] = {{10, 0, false}, {11, 2, false}, {12, 4, false}, {13, 100, true},
                  {14, 3, false}, {15, 0, false}, {16, -5, true},  {17, 0, false}};
    std::vector<VFoundCurve> found;
    for (const auto& p : points)
    {
        search->Put(VPoint(p.x, p.value, p.corrupt));
        while (search->Ready())
        {
            found.push_back(search->Front());
            search->Pop();
        }
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, 11);
    EXPECT_EQ(found[0].last, 14);
    EXPECT_EQ(found[0].length, 3);
    EXPECT_DOUBLE_EQ(found[0].mean, 3) << "the corrupt point does not count";
    EXPECT_TRUE(std::isnan(found[1].mean)) << "every point corrupt";
}
