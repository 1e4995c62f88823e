/*
 * Turns the oversteps, events and switches of a km into numbered rows that drawing code reads back
 * by index. Each provider appends to a deque, and its getters reach an element through At, which
 * checks the index first because the deque's own indexing does not. Event rows copy their texts
 * and marks when they are added, while overstep bars are computed from the shared object at each
 * call. Events need Sort before their first and last X can serve as the limits, and MarkDrawn
 * followed by RemoveDrawn leaves the rest for later. Switches are put in order as they arrive.
 */
#include "grlib/live_providers.h"

#include "baselib/exception.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <vector>

const std::set<uint32_t>& GetServiceEventTypes()
{
    static const std::set<uint32_t> codes = {
        23,    24,    25,    26,    27,    28,                   // faults of the channels
        41,    42,    43,                                       // faults of the wear channels
        62,    63,    64,    65,    66,    67,    68,    69,    70,    71, 72, 73, // channels off
        29,    10016, 10017, 10018, 30,                         // means
        44,    10019, 10020, 10021, 45,                         // deviations
        53,    54,    55,                                       // control values
        81,    94,    97,    99,    100,                        // km summaries
        10001, 10002, 10035, 10080};                            // km and control faults
    return codes;
}

// --- VRTEventInfoData

VRTEventInfo& VRTEventInfoData::AddEvent(double x, const std::wstring& first,
                                         const std::wstring& second, uint64_t kind)
{
    VRTEventInfo event;
    event.x = x;
    event.metre_text = first;
    event.name_text = second;
    event.kind = kind;
    event.service = true;
    // The reference stays valid while more events are appended, so the caller can fill in further
    // columns. Sort moves contents between positions, after which it may denote another event, and
    // RemoveDrawn or Clear can invalidate it.
    return events.emplace_back(std::move(event));
}

void VRTEventInfoData::AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep)
{
    if (!overstep)
        ThrowNullPointer(__FILE__, __LINE__);
    const VBasicOverstep& o = *overstep;
    const bool is617 = CheckedDetectOptions().IsInstruction617();

    // The row is a snapshot: changes made to the overstep afterwards do not reach the event
    // already stored.
    VRTEventInfo event;
    event.service = GetServiceEventTypes().count(o.GetBaseType()) != 0;
    event.x = o.GetExactAbsCoord();
    event.metre_text = o.GetMetreText();
    event.name_text = o.GetShortName();
    event.degree_text = o.GetDegreeText();
    event.value_text = o.GetValueText();
    event.length_text = o.GetLengthText();
    const bool excluded = o.IsExcluded();
    // An excluded overstep leaves the amount column empty under either instruction.
    if (!excluded)
        event.amount_text = is617 ? o.GetAmountText() : o.GetPenaltyText();
    // One blank also when either text is empty: the strip's column expects it.
    event.restriction_text =
        (boost::wformat(L"%s %s") % o.GetRestrictionText() % o.GetListComment()).str();
    event.restricted = o.HasRestriction();
    event.kind = VRTEventInfo::POINT;
    if (is617)
    {
        // Exclusion wins over every reason to highlight, so the two marks are never both set here:
        // an excluded overstep of degree 4 is muted and not highlighted.
        const uint64_t degree = o.GetDegree();
        event.highlighted = !excluded && (event.restricted || degree == 4 || degree == 3 ||
                                          o.IsCloseToUpper() || o.IsCloseToUnsafe());
        event.muted = excluded;
    }
    else
    {
        // Level 3 is the neutral one and gets neither mark; level 4 is highlighted, level 2 is
        // muted.
        const int32_t level = o.GetStatusLevel();
        event.highlighted = level > 3;
        event.muted = level < 3;
    }
    events.push_back(std::move(event));
}

void VRTEventInfoData::Sort()
{
    // The keys are sorted, not the events: an event carries seven texts, and
    // a merge sort would move each of them once per pass. The index makes
    // equal keys keep their order; a NaN X goes last, so that the order
    // stays strict.
    struct EventSortKey
    {
        bool nan;
        double x;
        uint64_t kind;
        size_t index;
    };
    std::vector<EventSortKey> keys;
    keys.reserve(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        keys.push_back({std::isnan(events[i].x), events[i].x, events[i].kind, i});
    std::sort(keys.begin(), keys.end(), [](const EventSortKey& a, const EventSortKey& b) {
        // When just one X is NaN, the other event comes first. Two NaN events skip the X
        // comparison and are ordered by kind, then by index.
        if (a.nan != b.nan)
            return b.nan;
        if (!a.nan && a.x != b.x)
            return a.x < b.x;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.index < b.index;
    });
    // Position i takes the event at keys[i].index: follow each cycle of the
    // permutation once, moving every event once.
    std::vector<bool> placed(events.size(), false);
    // With the sorted indices 2, 0, 1 the events A, B, C become C, A, B: A is held, C goes to
    // position 0, B to position 2, and A fills position 1. The later positions are then marked
    // placed and skipped.
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (placed[i] || keys[i].index == i)
            continue;
        VRTEventInfo held = std::move(events[i]);
        size_t j = i;
        // The cycle closes at the position whose source is i. That event has already been moved
        // out, so it comes from held and not from the deque.
        while (keys[j].index != i)
        {
            events[j] = std::move(events[keys[j].index]);
            placed[j] = true;
            j = keys[j].index;
        }
        events[j] = std::move(held);
        placed[j] = true;
    }
}

void VRTEventInfoData::RemoveDrawn()
{
    std::erase_if(events, [](const VRTEventInfo& e) { return e.drawn; });
}

