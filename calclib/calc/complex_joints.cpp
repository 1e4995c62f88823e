/*
 * Builds the ride's list of rail joints by pairing the gaps of the two rails, and attaches pits,
 * gap deviations, marks, steps and pictures to them. Prepare reads saved rating records from block
 * 237; Calculate creates and sorts the joints, then lays those records over them by DPP, so
 * Prepare has to run first for saved ratings to count. Save writes the joints back, or the records
 * read earlier when there are no joints. Calculate ends by indexing the coordinates that the
 * nearness queries search. Defect values travel separately through block 238 and enter the joints
 * by MergeDefects.
 */
#include "calclib/calc/complex_joints.h"

#include "baselib/log.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace
{
const wchar_t* const JOINT_NO_RATING_BLOCK = L"В файле отсутствует комплексная оценка стыка";
const wchar_t* const JOINT_BAD_RATING_RECORD = L"Ошибка чтения записи комплексной оценки стыка";
// Gaps of the two rails closer than this make one joint (m).
constexpr double JOINT_PAIRING_DISTANCE = 2.0;
// Window of the pit wave search around a joint (m) and its thresholds.
constexpr double JOINT_PIT_WINDOW = 15.0;
constexpr double JOINT_PIT_EXTREMUM = 1.0;
constexpr double JOINT_PIT_WAVE = 10.0;
// Window of the step maximum around a joint: 5 m on either side.
constexpr double JOINT_STEP_WINDOW = 10.0;

uint32_t JointReadU32(const uint8_t* p)
{
    // Copying the bytes allows a field at any alignment. The value is taken in the machine's own
    // byte order, and the caller must ensure that four bytes are there.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t JointReadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float JointReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
template <class T> void JointWrite(uint8_t* p, T v)
{
    // Record fields are four bytes wide. A wider type fails to compile here, so a 64-bit index has
    // to be narrowed visibly by the caller.
    static_assert(sizeof(T) == 4);
    std::memcpy(p, &v, 4);
}

double JointRange()
{
    // Read anew on each call: the nearness queries follow the current setting, while Calculate
    // takes it once and uses that one value throughout.
    return JOINT_DETECTION_RANGE::Instance().value;
}

// The block of the type with records of the size and data of a whole number
// of them, loaded into block; false otherwise (nothing read).
bool JointBlockOfRecords(VDataSet& dataSet, int32_t type, uint64_t recordSize, VDataBlock& block)
{
    if (!dataSet.file.IsOpen() || !block.LoadNoThrow(dataSet.file, type, true))
        return false;
    // The declared count must agree with the data length, for example 600 bytes of 60-byte records
    // must declare 10. Callers rely on this when they step through the records by count and size.
    const uint64_t count = block.GetRecordCount();
    return block.GetRecordSize() == recordSize && block.GetDataLength() % recordSize == 0 &&
           count == block.GetDataLength() / recordSize;
}

// The side of a gap-list entry (see Calculate).
VJointSide JointSideOfGap(VDataSet& dataSet, const VZazor& gap, double range)
{
    // The gap's index must be a frame of the ride, because the coordinate is fetched without a
    // test; Calculate drops other entries beforehand.
    VJointSide side;
    side.index = gap.index;
    side.gap = gap.value;
    side.flag = gap.corrupt ? 1 : 0;
    const std::vector<uint32_t>& dpp = dataSet.dpp.GetValues();
    // The DPP array may be shorter than the coordinates; a frame beyond its end gets DPP 0.
    side.dpp = gap.index < dpp.size() ? dpp[gap.index] : 0;
    side.absCoord = dataSet.absCoord.GetValues()[gap.index];
    side.wayCoord = dataSet.aprinfo.GetRealCoord(side.absCoord);
    side.kind = dataSet.aprinfo.IsNearInsulatedJoint(side.absCoord, range) ? 1 : 0;
    return side;
}

// The rail temperature of the side at its frame.
void JointTemperature(VDataSet& dataSet, VJointSide& side, int32_t temperatureType)
{
    const VParameter& t = dataSet.GetParameter(temperatureType);
    // The side's index must be set before this call. The flag separates a missing temperature from
    // a measured zero, since both leave 0 in the value.
    side.temperatureLoaded = t.IsLoaded() && side.index < t.GetCount();
    side.temperature = side.temperatureLoaded ? t.GetValues()[side.index] : 0.0f;
}

// The absent side of a joint takes the frame, DPP and coordinates of the
// present one and its own rail's temperature there.
VJointSide JointAbsentSide(VDataSet& dataSet, const VJointSide& present, int32_t temperatureType)
{
    // Gap, flag and kind keep their initial values, so borrowing the neighbour's place does not
    // give this side a measurement.
    VJointSide side;
    side.index = present.index;
    side.dpp = present.dpp;
    side.absCoord = present.absCoord;
    side.wayCoord = present.wayCoord;
    JointTemperature(dataSet, side, temperatureType);
    return side;
}

// Coordinate order for the sorts of this file: NaN after every number, so
// that a damaged coordinate cannot break the sort's ordering.
bool JointCoordLess(double a, double b)
{
    const bool an = std::isnan(a);
    const bool bn = std::isnan(b);
    // With a number and NaN the number comes first; two NaNs are equivalent, as neither is less. A
    // plain comparison would make NaN equivalent to every number, which std::sort does not permit.
    return an || bn ? !an && bn : a < b;
}

// The unpaired right sides ordered by coordinate, then list position; the
// nearest to x, the first in list order on a tie of distances. A sorted
// array whose taken entries are skipped through links that are shortened as
// they are followed, so that no walk crosses the same taken run twice.
class VJointRightPool
{
public:
    // The list position is kept beside each coordinate, so callers speak in positions of the
    // original list while the links run over sorted slots.
    explicit VJointRightPool(const std::vector<VJointSide>& rights)
        : count(rights.size()), slotOf(rights.size()), next(rights.size() + 1),
          prev(rights.size() + 1), alive(rights.size(), true)
    {
        entries.reserve(count);
        for (uint64_t i = 0; i < count; ++i)
            entries.emplace_back(rights[i].absCoord, i);
        std::sort(entries.begin(), entries.end(),
                  [](const std::pair<double, uint64_t>& a, const std::pair<double, uint64_t>& b)
                  {
                      if (JointCoordLess(a.first, b.first))
                          return true;
                      if (JointCoordLess(b.first, a.first))
                          return false;
                      return a.second < b.second;
                  });
        // Inverts the sort: right sides at 30, 10, 20 have sorted positions 1, 2, 0, so slotOf
        // becomes 2, 0, 1. Take and Contains need it to reach a slot from a list position.
        for (uint64_t k = 0; k < count; ++k)
            slotOf[entries[k].second] = k;
        // next[k]: k or a later entry, the first untaken at or after k (count
        // when none); prev[k + 1] likewise backwards (0 when none).
        for (uint64_t k = 0; k <= count; ++k)
            next[k] = prev[k] = k;
        left = count;
    }

    // The list position of the nearest unpaired right side and its
    // distance; false when none is left.
    bool Nearest(double x, uint64_t& best, double& bestDistance)
    {
        // On false the output arguments are left untouched, so the caller must test the result
        // before using them.
        if (left == 0)
            return false;
        bool found = false;
        auto consider = [&](const std::pair<double, uint64_t>& e)
        {
            const double d = std::fabs(e.first - x);
            // On equal distances the lower list position wins, whichever side of x it lies on: for
            // x = 10, entries at 9 and 11 are decided by their order in the list.
            if (!found || d < bestDistance || (d == bestDistance && e.second < best))
            {
                best = e.second;
                bestDistance = d;
                found = true;
            }
            return d;
        };
        // The first slot whose coordinate is not less than x, taken or not. The forward walk
        // begins here and the backward walk just before it.
        const uint64_t start = static_cast<uint64_t>(
            std::lower_bound(entries.begin(), entries.end(), x,
                             [](const std::pair<double, uint64_t>& e, double v)
                             { return JointCoordLess(e.first, v); }) -
            entries.begin());
        // The distance grows away from x on either side: walk each way
        // while it can still tie.
        for (uint64_t k = Next(start); k < count; k = Next(k + 1))
            if (consider(entries[k]) > bestDistance)
                break;
        // The backward links hold one past the entry, hence the k - 1; this lets 0 mean that
        // nothing is left on this side. The best of the forward walk carries over, so a farther
        // entry ends the walk at once.
        for (uint64_t k = Prev(start); k > 0; k = Prev(k - 1))
            if (consider(entries[k - 1]) > bestDistance)
                break;
        return found;
    }

    void Take(uint64_t i)
    {
        const uint64_t k = slotOf[i];
        // A second Take of the same side must not lower the count of the untaken again.
        if (!alive[k])
            return;
        alive[k] = false;
        // Unlinks the slot in both directions: taking slot 3 sets next[3] to 4 and prev[4] to 3,
        // so a forward walk from 3 lands on 4 and a backward walk from 4 looks at entry 2.
        next[k] = k + 1;
        prev[k + 1] = k;
        --left;
    }
    // Calculate uses this after the pairing to find the right sides that no left side took.
    bool Contains(uint64_t i) const { return alive[slotOf[i]]; }

private:
    // The end of the links from k, each link on the way set to it.
    static uint64_t Follow(std::vector<uint64_t>& links, uint64_t k)
    {
        // The first loop finds the end, the second points the passed links straight at it. With
        // links 2 to 3, 3 to 4 and 4 to itself, following 2 returns 4 and leaves slot 2 linked
        // directly to 4.
        uint64_t r = k;
        while (links[r] != r)
            r = links[r];
        while (links[k] != r)
            k = std::exchange(links[k], r);
        return r;
    }
    // The first untaken entry at or after k (count when none).
    uint64_t Next(uint64_t k) { return Follow(next, k); }
    // One past the last untaken entry before k (0 when none).
    uint64_t Prev(uint64_t k) { return Follow(prev, k); }

    uint64_t count;
    // The number of untaken entries; it lets Nearest give up without walking the links.
    uint64_t left;
    // Sorted once in the constructor and not reordered later, since slotOf and the links refer to
    // these slots.
    std::vector<std::pair<double, uint64_t>> entries;
    std::vector<uint64_t> slotOf;
    // Both have count + 1 elements, so the end positions have a link of their own that points to
    // itself and stops Follow.
    std::vector<uint64_t> next, prev;
    // Indexed by sorted slot, not by list position.
    std::vector<bool> alive;
};

std::shared_ptr<VOverstepAnalysis> JointAnalysisOf(const VBasicOverstepPtr& record)
{
    // The exact type is the common case and much cheaper to check than a
    // cast through the hierarchy.
    const VBasicOverstep& object = *record;
    // In this case and the next the result shares the object held by the deviation list, so a
    // change made through the joint is seen there too.
    if (typeid(object) == typeid(VOverstepAnalysis))
        return std::static_pointer_cast<VOverstepAnalysis>(record);
    if (auto analysis = std::dynamic_pointer_cast<VOverstepAnalysis>(record))
        return analysis;
    // A plain record has no analysis part, so a new object is built from it, separate from the one
    // in the list.
    return std::make_shared<VOverstepAnalysis>(*record);
}

// For each joint (given by DPP), the first pit record of one side in list
// order whose DPP span holds the joint's DPP: a sweep over both sorted by
// DPP instead of a scan of the list per joint.
struct VJointPitSpan
{
    // Both ends belong to the span: a joint whose DPP equals low or high is held by it.
    uint32_t low = 0;
    uint32_t high = 0;
    // The record's place in the deviation list, which decides between overlapping spans.
    uint64_t position = 0;
};

// Answers in the order of the given DPPs, with the record's position or -1 where no span holds the
// joint. With span 0 at 100 to 110 and span 1 at 105 to 200, a joint at 108 gets 0 and a joint at
// 150 gets 1.
std::vector<int64_t> JointFirstSpans(std::vector<VJointPitSpan> spans,
                                     const std::vector<uint32_t>& dpps)
{
    std::vector<int64_t> found(dpps.size(), -1);
    std::vector<uint64_t> order(dpps.size());
    for (uint64_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Positions are sorted instead of the DPPs themselves, so results can be stored under the
    // caller's joint numbers.
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return dpps[a] < dpps[b]; });
    std::sort(spans.begin(), spans.end(),
              [](const VJointPitSpan& a, const VJointPitSpan& b) { return a.low < b.low; });
    // Spans begun so far, first list position on top. The joints come in
    // ascending DPP, so a span that has ended stays ended: it is dropped
    // when it reaches the top.
    using Begun = std::pair<uint64_t, uint32_t>;
    // The greater comparison turns the queue into one with the smallest pair on top, and the pair
    // begins with the list position.
    std::priority_queue<Begun, std::vector<Begun>, std::greater<>> open;
    size_t next = 0;
    for (uint64_t j : order)
    {
        const uint32_t d = dpps[j];
        for (; next < spans.size() && spans[next].low <= d; ++next)
            open.emplace(spans[next].position, spans[next].high);
        // An ended span below the top may stay, because only the top is read; it is tested when it
        // gets there. Spans must be opened before this step, or one beginning exactly at this DPP
        // would be missed.
        while (!open.empty() && open.top().second < d)
            open.pop();
        if (!open.empty())
            found[j] = static_cast<int64_t>(open.top().first);
    }
    return found;
}

// Positions by DPP: the first position (in list order) of each DPP is found
// by a halving search over pairs sorted by DPP, then position.
class VJointFirstByDpp
{
public:
    // Entries may come in any order, but Seal has to be called after the last one and before Find,
    // which searches by halving.
    void Add(uint32_t dpp, uint64_t position) { entries.emplace_back(dpp, position); }
    // Lists come in DPP order as a rule: sorted only when they are not.
    void Seal()
    {
        if (!std::is_sorted(entries.begin(), entries.end()))
            std::sort(entries.begin(), entries.end());
    }
    // The first position of the DPP; false when it has none.
    bool Find(uint32_t dpp, uint64_t& position) const
    {
        // Position 0 is the lowest possible, so the search lands on the first entry of the DPP.
        // With (7, 2), (7, 5) and (9, 1), DPP 7 gives 2, while 8 lands on the entry of 9 and is
        // refused.
        const auto it = std::lower_bound(entries.begin(), entries.end(),
                                         std::pair<uint32_t, uint64_t>{dpp, 0});
        if (it == entries.end() || it->first != dpp)
            return false;
        position = it->second;
        return true;
    }

private:
    std::vector<std::pair<uint32_t, uint64_t>> entries;
};

bool JointNear(const std::vector<double>& sorted, double x, double range)
{
    // Only the neighbours on either side of x can be nearest, so two tests suffice. The
    // coordinates must be ascending. The limit is strict: with 100 and 120 in the list, 112 is
    // near for a range of 10 but not for a range of 8. An empty list gives false.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
    if (it != sorted.end() && std::fabs(*it - x) < range)
        return true;
    return it != sorted.begin() && std::fabs(*std::prev(it) - x) < range;
}
} // namespace

