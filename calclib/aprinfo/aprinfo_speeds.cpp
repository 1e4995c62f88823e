// Speed queries of the a-priori container: permanent speeds by order,
// temporary restrictions and the speeds of machine test runs.
#include "calclib/aprinfo/aprinfo.h"

#include "baselib/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Highest set speed of the category among the records overlapping [a, b];
// -1 when none.
template <class List>
int32_t MaxSpeedOver(const List& list, VTrainCategory category, double a, double b)
{
    int32_t result = UNSET_SPEED;
    // The comparisons are strict, so a record that only touches the range is left out: for [1000,
    // 1200] one ending at 1000 adds nothing. With no overlapping record the result stays unset.
    for (const auto& r : list)
        if (r.base < b && r.end > a)
            result = MaxSpeed(result, r.spd.GetSpeed(category));
    return result;
}

// Lowest set speed likewise.
template <class List>
int32_t MinSpeedOver(const List& list, VTrainCategory category, double a, double b)
{
    int32_t result = UNSET_SPEED;
    for (const auto& r : list)
        if (r.base < b && r.end > a)
        {
            const int32_t speed = r.spd.GetSpeed(category);
            // The result starts unset, which SpeedLess treats as no limit, so the first set speed
            // replaces it and an unset record cannot pull the minimum down: -1, 80, 60 gives 60.
            if (SpeedLess(speed, result))
                result = speed;
        }
    return result;
}

// The lower of two speeds, an unset one counting as no limit.
int32_t LowerSpeed(int32_t a, int32_t b)
{
    return SpeedLess(a, b) ? a : b;
}

// The slope of a ramp between two speeds over length metres: at least
// 0.5 km/h per metre.
double RampSlope(int32_t v, int32_t other, double length)
{
    // The floor of 0.5 also settles a record of zero length between equal speeds: 0/0 is NaN, the
    // comparison below is false, and 0.5 is returned.
    const double slope = std::fabs(double(v) - double(other)) / length;
    return slope > 0.5 ? slope : 0.5;
}

constexpr double HALF_PI = 1.5707963267948966;

} // namespace

VSpeeds VAprinfo::GetSpeeds(double x) const
{
    const size_t index = speedList.FindItem(x);
    return index == BAD_INDEX ? VSpeeds() : speedList.GetItem(index).spd;
}

int32_t VAprinfo::GetSpeed(VTrainCategory category, double x) const
{
    const size_t index = speedList.FindItem(x);
    return index == BAD_INDEX ? UNSET_SPEED
                              : int32_t(speedList.GetItem(index).spd.GetSpeed(category));
}

