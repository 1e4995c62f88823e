#include "calclib/oversteps/overstep_severity.h"

#include "baselib/exception.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include "calclib/options/debug_values.h"

#include <algorithm>
#include <array>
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

// The steps of "ЦДИ-436/р" after the restriction: penalty, value, the
// shorter length, the larger coordinate.
template <class R> bool IsLessSevereFromPenalty(const R& a, const R& b)
{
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

// Written over any record kind that answers these questions: the record
// itself, or its figures read once (VRankedOverstep).
template <class R> bool IsLessSevere436p(const R& a, const R& b)
{
    const bool restrictedA = a.HasRestriction();
    const bool restrictedB = b.HasRestriction();
    if (restrictedA != restrictedB)
        return restrictedB;
    if (restrictedA && a.DiffersInRestriction(b))
        return b.GetRestrictionSpeeds().HasLowerSpeed(a.GetRestrictionSpeeds());
    return IsLessSevereFromPenalty(a, b);
}

template <class R> bool IsLessSevereByDegree(const R& a, const R& b)
{
    if (a.GetDegree() != b.GetDegree())
        return a.GetDegree() < b.GetDegree();
    return SeverityNumberBelow(a.GetValue(), b.GetValue()).value_or(false);
}

// The record's own answer, for the templates above.
struct VOverstepFigures
{
    const VBasicOverstep& o;
    bool HasRestriction() const { return o.HasRestriction(); }
    bool DiffersInRestriction(const VOverstepFigures& other) const
    {
        return o.GetRestrictionSpeeds() != other.o.GetRestrictionSpeeds();
    }
    const VSpeeds& GetRestrictionSpeeds() const { return o.GetRestrictionSpeeds(); }
    int32_t GetPenalty() const { return o.GetPenalty(); }
    uint64_t GetDegree() const { return o.GetDegree(); }
    double GetValue() const { return o.GetValue(); }
    double GetLength() const { return o.GetLength(); }
    double GetAbsCoord() const { return o.GetAbsCoord(); }
};

// A record's severity figures read once, for ranking many records against
// each other without asking the record (penalties, comments, option
// look-ups) at each comparison.
struct VRankedOverstep
{
    const VBasicOverstepPtr* record = nullptr;
    bool restricted = false;
    // The restriction set, and its index among the distinct sets of the
    // queue (equal sets, equal index).
    const VSpeeds* speeds = nullptr;
    size_t set = 0;
    // The set's place when the queue's sets are each lower than the next in
    // no category and higher in at least one (a higher place is the lower
    // set).
    size_t setRank = 0;
    int32_t penalty = 0;
    uint64_t degree = 0;
    double value = 0;
    double length = 0;
    double coord = 0;
    // Both ends ordered.
    double low = 0;
    double high = 0;

    bool HasRestriction() const { return restricted; }
    bool DiffersInRestriction(const VRankedOverstep& other) const { return set != other.set; }
    const VSpeeds& GetRestrictionSpeeds() const { return *speeds; }
    int32_t GetPenalty() const { return penalty; }
    uint64_t GetDegree() const { return degree; }
    double GetValue() const { return value; }
    double GetLength() const { return length; }
    double GetAbsCoord() const { return coord; }
};

// "ЦДИ-436/р" by the ranks of the restriction sets: the order of
// IsLessSevere436p wherever the sets are ranked.
bool IsLessSevereRanked436p(const VRankedOverstep& a, const VRankedOverstep& b)
{
    if (a.restricted != b.restricted)
        return b.restricted;
    if (a.restricted && a.setRank != b.setRank)
        return a.setRank < b.setRank;
    return IsLessSevereFromPenalty(a, b);
}

// The compared contents of a restriction set (the categories 0 to 13,
// present or not, and their speeds): equal keys, equal sets.
std::array<int32_t, TRAIN_CATEGORY_COUNT + 1> RestrictionKey(const VSpeeds& speeds)
{
    std::array<int32_t, TRAIN_CATEGORY_COUNT + 1> key{};
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        if (speeds.Contains(c))
        {
            key[0] |= static_cast<int32_t>(1u << c);
            key[c + 1] = speeds.GetSpeed(c);
        }
    return key;
}

// The figures of every record of the queue, with the index of each record's
// restriction set among the distinct sets (which go to sets); nothing when
// a record has no finite ends.
std::optional<std::vector<VRankedOverstep>>
RankOversteps(const std::deque<VBasicOverstepPtr>& queue, bool is436p,
              std::vector<const VSpeeds*>& sets)
{
    std::vector<VRankedOverstep> ranked;
    ranked.reserve(queue.size());
    std::map<std::array<int32_t, TRAIN_CATEGORY_COUNT + 1>, size_t> setIndex;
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
                const auto [at, added] =
                    setIndex.emplace(RestrictionKey(*r.speeds), sets.size());
                if (added)
                    sets.push_back(r.speeds);
                r.set = at->second;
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

// Whether t is lower than s in some category and higher in none.
bool IsLowerRestriction(const VSpeeds& t, const VSpeeds& s)
{
    return t.HasLowerSpeed(s) && !s.HasLowerSpeed(t);
}

// The place of each set when the sets form a chain (each lower than the
// next in no category and higher in one): then "lower restriction set" is a
// strict order, and the ranks stand for it. False when two sets are each
// lower than the other in some category, or differ without either being
// lower: their order depends on which record comes first.
bool RankRestrictionSets(const std::vector<const VSpeeds*>& sets, std::vector<size_t>& ranks)
{
    std::vector<size_t> order(sets.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A merge sort stays within the range whatever the comparison answers;
    // the chain is then checked pair by pair.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b)
                     { return IsLowerRestriction(*sets[b], *sets[a]); });
    for (size_t i = 1; i < order.size(); ++i)
        if (!IsLowerRestriction(*sets[order[i]], *sets[order[i - 1]]))
            return false;
    ranks.assign(sets.size(), 0);
    for (size_t i = 0; i < order.size(); ++i)
        ranks[order[i]] = i;
    return true;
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

// The records kept so far, found by their ends.
class VKeptOversteps
{
public:
    explicit VKeptOversteps(double distance) : distance(distance) {}

    // Whether a kept record takes the candidate away: the candidate itself,
    // or one within the kept record's merge distance.
    bool TakesAway(const VRankedOverstep& r) const
    {
        const VBasicOverstep& candidate = **r.record;
        const auto from = kept.lower_bound(r.low - distance - longest - MARGIN);
        const auto to = kept.upper_bound(r.high + distance + MARGIN);
        return std::any_of(from, to,
                           [&](const auto& k)
                           {
                               const VBasicOverstepPtr& worst = *k.second->record;
                               return worst == *r.record || worst->IsWithinMergeDistance(candidate);
                           });
    }

    void Keep(const VRankedOverstep& r)
    {
        selected.push_back(*r.record);
        kept.emplace(r.low, &r);
        longest = std::max(longest, r.high - r.low);
    }

    std::vector<VBasicOverstepPtr> selected;

private:
    // A margin for the rounding of the gap: the exact test decides.
    static constexpr double MARGIN = 1.0;
    double distance;
    // The kept records by their lower end, and the longest of them.
    std::multimap<double, const VRankedOverstep*> kept;
    double longest = 0;
};
} // namespace

bool CompareOverstepSeverity(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const VDetectOptions& options = CheckedDetectOptions();
    const VOverstepFigures x{a};
    const VOverstepFigures y{b};
    return options.IsInstruction436p() ? IsLessSevere436p(x, y) : IsLessSevereByDegree(x, y);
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
    std::vector<const VSpeeds*> sets;
    std::optional<std::vector<VRankedOverstep>> ranked;
    try
    {
        ranked = RankOversteps(queue, is436p, sets);
    }
    catch (...)
    {
        // A record that cannot answer raises what the walk raises.
        ranked.reset();
    }
    const double distance = WAVE_SELECTOR_DISTANCE::Instance().value;
    // A record without finite ends cannot be found by its ends.
    if (!ranked || !std::isfinite(distance))
        return SelectWorstApartByWalk(queue);

    std::vector<VRankedOverstep>& all = *ranked;
    std::vector<size_t> ranks;
    const bool chain = RankRestrictionSets(sets, ranks);
    VKeptOversteps kept(distance);
    std::vector<const VRankedOverstep*> order;
    order.reserve(all.size());
    if (chain)
    {
        for (VRankedOverstep& r : all)
        {
            if (r.restricted)
                r.setRank = ranks[r.set];
            order.push_back(&r);
        }
    }
    else
    {
        // A restricted record outranks every other, so the walk picks the
        // restricted ones first, each the walk over the restricted records
        // alone would pick (their order then depends on the queue's order).
        // What they leave is ranked by a strict order again.
        std::vector<const VRankedOverstep*> restricted;
        for (const VRankedOverstep& r : all)
            (r.restricted ? restricted : order).push_back(&r);
        while (!restricted.empty())
        {
            const VRankedOverstep* worst = restricted.front();
            for (const VRankedOverstep* r : restricted)
                if (IsLessSevere436p(*worst, *r))
                    worst = r;
            kept.Keep(*worst);
            const VBasicOverstepPtr& w = *worst->record;
            std::erase_if(restricted, [&](const VRankedOverstep* p)
                          { return *p->record == w || w->IsWithinMergeDistance(**p->record); });
        }
    }

    // The most severe first; of equally severe ones the earliest, as the
    // walk picks them. The order is a strict weak one here, so the first
    // record of this order that no selected record takes away is the one
    // the walk would pick next.
    std::stable_sort(order.begin(), order.end(),
                     [is436p](const VRankedOverstep* a, const VRankedOverstep* b)
                     {
                         return is436p ? IsLessSevereRanked436p(*b, *a)
                                       : IsLessSevereByDegree(*b, *a);
                     });
    for (const VRankedOverstep* r : order)
        if (!kept.TakesAway(*r))
            kept.Keep(*r);
    return std::move(kept.selected);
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
