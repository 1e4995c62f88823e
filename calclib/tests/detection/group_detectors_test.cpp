// Group and combination detectors over hand-made single oversteps on the
// kind way (kind_construction_kit.h), made the process-wide situation, with
// a km 4 stretch of 15 km/h at [3400, 3500):
//   140/90/90 [0, 1900) with a radius-600 curve over [1400, 1750];
//   100/70/70 [2000, 2300); 61/61/61 [2300, 2400); 60/60/60 [2400, 2700);
//   140/90/90 with the average-weighted category at 150 [2700, 3000);
//   251/90/90 [3300, 3400); 15/15/15 [3400, 3500); 160/90/90 [3500, 3600).
#include "baselib/exception.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/detection/group_detectors.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/kind_construction_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace
{
// A single overstep of the type over [a, b] with the set speeds of the
// situation at its middle.
VBasicOverstepPtr GdSingle(uint32_t type, double a, double b, double value, uint64_t degree,
                         int32_t side = 0)
{
    // The constructor gets the middle as the coordinate, and start and end are then set to the
    // outer bounds. For [100, 102] the coordinate is 101, which is why group bounds in these tests
    // fall on member middles.
    auto o = std::make_shared<VBasicOverstep>(type, (a + b) / 2);
    o->start = a;
    o->end = b;
    o->value = value;
    o->length = std::abs(b - a);
    o->degree = degree;
    o->side = side;
    // Speeds are looked up at the middle, so Install has to run before a member is built. A member
    // keeps these speeds even if another instruction is installed later.
    o->spdPrk = CheckedSituation().GetSpeeds(o->GetAbsCoord());
    // Restriction equals the set speeds, so a single member restricts nothing by itself and a
    // restriction on a group comes from the group's own rule.
    o->spdRestriction = o->spdPrk;
    o->wayCoord = CheckedSituation().GetRealCoord(o->GetAbsCoord());
    return o;
}

// The defaults are picked to be accepted: 18 is deeper than 15 and degree 2 is enough. The pit
// covers 2 m, so its middle is x + 1.
VBasicOverstepPtr GdLeftPit(double x, double value = 18, uint64_t degree = 2)
{
    return GdSingle(5, x, x + 2, value, degree, -1);
}
// Differs from the left pit in both type and side, 6 with 1 instead of 5 with -1.
VBasicOverstepPtr GdRightPit(double x, double value = 18, uint64_t degree = 2)
{
    return GdSingle(6, x, x + 2, value, degree, 1);
}
// Side stays 0, as a twist belongs to neither rail. The default 9 m is just below the 10 m at
// which the twist run refuses a member.
VBasicOverstepPtr GdTwist(double x, double value, double length = 9, uint64_t degree = 2)
{
    return GdSingle(11, x, x + length, value, degree);
}
// Type and side are independent arguments, so a test that wants type 14 on the other rail has to
// pass both.
VBasicOverstepPtr GdRich(double x, double value, double length = 10, uint64_t degree = 2,
                       int32_t side = -1, uint32_t type = 13)
{
    return GdSingle(type, x, x + length, value, degree, side);
}

// Takes the records in output order and leaves the detector's queue empty, so a second call
// returns only what was produced in between. Windows and candidate lists are not touched.
std::vector<VBasicOverstepPtr> GdDrain(VDataOut<VBasicOverstepPtr>& out)
{
    std::vector<VBasicOverstepPtr> records;
    while (!out.Empty())
    {
        records.push_back(out.Front());
        out.Pop();
    }
    return records;
}

// Every test starts under "ЦДИ-436/р" and may switch with Install. The instruction and the
// situation are process-wide, so a switch also affects detectors that already exist.
class GroupDetectors : public kindfix::KindConstructionTest
{
protected:
    void SetUp() override { Install("ЦДИ-436/р"); }
    void TearDown() override
    {
        // The singleton outlives the test, so it is replaced with an empty situation before the
        // base class cleans up. Otherwise later tests would still see this way.
        VSingleton<VSituation>::Instance() = VSituation();
        KindConstructionTest::TearDown();
    }

    void Install(const std::string& instruction)
    {
        // Selects the instruction first, then rebuilds the way from scratch, so repeated calls in
        // one test do not pile up speed spans.
        UseKinds(instruction);
        VAprinfo way = kindfix::MakeKindAprinfo();
        way.speedList.Add(constructfix::SpeedSpan(3400, 3500, VSpeeds(15, 15, 15)));
        way.speedList.Add(constructfix::SpeedSpan(3500, 3600, VSpeeds(160, 90, 90)));
        situation = std::make_unique<VSituation>(way);
        VSituation& current = VSingleton<VSituation>::Instance();
        // Detectors look at the process-wide copy, while records built directly in the tests take
        // the fixture's own situation. Both come from the same way and therefore agree on speeds.
        current = *situation;
        // The flag is set after the assignment, because assigning the whole object would overwrite
        // it.
        current.SetInitialized();
    }
};

using VPitGroups = VOverstepGroupDetector<VPitGroupOverstep, VPitGroupCondition>;
using VRichGroups = VOverstepGroupDetector<VRichGroupOverstep, VRichGroupCondition>;
using V8PitGroups = VOverstepGroupDetector<V8PitGroupOverstep, V8PitGroupCondition>;
using VRichOrTwistGroups =
    VOverstepGroupDetector<VRichOrDistortionGroupOverstep, VRichOrDistortionGroupCondition>;
using VRichTwistPairs =
    VOverstepCombinationDetector<VRichAndDistortionCombination, VRichAndDistortionCondition>;
using VRichPitPairs = VOverstepCombinationDetector<VRichAndPitCombination, VRichAndPitCondition>;
} // namespace

