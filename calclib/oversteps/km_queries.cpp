// The queries of the live km record over its oversteps and frames; they
// live with the overstep rules they apply.
#include "calclib/live/km_record.h"

#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Exclusion is not looked at: an excluded overstep of the type still counts as held.
bool KmHoldsType(const std::deque<VBasicOverstepPtr>& oversteps, uint32_t type)
{
    return std::any_of(oversteps.begin(), oversteps.end(),
                       [type](const VBasicOverstepPtr& o) { return o && o->IsOfType(type); });
}

// Not excluded, restricting, of a base type of the set.
bool IsKmRestriction(const VBasicOverstepPtr& o, const VOverstepTypeSet& types)
{
    return o && !o->IsExcluded() && o->HasRestriction() && types.count(static_cast<int32_t>(o->GetBaseType())) > 0;
}
} // namespace

bool VRTKmData::HasGrkFailure() const
{
    return KmHoldsType(oversteps, OVERSTEP_KM_CORRUPT);
}

bool VRTKmData::HasMissingSetSpeeds() const
{
    return KmHoldsType(oversteps, OVERSTEP_KM_NO_SPEEDS);
}

bool VRTKmData::HasRestrictionInTypes(const VOverstepTypeSet& types) const
{
    // Either marker hides the km's restrictions from this query and from
    // GetRestrictionSpeedsInTypes. The queries by group and over the whole km have no such guard.
    if (HasGrkFailure() || HasMissingSetSpeeds())
        return false;
    return std::any_of(oversteps.begin(), oversteps.end(),
                       [&types](const VBasicOverstepPtr& o) { return IsKmRestriction(o, types); });
}

VSpeeds VRTKmData::GetRestrictionSpeedsInTypes(const VOverstepTypeSet& types) const
{
    // Returned in its default state when the km is not judged or nothing in the set restricts.
    VSpeeds lowest;
    if (HasGrkFailure() || HasMissingSetSpeeds())
        return lowest;
    for (const VBasicOverstepPtr& o : oversteps)
        if (IsKmRestriction(o, types))
            lowest = VSpeeds::Min(lowest, o->GetRestrictionSpeeds());
    return lowest;
}

// Gives the half-open index range [first, second) from the first to the last frame lying on this
// km, since the queue may also hold frames of other kilometres at its ends. Without an own frame
// both indexes equal the queue size, so loops over the range do not run.
std::pair<size_t, size_t> VRTKmData::GetOwnFrameRange(const VSituation& situation) const
{
    // A null frame is never an own one, so neither end of the range can land on it.
    auto own = [&](const VRtParameterPtr& f)
    { return f && situation.GetKmAndDivisionIndex(f->absCoord) == kmIndex; };
    const auto first = std::find_if(frames.begin(), frames.end(), own);
    if (first == frames.end())
        return {frames.size(), frames.size()};
    // The search from the back yields a reverse iterator, and its distance to rend() is the index
    // one past the match. With 10 frames and the last own one at index 7, it stands two steps
    // after rbegin() and the distance is 8.
    const auto last = std::find_if(frames.rbegin(), frames.rend(), own);
    return {static_cast<size_t>(first - frames.begin()),
            static_cast<size_t>(frames.rend() - last)};
}

double VRTKmData::GetFrameSpan() const
{
    // Both ends are checked because the span is taken from the way passed at the first and last
    // frame, whichever km they lie on.
    if (frames.empty() || !frames.front() || !frames.back())
        return 0.0;
    return std::fabs(frames.back()->wayPassed - frames.front()->wayPassed);
}

// --- Plain queries

bool VRTKmData::GetFirstFrameValue() const
{
    return !frames.empty() && frames.front() && frames.front()->hadrware;
}

VDateTime VRTKmData::GetFirstFrameTime() const
{
    // at() throws on an empty queue, so callers need at least one frame.
    return VDateTime(GetFrameTime()(*frames.at(0)));
}

double VRTKmData::GetLowestFrameCoord() const
{
    // at() first: back() of an empty queue is undefined.
    const double first = frames.at(0)->absCoord;
    // Only the two ends are compared, which gives the lowest coordinate as long as the coordinates
    // run one way through the queue.
    return std::min(first, frames.back()->absCoord);
}

int32_t VRTKmData::GetDirection() const
{
    if (frames.empty())
        return 0;
    const double first = frames.front()->absCoord;
    const double last = frames.back()->absCoord;
    // Taken from the coordinates, whereas GetDirectionSign goes by the sign of the mean speed. A
    // single frame, or equal ends, gives 0.
    return last > first ? 1 : (last < first ? -1 : 0);
}

double VRTKmData::GetMeanSpeed() const
{
    if (frames.empty())
        return 0.0;
    double sum = 0.0;
    for (const VRtParameterPtr& f : frames)
        sum += f->speed;
    // Speeds enter with their sign, so the mean can be negative. The result is whole: 60, 61 and
    // 61 average 60.67 and give 61.
    return std::round(sum / static_cast<double>(frames.size()));
}

int32_t VRTKmData::GetDirectionSign() const
{
    // A mean of zero counts as forward, and so does an empty queue, for which the mean is 0.
    return GetMeanSpeed() >= 0 ? 1 : -1;
}

// --- Sums and counts