// Takes the lowest of three values at x: the record's own speed v, a ramp rising from the nearest
// different speed before it and a ramp falling to the nearest different speed after it. For a
// record 1000 to 1100 at 80 after one at 60, the slope is 20/100 = 0.2, raised to 0.5, so x = 1010
// gives 60 + 0.5 * 10 = 65, and from 1040 on v holds.
int32_t VAprinfo::GetSmoothedSpeed(VTrainCategory category, double x) const
{
    const size_t i = speedList.FindItem(x);
    if (i == BAD_INDEX)
        return UNSET_SPEED;
    const auto records = speedList.begin();
    const size_t count = speedList.GetCount();
    const VAprinfoSpeedRecord& current = records[i];
    const int32_t v = current.spd.GetSpeed(category);
    const double length = std::fabs(current.end - current.base);
    // A side whose search gives up keeps infinity and so drops out of the minimum at the end.
    const double inf = std::numeric_limits<double>::infinity();

    // A ramp toward a lower speed rises by at least the whole difference
    // over the current record's length, so a neighbour more than that length
    // away from x cannot bring the speed at x below v. The searches stop
    // there instead of running through a long stretch of equal speeds.
    double rising = inf;
    {
        // The loop tests j before decrementing it, so it visits i - 1 down to 1. Record 0 is not
        // compared but is the fallback when no other speed turns up. For i = 0 the fallback is the
        // current record itself, whose ramp starts at v and lowers nothing.
        size_t p = 0;
        bool far = false;
        for (size_t j = i; j-- > 1;)
        {
            if (records[j].spd.GetSpeed(category) != v)
            {
                p = j;
                break;
            }
            if (records[j].end < x - length)
            {
                far = true;
                break;
            }
        }
        if (!far)
        {
            const VAprinfoSpeedRecord& previous = records[p];
            const int32_t speed = previous.spd.GetSpeed(category);
            // The ramp starts where the other speed ends, even when records of speed v lie in
            // between; the min keeps the start from falling inside the current record if the
            // records overlap. A higher or unset neighbour gives a start at v, so only a lower one
            // can reduce the result.
            const point_t from{std::min(previous.end, current.base), double(LowerSpeed(speed, v))};
            const double slope = RampSlope(v, speed, length);
            rising = VLine(from, VAngle(-std::atan(slope) - HALF_PI)).GetY(x);
        }
    }

    double falling = inf;
    {
        // Mirror of the search above: the last record is the fallback and is not compared in the
        // loop; when the current record is the last, it stands in for its own neighbour.
        size_t n = i + 1 < count ? count - 1 : i;
        bool far = false;
        for (size_t j = i + 1; j + 1 < count; ++j)
        {
            if (records[j].spd.GetSpeed(category) != v)
            {
                n = j;
                break;
            }
            if (records[j].base > x + length)
            {
                far = true;
                break;
            }
        }
        if (!far)
        {
            const VAprinfoSpeedRecord& next = records[n];
            const int32_t speed = next.spd.GetSpeed(category);
            // The ramp comes down to the lower speed where the next different record begins, so
            // the reduction is complete before the train enters it.
            const point_t to{std::max(next.base, current.end), double(LowerSpeed(speed, v))};
            const double slope = RampSlope(v, speed, length);
            falling = VLine(to, VAngle(std::atan(slope) - HALF_PI)).GetY(x);
        }
    }

    const double lowest = std::min({rising, falling, double(v)});
    // Rounded half to even; the result never exceeds v and the ramps end at
    // a speed of the list, so it fits.
    const double rounded = std::nearbyint(lowest);
    // Written as a negated comparison so that a NaN also lands here and answers v; converting a
    // NaN to an integer would be undefined.
    if (!(rounded >= double(std::numeric_limits<int32_t>::min())))
        return v;
    return static_cast<int32_t>(rounded);
}

int32_t VAprinfo::GetMaxSpeed(VTrainCategory category, double a, double b) const
{
    return MaxSpeedOver(speedList, category, a, b);
}

int32_t VAprinfo::GetMinSpeed(VTrainCategory category, double a, double b) const
{
    return MinSpeedOver(speedList, category, a, b);
}

VSpeeds VAprinfo::GetMaxSpeeds(double a, double b) const
{
    VSpeeds result;
    // Each category is searched separately, so the set can combine speeds of different records and
    // need not equal the set of any one of them.
    for (VTrainCategory c : AllTrainCategories)
        result.SetSpeed(c, GetMaxSpeed(c, a, b));
    return result;
}

VSpeeds VAprinfo::GetMinSpeeds(double a, double b) const
{
    VSpeeds result;
    for (VTrainCategory c : AllTrainCategories)
        result.SetSpeed(c, GetMinSpeed(c, a, b));
    return result;
}

int32_t VAprinfo::GetMaxSpeedOf(const VTrainCategorySet& categories, double a, double b) const
{
    int32_t result = UNSET_SPEED;
    for (VTrainCategory c : categories)
        result = MaxSpeed(result, GetMaxSpeed(c, a, b));
    return result;
}

int32_t VAprinfo::GetMinSpeedOf(const VTrainCategorySet& categories, double a, double b) const
{
    int32_t result = UNSET_SPEED;
    // A category without a speed in the range comes back unset and leaves the result as it is; an
    // empty category set answers unset.
    for (VTrainCategory c : categories)
        result = LowerSpeed(GetMinSpeed(c, a, b), result);
    return result;
}

VAprinfoParameter<VAprinfoSpeedRecord> VAprinfo::GetSpeedRecords(double a, double b,
                                                                 bool clip) const
{
    return speedList.GetItems(a, b, clip);
}

VAprinfoParameter<VAprinfoSpeedRecord> VAprinfo::GetSectionSpeedRecords() const
{
    return speedList.GetItems(absCoordBase, absCoordEnd, false);
}