// Two present sides give the midpoint, 1000.0 and 1000.6 making 1000.3; a lone side gives its own
// coordinate, and a joint without sides gives 0. The sort and the nearness index both use this
// value.
double VComplexJoint::GetAbsCoord() const
{
    if (left.IsPresent() && right.IsPresent())
        return (left.absCoord + right.absCoord) / 2;
    if (left.IsPresent())
        return left.absCoord;
    if (right.IsPresent())
        return right.absCoord;
    return 0;
}

// Takes the smaller DPP, not the mean. Save writes this number and Calculate looks it up again, so
// changing the rule would detach ratings already saved from their joints.
uint32_t VComplexJoint::GetDpp() const
{
    if (left.IsPresent() && right.IsPresent())
        return std::min(left.dpp, right.dpp);
    if (left.IsPresent())
        return left.dpp;
    if (right.IsPresent())
        return right.dpp;
    return 0;
}

// The mean of the two frames is rounded down by the integer division: 100 and 103 give 101.
uint64_t VComplexJoint::GetIndex() const
{
    if (left.IsPresent() && right.IsPresent())
        return (left.index + right.index) / 2;
    if (left.IsPresent())
        return left.index;
    if (right.IsPresent())
        return right.index;
    return VJointSide::NoFrame;
}

bool VJointAssessment::Prepare(VDataSet& dataSet)
{
    // A missing block is told apart from an unreadable one, so the user gets a different message
    // for each.
    if (!dataSet.file.IsOpen() || dataSet.file.FindBlock(237, 0) < 0)
    {
        message = JOINT_NO_RATING_BLOCK;
        return false;
    }
    stored.clear();
    VDataBlock block;
    if (!JointBlockOfRecords(dataSet, 237, JOINT_RATING_RECORD_SIZE, block))
    {
        message = JOINT_BAD_RATING_RECORD;
        return false;
    }
    uint64_t offset = 0;
    VJointRatingRecord record;
    for (uint64_t r = 0; r < block.GetRecordCount(); ++r)
    {
        // The offset is not advanced here; the loop relies on ReadBytes to move it past the
        // record.
        if (!block.ReadBytes(record.data(), record.size(), offset) ||
            JointReadU32(record.data()) != JOINT_RATING_SIGNATURE)
        {
            // One bad record discards those read before it, so a damaged block is not applied in
            // part.
            stored.clear();
            message = JOINT_BAD_RATING_RECORD;
            return false;
        }
        stored.push_back(record);
    }
    message.clear();
    return true;
}