TEST_F(GroupDetectors, TypeSetsTestTheBaseType)
{
    struct Case
    {
        uint32_t type;
        bool twist, pit, left, right, rich;
    };
    // The high byte of a type does not matter: 0x400000b has the low part 11 and counts as a
    // twist, 0x3000005 has 5 and counts as a left pit. Types 12, 37 and 74 belong to group
    // records, so a group cannot become a member of another group.
    const Case cases[] = {
        {11, true, false, false, false, false},        {0x400000b, true, false, false, false, false},
        {0x500000b, true, false, false, false, false}, {5, false, true, true, false, false},
        {0x3000005, false, true, true, false, false},  {0x2000006, false, true, false, true, false},
        {13, false, false, false, false, true},        {0x100000e, false, false, false, false, true},
        {92, false, false, false, false, true},        {12, false, false, false, false, false},
        {37, false, false, false, false, false},       {74, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        const auto o = std::make_shared<VBasicOverstep>(c.type, 100);
        EXPECT_EQ(IsDistortionType(o), c.twist) << c.type;
        EXPECT_EQ(IsPitType(o), c.pit) << c.type;
        EXPECT_EQ(IsPitTypeOfSide(o, -1), c.left) << c.type;
        EXPECT_EQ(IsPitTypeOfSide(o, 1), c.right) << c.type;
        // Side 0 accepts pits of either side, so the result has to equal the plain pit test.
        EXPECT_EQ(IsPitTypeOfSide(o, 0), c.pit) << c.type;
        EXPECT_EQ(IsGroupMemberType(o), c.rich) << c.type;
    }
    // A null pointer is answered with false, so callers may test a record before checking it.
    EXPECT_FALSE(IsPitType(nullptr));
    EXPECT_FALSE(IsGroupMemberType(nullptr));
}

TEST_F(GroupDetectors, PitWindowFormsAGroupAtTheThirdPitAndStartsAfresh)
{
    // Arguments are the span of 30 m, the count of 3 and the side, -1 for left. Of the first five
    // pits only those at 100 and 114 are accepted; the one at 112 is deep enough but has degree 1.
    VPitGroups detector(30, 3, -1);
    detector.Put(GdLeftPit(100, 18));
    detector.Put(GdRightPit(105, 30)); // the other side
    detector.Put(GdLeftPit(110, 15));  // not deeper than 15
    detector.Put(GdLeftPit(112, 20, 1));
    detector.Put(GdLeftPit(114, 19));
    EXPECT_TRUE(detector.Empty());
    EXPECT_EQ(detector.GetWindow().size(), 2u);
    detector.Put(GdLeftPit(120, 22));
    ASSERT_TRUE(detector.Ready());
    // Completing a group uses up its members. The pit at 125 therefore starts a new window,
    // although it lies within 30 m of the earlier ones.
    EXPECT_TRUE(detector.GetWindow().empty());
    detector.Put(GdLeftPit(125, 22));
    EXPECT_EQ(detector.GetWindow().size(), 1u);

    const auto groups = GdDrain(detector);
    ASSERT_EQ(groups.size(), 1u);
    // A cast to a reference throws if the record is of another class, so the test fails here
    // instead of reading wrong fields.
    const auto& group = dynamic_cast<const VPitGroupOverstep&>(*groups[0]);
    EXPECT_EQ(group.type, 74u);
    EXPECT_EQ(group.members.size(), 3u);
    // Bounds run from the first member's middle to the last one's: pits at 100 and 120 give 101
    // and 121, the coordinate 111 halfway and the length 20.
    EXPECT_EQ(group.start, 101);
    EXPECT_EQ(group.end, 121);
    EXPECT_EQ(group.absCoord, 111);
    EXPECT_EQ(group.length, 20);
    EXPECT_EQ(group.value, 0);
    EXPECT_EQ(group.degree, 0u);
    // Three deeper than 15 outside "ЦП-617": every speed cut to 60.
    EXPECT_EQ(group.spdPrk, VSpeeds(140, 90, 90));
    // The cut takes the lower of each speed and 60, so 140, 90 and 90 all become 60. The text has
    // no "прж" because that mark goes with a limit for empty freight alone.
    EXPECT_EQ(group.spdRestriction, VSpeeds(60, 60, 60));
    EXPECT_EQ(group.GetCommentText(), L"[101-121]");
}

TEST_F(GroupDetectors, PitWindowDropsMembersBeyondTheSpan)
{
    // 31 m from the first's far end to the second's: the older goes.
    VPitGroups apart(30, 3, 1);
    // The first pit covers 100 to 102 and the second 129 to 131, and 131 - 100 = 31 exceeds the
    // span. The pit at 140 then makes two in the window, one short of a group.
    apart.Put(GdRightPit(100));
    apart.Put(GdRightPit(129));
    ASSERT_EQ(apart.GetWindow().size(), 1u);
    EXPECT_EQ(apart.GetWindow().front()->start, 129);
    apart.Put(GdRightPit(140));
    EXPECT_TRUE(apart.Empty());

    // Exactly 30 m stays.
    VPitGroups exact(30, 3, 1);
    // Here the second pit ends at 130, and 130 - 100 = 30 is still within the span, so the limit
    // itself is included.
    exact.Put(GdRightPit(100));
    exact.Put(GdRightPit(128));
    EXPECT_EQ(exact.GetWindow().size(), 2u);

    // An overlapping member has span 0 to the first (35 m end to end).
    VPitGroups overlap(30, 3, 1);
    // The second pit lies inside the first one's 100 to 135, so the length of a long member alone
    // does not push it out.
    overlap.Put(GdSingle(6, 100, 135, 18, 2, 1));
    overlap.Put(GdSingle(6, 110, 112, 18, 2, 1));
    EXPECT_EQ(overlap.GetWindow().size(), 2u);
}

TEST_F(GroupDetectors, GroupWithoutRestrictionEmptiesTheWindowSilently)
{
    // 60/60/60 at [2400, 2700): the cut to 60 restricts nothing.
    VPitGroups detector(30, 3, -1);
    // All three are deeper than 15 and within 30 m, so the count is reached and only the missing
    // restriction keeps the record back.
    for (double x : {2500.0, 2510.0, 2520.0})
        detector.Put(GdLeftPit(x, 25));
    EXPECT_TRUE(detector.Empty());
    // The members are spent even though no record came out; they are not kept to be tried again
    // with a fourth pit.
    EXPECT_TRUE(detector.GetWindow().empty());
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
}

TEST_F(GroupDetectors, BadMembersJoinNothing)
{
    // Each of the four would-be members fails for one reason: excluded, a NaN value, a NaN length,
    // or a null pointer. Position, side and degree are otherwise acceptable.
    VPitGroups detector(30, 3, -1);
    auto excluded = GdLeftPit(100);
    excluded->Exclude(L"x");
    auto nanValue = GdLeftPit(102);
    nanValue->value = std::numeric_limits<double>::quiet_NaN();
    auto nanLength = GdLeftPit(104);
    nanLength->length = std::numeric_limits<double>::quiet_NaN();
    for (const auto& o : {excluded, nanValue, nanLength, VBasicOverstepPtr()})
        detector.Put(o);
    EXPECT_TRUE(detector.GetWindow().empty());

    // A rich-or-twist member and a combination candidate need a set speed.
    auto unset = GdSingle(13, 1950, 1960, 40, 3, -1);
    // The middle, 1955, lies in the gap between 1900 and 2000 where the way has no speed. The
    // check is written as not greater than zero, so it does not depend on how an unset speed is
    // stored.
    EXPECT_FALSE(unset->GetSetSpeeds().GetMaxSpeed() > 0);
    EXPECT_FALSE(VRichOrDistortionGroupCondition::Accepts(unset, 0));
    EXPECT_FALSE(IsCombinationCandidate(unset));
    // This pit has a set speed of 140, so here it is the NaN value that rules it out.
    EXPECT_FALSE(IsCombinationCandidate(nanValue));

    // An empty member list never reaches a constructor, and a constructor
    // refuses one.
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
    EXPECT_THROW(VPitGroupOverstep(std::deque<VBasicOverstepPtr>(), Situation()),
                 VSimpleException);
    // A combination needs both members, and a null one is refused with the same exception as an
    // empty list.
    EXPECT_THROW(VRichAndPitCombination(nullptr, GdLeftPit(100), Situation()), VSimpleException);
}

// The number of members above the threshold chooses the cut. With 16, 15 and 30 only two exceed
// 15, so just the empty freight speed drops to 60 and "прж" is added; with 16, 16 and 30 all three
// count and every speed drops.
TEST_F(GroupDetectors, PitGroupRecordCountsMembersAboveTheThreshold)
{
    struct Case
    {
        const char* what;
        std::vector<double> values;
        VSpeeds restriction;
        bool prj;
    };
    const Case cases[] = {
        {"two deeper than 15", {16, 15, 30}, VSpeeds(140, 90, 60), true},
        {"three deeper than 15", {16, 16, 30}, VSpeeds(60, 60, 60), false},
    };
    for (const Case& c : cases)
    {
        std::deque<VBasicOverstepPtr> members;
        double x = 200;
        // x grows before each use, so the pits start at 205, 210 and 215, all on the 140/90/90
        // stretch.
        for (double v : c.values)
            members.push_back(GdLeftPit(x += 5, v));
        VPitGroupOverstep group(members, Situation());
        EXPECT_EQ(group.spdRestriction, c.restriction) << c.what;
        EXPECT_EQ(group.HasComment(L"прж"), c.prj) << c.what;
    }
    // Twists count above 16.
    std::deque<VBasicOverstepPtr> twists{GdTwist(200, 16), GdTwist(210, 17), GdTwist(220, 20)};
    // Of 16, 17 and 20 only two exceed 16, which gives the empty freight limit. Exactly 16 does
    // not count.
    VDistortionGroupOverstep twistGroup(twists, Situation());
    EXPECT_EQ(twistGroup.type, 12u);
    EXPECT_EQ(twistGroup.spdRestriction, VSpeeds(140, 90, 60));
    EXPECT_TRUE(twistGroup.HasComment(L"прж"));
    // The list holds shared pointers, so this changes the member itself. The record built above
    // keeps its result, and a new one counts three and cuts all speeds.
    twists.front()->value = 16.5;
    EXPECT_EQ(VDistortionGroupOverstep(twists, Situation()).spdRestriction, VSpeeds(60, 60, 60));

    // At 60 km/h empty freight is already at the limit: "прж" all the same.
    VPitGroupOverstep slow({GdLeftPit(2500, 16), GdLeftPit(2505, 16)}, Situation());
    // "прж" follows from the count of two, not from a speed actually going down, so the mark can
    // stand on a record without a restriction.
    EXPECT_FALSE(slow.HasRestriction());
    EXPECT_TRUE(slow.HasComment(L"прж"));
}

TEST_F(GroupDetectors, BoundsCommentAcrossAKmBorderAndMergedOrder)
{
    // Middles are 991 and 1011. The text shows metres within the kilometre, so the second becomes
    // 11 and the closing number may be smaller than the opening one.
    VPitGroupOverstep across({GdLeftPit(990), GdLeftPit(1010)}, Situation());
    EXPECT_EQ(across.GetCommentText(), L"прж [991-11]");

    // Equal coordinates: the first list's member first.
    const auto a10 = GdLeftPit(10);
    const auto a20 = GdLeftPit(20);
    const auto b10 = GdRightPit(10);
    const auto b15 = GdRightPit(15);
    // The two lists must each be in coordinate order already; the merge only interleaves them,
    // giving a10, b10, b15, a20.
    VPitGroupOverstep merged({a10, a20}, {b10, b15}, Situation());
    ASSERT_EQ(merged.members.size(), 4u);
    EXPECT_EQ(merged.members[0], a10);
    EXPECT_EQ(merged.members[1], b10);
    EXPECT_EQ(merged.members[2], b15);
    EXPECT_EQ(merged.members[3], a20);
    std::deque<VBasicOverstepPtr> target;
    const std::deque<VBasicOverstepPtr> b{b10, b15};
    const std::deque<VBasicOverstepPtr> a{a20};
    // With the first list starting later, the whole second list goes in first and the remainder of
    // the first follows.
    MergeByCoord(a.begin(), a.end(), b.begin(), b.end(), target);
    EXPECT_EQ(target, (std::deque<VBasicOverstepPtr>{b10, b15, a20}));
}

// Outside "ЦП-617" a member needs degree 2 or more, a value above 25, a length below 20 m and the
// right side. Under "ЦП-617" degree 3 is wanted exactly, and length no longer matters: the 30 m
// row changes to accepted and the degree 4 row to refused.
TEST_F(GroupDetectors, AlignmentGroupMembership)
{
    struct Case
    {
        const char* what;
        VBasicOverstepPtr o;
        int32_t side;
        bool elsewhere;
        bool under617;
    };
    const Case cases[] = {
        {"degree 2, 26, 19 m", GdRich(100, 26, 19), -1, true, false},
        {"value 25", GdRich(100, 25, 10), -1, false, false},
        {"length 20", GdRich(100, 30, 20), -1, false, false},
        {"other side", GdRich(100, 30, 10), 1, false, false},
        {"degree 3", GdRich(100, 30, 10, 3), -1, true, true},
        {"degree 3, long", GdRich(100, 30, 30, 3), -1, false, true},
        {"degree 4", GdRich(100, 30, 10, 4), -1, true, false},
        {"a pit of the side", GdSingle(5, 100, 102, 30, 3, -1), -1, false, false},
        {"other rail", GdRich(100, 30, 10, 3, 1, 14), 1, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VRichGroupCondition::Accepts(c.o, c.side), c.elsewhere) << c.what;
    Install("ЦП-617");
    // The same objects are judged again after the switch, so the condition has to read the
    // instruction at the time of the call.
    for (const Case& c : cases)
        EXPECT_EQ(VRichGroupCondition::Accepts(c.o, c.side), c.under617) << c.what;
}

TEST_F(GroupDetectors, AlignmentGroupRecords)
{
    // Outside "ЦП-617": the speeds cut to 60; the group takes the first
    // member's side and is "3Р" on the alignment rail (right on km 1).
    VRichGroups right(100, 3, 1);
    for (double x : {100.0, 130.0, 160.0})
        right.Put(GdRich(x, 30, 10, 2, 1));
    auto groups = GdDrain(right);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->type, 37u);
    EXPECT_EQ(groups[0]->GetSide(), 1);
    EXPECT_EQ(groups[0]->spdRestriction, VSpeeds(60, 60, 60));
    EXPECT_EQ(groups[0]->GetCommentText(), L"[105-165]");
    // Two members are enough here because the count of three is the detector's rule; the record's
    // constructor does not apply it.
    VRichGroupOverstep left({GdRich(100, 30, 10, 2, -1), GdRich(120, 30, 10, 2, -1)}, Situation());
    EXPECT_EQ(left.type, 38u);

    Install("ЦП-617");
    // Under "ЦП-617" the speeds go down while each member stays severe; at
    // 15 km/h the set speeds stay.
    VRichGroupOverstep fast({GdRich(100, 80, 10, 3, 1), GdRich(120, 80, 10, 3, 1)}, Situation());
    EXPECT_TRUE(fast.HasRestriction());
    EXPECT_LT(fast.spdRestriction.GetMaxSpeed(), 140);
    EXPECT_FALSE(fast.HasComment(L"прж"));
    // Members lie on the 15 km/h stretch, where there is no lower speed to go to. The record can
    // still be built; it just carries its set speeds unchanged.
    VRichGroupOverstep slow({GdRich(3410, 80, 10, 3, 1), GdRich(3430, 80, 10, 3, 1)}, Situation());
    EXPECT_EQ(slow.spdRestriction, slow.spdPrk);
    EXPECT_EQ(slow.spdPrk, VSpeeds(15, 15, 15));
    VPitGroupOverstep slowPits({GdLeftPit(3410, 60, 4), GdLeftPit(3420, 60, 4)}, Situation());
    EXPECT_EQ(slowPits.spdRestriction, VSpeeds(15, 15, 15));
    EXPECT_FALSE(slowPits.HasComment(L"прж"));
}

TEST_F(GroupDetectors, AlignmentOrTwistGroups)
{
    // The way has no 141 km/h, so the speed is overwritten after building. This lets 140 and 141
    // be compared with everything else equal.
    auto at = [](double x, int32_t speed, uint64_t degree, uint32_t type = 13)
    {
        auto o = GdRich(x, 60, 10, degree, -1, type);
        o->spdPrk = VSpeeds(speed, 90, 90);
        return o;
    };
    // Both alignment and twist are accepted from degree 3 and strictly above 140 km/h. The
    // refusals below each change one thing: the speed, the degree, or the type to a pit.
    EXPECT_TRUE(VRichOrDistortionGroupCondition::Accepts(at(100, 141, 3), 0));
    EXPECT_TRUE(VRichOrDistortionGroupCondition::Accepts(at(100, 141, 4, 11), 0));
    EXPECT_FALSE(VRichOrDistortionGroupCondition::Accepts(at(100, 140, 3), 0));
    EXPECT_FALSE(VRichOrDistortionGroupCondition::Accepts(at(100, 141, 2), 0));
    EXPECT_FALSE(VRichOrDistortionGroupCondition::Accepts(at(100, 141, 3, 5), 0));

    // 160 km/h: severe members take the speeds down to 140 or below.
    VRichOrTwistGroups detector(200, 3);
    for (double x : {3500.0, 3550.0, 3580.0})
        detector.Put(GdRich(x, 80, 10, 4));
    const auto groups = GdDrain(detector);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->type, 86u);
    // The lowering stops as soon as the speed is no longer above 140, so the result stays above 60
    // however severe the members are.
    EXPECT_TRUE(groups[0]->HasRestriction());
    EXPECT_LE(groups[0]->spdRestriction.GetMaxSpeed(), 140);
    EXPECT_GT(groups[0]->spdRestriction.GetMaxSpeed(), 60);

    // A set whose high speed no rung lowers (the average-weighted category
    // at 150) ends the loop.
    VRichOrDistortionGroupOverstep stuck({GdRich(2800, 80, 10, 4), GdRich(2810, 80, 10, 4),
                                          GdRich(2820, 80, 10, 4)},
                                         Situation());
    EXPECT_EQ(stuck.spdRestriction.GetMaxSpeed(), 150);
}

