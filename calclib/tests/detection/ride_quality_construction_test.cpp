// The body-acceleration records (live and over a data set) and the profile
// irregularity record built from hand-made runs.
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using constructfix::MakeRun;
using kindfix::MakePointRun;

class RideQualityConstruction : public kindfix::KindConstructionTest
{
protected:
    // Values spread from x a metre apart, the first and last points of
    // the stretch 2 m beyond them.
    VProfileOverstep Profile(double x, const std::vector<double>& values)
    {
        // The last value lies at x + size - 1, so 2 m beyond it is x + size + 1: three values from
        // 3150 give a stretch from 3148 to 3154.
        const double last = x + static_cast<double>(values.size()) + 1;
        return VProfileOverstep(MakeRun(x, values), constructfix::FindingPoint(x - 2, 0),
                                constructfix::FindingPoint(last, 0), Situation());
    }
};
} // namespace

TEST_F(RideQualityConstruction, AccelerationLiveRecord)
{
    // The record takes its coordinate from the point that supplies the value, so the expected 201
    // belongs to -0.25 and not to the equal 0.25 met earlier at 200.5.
    VAccelerationHorizontalOverstep acceleration(
        MakePointRun({{200, 0.1}, {200.5, 0.25}, {201, -0.25}, {201.6, 0}}), Situation());
    // Equal magnitudes take the negative value.
    EXPECT_DOUBLE_EQ(acceleration.value, -0.25);
    EXPECT_DOUBLE_EQ(acceleration.norma, 0.2);
    EXPECT_EQ(acceleration.type, 20100u);
    // The run covers 200 to 201.6, and its 1.6 m come out as a whole 2.
    EXPECT_EQ(acceleration.length, 2);
    EXPECT_EQ(acceleration.absCoord, 201);
    // In a live record dpp is ten times the coordinate, 201 * 10; the data set record leaves it at
    // 0.
    EXPECT_EQ(acceleration.dpp, 2010);
    EXPECT_EQ(acceleration.spdPrk, VSpeeds(140, 90, 90));
    EXPECT_EQ(acceleration.spdRestriction, acceleration.spdPrk);
    EXPECT_TRUE(acceleration.comments.empty());

    // 0.304 outweighs -0.2 and is stored rounded, as 0.3.
    VAccelerationVerticalOverstep vertical(MakePointRun({{200, 0.304}, {201, -0.2}}), Situation());
    EXPECT_DOUBLE_EQ(vertical.value, 0.3);
    EXPECT_DOUBLE_EQ(vertical.norma, 0.2);
    EXPECT_EQ(vertical.type, 20101u);
}

TEST_F(RideQualityConstruction, AccelerationCompanionComment)
{
    for (double peak : {2.5, -2.5})
    {
        // The comment comes from the second list, not from the run's own 0.3. Its largest
        // magnitude, 2.5, is rounded to 3 and loses its sign, so both orders of the peaks give the
        // same text.
        VAccelerationHorizontalOverstep a(
            MakePointRun({{200, 0.3}}, {{200, 1}, {201, peak}, {202, -peak}, {203, 0.4}}),
            Situation());
        EXPECT_EQ(a.GetCommentText(), L"Макс.нер.3") << peak;
    }
    VAccelerationVerticalOverstep seven(MakePointRun({{200, 0.3}}, {{200, -6.6}}), Situation());
    EXPECT_EQ(seven.GetCommentText(), L"Макс.нер.7");
}

TEST_F(RideQualityConstruction, AccelerationDataSetRecord)
{
    const VAprinfo aprinfo = kindfix::MakeKindAprinfo();
    // The strongest point, -0.4 at 1850.6, gives the position. The companion value 9 would make a
    // comment in a live record but must leave none here, just as the norm and the speeds stay at
    // their defaults.
    VAccelerationHorizontalOverstep a(
        MakePointRun({{1850.2, 0.3}, {1850.6, -0.4}, {1851, 0.1}}, {{1850.2, 9}}), aprinfo);
    EXPECT_EQ(a.absCoord, 1850.6);
    EXPECT_EQ(a.wayCoord.km, 2);
    EXPECT_FLOAT_EQ(a.wayCoord.m, 850.6f);
    EXPECT_DOUBLE_EQ(a.value, -0.4);
    EXPECT_EQ(a.length, 1);
    EXPECT_EQ(a.type, 20100u);
    EXPECT_EQ(a.norma, 0);
    EXPECT_EQ(a.spdPrk, VSpeeds());
    EXPECT_TRUE(a.comments.empty());
    EXPECT_EQ(a.dpp, 0);
    EXPECT_EQ(VAccelerationVerticalOverstep(MakePointRun({{200, 0.3}}), aprinfo).type, 20101u);
}

TEST_F(RideQualityConstruction, ProfileClassesBySpeed)
{
    // 80 km/h: 55 is above 50 (kind 1) but not above 60 (kind 2).
    VProfileOverstep at80 = Profile(3150, {10, -55.4, 30});
    // The value is the rounded magnitude: -55.4 becomes 55.
    EXPECT_EQ(at80.value, 55);
    EXPECT_TRUE(at80.HasComment(L"В"));
    EXPECT_FALSE(at80.HasComment(L"П"));
    EXPECT_FALSE(at80.IsExcluded());
    EXPECT_EQ(at80.type, 90u);
    EXPECT_EQ(at80.start, 3148);
    EXPECT_EQ(at80.end, 3154);
    EXPECT_EQ(at80.start_dpp, 31480);
    EXPECT_EQ(at80.end_dpp, 31540);
    EXPECT_EQ(at80.length, 6);
    // The coordinate is that of the peak, the second value at 3150 + 1, not the start or middle of
    // the stretch.
    EXPECT_EQ(at80.absCoord, 3151);
    EXPECT_EQ(at80.spdRestriction, VSpeeds(80, 60, 60));
    EXPECT_TRUE(Profile(3150, {61}).HasComment(L"П"));

    // At 120 km/h exactly 50 is not above 50 but above 40.
    VProfileOverstep at120 = Profile(3250, {50});
    EXPECT_TRUE(at120.HasComment(L"В"));
    EXPECT_FALSE(at120.HasComment(L"П"));

    // 60 km/h, 251 km/h and no set speed are outside both bands.
    for (double x : {2500.0, 3350.0, 3450.0})
    {
        // 70 is above both limits used at 80 km/h, so only the speed can keep the two class
        // comments away.
        VProfileOverstep outside = Profile(x, {70});
        EXPECT_FALSE(outside.HasComment(L"В")) << x;
        EXPECT_FALSE(outside.HasComment(L"П")) << x;
        EXPECT_TRUE(outside.HasComment(L"?")) << x;
        EXPECT_EQ(outside.GetExclusionReason(), L"Близкое к предельному") << x;
    }
    EXPECT_TRUE(Profile(1150, {70}).HasComment(L"дз"));
}
