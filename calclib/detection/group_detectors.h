// Group and combination detectors: several moderate deviations close
// together are more dangerous than each alone. They take the single
// oversteps of the geometry set's main detectors (pits, alignment, twists)
// and give group records and combination records, each with a speed
// restriction of its own; a group or combination that restricts nothing is
// dropped.
//
// - VOverstepGroupDetector keeps the accepted members of one kind in a
//   window that spans at most a given distance (the oldest drop out one by
//   one) and forms a group as soon as the window holds enough members; the
//   window is emptied whenever a group is formed, restricting or not.
// - VPitGroupDetector pairs a run of left pits with a run of right pits.
// - VDistortionGroupDetector joins twists that follow each other closely;
//   a group forms when the chain flushes (km or division border, end of
//   data) or the next twist lies far away.
// - VOverstepCombinationDetector pairs an alignment overstep with a twist or
//   a pit nearby: the newest candidate that pairs with a new overstep forms
//   the combination.
//
// Null records and records that are excluded or carry a NaN value or length
// join nothing. The detectors and the record constructors read the
// detection options and the ride's situation (their singletons' errors
// while those are not loaded). Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/wave_oversteps.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>

class VSituation;

// --- Type sets, tested on the base type (modifier bits play no part).

// Twists (11).
bool IsDistortionType(const VBasicOverstepPtr& o);
// Pits of either rail (5, 6).
bool IsPitType(const VBasicOverstepPtr& o);
// Side -1: left pits (5); +1: right pits (6); any other side: IsPitType.
bool IsPitTypeOfSide(const VBasicOverstepPtr& o, int32_t side);
// Alignment oversteps (13, 14, 92).
bool IsGroupMemberType(const VBasicOverstepPtr& o);

// Appends the oversteps of [a, aEnd) and [b, bEnd), each ordered by growing
// GetAbsCoord, to the target in one ordered sequence; at equal coordinates
// the one of the first range comes first.
template <class It, class Target> void MergeByCoord(It a, It aEnd, It b, It bEnd, Target& target)
{
    while (a != aEnd && b != bEnd)
    {
        if ((*b)->GetAbsCoord() < (*a)->GetAbsCoord())
            target.push_back(*b++);
        else
            target.push_back(*a++);
    }
    target.insert(target.end(), a, aEnd);
    target.insert(target.end(), b, bEnd);
}

// --- Membership conditions of the group detectors (side: the detector's).

// A pit of either rail, degree 2 or more, on a curve where the situation
// restricts empty freight trains.
struct V8PitGroupCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, int32_t side);
};
// A pit of the side, degree 2 or more, deeper than 15.
struct VPitGroupCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, int32_t side);
};
// An alignment overstep of the side; under "ЦП-617" of degree 3, otherwise
// of degree 2 or more, above 25 and shorter than 20 m.
struct VRichGroupCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, int32_t side);
};
// Under "ЦДИ-436/р" only: a twist of degree 2 or more, above 16 and shorter
// than 10 m.
struct VDistortionGroupCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, int32_t side);
};
// An alignment overstep or a twist of degree 3 or more where the highest
// set speed is above 140.
struct VRichOrDistortionGroupCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, int32_t side);
};

// Whether the record may join any group or combination at all: present,
// not excluded, value and length numbers.
bool IsGroupCandidate(const VBasicOverstepPtr& o);
// The group record of the members, when it restricts the speed; null
// otherwise. Members must not be empty.
template <class Group>
VBasicOverstepPtr MakeRestrictingGroup(const std::deque<VBasicOverstepPtr>& members);

template <class Group, class Condition>
class VOverstepGroupDetector : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    // span: the largest distance (metres) from the first member's far end
    // to the last member's; count: members that form a group.
    VOverstepGroupDetector(double span, int32_t count, int32_t side = 0)
        : span(span), count(count), side(side)
    {
    }

    void Put(const VBasicOverstepPtr& o) override
    {
        if (Condition::Accepts(o, side))
            window.push_back(o);
        while (window.size() > 1 && window.front()->GetSpan(*window.back()) > span)
            window.pop_front();
        Flush();
    }

    void Flush() override
    {
        if (window.empty() || window.size() < static_cast<size_t>(count))
            return;
        if (VBasicOverstepPtr group = MakeRestrictingGroup<Group>(window))
            output.push_back(group);
        window.clear();
    }

    void Finish() override {}

    const std::deque<VBasicOverstepPtr>& GetWindow() const { return window; }