namespace
{
// The sum of amounts (or the number, with countOnly) of the oversteps that
// pass the test.
template <class Test>
uint64_t SumKmOversteps(const std::deque<VBasicOverstepPtr>& oversteps, Test test, bool countOnly = false)
{
    uint64_t sum = 0;
    // An overstep of amount 4 adds 4 to a sum but 1 to a count.
    for (const VBasicOverstepPtr& o : oversteps)
        if (o && test(*o))
            sum += countOnly ? 1 : o->GetAmount();
    return sum;
}

// Per category the lowest restriction speed of the oversteps that pass the
// test, are not excluded and restrict.
template <class Test>
VSpeeds LowestKmRestriction(const std::deque<VBasicOverstepPtr>& oversteps, Test test)
{
    VSpeeds lowest;
    for (const VBasicOverstepPtr& o : oversteps)
        if (o && !o->IsExcluded() && o->HasRestriction() && test(*o))
            lowest = VSpeeds::Min(lowest, o->GetRestrictionSpeeds());
    return lowest;
}
} // namespace

uint64_t VRTKmData::SumAmountOfTypes(const VOverstepTypeSet& types, uint64_t degree) const
{
    // Of the sums and counts here only this one returns 0 for a stopped rating; the others go on
    // reporting what the km holds.
    if (IsRatingStopped())
        return 0;
    return SumKmOversteps(oversteps, [&](const VBasicOverstep& o) {
        return !o.IsExcluded() && types.count(static_cast<int32_t>(o.GetBaseType())) > 0 &&
               o.GetDegree() == degree;
    });
}

uint64_t VRTKmData::SumAmount(uint32_t type, uint64_t degree) const
{
    return SumKmOversteps(oversteps, [&](const VBasicOverstep& o) {
        return !o.IsExcluded() && o.IsOfType(type) && o.GetDegree() == degree;
    });
}

uint64_t VRTKmData::SumAmountInGroup(int32_t group) const
{
    return SumKmOversteps(oversteps, [&](const VBasicOverstep& o) {
        return !o.IsExcluded() && o.GetGroup() == group;
    });
}

uint64_t VRTKmData::SumAmountInGroupOfDegree(int32_t group, uint64_t degree) const
{
    return SumKmOversteps(oversteps, [&](const VBasicOverstep& o) {
        return !o.IsExcluded() && o.GetGroup() == group && o.GetDegree() == degree;
    });
}

uint64_t VRTKmData::CountInGroupOfDegree(int32_t group, uint64_t degree) const
{
    // Counts oversteps and not their amounts, and takes excluded ones as well, unlike the sums
    // above.
    return SumKmOversteps(
        oversteps, [&](const VBasicOverstep& o) { return o.GetGroup() == group && o.GetDegree() == degree; },
        true);
}

uint64_t VRTKmData::CountRestrictionsInGroup(int32_t group) const
{
    // Excluded oversteps are counted here but skipped by GetRestrictionSpeedsInGroup, so a group
    // can show a count above zero and still have no restriction speed.
    return SumKmOversteps(
        oversteps, [&](const VBasicOverstep& o) { return o.GetGroup() == group && o.HasRestriction(); },
        true);
}

uint64_t VRTKmData::CountRestrictedForCategory(int32_t group, VTrainCategory category) const
{
    return SumKmOversteps(
        oversteps,
        [&](const VBasicOverstep& o) { return o.GetGroup() == group && o.IsRestrictedFor(category); },
        true);
}

uint64_t VRTKmData::CountRestrictions() const
{
    return SumKmOversteps(
        oversteps, [](const VBasicOverstep& o) { return o.HasRestriction(); }, true);
}

VSpeeds VRTKmData::GetRestrictionSpeedsInGroup(int32_t group) const
{
    // The helper drops excluded and non-restricting oversteps itself, so the test only has to
    // choose the group.
    return LowestKmRestriction(oversteps, [&](const VBasicOverstep& o) { return o.GetGroup() == group; });
}

VSpeeds VRTKmData::GetRestrictionSpeeds() const
{
    return LowestKmRestriction(oversteps, [](const VBasicOverstep&) { return true; });
}

// --- Checked length

std::deque<VInterval> VRTKmData::GetSidewayIntervals(const VSituation& situation) const
{
    // Collects the stretches of the km's own frames that carry the sideway flag, one interval for
    // each unbroken run. A run of a single frame gives an interval of zero length.
    std::deque<VInterval> intervals;
    const auto [first, last] = GetOwnFrameRange(situation);
    for (size_t i = first; i < last; ++i)
    {
        if (!frames[i]->sideway)
            continue;
        // The run ends at the last flagged frame before the first frame
        // without the flag: a later run in the same km is a run of its own,
        // and the main-track frames between them stay checked.
        size_t runEnd = i;
        // Bounded by the end of the own range, so a run that goes on into the next km is cut off
        // here.
        while (runEnd + 1 < last && frames[runEnd + 1]->sideway)
            ++runEnd;
        const double a = frames[i]->absCoord;
        const double b = frames[runEnd]->absCoord;
        // Ordered so that begin is never above end, also when the coordinates fall along the ride.
        // GetCheckedLength relies on this when it adds up the lengths.
        intervals.emplace_back(std::min(a, b), std::max(a, b));
        // Continue from the end of the run; the loop's increment then moves to the first frame
        // after it.
        i = runEnd;
    }
    return intervals;
}

double VRTKmData::GetCheckedLength(const VSituation& situation) const
{
    const auto [first, last] = GetOwnFrameRange(situation);
    double span = 0.0;
    // An empty range leaves the span at 0, and last - 1 is a valid index only inside this test.
    if (first < last)
        span = std::fabs(frames[last - 1]->absCoord - frames[first]->absCoord);
    double sideway = 0.0;
    for (const VInterval& interval : GetSidewayIntervals(situation))
        sideway += interval.end - interval.begin;
    // Own frames from 5000 to 5998.4 with a sideway run from 5100 to 5300 leave 998.4 - 200 =
    // 798.4, rounded up to 799. The km's own length caps the result.
    return std::min(GetLength(), std::ceil(span - sideway));
}