// Works in a fixed order: pair the gaps, sort the joints, collect the attachments by DPP or frame,
// apply the saved records, index. A failure returns false with a message and an empty list.
bool VJointAssessment::Calculate(VDataSet& dataSet)
{
    // The old joints and their index go first, so after a failure the nearness queries answer
    // false instead of reporting joints of an earlier run.
    joints.clear();
    loaded = false;
    IndexJoints();
    uint64_t dppSum = 0;
    for (uint32_t d : dataSet.dpp.GetValues())
        dppSum += d;
    // Pits, gap deviations and saved ratings are matched by DPP, so a ride whose DPPs are all zero
    // could not be matched to any of them.
    if (dppSum == 0)
    {
        message = L"Отсутствуют корректные данные ДПП";
        return false;
    }

    const int32_t leftType = GetZazorType(-1);
    const int32_t rightType = GetZazorType(1);
    VLog::Instance().Write(VLogRecord(L"Используются каналы зазоров: " +
                                          GetDataTypeName(leftType) + L" / " +
                                          GetDataTypeName(rightType),
                                      3));
    // Gives the references below something to bind to when a rail has no gap channel; it is static
    // so that it outlives the call.
    static const VZazorList noGaps;
    const VZazorList& leftGaps = leftType != 0 ? dataSet.GetZazorList(leftType) : noGaps;
    const VZazorList& rightGaps = rightType != 0 ? dataSet.GetZazorList(rightType) : noGaps;
    auto usable = [](const VZazorList& l) { return l.IsLoaded() && l.GetCount() > 0; };
    // Gaps on one rail are enough to go on; its joints then have one side present.
    if (!usable(leftGaps) && !usable(rightGaps))
    {
        message = StatusText(STATUS_PARAMETER_NOT_LOADED) + L": " + GetDataTypeName(42) + L", " +
                  GetDataTypeName(43);
        return false;
    }

    const double range = JointRange();
    const uint64_t frames = dataSet.absCoord.GetCount();
    auto sidesOf = [&](const VZazorList& gaps, int32_t temperatureType)
    {
        std::vector<VJointSide> sides;
        if (!gaps.IsLoaded())
            return sides;
        for (const VZazor& gap : gaps.GetItems())
        {
            // An entry beyond the ride's frames has no place.
            if (gap.index >= frames)
                continue;
            sides.push_back(JointSideOfGap(dataSet, gap, range));
            JointTemperature(dataSet, sides.back(), temperatureType);
        }
        return sides;
    };
    // 40 and 41 are the temperature types of the left and the right rail; the absent sides below
    // use the same numbers.
    const std::vector<VJointSide> lefts = sidesOf(leftGaps, 40);
    const std::vector<VJointSide> rights = sidesOf(rightGaps, 41);

    // Pairing: each left side with the nearest right side still unpaired.
    VJointRightPool pool(rights);
    // Goes in list order and does not revise a pair. With lefts at 100.0 and 101.5 and one right
    // at 101.0, the first left takes it at distance 1.0, although the second lies only 0.5 away.
    for (const VJointSide& left : lefts)
    {
        VComplexJoint joint;
        joint.left = left;
        uint64_t best = 0;
        double distance = 0;
        // The limit is strict: gaps exactly 2.0 apart make two joints. A NaN distance fails the
        // comparison too, so a damaged coordinate is not paired.
        if (pool.Nearest(left.absCoord, best, distance) && distance < JOINT_PAIRING_DISTANCE)
        {
            joint.right = rights[best];
            pool.Take(best);
        }
        else
            joint.right = JointAbsentSide(dataSet, left, 41);
        joints.push_back(std::move(joint));
    }
    // What the pairing left over becomes joints with a right side only. They are appended after
    // the others, which is why the list is sorted by coordinate afterwards.
    for (uint64_t i = 0; i < rights.size(); ++i)
    {
        if (!pool.Contains(i))
            continue;
        VComplexJoint joint;
        joint.right = rights[i];
        joint.left = JointAbsentSide(dataSet, rights[i], 40);
        joints.push_back(std::move(joint));
    }

    const VAprinfo& aprinfo = dataSet.aprinfo;
    for (VComplexJoint& joint : joints)
    {
        // The frame is the key by which MergeDefects later finds the side's defect; an absent side
        // gets none.
        if (joint.left.IsPresent())
            joint.leftDefect.index = joint.left.index;
        if (joint.right.IsPresent())
            joint.rightDefect.index = joint.right.index;
        const double x = joint.GetAbsCoord();
        joint.wayCoord = aprinfo.GetRealCoord(x);
        joint.speeds = aprinfo.GetSpeeds(x);
        for (VJointSide* side : {&joint.left, &joint.right})
            if (side->IsPresent() && side->kind == -1)
                side->kind = aprinfo.IsNearInsulatedJoint(side->absCoord, range) ? 1 : -1;
        joint.insulatedCoord = aprinfo.GetNearInsulatedJointCoord(x, range);
        joint.sleeper = aprinfo.GetSpalaOriginal(x);
        joint.hole = aprinfo.GetHole(x);
    }
    {
        // Sorted through their positions: a joint is large to move.
        std::vector<double> x;
        x.reserve(joints.size());
        for (const VComplexJoint& joint : joints)
            x.push_back(joint.GetAbsCoord());
        std::vector<uint64_t> order(joints.size());
        for (uint64_t j = 0; j < order.size(); ++j)
            order[j] = j;
        // The stable sort keeps joints of equal coordinate in the order the pairing made them,
        // those with a left side before the leftover right ones.
        std::stable_sort(order.begin(), order.end(),
                         [&](uint64_t a, uint64_t b) { return JointCoordLess(x[a], x[b]); });
        std::deque<VComplexJoint> sorted;
        // Leaves moved-from joints behind in the old list. The coordinates compared above were
        // copied out beforehand, and the old list is dropped after the swap.
        for (uint64_t j : order)
            sorted.push_back(std::move(joints[j]));
        joints.swap(sorted);
    }

    // The deviation list is the source of the pits and gap records below, so it is loaded here if
    // nobody has done so.
    if (!dataSet.IsLoaded(3))
        dataSet.Load(3);

    // Pits and gap deviations of the deviation list.
    const std::deque<VBasicOverstepPtr>& records = dataSet.ovrs3.GetRecords();
    // Index 0 is the left rail, with base types 5 and 21, and index 1 the right rail, with 6 and
    // 22.
    std::vector<VJointPitSpan> pitSpans[2];
    VJointFirstByDpp gapAt[2];
    for (uint64_t i = 0; i < records.size(); ++i)
    {
        const VBasicOverstep& r = *records[i];
        const uint16_t base = r.GetBaseType();
        if (base == 5 || base == 6)
        {
            const uint32_t a = static_cast<uint32_t>(r.GetStartDpp());
            const uint32_t b = static_cast<uint32_t>(r.GetEndDpp());
            // A record may run against the DPP count: start 900 and end 880 are stored as 880 to
            // 900, since the sweep needs the low end first.
            pitSpans[base - 5].push_back({std::min(a, b), std::max(a, b), i});
        }
        else if (base == 21 || base == 22)
            gapAt[base - 21].Add(static_cast<uint32_t>(r.GetDpp()), i);
    }
    // Gathered after the sort, so that element j of the results belongs to joint j of the final
    // order.
    std::vector<uint32_t> jointDpps;
    for (const VComplexJoint& joint : joints)
        jointDpps.push_back(joint.GetDpp());
    for (int s = 0; s < 2; ++s)
    {
        const int32_t code = s == 0 ? -1 : 1;
        const std::vector<int64_t> first = JointFirstSpans(pitSpans[s], jointDpps);
        for (uint64_t j = 0; j < joints.size(); ++j)
            if (first[j] >= 0)
                joints[j].pits[code] = JointAnalysisOf(records[static_cast<size_t>(first[j])]);
    }

    // Express pits where the list has none.
    for (VComplexJoint& joint : joints)
    {
        for (int32_t code : {-1, 1})
        {
            // A pit of the deviation list takes precedence; the wave search runs just for a side
            // that has none.
            if (joint.pits.contains(code))
                continue;
            const double x = joint.GetAbsCoord();
            const int64_t f = dataSet.absCoord.FindIndex(x, false);
            const VParameter& pit = dataSet.GetParameter(code == -1 ? 34 : 35);
            // The negative result is tested before the conversion, which would turn it into a huge
            // frame number. Such a side is logged and stays without a pit entry.
            if (f < 0 || static_cast<uint64_t>(f) >= pit.GetCount())
            {
                VLogMessage(2) << L"Некорректная координата стыка: " << x << L" м";
                continue;
            }
            const VWavePtr wave = pit.FindLargestWave(static_cast<uint64_t>(f), JOINT_PIT_WINDOW,
                                                      dataSet.absCoord, JOINT_PIT_EXTREMUM,
                                                      JOINT_PIT_WAVE);
            // The wave is tested for null before its validity is asked. Without a valid wave the
            // pit is built from the coordinate, so the side still receives an entry.
            const VPitExpressOverstep express =
                wave && wave->AllValid() ? VPitExpressOverstep(wave, code, dataSet.situation)
                                         : VPitExpressOverstep(x, code, dataSet.situation);
            joint.pits[code] = std::make_shared<VOverstepAnalysis>(express);
        }
    }

    // Ordered left vertical, left horizontal, right vertical, right horizontal, which is not the
    // numeric order of the types; the step calls below depend on these positions.
    const VParameter* steps[4] = {&dataSet.GetParameter(209), &dataSet.GetParameter(211),
                                  &dataSet.GetParameter(210), &dataSet.GetParameter(212)};
    // A rail's steps are computed only when both of its channels are loaded.
    const bool leftSteps = dataSet.IsLoaded(209) && dataSet.IsLoaded(211);
    const bool rightSteps = dataSet.IsLoaded(210) && dataSet.IsLoaded(212);

    // The pictures by frame and camera, then list position: the first of a
    // frame and camera is found by a halving search.
    using PictureKey = std::tuple<uint32_t, int32_t, uint64_t>;
    std::vector<PictureKey> pictureAt;
    if (const int32_t pictureType = dataSet.GetPictureType(); pictureType != 0)
    {
        const std::vector<VPicture>& pictures = dataSet.GetPictureList(pictureType).GetItems();
        pictureAt.reserve(pictures.size());
        // The list position ends the key, so among pictures of the same frame and camera the
        // earliest in the list sorts first.
        for (uint64_t i = 0; i < pictures.size(); ++i)
            pictureAt.emplace_back(pictures[i].frame, pictures[i].kind, i);
        // Lists come in frame order as a rule.
        if (!std::is_sorted(pictureAt.begin(), pictureAt.end()))
            std::sort(pictureAt.begin(), pictureAt.end());
    }

    // The gap positions were collected with the pits above; sealing them is due before the first
    // Find in the loop below.
    for (VJointFirstByDpp& g : gapAt)
        g.Seal();
    VJointFirstByDpp storedAt;
    // Offset 4 of a saved record holds the DPP that Save took from the joint. If several records
    // share one, the first is used.
    for (uint64_t k = 0; k < stored.size(); ++k)
        storedAt.Add(JointReadU32(stored[k].data() + 4), k);
    storedAt.Seal();

    for (VComplexJoint& joint : joints)
    {
        for (int s = 0; s < 2; ++s)
        {
            const int32_t code = s == 0 ? -1 : 1;
            const VJointSide& side = s == 0 ? joint.left : joint.right;
            // Uses the side's own DPP, not the joint's smaller one. An absent side carries the DPP
            // of the present one, so it can still find a gap record of its rail there.
            if (uint64_t k = 0; gapAt[s].Find(side.dpp, k))
            {
                joint.gaps[code] = JointAnalysisOf(records[k]);
                joint.gapPositions[code] = k;
            }
            const int64_t mark = dataSet.opMarks.FindIndex(side.index);
            if (mark >= 0)
            {
                const uint16_t packed = dataSet.opMarks.GetItems()[mark].flags.Pack();
                // The low byte belongs to the left rail and the high byte to the right: packed
                // 0x0503 gives 3 and 5.
                joint.marks[code] = static_cast<uint8_t>(s == 0 ? packed & 0xFF : packed >> 8);
            }
        }

        const uint64_t i = joint.GetIndex();
        // The frame must lie within the ride because its coordinate is read next; the search is
        // skipped if neither rail has its channels.
        if (i < frames && (leftSteps || rightSteps))
        {
            // The window is the same for the four channels: found once.
            const double x = dataSet.absCoord.GetValues()[i];
            // Half the window on either side: a joint at 250 searches from 245 to 255.
            const int64_t a = dataSet.absCoord.FindIndex(x - JOINT_STEP_WINDOW / 2, true);
            const int64_t b = dataSet.absCoord.FindIndex(x + JOINT_STEP_WINDOW / 2, true);
            const uint64_t from = a < 0 ? VParameter::NoFrame : static_cast<uint64_t>(a);
            const uint64_t to = b < 0 ? VParameter::NoFrame : static_cast<uint64_t>(b);
            // Adding 0.5 before floor rounds to the nearest whole number with halves going up: 2.4
            // gives 2 and 2.5 gives 3.
            auto step = [&](int k)
            { return static_cast<float>(std::floor(steps[k]->GetMax(from, to) + 0.5)); };
            if (leftSteps)
            {
                joint.left.stepVertical = step(0);
                joint.left.stepHorizontal = step(1);
            }
            if (rightSteps)
            {
                joint.right.stepVertical = step(2);
                joint.right.stepHorizontal = step(3);
            }
        }
        // The picture key holds a 32-bit frame; a larger index would wrap in the conversion and
        // could match a picture of another place.
        if (i <= std::numeric_limits<uint32_t>::max())
        {
            for (int32_t camera : {1, 2})
            {
                // Searching with position 0 lands on the first picture of the frame and camera, if
                // there is one; otherwise it lands on a later key, which the test below rejects.
                // Camera 1 is filed under the left side, camera 2 under the right.
                const auto it = std::lower_bound(pictureAt.begin(), pictureAt.end(),
                                                 PictureKey{static_cast<uint32_t>(i), camera, 0});
                if (it != pictureAt.end() && std::get<0>(*it) == i && std::get<1>(*it) == camera)
                    joint.pictures[camera == 1 ? -1 : 1] = std::get<2>(*it);
            }
        }

        // Applied last, so that saved values replace those computed above for the same joint.
        if (uint64_t k = 0; storedAt.Find(joint.GetDpp(), k))
        {
            const uint8_t* r = stored[k].data();
            joint.sleeper = JointReadI32(r + 8);
            auto override = [](int32_t& field, int32_t value)
            {
                // The absent-side number means that nothing was saved for this field, so the
                // computed value stays.
                if (value != JOINT_ABSENT_SIDE)
                    field = value;
            };
            for (int s = 0; s < 2; ++s)
            {
                VJointSide& side = s == 0 ? joint.left : joint.right;
                if (!side.IsPresent())
                    continue;
                // The two sides interleave in the record: kinds at 12 and 16, second ratings at 20
                // and 24, first ratings at 28 and 32. Save uses the same offsets, and the two must
                // change together.
                override(side.kind, JointReadI32(r + 12 + 4 * s));
                override(side.rating2, JointReadI32(r + 20 + 4 * s));
                override(side.rating1, JointReadI32(r + 28 + 4 * s));
                // Steps have no absent mark, so the saved ones replace the computed ones
                // unconditionally. They lie in pairs, left at 36 and 40, right at 44 and 48.
                side.stepVertical = JointReadFloat(r + 36 + 8 * s);
                side.stepHorizontal = JointReadFloat(r + 40 + 8 * s);
            }
        }
    }

    // Has to follow the saved records: the calculation itself assigns kinds 0 and 1 from the gaps,
    // and kind 2 comes from a record.
    IndexJoints();
    loaded = true;
    message.clear();
    return true;
}