private:
    double span;
    int32_t count;
    int32_t side;
    std::deque<VBasicOverstepPtr> window;
};

// Pit groups of both rails where the instruction is not "ЦДИ-436/р": runs
// of left and right pits of degree 2 or more, deeper than 15, each pit at
// most 18 m beyond the last of its rail. When a run breaks (or the far
// coordinate or the flush comes) and both runs hold three pits or more,
// they form one group. The coordinate input is not fed by the chain.
class VPitGroupDetector : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>,
                          public VDataIn<double>
{
public:
    void Put(const VBasicOverstepPtr& o) override;
    // Flushes when the car is more than 50 m from the last pit of a run.
    void Put(const double& x) override;
    void Flush() override;
    void Finish() override {}

    const std::deque<VBasicOverstepPtr>& GetLeft() const { return left; }
    const std::deque<VBasicOverstepPtr>& GetRight() const { return right; }

private:
    std::deque<VBasicOverstepPtr> left;
    std::deque<VBasicOverstepPtr> right;
};

// Twist groups where the instruction is not "ЦДИ-436/р": twists of degree 2
// or more, above 16 and shorter than 10 m, collected while each lies within
// 30 m of the last; two make a group, three under "ЦП-617". The coordinate
// input is not fed by the chain.
class VDistortionGroupDetector : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>,
                                 public VDataIn<double>
{
public:
    void Put(const VBasicOverstepPtr& o) override;
    void Put(const double& x) override { PutCoordinate(x); }
    // Flushes when the car is more than 100 m from the last twist.
    void PutCoordinate(double x);
    void Flush() override;
    void Finish() override {}

    const std::deque<VBasicOverstepPtr>& GetCollected() const { return collected; }

private:
    std::deque<VBasicOverstepPtr> collected;
};

// --- Combinations

// An alignment overstep and a twist; under "ЦП-617" both of degree 3 and
// overlapping, otherwise both of degree 2 or more within the combination
// distance of the speed at their middle.
struct VRichAndDistortionCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, const VBasicOverstepPtr& candidate);
};
// An alignment overstep and a pit; under "ЦП-617" both of degree 3 or more
// and overlapping, otherwise as above.
struct VRichAndPitCondition
{
    static bool Accepts(const VBasicOverstepPtr& o, const VBasicOverstepPtr& candidate);
};

// Candidates farther than this (metres) from the newest overstep are
// dropped: no release delay of the chain brings a partner from so far.
constexpr double COMBINATION_CANDIDATE_REACH = 2000;

// Whether a record may pair at all: a group candidate of degree 2 or more,
// an alignment overstep, twist or pit, where the highest set speed is above
// 60.
bool IsCombinationCandidate(const VBasicOverstepPtr& o);

template <class Combination, class Condition>
class VOverstepCombinationDetector
    : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    // reach: candidates farther from a new overstep are dropped; 0 keeps
    // every candidate.
    explicit VOverstepCombinationDetector(double reach = COMBINATION_CANDIDATE_REACH)
        : reach(reach)
    {
    }

    void Put(const VBasicOverstepPtr& o) override;
    void Flush() override {}
    void Finish() override {}

    const std::deque<VBasicOverstepPtr>& GetCandidates() const { return candidates; }

private:
    void DropFarCandidates(double x);

    double reach;
    std::deque<VBasicOverstepPtr> candidates;
};

// The combination record of the two, null unless it restricts the speed.
template <class Combination>
VBasicOverstepPtr MakeRestrictingCombination(const VBasicOverstepPtr& candidate,
                                             const VBasicOverstepPtr& o);

template <class Combination, class Condition>
void VOverstepCombinationDetector<Combination, Condition>::Put(const VBasicOverstepPtr& o)
{
    if (!IsCombinationCandidate(o))
        return;
    DropFarCandidates(o->GetAbsCoord());
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c)
    {
        if (!Condition::Accepts(o, *c))
            continue;
        if (VBasicOverstepPtr pair = MakeRestrictingCombination<Combination>(*c, o))
        {
            output.push_back(pair);
            candidates.erase(std::next(c).base());
            return;
        }
        break;
    }
    candidates.push_back(o);
}

template <class Combination, class Condition>
void VOverstepCombinationDetector<Combination, Condition>::DropFarCandidates(double x)
{
    if (reach <= 0)
        return;
    std::erase_if(candidates, [&](const VBasicOverstepPtr& c)
                  { return std::abs(c->GetAbsCoord() - x) > reach; });
}
