#include "calclib/oversteps/overstep_severity.h"

#include "baselib/exception.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include "calclib/options/debug_values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace
{
// Whether a ranks below b when a higher number is the more severe: empty
// when the two are equal (both NaN included), a NaN below every number.
std::optional<bool> SeverityNumberBelow(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? std::nullopt : std::optional<bool>(nanA);
    if (a == b)
        return std::nullopt;
    return a < b;
}

// Written over any record kind that answers these questions: the record
// itself, or its figures read once (VRankedOverstep).
template <class R> bool IsLessSevere436p(const R& a, const R& b)
{
    const bool restrictedA = a.HasRestriction();
    const bool restrictedB = b.HasRestriction();
    if (restrictedA != restrictedB)
        return restrictedB;
    if (restrictedA && a.GetRestrictionSpeeds() != b.GetRestrictionSpeeds())
        return b.GetRestrictionSpeeds().HasLowerSpeed(a.GetRestrictionSpeeds());
    const int32_t penaltyA = a.GetPenalty();
    const int32_t penaltyB = b.GetPenalty();
    if (penaltyA != penaltyB)
        return penaltyA < penaltyB;
    if (const auto below = SeverityNumberBelow(a.GetValue(), b.GetValue()))
        return *below;
    // Of two equal values the shorter overstep is the more severe.
    if (const auto below = SeverityNumberBelow(-a.GetLength(), -b.GetLength()))
        return *below;
    return SeverityNumberBelow(a.GetAbsCoord(), b.GetAbsCoord()).value_or(false);
}

template <class R> bool IsLessSevereByDegree(const R& a, const R& b)
{
    if (a.GetDegree() != b.GetDegree())
        return a.GetDegree() < b.GetDegree();
    return SeverityNumberBelow(a.GetValue(), b.GetValue()).value_or(false);
}
// A record's severity figures read once, for ranking many records against
// each other without asking the record (penalties, option look-ups) at each
// comparison.
struct VRankedOverstep
{
    const VBasicOverstepPtr* record = nullptr;
    bool restricted = false;
    const VSpeeds* speeds = nullptr;
    int32_t penalty = 0;
    uint64_t degree = 0;
    double value = 0;
    double length = 0;
    double coord = 0;
    // Both ends ordered.
    double low = 0;
    double high = 0;

    bool HasRestriction() const { return restricted; }
    const VSpeeds& GetRestrictionSpeeds() const { return *speeds; }
    int32_t GetPenalty() const { return penalty; }
    uint64_t GetDegree() const { return degree; }
    double GetValue() const { return value; }
    double GetLength() const { return length; }
    double GetAbsCoord() const { return coord; }
};

// The figures of every record of the queue, or nothing when ranking them by
// the figures would not give what the walk of SelectWorstOverstep gives:
// restricted records of different restriction sets (the order is then not
// a strict weak one), or a record without finite ends.
std::optional<std::vector<VRankedOverstep>>
RankOversteps(const std::deque<VBasicOverstepPtr>& queue, bool is436p)
{
    std::vector<VRankedOverstep> ranked;
    ranked.reserve(queue.size());
    const VSpeeds* restriction = nullptr;
    for (const VBasicOverstepPtr& o : queue)
    {
        VRankedOverstep r;
        r.record = &o;
        r.low = std::min(o->start, o->end);
        r.high = std::max(o->start, o->end);
        if (!std::isfinite(r.low) || !std::isfinite(r.high))
            return std::nullopt;
        r.value = o->GetValue();
        if (is436p)
        {
            r.restricted = o->HasRestriction();
            if (r.restricted)
            {
                r.speeds = &o->GetRestrictionSpeeds();
                if (restriction && *restriction != *r.speeds)
                    return std::nullopt;
                restriction = r.speeds;
            }
            r.penalty = o->GetPenalty();
            r.length = o->GetLength();
            r.coord = o->GetAbsCoord();
        }
        else
        {
            r.degree = o->GetDegree();
        }
        ranked.push_back(r);
    }
    return ranked;
}

// The greedy selection of SelectWorstApart by the plain repeated walk.
std::vector<VBasicOverstepPtr> SelectWorstApartByWalk(std::deque<VBasicOverstepPtr> pending)
{
    std::vector<VBasicOverstepPtr> selected;
    while (!pending.empty())
    {
        const VBasicOverstepPtr worst = SelectWorstOverstep(pending);
        selected.push_back(worst);
        // The worst record leaves by identity as well: with a NaN end its
        // gap to itself is NaN, and it would stay pending for ever.
        std::erase_if(pending, [&](const VBasicOverstepPtr& p)
                      { return p == worst || worst->IsWithinMergeDistance(*p); });
    }
    return selected;
}
} // namespace