void VJointAssessment::MergeDefects(const VJointDefects& defects)
{
    // The last defect of each frame and side is the one a scan leaves.
    std::map<std::pair<uint64_t, int32_t>, const VJointDefect*> last;
    // Later entries overwrite earlier ones of the same frame and side. The map holds pointers into
    // the caller's list, which are used only during this call.
    for (const VJointDefect& d : defects)
        last[{d.index, d.side}] = &d;
    for (VComplexJoint& joint : joints)
    {
        for (auto [side, block] : {std::pair{&joint.left, &joint.leftDefect},
                                   std::pair{&joint.right, &joint.rightDefect}})
        {
            if (!side->IsPresent())
                continue;
            // Matches by frame and side together, so a defect of one rail is not given to the
            // other. Calculate sets just the index, so the side must already stand in the defect
            // block. Without a match the old values stay.
            if (auto it = last.find({block->index, block->side}); it != last.end())
                block->values = it->second->values;
        }
    }
}

bool VJointAssessment::Save(VDataSet& dataSet)
{
    std::vector<VJointRatingRecord> records;
    // Joints take precedence. With none, the records read by Prepare are written back unchanged,
    // so saving does not lose them; with neither, the call fails before the file is touched. The
    // stored records are not renewed here: Prepare must read the block again before Calculate can
    // see what was just saved.
    if (!joints.empty())
    {
        for (const VComplexJoint& joint : joints)
        {
            // Zeroed first, so bytes that no field covers are written with a fixed value.
            VJointRatingRecord r{};
            uint8_t* p = r.data();
            JointWrite<uint32_t>(p, JOINT_RATING_SIGNATURE);
            JointWrite<uint32_t>(p + 4, joint.GetDpp());
            JointWrite<int32_t>(p + 8, joint.sleeper);
            for (int s = 0; s < 2; ++s)
            {
                const VJointSide& side = s == 0 ? joint.left : joint.right;
                const bool present = side.IsPresent();
                // The mark in kind and ratings makes the reader keep its own value. Steps are
                // written for an absent side as well, but Calculate reads them for present sides
                // only.
                JointWrite<int32_t>(p + 12 + 4 * s, present ? side.kind : JOINT_ABSENT_SIDE);
                JointWrite<int32_t>(p + 20 + 4 * s, present ? side.rating2 : JOINT_ABSENT_SIDE);
                JointWrite<int32_t>(p + 28 + 4 * s, present ? side.rating1 : JOINT_ABSENT_SIDE);
                JointWrite<float>(p + 36 + 8 * s, side.stepVertical);
                JointWrite<float>(p + 40 + 8 * s, side.stepHorizontal);
            }
            records.push_back(r);
        }
    }
    else if (!stored.empty())
        records.assign(stored.begin(), stored.end());
    else
    {
        message = L"Список стыков пуст";
        return false;
    }
    VDataBlock block;
    uint64_t offset = 0;
    bool written = block.Allocate(237, VALUE_OTHER, records.size() * JOINT_RATING_RECORD_SIZE,
                                  records.size(), JOINT_RATING_RECORD_SIZE, 1, false, false);
    // The first failure turns the flag false, and the short-circuit then skips the remaining
    // writes and the save, so an incomplete block does not reach the file.
    for (const VJointRatingRecord& r : records)
        written = written && block.WriteBytes(r.data(), r.size(), offset);
    written = written && block.Save(dataSet.file);
    if (!written)
        message = StatusText(STATUS_BLOCK_WRITE_FAILED);
    return written;
}

