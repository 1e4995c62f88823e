// The level zero line from the curves' level marks and the level deviations.
#include "calclib/calc/level_zero_line.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Frames 2 m apart from 1000 m.
VAbsCoordData LevelZeroCoords(uint64_t n)
{
    VAbsCoordData coords;
    coords.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        coords.GetItem(i) = 1000.0 + 2.0 * static_cast<double>(i);
    coords.SetLoaded(true);
    return coords;
}

// A curve known only by its level marks (frame, level). They are stored in the order given,
// without sorting, which the case with unsorted marks below needs.
VCurve LevelZeroCurve(const std::vector<std::pair<uint64_t, double>>& level)
{
    VCurve c;
    for (auto [f, v] : level)
        c.GetLevelMarks().push_back({f, v});
    return c;
}

// The brute-force line through knots (frame, value): linear between
// neighbouring knots by coordinate, 0 outside them.
std::vector<float> LevelZeroKnots(const VAbsCoordData& coords,
                                  const std::vector<std::pair<uint64_t, double>>& knots)
{
    // Segments are written in order and both ends are included, so a frame shared by two segments
    // keeps the value of the later one. Two knots on one frame therefore make a jump: with {45,
    // 10}, {50, 10}, {50, 20}, {60, 20} frame 50 first gets 10 and then 20.
    std::vector<float> v(coords.GetCount(), 0.0f);
    for (size_t k = 1; k < knots.size(); ++k)
    {
        const auto [fa, va] = knots[k - 1];
        const auto [fb, vb] = knots[k];
        // A jump has no length, and interpolating across it would divide by zero.
        if (fa == fb)
            continue;
        for (uint64_t i = fa; i <= fb; ++i)
        {
            const double t = (coords.GetItem(i) - coords.GetItem(fa)) /
                             (coords.GetItem(fb) - coords.GetItem(fa));
            v[i] = static_cast<float>(va + (vb - va) * t);
        }
    }
    return v;
}

void LevelZeroExpectNear(const std::vector<float>& got, const std::vector<float>& expected,
                         const char* what)
{
    // The sizes must agree before the loop reads both vectors by the same index.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-4) << what << ": frame " << i;
}

// A norm that holds between the coordinates a and b, in metres along the line.
VAprinfoIndexRecord LevelZeroNorm(double a, double b, int32_t level)
{
    VAprinfoIndexRecord r;
    r.base = a;
    r.end = b;
    r.value = level;
    return r;
}
} // namespace

// Without norms the line rests on 0. A null pointer and an aprinfo that is not loaded must both
// lead to this.
TEST(LevelZeroLine, FollowsTheLevelMarksBetweenZerosWithoutAprinfo)
{
    const VAbsCoordData coords = LevelZeroCoords(100);
    VCurveList curves;
    curves.SetLoaded(true);
    VParameter line;
    ASSERT_TRUE(BuildLevelZeroLine(line, coords, curves, nullptr));
    EXPECT_TRUE(line.IsLoaded());
    LevelZeroExpectNear(line.GetValues(), std::vector<float>(100, 0.0f), "no curves");

    // The first mark's value gives way to 0, and so does the last; a curve
    // of one mark is ignored.
    curves.AddItem(LevelZeroCurve({{10, 7}, {20, 50}, {30, 50}, {40, 9}}));
    curves.AddItem(LevelZeroCurve({{45, 80}}));
    // A curve with two levels: every inner mark is followed, including the fall from -30 to -10,
    // and not just the highest level.
    curves.AddItem(LevelZeroCurve({{60, 0}, {65, -30}, {70, -30}, {75, -10}, {80, -10}, {90, 0}}));
    VAprinfo unloaded;
    VParameter second;
    ASSERT_TRUE(BuildLevelZeroLine(second, coords, curves, &unloaded));
    LevelZeroExpectNear(second.GetValues(),
                        LevelZeroKnots(coords, {{10, 0},
                                                {20, 50},
                                                {30, 50},
                                                {40, 0},
                                                {60, 0},
                                                {65, -30},
                                                {70, -30},
                                                {75, -10},
                                                {80, -10},
                                                {90, 0}}),
                        "curves");

    // A loaded parameter stays; without coordinates nothing is built.
    second.GetValues()[0] = 5;
    // A rebuild would put 0 into frame 0, so the 5 that is still there shows that the call
    // returned early, and with success.
    EXPECT_TRUE(BuildLevelZeroLine(second, coords, curves, nullptr));
    EXPECT_EQ(second.GetValues()[0], 5);
    VParameter third;
    // The failure is reported twice, by the return value and by the status text.
    EXPECT_FALSE(BuildLevelZeroLine(third, VAbsCoordData(), curves, nullptr));
    EXPECT_EQ(third.GetStatus(), L"Необходимый параметр не загружен");
}