TEST_F(GroupDetectors, EightPitsOnARestrictedCurve)
{
    // Pits of both sides share this one window, unlike the one-sided pit groups. Seven from 1500
    // to 1560 wait; the eighth at 1570 ends at 1572, 72 m from the first start and within the span
    // of 100.
    Install("ЦП-617");
    V8PitGroups detector(100, 8);
    detector.Put(GdLeftPit(1300));        // before the curve
    detector.Put(GdLeftPit(1500, 18, 1)); // degree 1
    for (int i = 0; i < 7; ++i)
        detector.Put(i % 2 ? GdRightPit(1500 + 10 * i) : GdLeftPit(1500 + 10 * i));
    EXPECT_TRUE(detector.Empty());
    EXPECT_EQ(detector.GetWindow().size(), 7u);
    // A depth of 16 is enough to count. The result limits only empty freight, leaving 140 and 90
    // as they were, hence the "прж".
    detector.Put(GdRightPit(1570, 16));
    const auto groups = GdDrain(detector);
    ASSERT_EQ(groups.size(), 1u);
    const auto& group = *groups[0];
    EXPECT_EQ(group.type, 87u);
    EXPECT_EQ(group.spdRestriction, VSpeeds(140, 90, 60));
    EXPECT_TRUE(group.HasComment(L"прж"));
}