// Expects the joints in coordinate order, since the searches halve these arrays. Must be run again
// whenever the joints or their kinds change.
void VJointAssessment::IndexJoints()
{
    coords.clear();
    kind2Left.clear();
    kind2Right.clear();
    for (const VComplexJoint& joint : joints)
    {
        const double x = joint.GetAbsCoord();
        coords.push_back(x);
        // The joint's coordinate is stored, not the side's own. The kind lists are therefore
        // subsequences of the full one and keep its order.
        if (joint.left.kind == 2)
            kind2Left.push_back(x);
        if (joint.right.kind == 2)
            kind2Right.push_back(x);
    }
}

bool VJointAssessment::IsNearJoint(double x) const
{
    return JointNear(coords, x, JointRange());
}

bool VJointAssessment::IsNearJointOfKind(double x, int32_t side) const
{
    // Any side other than -1 is taken as the right one.
    return JointNear(side == -1 ? kind2Left : kind2Right, x, JointRange());
}

bool IsNearJoint(const VJointAssessment& list, double x)
{
    return list.IsNearJoint(x);
}

bool IsNearJointOfKind(const VJointAssessment& list, double x, int32_t side)
{
    return list.IsNearJointOfKind(x, side);
}

bool LoadJointDefects(VJointDefects& defects, VDataSet& dataSet)
{
    // The list is emptied first, so a false answer leaves no defects of an earlier load. A block
    // with no records gives true and an empty list.
    defects.clear();
    VDataBlock block;
    if (!JointBlockOfRecords(dataSet, 238, JOINT_DEFECT_RECORD_SIZE, block))
        return false;
    const uint8_t* data = block.GetData();
    for (uint64_t r = 0; r < block.GetRecordCount(); ++r)
    {
        // The block check has matched the count with the data length, so this stays inside the
        // data.
        const uint8_t* p = data + r * JOINT_DEFECT_RECORD_SIZE;
        if (JointReadU32(p) != JOINT_DEFECT_SIGNATURE)
        {
            // As with the ratings, one wrong signature rejects the whole block.
            defects.clear();
            return false;
        }
        VJointDefect d;
        d.index = JointReadU32(p + 4);
        d.side = JointReadI32(p + 8);
        // The values follow the signature, the frame and the side, which take the first 12 bytes;
        // value 2 is thus read at offset 20.
        for (size_t k = 0; k < d.values.size(); ++k)
            d.values[k] = JointReadFloat(p + 12 + 4 * k);
        defects.push_back(d);
    }
    return true;
}

