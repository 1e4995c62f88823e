// Construction of the group records of the group detectors and of the
// combination records: each spans its members, takes the speeds at its
// middle and imposes a restriction of its own, and names the metres of its
// first and last member in the comment "[a-b]" (across a km border a may
// exceed b).
#include "baselib/exception.h"
#include "calclib/detection/group_detectors.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <cmath>

namespace
{
constexpr VTrainCategory EMPTY_FREIGHT = 2;
constexpr int32_t GROUP_SPEED_LIMIT = 60;
// Lowering down the ladder stops at this speed.
constexpr int32_t GROUP_LOWEST_SPEED = 15;

void CheckMembers(const std::deque<VBasicOverstepPtr>& members)
{
    if (members.empty() || !members.front() || !members.back())
        V_THROW_SIMPLE(L"Группа отступлений без элементов", L"members");
}

// Position, frame counters, satellite fields and speeds of a record that
// spans from the first to the last member; values 0, degree 0.
void SpanFromTo(VBasicOverstep& record, const VBasicOverstep& first, const VBasicOverstep& last,
                uint32_t type, const VSituation& situation)
{
    record.start = first.GetAbsCoord();
    record.end = last.GetAbsCoord();
    record.dpp = record.start_dpp = first.GetDpp();
    record.end_dpp = last.GetDpp();
    record.pprCode1 = first.GetIntAttr1();
    record.pprCode2 = first.GetIntAttr2();
    record.latitude = record.start_latitude = first.GetLatitude();
    record.longitude = record.start_longitude = first.GetLongitude();
    record.altitude = record.start_altitude = first.GetAltitude();
    record.time = first.GetTime();
    record.end_latitude = last.GetLatitude();
    record.end_longitude = last.GetLongitude();
    record.end_altitude = last.GetAltitude();

    record.absCoord = (record.start + record.end) / 2;
    SetWayCoord(record, situation);
    record.maxValue = record.minValue = record.value = 0;
    record.length = std::ceil(std::abs(record.end - record.start));
    record.type = type;
    record.degree = 0;
    SetSpeeds(record, situation, true);
    record.AttachSituation(situation);
}

void AddBoundsComment(VBasicOverstep& record, double firstMetre, double lastMetre)
{
    record.AddComment((boost::wformat(L"[%0.0f-%0.0f]") % firstMetre % lastMetre).str());
}

// The metres of the way coordinates of the first and the last member.
void AddMembersComment(VBasicOverstep& group, const std::deque<VBasicOverstepPtr>& members,
                       const VSituation& situation)
{
    AddBoundsComment(group, situation.GetRealCoord(members.front()->GetAbsCoord()).m,
                     situation.GetRealCoord(members.back()->GetAbsCoord()).m);
}

void SpanMembers(VBasicOverstep& group, const std::deque<VBasicOverstepPtr>& members,
                 uint32_t type, const VSituation& situation)
{
    CheckMembers(members);
    SpanFromTo(group, *members.front(), *members.back(), type, situation);
}

// The norm condition of the kind holds for the member at degree 3 or 4.
template <class Condition> bool IsSevereAt(const VBasicOverstep& m, const VSpeeds& speeds)
{
    return Condition(3, speeds).Check(m.GetValue(), m.GetLength()) ||
           Condition(4, speeds).Check(m.GetValue(), m.GetLength());
}

// Under "ЦП-617": for each member in turn, down the ladder while the member
// stays severe and the highest speed is above 15.
template <class Condition>
void LowerWhileMembersSevere(VBasicOverstep& group, const std::deque<VBasicOverstepPtr>& members)
{
    for (const VBasicOverstepPtr& m : members)
        LowerSpeeds(group.spdRestriction, VSpeedStep::Ladder, GROUP_LOWEST_SPEED,
                    [&](const VSpeeds& speeds) { return IsSevereAt<Condition>(*m, speeds); });
}

void RestrictEmptyFreight(VBasicOverstep& group)
{
    group.spdRestriction.RestrictCategory(EMPTY_FREIGHT, GROUP_SPEED_LIMIT);
    group.AddComment(COMMENT_PRJ);
}

// Pit and twist groups: under "ЦП-617" by the members' conditions; else
// three members above the threshold cut every speed to 60, fewer the empty
// freight trains only.
template <class Condition>
void RestrictPitOrTwistGroup(VBasicOverstep& group, const std::deque<VBasicOverstepPtr>& members,
                             double threshold)
{
    if (CheckedDetectOptions().IsInstruction617())
    {
        LowerWhileMembersSevere<Condition>(group, members);
        return;
    }
    size_t deep = 0;
    for (const VBasicOverstepPtr& m : members)
        if (m && m->GetValue() > threshold)
            ++deep;
    if (deep >= 3)
        group.spdRestriction.Restrict(GROUP_SPEED_LIMIT);
    else
        RestrictEmptyFreight(group);
}

constexpr double PIT_GROUP_THRESHOLD = 15;
constexpr double TWIST_GROUP_THRESHOLD = 16;

// The alignment member first, the other second; raises when either is
// missing.
std::pair<VBasicOverstepPtr, VBasicOverstepPtr> CombinationRoles(const VBasicOverstepPtr& a,
                                                                 const VBasicOverstepPtr& b)
{
    if (!a || !b)
        V_THROW_SIMPLE(L"Сочетание отступлений без элемента", L"members");
    if (IsGroupMemberType(a))
        return {a, b};
    return {b, a};
}

// One row of a combination's restriction table: the speed and the values
// of the other member and the alignment member above which it applies.
struct VCombinationCut
{
    int32_t speed;
    double other;
    double rich;
};

constexpr VCombinationCut TWIST_COMBINATION_CUTS[] = {
    {120, 12, 15}, {60, 16, 25}, {40, 20, 35}, {15, 25, 40}};
constexpr VCombinationCut PIT_COMBINATION_CUTS[] = {
    {120, 15, 15}, {60, 20, 25}, {40, 25, 35}, {15, 30, 40}};

template <size_t N>
void ApplyCombinationCuts(VBasicOverstep& pair, const VCombinationCut (&cuts)[N], double other,
                          double rich)
{
    for (const VCombinationCut& cut : cuts)
        if (other > cut.other && rich > cut.rich)
            pair.spdRestriction.Restrict(cut.speed);
}

// Steps shared by both combinations; the length and the restriction are
// their own.
void SpanCombination(VBasicOverstep& pair, const VBasicOverstep& rich, const VBasicOverstep& other,
                     uint32_t typeOnMain, uint32_t typeElse, const VSituation& situation)
{
    SpanFromTo(pair, rich, other, rich.IsOfType(13) ? typeOnMain : typeElse, situation);
    pair.length = 0;
}
} // namespace