TEST_F(GroupDetectors, PitGroupDetectorPairsLeftAndRightRuns)
{
    // Left and right pits are collected in separate runs, and a group needs enough on both. Three
    // left with only two accepted right pits give nothing, and Flush still clears both runs.
    Install("ЦП-617");
    VPitGroupDetector detector;
    for (double x : {100.0, 110.0, 120.0})
        detector.Put(GdLeftPit(x, 40, 4));
    detector.Put(GdRightPit(101, 40, 4));
    detector.Put(GdRightPit(111, 40, 4));
    detector.Put(GdRightPit(112, 15, 4)); // not deeper than 15
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
    EXPECT_TRUE(detector.GetLeft().empty());
    EXPECT_TRUE(detector.GetRight().empty());

    // A left pit 19 m beyond the last left one closes both runs first.
    for (double x : {100.0, 110.0, 120.0})
    {
        detector.Put(GdLeftPit(x, 40, 4));
        detector.Put(GdRightPit(x + 1, 40, 4));
    }
    detector.Put(GdLeftPit(139, 40, 4));
    // The group is released by the pit that breaks the run, without a Flush. That pit is not part
    // of it: it opens the next left run, while the right run stays empty.
    auto groups = GdDrain(detector);
    ASSERT_EQ(groups.size(), 1u);
    const auto& group = dynamic_cast<const VPitGroupOverstep&>(*groups[0]);
    EXPECT_EQ(group.members.size(), 6u);
    // The runs are merged by coordinate, so left and right members alternate: 101 from the left,
    // 102 from the right, and so on.
    EXPECT_TRUE(IsPitTypeOfSide(group.members[0], -1));
    EXPECT_TRUE(IsPitTypeOfSide(group.members[1], 1));
    EXPECT_TRUE(group.HasRestriction());
    EXPECT_EQ(detector.GetLeft().size(), 1u);
    EXPECT_TRUE(detector.GetRight().empty());

    // 18 m is still the run; the car more than 50 m past the last pit's
    // end closes it.
    detector.Put(GdLeftPit(155, 40, 4));
    EXPECT_EQ(detector.GetLeft().size(), 2u);
    // The last pit ends at 157. At 207 the car is exactly 50 m past it and the run is kept; at 208
    // it is 51 m past and the run is closed.
    detector.Put(207.0);
    EXPECT_EQ(detector.GetLeft().size(), 2u);
    detector.Put(208.0);
    EXPECT_TRUE(detector.GetLeft().empty());
}