bool CompareOverstepSeverity(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const VDetectOptions& options = CheckedDetectOptions();
    return options.IsInstruction436p() ? IsLessSevere436p(a, b) : IsLessSevereByDegree(a, b);
}

VBasicOverstepPtr SelectWorstOverstep(const std::deque<VBasicOverstepPtr>& queue)
{
    if (queue.empty())
        ThrowItemNotFound(__FILE__, __LINE__);
    if (std::any_of(queue.begin(), queue.end(), [](const VBasicOverstepPtr& o) { return !o; }))
        ThrowNullPointer(__FILE__, __LINE__);
    VBasicOverstepPtr worst = queue.front();
    for (auto r = std::next(queue.begin()); r != queue.end(); ++r)
        if (CompareOverstepSeverity(*worst, **r))
            worst = *r;
    return worst;
}

std::vector<VBasicOverstepPtr> SelectWorstApart(const std::deque<VBasicOverstepPtr>& queue)
{
    if (std::any_of(queue.begin(), queue.end(), [](const VBasicOverstepPtr& o) { return !o; }))
        ThrowNullPointer(__FILE__, __LINE__);
    if (queue.size() < 2)
        return {queue.begin(), queue.end()};
    const bool is436p = CheckedDetectOptions().IsInstruction436p();
    std::optional<std::vector<VRankedOverstep>> ranked;
    try
    {
        ranked = RankOversteps(queue, is436p);
    }
    catch (...)
    {
        // A record that cannot answer raises what the walk raises.
        ranked.reset();
    }
    if (!ranked)
        return SelectWorstApartByWalk(queue);

    // The most severe first; of equally severe ones the earliest, as the
    // walk picks them. The order is a strict weak one here, so the first
    // record of this order that no selected record keeps away is the one
    // the walk would pick next.
    std::vector<VRankedOverstep>& order = *ranked;
    std::stable_sort(order.begin(), order.end(),
                     [is436p](const VRankedOverstep& a, const VRankedOverstep& b)
                     {
                         return is436p ? IsLessSevere436p(b, a) : IsLessSevereByDegree(b, a);
                     });
    const double distance = WAVE_SELECTOR_DISTANCE::Instance().value;
    if (!std::isfinite(distance))
        return SelectWorstApartByWalk(queue);
    // A margin for the rounding of the gap: the exact test decides.
    const double margin = 1.0;
    // The selected records by their lower end, and the longest of them.
    std::multimap<double, const VRankedOverstep*> kept;
    double longest = 0;
    std::vector<VBasicOverstepPtr> selected;
    for (const VRankedOverstep& r : order)
    {
        const VBasicOverstep& candidate = **r.record;
        const auto from = kept.lower_bound(r.low - distance - longest - margin);
        const auto to = kept.upper_bound(r.high + distance + margin);
        const bool dropped = std::any_of(
            from, to, [&](const auto& k)
            {
                const VBasicOverstepPtr& worst = *k.second->record;
                return worst == *r.record || worst->IsWithinMergeDistance(candidate);
            });
        if (dropped)
            continue;
        selected.push_back(*r.record);
        kept.emplace(r.low, &r);
        longest = std::max(longest, r.high - r.low);
    }
    return selected;
}

VInterval GetQueuedRange(const std::deque<VBasicOverstepPtr>& queue)
{
    if (queue.empty())
        return VInterval(0, 0, false, false);
    if (!queue.front() || !queue.back())
        ThrowNullPointer(__FILE__, __LINE__);
    const double a = queue.front()->GetAbsCoord();
    const double b = queue.back()->GetAbsCoord();
    return VInterval(std::min(a, b), std::max(a, b), true, true);
}