V8PitGroupOverstep::V8PitGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                                       const VSituation& situation)
    : members(group)
{
    SpanMembers(*this, members, 87, situation);
    RestrictEmptyFreight(*this);
    AddMembersComment(*this, members, situation);
}

VDistortionGroupOverstep::VDistortionGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                                                   const VSituation& situation)
    : members(group)
{
    SpanMembers(*this, members, 12, situation);
    RestrictPitOrTwistGroup<VDistortionCondition>(*this, members, TWIST_GROUP_THRESHOLD);
    AddMembersComment(*this, members, situation);
}

VPitGroupOverstep::VPitGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                                     const VSituation& situation)
    : members(group)
{
    SpanMembers(*this, members, 74, situation);
    RestrictPitOrTwistGroup<VPitCondition>(*this, members, PIT_GROUP_THRESHOLD);
    AddMembersComment(*this, members, situation);
}

VPitGroupOverstep::VPitGroupOverstep(const std::deque<VBasicOverstepPtr>& a,
                                     const std::deque<VBasicOverstepPtr>& b,
                                     const VSituation& situation)
{
    MergeByCoord(a.begin(), a.end(), b.begin(), b.end(), members);
    SpanMembers(*this, members, 74, situation);
    RestrictPitOrTwistGroup<VPitCondition>(*this, members, PIT_GROUP_THRESHOLD);
    AddMembersComment(*this, members, situation);
}