TEST_F(GroupDetectors, TwistGroupDetector)
{
    Install("ЦП-617");
    VDistortionGroupDetector detector;
    // Both twists miss by the limit itself: a value of 16 is not above 16, and a length of 10 m is
    // not below 10 m.
    detector.Put(GdTwist(100, 16));
    detector.Put(GdTwist(100, 17, 10));
    EXPECT_TRUE(detector.GetCollected().empty());
    // Two 20 m apart are not enough under "ЦП-617".
    detector.Put(GdTwist(100, 40));
    detector.Put(GdTwist(120, 40));
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
    EXPECT_TRUE(detector.GetCollected().empty());
    // One more twist at the same spacing makes the difference. Each ends 29 m from the start of
    // the one before, for example 129 - 100, so all three stay in one run.
    for (double x : {100.0, 120.0, 140.0})
        detector.Put(GdTwist(x, 40));
    detector.Flush();
    auto groups = GdDrain(detector);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->type, 12u);
    EXPECT_EQ(dynamic_cast<const VDistortionGroupOverstep&>(*groups[0]).members.size(), 3u);
    EXPECT_TRUE(groups[0]->HasRestriction());

    // 30 m from the last closes the run; so does the car 101 m on.
    detector.Put(GdTwist(200, 40));
    detector.Put(GdTwist(221, 40));
    EXPECT_EQ(detector.GetCollected().size(), 1u);
    // The remaining twist has its middle at 225.5. The car at 326 is 100.5 m from it and keeps the
    // run, at 327 it is 101.5 m away and ends it.
    detector.PutCoordinate(326);
    EXPECT_EQ(detector.GetCollected().size(), 1u);
    detector.Put(327.0);
    EXPECT_TRUE(detector.GetCollected().empty());

    // At 15 km/h twists group but restrict nothing under "ЦП-617".
    for (double x : {3400.0, 3420.0, 3440.0})
        detector.Put(GdTwist(x, 17));
    detector.Flush();
    EXPECT_TRUE(detector.Empty());

    // Under "ЦДИ-436/р" the window detector does the work.
    Install("ЦДИ-436/р");
    // The same detector object now ignores the twist, so it checks the instruction on each Put and
    // not just when it is built.
    detector.Put(GdTwist(100, 40));
    EXPECT_TRUE(detector.GetCollected().empty());
}

