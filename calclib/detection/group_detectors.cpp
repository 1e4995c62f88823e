/*
 * Decides which single oversteps may join a group or a pair, and builds the group and combination
 * records from them. The conditions are stateless filters that the window and pair templates call
 * for each incoming overstep; the pit and twist detectors keep runs of their own between calls. A
 * run is closed by the next member lying too far off, by the car's coordinate or by a flush, and
 * closing empties it whether or not a record came out. Records pass through a builder that
 * constructs them first and then drops those without a speed restriction.
 */
#include "calclib/detection/group_detectors.h"

#include "calclib/aprinfo/speeds.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/overstep_combinations.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <cmath>

namespace
{
// Left and right pits, with the modifier codes the pit set lists.
const VOverstepTypeSet LeftPitTypes{5, 0x1000005, 0x2000005, 0x3000005};
const VOverstepTypeSet RightPitTypes{6, 0x1000006, 0x2000006, 0x3000006};

bool InTypeSet(const VBasicOverstepPtr& o, const VOverstepTypeSet& types)
{
    return o && types.count(static_cast<int32_t>(o->GetBaseType())) > 0;
}

bool IsMaxSetSpeedAbove(const VBasicOverstep& o, int32_t speed)
{
    return IsSpeedHigher(o.GetSetSpeeds().GetMaxSpeed(), speed);
}

// A pit of both pit-group detectors: degree 2 or more, deeper than 15.
bool IsDeepPit(const VBasicOverstepPtr& o, int32_t side)
{
    return IsGroupCandidate(o) && IsPitTypeOfSide(o, side) && o->GetDegree() >= 2 &&
           o->GetValue() > 15;
}

// Runs of one rail that a pit more than this beyond the last one breaks.
constexpr double PIT_RUN_GAP = 18;
// A run is closed when the car is farther than this from its last pit.
constexpr double PIT_RUN_REACH = 50;
// Needed on each rail separately, so the smallest group holds six pits.
constexpr size_t PIT_RUN_MEMBERS = 3;
constexpr double TWIST_RUN_GAP = 30;
constexpr double TWIST_RUN_REACH = 100;

// Whether the car at x is beyond the reach from the end of a run's last pit.
bool IsPastRun(const std::deque<VBasicOverstepPtr>& run, double x)
{
    // The distance is absolute, so it works for growing and falling coordinates alike. With the
    // last pit ending at 1000, the run is still open at 1050 and past at 1051.
    return !run.empty() && std::abs(x - run.back()->GetEnd()) > PIT_RUN_REACH;
}
} // namespace

bool IsDistortionType(const VBasicOverstepPtr& o)
{
    return InTypeSet(o, DistortionTypes);
}

bool IsPitType(const VBasicOverstepPtr& o)
{
    return InTypeSet(o, PitTypes);
}

bool IsPitTypeOfSide(const VBasicOverstepPtr& o, int32_t side)
{
    if (side == -1)
        return InTypeSet(o, LeftPitTypes);
    if (side == 1)
        return InTypeSet(o, RightPitTypes);
    return IsPitType(o);
}

bool IsGroupMemberType(const VBasicOverstepPtr& o)
{
    return InTypeSet(o, RichTypes);
}

bool IsGroupCandidate(const VBasicOverstepPtr& o)
{
    // The null test must stay first, as callers dereference the record right after this check. NaN
    // is excluded here because it would fail every threshold comparison silently.
    return o && !o->IsExcluded() && !std::isnan(o->GetValue()) && !std::isnan(o->GetLength());
}

bool V8PitGroupCondition::Accepts(const VBasicOverstepPtr& o, int32_t)
{
    return IsGroupCandidate(o) && IsPitType(o) && o->GetDegree() >= 2 &&
           CheckedSituation().IsPrjRestrictedCurve(o->GetAbsCoord());
}

bool VPitGroupCondition::Accepts(const VBasicOverstepPtr& o, int32_t side)
{
    return IsDeepPit(o, side);
}

bool VRichGroupCondition::Accepts(const VBasicOverstepPtr& o, int32_t side)
{
    if (!IsGroupCandidate(o) || !IsGroupMemberType(o) || o->GetSide() != side)
        return false;
    // Exactly degree 3 here: degree 4 does not join, unlike in the branch below.
    if (CheckedDetectOptions().IsInstruction617())
        return o->GetDegree() == 3;
    return o->GetDegree() >= 2 && o->GetValue() > 25 && o->GetLength() < 20;
}

bool VDistortionGroupCondition::Accepts(const VBasicOverstepPtr& o, int32_t)
{
    // VDistortionGroupDetector applies the same limits but refuses twists under this instruction,
    // so the two ways of grouping twists do not both take one under the same options.
    return IsGroupCandidate(o) && o->IsOfType(11) && o->GetDegree() >= 2 && o->GetValue() > 16 &&
           o->GetLength() < 10 && CheckedDetectOptions().IsInstruction436p();
}

bool VRichOrDistortionGroupCondition::Accepts(const VBasicOverstepPtr& o, int32_t)
{
    // The group record lowers speeds no further than 140, so members at places already limited to
    // that have nothing to gain from it.
    return IsGroupCandidate(o) && o->GetDegree() >= 3 &&
           (IsGroupMemberType(o) || IsDistortionType(o)) && IsMaxSetSpeedAbove(*o, 140);
}

template <class Group>
VBasicOverstepPtr MakeRestrictingGroup(const std::deque<VBasicOverstepPtr>& members)
{
    auto group = std::make_shared<Group>(members, CheckedSituation());
    return group->HasRestriction() ? VBasicOverstepPtr(group) : VBasicOverstepPtr();
}