VRichGroupOverstep::VRichGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                                       const VSituation& situation)
    : members(group)
{
    CheckMembers(members);
    const VBasicOverstep& first = *members.front();
    SpanMembers(*this, members, 37, situation);
    side = first.GetSide();
    type = situation.GetRichSide(first.GetAbsCoord()) == side ? 37 : 38;
    if (CheckedDetectOptions().IsInstruction617())
        LowerWhileMembersSevere<VRichCondition>(*this, members);
    else
        spdRestriction.Restrict(GROUP_SPEED_LIMIT);
    AddMembersComment(*this, members, situation);
}

VRichOrDistortionGroupOverstep::VRichOrDistortionGroupOverstep(
    const std::deque<VBasicOverstepPtr>& group, const VSituation& situation)
    : members(group)
{
    SpanMembers(*this, members, 86, situation);
    // The count reads the restriction speeds being lowered.
    LowerSpeeds(spdRestriction, VSpeedStep::Ladder, 140, [&](const VSpeeds& speeds)
                { return CountSevereMembers(speeds, situation) >= 3; });
    AddMembersComment(*this, members, situation);
}

VRichAndDistortionCombination::VRichAndDistortionCombination(const VBasicOverstepPtr& a,
                                                             const VBasicOverstepPtr& b,
                                                             const VSituation& situation)
{
    std::tie(first, second) = CombinationRoles(a, b);
    const VBasicOverstep& rich = *first;
    const VBasicOverstep& twist = *second;
    SpanCombination(*this, rich, twist, 18, 10011, situation);
    if (CheckedDetectOptions().IsInstruction617())
        LowerSpeeds(spdRestriction, VSpeedStep::Ladder, GROUP_LOWEST_SPEED,
                    [&](const VSpeeds& speeds) {
                        return IsSevereAt<VRichCondition>(rich, speeds) &&
                               IsSevereAt<VDistortionCondition>(twist, speeds);
                    });
    else if (twist.GetLength() < 10 && rich.GetLength() < 20)
        ApplyCombinationCuts(*this, TWIST_COMBINATION_CUTS, twist.GetValue(), rich.GetValue());
    AddBoundsComment(*this, rich.GetWayCoord().m, twist.GetWayCoord().m);
}

VRichAndPitCombination::VRichAndPitCombination(const VBasicOverstepPtr& a,
                                               const VBasicOverstepPtr& b,
                                               const VSituation& situation)
{
    std::tie(first, second) = CombinationRoles(a, b);
    const VBasicOverstep& rich = *first;
    const VBasicOverstep& pit = *second;
    SpanCombination(*this, rich, pit, 17, 10012, situation);
    length = rich.GetCoordDistance(pit);
    if (CheckedDetectOptions().IsInstruction617())
        // The pit keeps lowering whatever the speed; the bottom rung, which
        // a step leaves unchanged, ends the loop.
        LowerSpeeds(spdRestriction, VSpeedStep::Ladder, 0,
                    [&](const VSpeeds& speeds)
                    {
                        return (IsSpeedHigher(speeds.GetMaxSpeed(), GROUP_LOWEST_SPEED) &&
                                IsSevereAt<VRichCondition>(rich, speeds)) ||
                               IsSevereAt<VPitCondition>(pit, speeds);
                    });
    else if (rich.GetLength() < 20)
        ApplyCombinationCuts(*this, PIT_COMBINATION_CUTS, pit.GetValue(), rich.GetValue());
    AddBoundsComment(*this, rich.GetWayCoord().m, pit.GetWayCoord().m);
}