const VRTEventInfo& VRTEventInfoData::At(uint64_t index) const
{
    CheckProviderIndex("VRTEventInfoData", index, events.size());
    return events[index];
}

void VRTEventInfoData::MarkDrawn(uint64_t index)
{
    CheckProviderIndex("VRTEventInfoData", index, events.size());
    events[index].drawn = true;
}

double VRTEventInfoData::GetX(uint64_t index) const
{
    // Tested before At, so an empty provider answers without reaching the index check. With events
    // present, the index must be in range.
    if (events.empty())
        return 0.0;
    return At(index).x;
}

std::wstring VRTEventInfoData::GetLabel(uint64_t index) const
{
    const VRTEventInfo& e = At(index);
    return (boost::wformat(L"%s %s") % e.metre_text % e.name_text).str();
}

double VRTEventInfoData::GetMinX() const
{
    // Reads the first element without searching, so it is the minimum only once Sort has run after
    // the last addition. GetMaxX depends on the order in the same way.
    return events.empty() ? 0.0 : events.front().x;
}

double VRTEventInfoData::GetMaxX() const
{
    return events.empty() ? 0.0 : events.back().x;
}

// --- VRTOverstepData

void VRTOverstepData::AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep)
{
    // Null is refused on entry, which lets At dereference the stored pointer without a test. The
    // provider shares ownership, so the overstep lives at least until Clear.
    if (!overstep)
        ThrowNullPointer(__FILE__, __LINE__);
    oversteps.push_back(overstep);
}

const VBasicOverstep& VRTOverstepData::At(uint64_t index) const
{
    CheckProviderIndex("VRTOverstepData", index, oversteps.size());
    return *oversteps[index];
}

double VRTOverstepData::GetX(uint64_t index) const
{
    const VBasicOverstep& o = At(index);
    // An overstep may run against the coordinate: start 1200 and end 1180 give X 1180 here and a
    // width of 20 in GetSizeX.
    return std::min(o.GetStart(), o.GetEnd());
}

double VRTOverstepData::GetSizeX(uint64_t index) const
{
    const VBasicOverstep& o = At(index);
    return std::fabs(o.GetStart() - o.GetEnd());
}

double VRTOverstepData::GetSizeY(uint64_t index) const
{
    const VBasicOverstep& o = At(index);
    const uint64_t degree = o.GetDegree();
    // Without this case the bar would have no height. A restricting overstep of degree 2 keeps its
    // height of 2.
    if (degree == 0 && o.HasRestriction())
        return 4.0;
    return static_cast<double>(degree);
}

uint64_t VRTOverstepData::GetFlags(uint64_t index) const
{
    return At(index).IsExcluded() ? 1 : 0;
}

std::wstring VRTOverstepData::GetLabel(uint64_t index) const
{
    return At(index).GetDescription();
}

double VRTOverstepData::GetMinX() const
{
    // Nothing sorts the oversteps, so the limits follow the order in which they were added.
    return oversteps.empty() ? 0.0 : GetX(0);
}

double VRTOverstepData::GetMaxX() const
{
    return oversteps.empty() ? 0.0 : GetX(oversteps.size() - 1);
}

// --- Switches

uint64_t GetSwitchKindWord(const VSituationSwitch& s)
{
    const int32_t side = s.GetSide();
    const int32_t direction = s.GetDirection();
    uint64_t kind = 0;
    // Side 1 with direction -1 gives 3 + 0 = 3, and side -1 with direction 1 gives 1 + 1 = 2. If
    // either value is something else, the low word stays 0.
    if ((side == -1 || side == 1) && (direction == -1 || direction == 1))
        kind = (side == -1 ? 1 : 3) + (direction == 1 ? 1 : 0);
    // Set independently of side and direction, so a reader has to separate the two halves before
    // comparing the kind.
    if (s.IsShortFrogMark())
        kind |= uint64_t{1} << 32;
    return kind;
}

// Only the last switch held is compared, so arrivals must keep to one direction. For 300, 200, 100
// both later switches are not beyond 300 and go to the front, which gives 100, 200, 300.
void VSwitchListData::AddSwitch(const VSituationSwitch& s)
{
    // Front when not beyond the last switch held, else back: ascending and
    // descending arrivals both end ascending.
    if (!switches.empty() && s.GetCorrectedCoord(1) <= switches.back().GetCorrectedCoord(1))
        switches.push_front(s);
    else
        switches.push_back(s);
}

const VSituationSwitch& VSwitchListData::At(uint64_t index) const
{
    // The name comes from the derived class's constructor, so the check receives the concrete
    // provider's name. The pointer is stored as it is and must outlive the object, as a string
    // literal does.
    CheckProviderIndex(className, index, switches.size());
    return switches[index];
}

double VSwitchListData::GetY(uint64_t index) const
{
    // Called for its index check alone; the switch it returns is not needed.
    At(index);
    return 0.0;
}

uint64_t VSwitchListData::GetFlags(uint64_t index) const
{
    return GetSwitchKindWord(At(index));
}

std::wstring VSwitchListData::GetLabel(uint64_t index) const
{
    return At(index).num;
}

double VSwitchData::GetX(uint64_t index) const
{
    return At(index).GetCorrectedCoord(2);
}

double VSwitchSectionsData::GetX(uint64_t index) const
{
    return At(index).GetInterval().begin;
}

double VSwitchSectionsData::GetSizeX(uint64_t index) const
{
    const VInterval interval = At(index).GetInterval();
    return interval.end - interval.begin;
}
