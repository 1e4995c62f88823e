// The km rater's group records built from hand-made members: the cluster of
// severe oversteps with its step-by-step restriction, and the K60 and K100
// sets limiting the speeds to 60 km/h.
#include "baselib/exception.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace
{
// A member of the type at x with the value over 4 m.
VBasicOverstepPtr GroupMember(uint32_t type, double x, double value)
{
    auto m = std::make_shared<VBasicOverstep>(type, x);
    m->value = value;
    m->length = 4;
    return m;
}

// Members of the type a metre apart from x on, one per value.
std::deque<VBasicOverstepPtr> GroupMembers(uint32_t type, double x,
                                           const std::vector<double>& values)
{
    std::deque<VBasicOverstepPtr> members;
    for (double v : values)
        members.push_back(GroupMember(type, x++, v));
    return members;
}

using GroupConstruction = kindfix::KindConstructionTest;
} // namespace

TEST_F(GroupConstruction, ClusterLowersWhileEnoughMembersStaySevere)
{
    // 80/60/60: pits above 20 are degree 3 or 4. Six severe members take the
    // speeds to 60, where the three pits above 25 are still severe, and on to
    // 40, where none is.
    VD3Overstep six(GroupMembers(5, 3150, {22, 28, 22, 28, 22, 28}), Situation());
    EXPECT_EQ(six.spdPrk, VSpeeds(80, 60, 60));
    EXPECT_EQ(six.spdRestriction, VSpeeds(40, 40, 40));
    EXPECT_EQ(six.type, 81u);
    EXPECT_EQ(six.members.size(), 6u);
    EXPECT_EQ(six.degree, 0u);
    EXPECT_EQ(six.value, 0);

    // Severe at 80 only: down to 60 and no further.
    EXPECT_EQ(VD3Overstep(GroupMembers(6, 3150, std::vector<double>(6, 22)), Situation())
                  .spdRestriction,
              VSpeeds(60, 60, 60));
    // Five are not enough above 60 km/h.
    VD3Overstep five(GroupMembers(5, 3150, std::vector<double>(5, 28)), Situation());
    EXPECT_EQ(five.spdRestriction, five.spdPrk);
    // Gauge and wear members never count.
    for (uint32_t type : {1u, 2u, 4u, 33u})
        EXPECT_FALSE(VD3Overstep(GroupMembers(type, 3150, std::vector<double>(8, 40)), Situation())
                         .HasRestriction())
            << type;
}

TEST_F(GroupConstruction, GroupsLieOneMetreBeforeTheFarEnd)
{
    std::deque<VBasicOverstepPtr> backwards = GroupMembers(5, 3150, {22, 22, 22});
    std::reverse(backwards.begin(), backwards.end());
    VD3Overstep cluster(backwards, Situation());
    EXPECT_EQ(cluster.start, 3152);
    EXPECT_EQ(cluster.end, 3150);
    EXPECT_EQ(cluster.absCoord, 3151);
    EXPECT_EQ(cluster.length, 2);
    EXPECT_EQ(cluster.wayCoord.km, 4);

    VK100Overstep k100(backwards, Situation());
    EXPECT_EQ(k100.absCoord, 3151);
    EXPECT_EQ(k100.type, 54u);
    EXPECT_EQ(k100.members.front()->GetAbsCoord(), 3152);
    VK60Overstep k60(GroupMembers(5, 3150.4, {1, 1}), Situation());
    EXPECT_EQ(k60.start, 3150);
    EXPECT_EQ(k60.end, 3151);
    EXPECT_EQ(k60.absCoord, 3150);
    EXPECT_EQ(k60.type, 55u);
}

TEST_F(GroupConstruction, KSetsLimitTheSpeedsTo60)
{
    // 61/61/61 ends at 60; 60/60/60 stays; 140/90/90 goes down to 60.
    EXPECT_EQ(VK60Overstep(GroupMembers(5, 2350, {1, 1}), Situation()).spdRestriction,
              VSpeeds(60, 60, 60));
    VK60Overstep at60(GroupMembers(5, 2450, {1, 1}), Situation());
    EXPECT_EQ(at60.spdRestriction, at60.spdPrk);
    EXPECT_FALSE(at60.HasRestriction());
    VK100Overstep fast(GroupMembers(13, 200, {1, 1}), Situation());
    EXPECT_EQ(fast.spdPrk, VSpeeds(140, 90, 90));
    EXPECT_EQ(fast.spdRestriction.GetMaxSpeed(), 60);
    // Without a set speed nothing is lowered.
    VK60Overstep none(GroupMembers(5, 3450, {1, 1}), Situation());
    EXPECT_EQ(none.spdRestriction, none.spdPrk);
}

TEST_F(GroupConstruction, EmptyMembersAreAnError)
{
    const std::deque<VBasicOverstepPtr> empty;
    EXPECT_THROW(VD3Overstep(empty, Situation()), VSimpleException);
    EXPECT_THROW(VK60Overstep(empty, Situation()), VSimpleException);
    EXPECT_THROW(VK100Overstep(empty, Situation()), VSimpleException);
}