// The allowed distance grows with the set speed, and the limit is tried from both sides: 19 m
// pairs at 100 km/h and 20 m does not, 11 m pairs at 61 km/h and 12 m does not.
TEST_F(GroupDetectors, CombinationDistanceBySpeed)
{
    struct Case
    {
        const char* what;
        double rich;
        double gap;
        bool pairs;
    };
    // Twists of 3 m at the given distance after a 3 m alignment overstep:
    // the coordinate distance is the gap.
    const Case cases[] = {
        {"251 km/h, 39 m", 3300, 39, true}, {"251 km/h, 41 m", 3300, 41, false},
        {"100 km/h, 19 m", 2100, 19, true}, {"100 km/h, 20 m", 2100, 20, false},
        {"61 km/h, 11 m", 2320, 11, true},  {"61 km/h, 12 m", 2320, 12, false},
    };
    for (const Case& c : cases)
    {
        VRichTwistPairs detector;
        // Both members are 2 m long, so their middles lie 1 m after their starts and the distance
        // between the middles is exactly the gap.
        detector.Put(GdRich(c.rich, 45, 2, 3));
        detector.Put(GdTwist(c.rich + c.gap, 30, 2, 3));
        EXPECT_EQ(detector.Ready(), c.pairs) << c.what;
        // A successful pair takes both members out of the candidates; without one they wait for a
        // later partner.
        EXPECT_EQ(detector.GetCandidates().size(), c.pairs ? 0u : 2u) << c.what;
    }
    // At exactly 60 km/h nothing is taken.
    VRichTwistPairs slow;
    // The members lie 1 m apart and are severe enough, so it is the speed that keeps them from
    // even becoming candidates.
    slow.Put(GdRich(2500, 45, 2, 3));
    slow.Put(GdTwist(2501, 30, 2, 3));
    EXPECT_TRUE(slow.GetCandidates().empty());
    EXPECT_TRUE(slow.Empty());
}

// Both twists are near enough to the alignment overstep, with middles 10 m and 5 m away, so the
// outcome depends on the search order: the latest candidate is tried first.
TEST_F(GroupDetectors, CombinationPairsTheNewestCandidate)
{
    VRichTwistPairs detector;
    const auto older = GdTwist(3300, 30, 2, 3);
    const auto newer = GdTwist(3305, 30, 2, 3);
    detector.Put(older);
    detector.Put(newer);
    const auto rich = GdRich(3310, 45, 2, 3, -1, 14);
    detector.Put(rich);
    auto pairs = GdDrain(detector);
    ASSERT_EQ(pairs.size(), 1u);
    const auto& pair = dynamic_cast<const VRichAndDistortionCombination&>(*pairs[0]);
    // The alignment member is always first in this pair, although it arrived last. Type 14 gives
    // the record type 10011 where type 13 gives 18.
    EXPECT_EQ(pair.first, rich);
    EXPECT_EQ(pair.second, newer);
    EXPECT_EQ(pair.type, 10011u);
    // The pair runs from the alignment middle at 3311 back to the twist middle at 3306. The length
    // is held at 0 instead of becoming -5, and the text keeps the reversed order.
    EXPECT_EQ(pair.length, 0);
    EXPECT_EQ(pair.start, 3311);
    EXPECT_EQ(pair.end, 3306);
    EXPECT_EQ(pair.GetCommentText(), L"[311-306]");
    EXPECT_EQ(detector.GetCandidates(), (std::deque<VBasicOverstepPtr>{older}));

    // A pair that restricts nothing leaves both as candidates.
    VRichTwistPairs mild;
    // The members are only 2 m apart, but values of 10 and 10 reach no row of the restriction
    // table. No pair is formed, and both may still combine with a worse partner.
    mild.Put(GdTwist(3300, 10, 2, 2));
    mild.Put(GdRich(3302, 10, 2, 2));
    EXPECT_TRUE(mild.Empty());
    EXPECT_EQ(mild.GetCandidates().size(), 2u);
}

// Both values must reach a row for it to apply, and the weaker one decides. A twist of 26 with 41
// gives 15 km/h, but a twist of 12 leaves 251 even with 40 beside it, as does a pit of 15 with 41.
TEST_F(GroupDetectors, CombinationRestrictionRows)
{
    struct Case
    {
        const char* what;
        bool pit;
        double other;
        double rich;
        int32_t top;
    };
    const Case cases[] = {
        {"twist 13, rich 16", false, 13, 16, 120}, {"twist 17, rich 26", false, 17, 26, 60},
        {"twist 21, rich 36", false, 21, 36, 40},  {"twist 26, rich 41", false, 26, 41, 15},
        {"twist 12, rich 40", false, 12, 40, 251}, {"pit 16, rich 16", true, 16, 16, 120},
        {"pit 21, rich 26", true, 21, 26, 60},     {"pit 26, rich 36", true, 26, 36, 40},
        {"pit 31, rich 41", true, 31, 41, 15},     {"pit 15, rich 41", true, 15, 41, 251},
    };
    for (const Case& c : cases)
    {
        const auto rich = GdRich(3300, c.rich, 5, 3);
        if (c.pit)
        {
            // The pit is passed first on purpose: the constructor sorts the two by type, so the
            // alignment member still ends up in first.
            VRichAndPitCombination pair(GdLeftPit(3310, c.other, 3), rich, Situation());
            EXPECT_EQ(pair.type, 17u) << c.what;
            EXPECT_EQ(pair.first, rich) << c.what;
            EXPECT_EQ(pair.length, 8) << c.what;
            EXPECT_EQ(pair.spdRestriction.GetMaxSpeed(), c.top) << c.what;
        }
        else
        {
            VRichAndDistortionCombination pair(rich, GdTwist(3310, c.other, 5, 3), Situation());
            EXPECT_EQ(pair.type, 18u) << c.what;
            EXPECT_EQ(pair.spdRestriction.GetMaxSpeed(), c.top) << c.what;
        }
    }
    // Long members are not cut.
    EXPECT_FALSE(VRichAndDistortionCombination(GdRich(3300, 45, 5, 3), GdTwist(3310, 30, 10, 3),
                                               Situation())
                     .HasRestriction());
    EXPECT_FALSE(
        VRichAndPitCombination(GdRich(3300, 45, 20, 3), GdLeftPit(3310, 35, 3), Situation())
            .HasRestriction());
    EXPECT_EQ(VRichAndPitCombination(GdRich(3300, 45, 5, 3, 1, 14), GdLeftPit(3310, 35, 3),
                                     Situation())
                  .type,
              10012u);
}