// The template body is visible in this source only, so a new group type needs its own
// instantiation here or its detector will not link.
template VBasicOverstepPtr MakeRestrictingGroup<V8PitGroupOverstep>(
    const std::deque<VBasicOverstepPtr>&);
template VBasicOverstepPtr MakeRestrictingGroup<VPitGroupOverstep>(
    const std::deque<VBasicOverstepPtr>&);
template VBasicOverstepPtr MakeRestrictingGroup<VRichGroupOverstep>(
    const std::deque<VBasicOverstepPtr>&);
template VBasicOverstepPtr MakeRestrictingGroup<VDistortionGroupOverstep>(
    const std::deque<VBasicOverstepPtr>&);
template VBasicOverstepPtr MakeRestrictingGroup<VRichOrDistortionGroupOverstep>(
    const std::deque<VBasicOverstepPtr>&);

// --- VPitGroupDetector

void VPitGroupDetector::Put(const VBasicOverstepPtr& o)
{
    if (!IsDeepPit(o, 0))
        return;
    std::deque<VBasicOverstepPtr>& run = IsPitTypeOfSide(o, -1) ? left : right;
    // Exactly 18 still joins. A break on one rail closes both runs: with three left and two right
    // pits, a left pit 20 beyond the last drops all five and starts a new left run.
    if (!run.empty() && run.back()->GetSpan(*o) > PIT_RUN_GAP)
        Flush();
    run.push_back(o);
}

void VPitGroupDetector::Put(const double& x)
{
    if (IsPastRun(left, x) || IsPastRun(right, x))
        Flush();
}

void VPitGroupDetector::Flush()
{
    if (left.size() >= PIT_RUN_MEMBERS && right.size() >= PIT_RUN_MEMBERS)
    {
        // The constructor merges the rails by coordinate, which relies on each run being in
        // growing order. All six or more pits are deeper than 15, so outside "ЦП-617" every speed
        // is cut to 60; under it the pit norms decide.
        auto group = std::make_shared<VPitGroupOverstep>(left, right, CheckedSituation());
        if (group->HasRestriction())
            output.push_back(group);
    }
    left.clear();
    right.clear();
}

// --- VDistortionGroupDetector

void VDistortionGroupDetector::Put(const VBasicOverstepPtr& o)
{
    if (!IsGroupCandidate(o) || !o->IsOfType(11) || o->GetDegree() < 2 || !(o->GetValue() > 16) ||
        !(o->GetLength() < 10) || CheckedDetectOptions().IsInstruction436p())
        return;
    // Unlike the pit runs, a span equal to the limit already breaks the chain: 29.9 joins, 30
    // starts a new one.
    if (!collected.empty() && collected.back()->GetSpan(*o) >= TWIST_RUN_GAP)
        Flush();
    collected.push_back(o);
}

void VDistortionGroupDetector::PutCoordinate(double x)
{
    if (!collected.empty() && std::abs(x - collected.back()->GetAbsCoord()) > TWIST_RUN_REACH)
        Flush();
}

void VDistortionGroupDetector::Flush()
{
    // Read when the chain closes, so options reloaded meanwhile decide the count. Outside "ЦП-617"
    // two twists restrict only empty freight trains, while three cut every speed to 60.
    const size_t needed = CheckedDetectOptions().IsInstruction617() ? 3 : 2;
    if (!collected.empty() && collected.size() >= needed)
        if (VBasicOverstepPtr group = MakeRestrictingGroup<VDistortionGroupOverstep>(collected))
            output.push_back(group);
    collected.clear();
}

// --- Combinations

bool VRichAndDistortionCondition::Accepts(const VBasicOverstepPtr& o,
                                          const VBasicOverstepPtr& candidate)
{
    return IsRichAndDistortionPair(o, candidate);
}

bool VRichAndPitCondition::Accepts(const VBasicOverstepPtr& o, const VBasicOverstepPtr& candidate)
{
    if (!o || !candidate)
        return false;
    // The shared pair test asks degree 3 of both under "ЦП-617"; a pit of
    // degree 4 under an alignment overstep pairs as well.
    if (!CheckedDetectOptions().IsInstruction617())
        return IsRichAndPitPair(o, candidate);
    // Either kind may arrive first, so both orders are tried; two pits or two alignment oversteps
    // do not pair.
    const bool kinds = (IsGroupMemberType(o) && IsPitType(candidate)) ||
                       (IsPitType(o) && IsGroupMemberType(candidate));
    return kinds && o->GetDegree() >= 3 && candidate->GetDegree() >= 3 &&
           o->Overlaps(*candidate);
}

bool IsCombinationCandidate(const VBasicOverstepPtr& o)
{
    return IsGroupCandidate(o) && o->GetDegree() > 1 &&
           (IsPitType(o) || IsDistortionType(o) || IsGroupMemberType(o)) &&
           IsMaxSetSpeedAbove(*o, 60);
}

template <class Combination>
VBasicOverstepPtr MakeRestrictingCombination(const VBasicOverstepPtr& candidate,
                                             const VBasicOverstepPtr& o)
{
    // The order of the arguments is free, since the constructor puts the alignment overstep first
    // itself. On a null result the combination detector stops searching and keeps the new overstep
    // as a candidate.
    auto pair = std::make_shared<Combination>(candidate, o, CheckedSituation());
    return pair->HasRestriction() ? VBasicOverstepPtr(pair) : VBasicOverstepPtr();
}

template VBasicOverstepPtr MakeRestrictingCombination<VRichAndDistortionCombination>(
    const VBasicOverstepPtr&, const VBasicOverstepPtr&);
template VBasicOverstepPtr MakeRestrictingCombination<VRichAndPitCombination>(
    const VBasicOverstepPtr&, const VBasicOverstepPtr&);