// With norms loaded, the straights take the norm at their place and the curves start and end on it
// instead of on 0.
TEST(LevelZeroLine, MeetsTheStraightNormsAtTheCurveEndsAndHoldsTheLastFrame)
{
    const VAbsCoordData coords = LevelZeroCoords(100);
    VAprinfo aprinfo;
    aprinfo.isLoaded = true;
    // Norm 10 up to frame 50 (1100 m), 20 after.
    aprinfo.nlevelStraightList.Add(LevelZeroNorm(0, 1100, 10));
    aprinfo.nlevelStraightList.Add(LevelZeroNorm(1100, 5000, 20));
    VCurveList curves;
    curves.SetLoaded(true);
    VParameter straight;
    ASSERT_TRUE(BuildLevelZeroLine(straight, coords, curves, &aprinfo));
    std::vector<float> expected(100, 10.0f);
    // Frame 50 lies at exactly 1000 + 2 * 50 = 1100 m, where both records meet, and takes the norm
    // of the later one.
    std::fill(expected.begin() + 50, expected.end(), 20.0f);
    LevelZeroExpectNear(straight.GetValues(), expected, "norms only");

    curves.AddItem(LevelZeroCurve({{20, 0}, {30, 60}, {40, 60}, {45, 0}}));
    curves.AddItem(LevelZeroCurve({{60, 0}, {70, 90}, {80, 90}, {90, 0}}));
    VParameter line;
    ASSERT_TRUE(BuildLevelZeroLine(line, coords, curves, &aprinfo));
    // The zeros at the curve ends are replaced by the norm found there: 10 at frames 20 and 45, 20
    // at frames 60 and 90. Frame 25 is halfway up the first rise and so expects 10 + (60 - 10) / 2
    // = 35. The double knot at frame 50 is the step between the norms on the straight.
    expected = LevelZeroKnots(coords, {{0, 10},
                                       {20, 10},
                                       {30, 60},
                                       {40, 60},
                                       {45, 10},
                                       {50, 10},
                                       {50, 20},
                                       {60, 20},
                                       {70, 90},
                                       {80, 90},
                                       {90, 20},
                                       {99, 20}});
    LevelZeroExpectNear(line.GetValues(), expected, "curves with norms");
    EXPECT_EQ(line.GetValues().back(), 20.0f) << "the last frame was left 0 before";
}