bool SaveJointDefects(const VJointDefects& defects, VDataSet& dataSet)
{
    // An empty list is refused before a block is allocated, so defects already in the file are not
    // replaced by nothing.
    if (defects.empty())
        return false;
    VDataBlock block;
    if (!block.Allocate(238, VALUE_OTHER, defects.size() * JOINT_DEFECT_RECORD_SIZE,
                        defects.size(), JOINT_DEFECT_RECORD_SIZE, 1, false, false))
        return false;
    uint8_t* data = block.GetWritableData();
    // The fields are written straight into the block's memory, so it is cleared first to give any
    // byte they do not cover a fixed value.
    std::memset(data, 0, defects.size() * JOINT_DEFECT_RECORD_SIZE);
    for (size_t r = 0; r < defects.size(); ++r)
    {
        uint8_t* p = data + r * JOINT_DEFECT_RECORD_SIZE;
        JointWrite<uint32_t>(p, JOINT_DEFECT_SIGNATURE);
        // The frame is stored in 32 bits, the width LoadJointDefects reads; a larger index would
        // lose its upper part.
        JointWrite<uint32_t>(p + 4, static_cast<uint32_t>(defects[r].index));
        JointWrite<int32_t>(p + 8, defects[r].side);
        for (size_t k = 0; k < defects[r].values.size(); ++k)
            JointWrite<float>(p + 12 + 4 * k, defects[r].values[k]);
    }
    return block.Save(dataSet.file);
}