bool VAprinfo::HasHighSpeedTrains() const
{
    for (const VAprinfoSpeedRecord& r : speedList)
        if (r.spd.HasHighSpeedCategory())
            return true;
    return false;
}

bool VAprinfo::HasHighSpeedTrainsOn(double a, double b) const
{
    // Inclusive comparisons, unlike the maximum and minimum queries: for [1000, 2000] a record
    // from 500 to 1000 is examined.
    for (const VAprinfoSpeedRecord& r : speedList)
        if (r.end >= a && r.base <= b && r.spd.HasHighSpeedCategory())
            return true;
    return false;
}

std::vector<VCoordRange> VAprinfo::GetSpeedGaps(const VCoordRange& range) const
{
    std::vector<VCoordRange> gaps;
    for (const VAprinfoSpeedRecord& r : speedList)
    {
        if (r.spd.HasMainSpeed())
            continue;
        const VCoordRange gap(std::max(r.base, range.begin), std::min(r.end, range.end));
        // A record outside the range gives an inverted or empty intersection and is dropped: for
        // 1000 to 2000, a record 500 to 1200 yields 1000 to 1200, while 2500 to 3000 yields
        // nothing. Adjoining gaps are not merged.
        if (gap.end > gap.begin)
            gaps.push_back(gap);
    }
    return gaps;
}

VSpeeds VAprinfo::GetTempSpeeds(double x) const
{
    const size_t index = speedTmpList.FindItem(x);
    return index == BAD_INDEX ? VSpeeds() : speedTmpList.GetItem(index).spd;
}

int32_t VAprinfo::GetTempSpeedReasonId(double x) const
{
    const size_t index = speedTmpList.FindItem(x);
    return index == BAD_INDEX ? 0 : speedTmpList.GetItem(index).reason_id;
}

int32_t VAprinfo::GetMinTempSpeed(VTrainCategory category, double a, double b) const
{
    // Considers every overlapping restriction, whereas the point queries above answer from a
    // single record.
    return MinSpeedOver(speedTmpList, category, a, b);
}

VSpeeds VAprinfo::GetMinTempSpeeds(double a, double b) const
{
    VSpeeds result;
    for (VTrainCategory c : AllTrainCategories)
        result.SetSpeed(c, GetMinTempSpeed(c, a, b));
    return result;
}

VAprinfoParameter<VAprinfoTempSpeedRecord> VAprinfo::GetTempSpeedRecords(double a, double b,
                                                                         bool clip) const
{
    // The filter drops restrictions that limit other categories only, though GetMinTempSpeed still
    // counts those for their category.
    return speedTmpList.GetItems(
        a, b, [](const VAprinfoTempSpeedRecord& r) { return r.spd.HasMainSpeed(); }, clip);
}

VSpeeds VAprinfo::GetTestrunSpeeds(double x) const
{
    const size_t index = testrunList.FindItem(x);
    return index == BAD_INDEX ? VSpeeds() : testrunList.GetItem(index).spd;
}

int32_t VAprinfo::GetTestrunMachine(double x) const
{
    const size_t index = testrunList.FindItem(x);
    return index == BAD_INDEX ? 0 : testrunList.GetItem(index).machine;
}

VAprinfoParameter<VAprinfoTestrunRecord> VAprinfo::GetTestruns(double a, double b) const
{
    return testrunList.GetItems(
        a, b, [](const VAprinfoTestrunRecord& r) { return r.isThere; }, false);
}

bool VAprinfo::HasSpeedsOn(double from, double to) const
{
    // The ends are put in order first, so a range given backwards works here.
    const double lo = std::min(from, to);
    const double hi = std::max(from, to);
    for (size_t i = 0; i < speedList.GetCount(); ++i)
    {
        const VAprinfoSpeedRecord& r = speedList.GetItem(i);
        // Skips only records wholly outside; one that just touches an end is still examined.
        if (r.end < lo || r.base > hi)
            continue;
        // Any category counts, not just the main speeds that GetSpeedGaps looks at.
        for (VTrainCategory category : AllTrainCategories)
            if (r.spd.HasSpeed(category))
                return true;
    }
    return false;
}