TEST(LevelDeviation, LevelOutsideTheCurvesAndOnlyTheCurrentCurveUpdated)
{
    const VAbsCoordData coords = LevelZeroCoords(100);
    VParameter level;
    level.Create(100, 0, 0.0f);
    // Neighbouring frames differ, so a result shifted by a frame cannot pass.
    for (uint64_t i = 0; i < 100; ++i)
        level.GetItem(i) = static_cast<float>(i % 13);
    level.SetLoaded(true);
    VCurveList curves;
    curves.AddItem(LevelZeroCurve({{10, 0}, {20, 50}, {30, 50}, {40, 0}}));
    curves.AddItem(LevelZeroCurve({{60, 0}, {65, 30}, {70, 30}, {80, 0}}));

    VParameter deviation;
    // The list already holds its curves but is not marked loaded, and that alone must make the
    // build refuse.
    EXPECT_FALSE(BuildLevelDeviation(deviation, curves, level, coords));
    EXPECT_EQ(deviation.GetStatus(), L"Необходимый параметр не загружен");
    curves.SetLoaded(true);
    ASSERT_TRUE(BuildLevelDeviation(deviation, curves, level, coords));
    // Frame 15, for example, has the level 15 % 13 = 2 and lies halfway up the rise from 0 to 50,
    // so its deviation is 2 - 25 = -23.
    for (uint64_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(deviation.GetItem(i),
                        static_cast<float>(level.GetItem(i) - curves.GetLevel(i, coords)))
            << i;
    // Outside the curves nothing is subtracted and the level comes through unchanged.
    EXPECT_EQ(deviation.GetItem(5), level.GetItem(5));
    EXPECT_EQ(deviation.GetItem(50), level.GetItem(50));

    // Curve 1 changes: only its frames 60..80 are written again.
    std::fill(deviation.GetValues().begin(), deviation.GetValues().end(), 999.0f);
    // The sentinel 999 cannot result from these levels, so it marks the frames that the update has
    // left alone. The mark at frame 65 goes from 30 to 40, which alters the values on both sides
    // of it but none outside the curve.
    curves.GetItems()[1].GetLevelMarks()[1].value = 40;
    ASSERT_TRUE(UpdateLevelDeviation(deviation, curves, level, coords, 1));
    for (uint64_t i = 0; i < 100; ++i)
    {
        if (i < 60 || i > 80)
            ASSERT_EQ(deviation.GetItem(i), 999.0f) << i;
        else
            ASSERT_FLOAT_EQ(deviation.GetItem(i),
                            static_cast<float>(level.GetItem(i) - curves.GetLevel(i, coords)))
                << i;
    }
    // No current curve: every frame.
    ASSERT_TRUE(UpdateLevelDeviation(deviation, curves, level, coords, uint64_t(-1)));
    EXPECT_EQ(deviation.GetItem(0), level.GetItem(0));
    // A curve without level marks changes nothing.
    curves.AddItem(VCurve());
    deviation.GetValues()[0] = 999.0f;
    // With no marks there is no range of frames to rewrite, yet the call still counts as a
    // success.
    ASSERT_TRUE(UpdateLevelDeviation(deviation, curves, level, coords, 2));
    EXPECT_EQ(deviation.GetItem(0), 999.0f);
}

// GetLevels must give for a whole stretch exactly what GetLevel gives frame by frame, including
// the effect of the curve found by an earlier lookup.
TEST(LevelDeviation, TheLevelsOfAStretchAreThoseOfTheFrameByFrameLookup)
{
    const VAbsCoordData coords = LevelZeroCoords(120);
    struct Case
    {
        const char* name;
        std::vector<VCurve> curves;
        // Warm is the frame looked up beforehand, from the first frame of the stretch.
        uint64_t warm, from;
    };
    const Case cases[] = {
        {"apart",
         {LevelZeroCurve({{10, 0}, {20, 50}, {30, 50}, {40, 0}}),
          LevelZeroCurve({{60, 0}, {65, 30}, {70, 30}, {80, 0}})},
         0, 5},
        // The later curve, found last, keeps the overlap where the stretch
        // starts; a scan would give the earlier one.
        {"overlapping",
         {LevelZeroCurve({{10, 0}, {20, 50}, {50, 50}, {60, 0}}),
          LevelZeroCurve({{40, 0}, {65, 30}, {70, 30}, {80, 0}})},
         70, 45},
        // Stored lists may hold their marks out of order; the last mark
        // past the ride's frames gives no value either way.
        {"unsorted marks and a mark past the frames",
         {LevelZeroCurve({{10, 0}, {30, 40}, {20, 40}, {40, 0}}),
          LevelZeroCurve({{60, 0}, {70, 30}, {90, 30}, {130, 0}})},
         0, 5},
        {"two marks on one frame",
         {LevelZeroCurve({{10, 0}, {20, 50}, {20, 60}, {40, 0}}),
          LevelZeroCurve({{50, 0}, {55, 30}, {70, 30}, {70, 0}})},
         0, 5},
        {"a curve without level marks holds every frame",
         {LevelZeroCurve({{30, 0}, {40, 20}, {50, 20}, {60, 0}}), VCurve(),
          LevelZeroCurve({{70, 0}, {75, 10}, {80, 10}, {90, 0}})},
         0, 5},
    };
    for (const Case& c : cases)
    {
        // Two equal lists, because a lookup leaves behind the curve it found: reading both ways
        // from one list would let the first reading influence the second.
        VCurveList a, b;
        a.GetItems() = c.curves;
        b.GetItems() = c.curves;
        // For the overlapping curves frame 70 lies in the second one only, while the stretch
        // starts at frame 45, which lies in both. Which curve answers there depends on this
        // earlier lookup.
        a.FindCurve(c.warm);
        b.FindCurve(c.warm);
        std::vector<double> stretch;
        a.GetLevels(c.from, 110, coords, stretch);
        // Both ends are included: from frame 5 to 110 there are 106 values.
        ASSERT_EQ(stretch.size(), 111 - c.from) << c.name;
        // Compared exactly, without a tolerance, so both ways have to agree to the last bit.
        for (uint64_t i = c.from; i <= 110; ++i)
            ASSERT_EQ(stretch[i - c.from], b.GetLevel(i, coords)) << c.name << ": frame " << i;
    }
}