// Under "ЦП-617" the members must overlap, whatever the speed. The twist pair also demands degree
// 3 of both, so a twist of degree 4 inside the alignment overstep is left as a candidate.
TEST_F(GroupDetectors, CombinationsUnder617)
{
    Install("ЦП-617");
    // Alignment and twist: both of degree 3 and overlapping.
    VRichTwistPairs twists;
    twists.Put(GdRich(3300, 80, 10, 3));
    twists.Put(GdTwist(3305, 40, 5, 4));
    EXPECT_TRUE(twists.Empty());
    EXPECT_EQ(twists.GetCandidates().size(), 2u);
    // Degrees fit, but the twist ends at 3355 and the alignment overstep begins at 3360. The
    // accepted pair below overlaps from 3305 to 3310, and the twist may be given first.
    EXPECT_FALSE(VRichAndDistortionCondition::Accepts(GdTwist(3350, 40, 5, 3),
                                                      GdRich(3360, 80, 10, 3)));
    EXPECT_TRUE(VRichAndDistortionCondition::Accepts(GdTwist(3305, 40, 5, 3),
                                                     GdRich(3300, 80, 10, 3)));

    // Alignment and pit: degrees 3 and 4 both pair.
    VRichPitPairs pits;
    pits.Put(GdRich(3300, 80, 10, 3));
    pits.Put(GdLeftPit(3305, 40, 4));
    auto pairs = GdDrain(pits);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]->type, 17u);
    EXPECT_TRUE(pairs[0]->HasRestriction());
    EXPECT_TRUE(pits.GetCandidates().empty());
    // The first refusal is due to degree 2 in spite of the overlap; the second is due to the
    // place, since the alignment overstep ends at 3310 and the pit begins at 3320.
    EXPECT_FALSE(VRichAndPitCondition::Accepts(GdLeftPit(3305, 40, 2), GdRich(3300, 80, 10, 3)));
    EXPECT_FALSE(VRichAndPitCondition::Accepts(GdLeftPit(3320, 40, 4), GdRich(3300, 80, 10, 3)));

    // The pit keeps lowering to the bottom of the ladder and stops there.
    VRichAndPitCombination bottom(GdRich(3300, 80, 10, 4), GdLeftPit(3305, 90, 4), Situation());
    // A 90 mm pit of degree 4 remains severe on the way down, so this also checks that the
    // lowering loop ends when no lower speed is left.
    EXPECT_TRUE(bottom.HasRestriction());
    EXPECT_LE(bottom.spdRestriction.GetMaxSpeed(), 15);
}

// Two twists never pair with each other, so only the distance limit can remove one. The default
// limit drops the twist 3200 m back, while 0 turns the limit off and both stay.
TEST_F(GroupDetectors, FarCandidatesAreDropped)
{
    VRichTwistPairs bounded;
    VRichTwistPairs unbounded(0);
    for (VRichTwistPairs* d : {&bounded, &unbounded})
    {
        d->Put(GdTwist(100, 10, 2, 2));
        d->Put(GdTwist(3300, 10, 2, 2));
    }
    EXPECT_EQ(bounded.GetCandidates().size(), 1u);
    EXPECT_EQ(unbounded.GetCandidates().size(), 2u);
}

namespace
{
// Translates each child into a short label by its class, in the set's own order, so a comparison
// covers both the selection and the sequence. The two sides of a pit or rich group get the same
// label.
std::vector<std::string> GdMembers(const VOverstepDetectorGroup& group)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < group.GetChildCount(); ++i)
    {
        const auto* child = group.GetChild(i).get();
        if (dynamic_cast<const VPitGroups*>(child))
            names.push_back("pit group");
        else if (dynamic_cast<const VPitGroupDetector*>(child))
            names.push_back("pit pairs");
        else if (dynamic_cast<const V8PitGroups*>(child))
            names.push_back("8 pits");
        else if (dynamic_cast<const VRichGroups*>(child))
            names.push_back("rich group");
        else if (dynamic_cast<const VOverstepGroupDetector<VDistortionGroupOverstep,
                                                           VDistortionGroupCondition>*>(child))
            names.push_back("twist group");
        else if (dynamic_cast<const VDistortionGroupDetector*>(child))
            names.push_back("twist run");
        else if (dynamic_cast<const VRichPitPairs*>(child))
            names.push_back("rich+pit");
        else if (dynamic_cast<const VRichTwistPairs*>(child))
            names.push_back("rich+twist");
        else if (dynamic_cast<const VRichOrTwistGroups*>(child))
            names.push_back("rich or twist");
        else
        {
            // A class without a label appears under its runtime type name, so an unexpected child
            // makes the comparison fail and shows up in the message.
            const auto& other = *child;
            names.push_back(typeid(other).name());
        }
    }
    return names;
}
} // namespace

TEST_F(GroupDetectors, GeometrySetMembersByChannelsAndInstruction)
{
    struct Case
    {
        const char* instruction;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> off;
        std::vector<std::string> members;
    };
    // Switching off one pit channel removes the pit group detectors, while the rich groups survive
    // the loss of one rich channel and go only with both. "rich or twist" remains as long as the
    // twist channel is there, and does not occur under "ЦП-617".
    const Case cases[] = {
        {"ЦДИ-436/р",
         {},
         {"pit group", "pit group", "rich group", "rich group", "twist group", "rich+pit",
          "rich+twist", "rich or twist"}},
        {"ЦП-617",
         {},
         {"pit pairs", "8 pits", "rich group", "rich group", "twist run", "rich+pit",
          "rich+twist"}},
        {"ЦДИ-436/р",
         {{L"USE_PIT_LEFT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}},
         {"rich group", "rich group", "twist group", "rich+twist", "rich or twist"}},
        {"ЦДИ-436/р",
         {{L"USE_LEVEL", L"Нет"}, {L"USE_RICH_LEFT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}},
         {"pit group", "pit group"}},
        {"ЦП-617",
         {{L"USE_PIT_RIGHT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}},
         {"rich group", "rich group", "twist run", "rich+pit", "rich+twist"}},
        {"ЦДИ-436/р",
         {{L"USE_RICH_LEFT", L"Нет"}, {L"USE_RICH_RIGHT", L"Нет"}},
         {"pit group", "pit group", "twist group", "rich or twist"}},
    };
    for (const Case& c : cases)
    {
        Install(c.instruction);
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        // Each row starts from defaults, and its channels are switched off before the detector set
        // is built, since the set chooses its members from the options in force.
        calc.SetDefaults();
        calc.SetInitialized(true);
        for (const auto& [name, value] : c.off)
            VSingleton<VDetectOptions>::Instance().SetValue(name, value);
        VGeometryOverstepDetector set;
        EXPECT_EQ(GdMembers(set.GetCombinationGroup()), c.members) << c.instruction;
    }
}

namespace
{
class GroupReplay : public setkit::DetectorSetTest
{
};

// Separates records made from several members from single ones. The list has to cover each type
// the group and combination detectors give, or such a record would be missing from the comparison.
bool IsGroupOrCombination(const VBasicOverstepPtr& r)
{
    switch (r->GetType())
    {
    case 12:
    case 17:
    case 18:
    case 37:
    case 38:
    case 74:
    case 86:
    case 87:
    case 10011:
    case 10012:
        return true;
    default:
        return false;
    }
}
} // namespace

TEST_F(GroupReplay, PitsInARowAndABendOverAPitGiveTheirGroupAndCombination)
{
    // On the replay way (140/90/90 on km 1, the right rail the alignment
    // rail): three left pits 12 m apart, and a short right bend with a right
    // pit 4 m after it. Every channel rises slowly with ripples of 1 mm away
    // from the waves, as a measured signal does.
    replaykit::VFrameSynth synth(400, 990);
    // Each wave is a half wave starting at the given place, with the length and depth that follow.
    // The left alignment channel has no places and gets only the slow rise and the ripples.
    const std::vector<std::tuple<replaykit::VFrameChannel, std::vector<double>, double, float>>
        waves = {{&VRtParameter::pitLeft, {650, 662, 674}, 8, 40},
                 {&VRtParameter::pitRight, {858}, 8, 40},
                 {&VRtParameter::richLeft, {}, 0, 0},
                 {&VRtParameter::richRight, {842}, 12, 60}};
    for (const auto& [channel, places, length, depth] : waves)
    {
        synth.Base(channel, 0).Ramp(channel, 400, 990, 0, 3);
        for (double at : places)
            synth.HalfWave(channel, at, at + length, -depth);
        // The places are passed along so that the ripples keep clear of the waves and do not
        // change the extremes the test relies on.
        setkit::AddRipples(synth, channel, 400, 990, places);
    }
    VGeometryOverstepDetector geometry;
    PutAll(geometry, synth.Frames());
    // Detectors may hold records back while waiting for more signal, so the input is finished and
    // flushed before anything is read out.
    geometry.Finish();
    geometry.Flush();
    std::vector<VBasicOverstepPtr> singles;
    std::vector<VBasicOverstepPtr> groups;
    while (!geometry.Empty())
    {
        // The reference may point into the queue, so the pointer is copied into a list before Pop.
        // Records of other types are passed over on purpose.
        const VBasicOverstepPtr& r = geometry.Front();
        if (IsGroupOrCombination(r))
            groups.push_back(r);
        else if (IsPitType(r) || IsGroupMemberType(r))
            singles.push_back(r);
        geometry.Pop();
    }
    // Three left pits, the right pit and the bend. This is checked before the groups, so a fault
    // in finding single oversteps is not mistaken for one in grouping.
    ASSERT_EQ(singles.size(), 5u);

    // The pit records lie on the falling half of each wave (650-654, 662-666,
    // 674-678; 858-862), 40 mm, degree 4; the bend on 842-848 is 86 over
    // 12 m, degree 4. The left pits make a pit group from the first pit's
    // middle to the last's: three deeper than 15 cut every speed to 60. The
    // bend and the right pit lie 14 m apart (below 20 m at 140 km/h): pit 40
    // above 30 and bend 86 above 40 cut the speeds to 15.
    std::vector<replaykit::VExpectedRecord> expected(2);
    // Bounds are the middles of the outer members: 650-654 gives 652 and 674-678 gives 676. The
    // pair likewise goes from 845, the middle of 842-848, to 860, the middle of 858-862.
    expected[0].type = 74;
    expected[0].start = 652;
    expected[0].end = 676;
    expected[0].restriction = VSpeeds(60, 60, 60);
    expected[0].comments = {L"[652-676]"};
    expected[1].type = 17;
    expected[1].start = 845;
    expected[1].end = 860;
    expected[1].restriction = VSpeeds(15, 15, 15);
    expected[1].comments = {L"[845-860]"};
    // The comparison returns a description of the differences, so an empty text means a match and
    // a failure prints what differs.
    EXPECT_EQ(replaykit::CompareRecords(groups, expected), "");
    // Stops the test if the count is wrong, since the lines below index both records.
    ASSERT_EQ(groups.size(), 2u);
    const auto& pitGroup = dynamic_cast<const VPitGroupOverstep&>(*groups[0]);
    EXPECT_EQ(pitGroup.members.size(), 3u);
    const auto& pair = dynamic_cast<const VRichAndPitCombination&>(*groups[1]);
    EXPECT_TRUE(IsGroupMemberType(pair.first));
    EXPECT_TRUE(IsPitTypeOfSide(pair.second, 1));
    // The length is the distance between the two middles, 860 - 845 = 15, not the gap between the
    // end of the bend and the start of the pit.
    EXPECT_EQ(pair.length, 15);
}
