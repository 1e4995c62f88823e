/*
 * Answers repeated questions of a pass over the frames from data prepared once. The constructors
 * turn values, speed records and plan elements into flat arrays, and the lookups walk these from a
 * remembered position, so rising coordinates cost little and a step back needs a new search.
 * VSpeedBaseMean relies on a VSpeedCursor whose record indices match its own array of bases.
 * VHalfWaveWalk keeps only the running wave and hands it out when the sign changes.
 */
#include "calclib/calc/series_walks.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/speed_base.h"

#include <algorithm>

// --- VWindowMeans

VWindowMeans::VWindowMeans(const std::vector<float>& values)
    : values(values), sums(values.size() + 1, 0.0), nonFinite(values.size() + 1, 0),
      first(VParameter::NoFrame), last(VParameter::NoFrame)
{
    // The first and last frame start as NoFrame and keep it when the series is empty or all zeros,
    // so both constants must mean the same.
    static_assert(NoValue == VParameter::NoFrame);
    const uint64_t n = values.size();
    const float* v = values.data();
    // The non-zero span; a NaN counts as not 0, as in the parameter's own.
    uint64_t from = 0;
    while (from < n && v[from] == 0)
        ++from;
    if (from < n)
    {
        uint64_t to = n - 1;
        while (v[to] == 0)
            --to;
        first = from;
        last = to;
    }
    // The running sum is a chain of additions; the loop holds nothing else.
    double sum = 0;
    uint32_t bad = 0;
    double* s = sums.data();
    uint32_t* b = nonFinite.data();
    for (uint64_t i = 0; i < n; ++i)
    {
        const double d = v[i];
        const bool finite = std::isfinite(d);
        // A NaN or infinity would spoil every later running sum, so it is added as 0 and only
        // counted. Equal counts at both ends of a window show that it holds none.
        sum += finite ? d : 0.0;
        bad += finite ? 0 : 1;
        s[i + 1] = sum;
        b[i + 1] = bad;
    }
}

// Adds the raw values, so a NaN or infinity in the window reaches the result. Both bounds are
// included, and a must not exceed b.
double VWindowMeans::DirectMean(uint64_t a, uint64_t b) const
{
    double sum = 0;
    for (uint64_t i = a; i <= b; ++i)
        sum += values[i];
    return sum / static_cast<double>(b - a + 1);
}

// --- VFrameCursor

VFrameCursor::VFrameCursor(const VAbsCoordData& coord) : c(coord.GetValues()) {}

// --- VSpeedCursor

VSpeedCursor::VSpeedCursor(const VAprinfo& aprinfo) : aprinfo(aprinfo)
{
    const auto& list = aprinfo.speedList;
    bases.reserve(list.GetCount());
    ends.reserve(list.GetCount());
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        bases.push_back(list.GetItem(i).base);
        ends.push_back(list.GetItem(i).end);
    }
}

int64_t VSpeedCursor::FindBack(double x)
{
    // When no record covers x, the cursor stays where it was.
    const size_t found = aprinfo.speedList.FindItem(x);
    if (found == BAD_INDEX)
        return -1;
    at = found;
    return static_cast<int64_t>(at);
}

// --- VSpeedBaseMean

VSpeedBaseMean::VSpeedBaseMean(const VAprinfo& aprinfo, const SPEED_DEPENDED_BASE& base)
    : unsetBase(base.GetBase(UNSET_SPEED)), cursor(aprinfo)
{
    const auto& list = aprinfo.speedList;
    baseOfRecord.reserve(list.GetCount());
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        baseOfRecord.push_back(base.GetBase(list.GetItem(i).spd.GetMaxSpeed()));
}

double VSpeedBaseMean::Spread(double x, int64_t r) const
{
    // The record r belongs to x - 10, and the loop adds x - 9 to x + 10, which makes 21 points.
    // Eleven points with base 10 and ten with base 20 give 310 / 21, about 14.76. A point in a gap
    // between records counts with the base of the unset speed.
    double sum = BaseOfRecord(r);
    // The points further on are found from the first one's record, so the
    // cursor itself stays at x - 10 for the next frame.
    uint64_t j = r >= 0 ? static_cast<uint64_t>(r) : 0;
    const uint64_t n = baseOfRecord.size();
    for (int k = -9; k <= 10; ++k)
    {
        const double p = x + k;
        while (j < n && cursor.End(static_cast<int64_t>(j)) <= p)
            ++j;
        const bool covered = j < n && cursor.Base(static_cast<int64_t>(j)) <= p;
        sum += covered ? BaseOfRecord(static_cast<int64_t>(j)) : unsetBase;
    }
    return sum / 21.0;
}

// --- VPlanElementCursor

VPlanElementCursor::VPlanElementCursor(const VPlanElemList& elements)
{
    for (uint64_t i = 0; i < elements.GetCount(); ++i)
    {
        const VPlanElement& e = elements.GetItem(i);
        const Range r{e.absFirst, e.absLast};
        const bool curve = e.kind == PLAN_ELEMENT_CURVE || e.kind == PLAN_ELEMENT_CIRCULAR ||
                           e.kind == PLAN_ELEMENT_TRANSITION;
        const bool side = e.kind == PLAN_ELEMENT_SIDEWAY || e.kind == PLAN_ELEMENT_INCOMPLETE_CURVE;
        all.push_back(r);
        kinds.push_back(curve ? 1 : side ? 2 : 0);
        if (curve)
            curves.push_back(r);
        if (side)
            sides.push_back(r);
    }
}

int VPlanElementCursor::KindAt(double x)
{
    const uint64_t n = all.size();
    // An element already passed that still reaches x means the coordinate went back, so the walk
    // starts again. If one element ends at 100 and the next begins there, x = 100 yields the
    // earlier one even after a visit to 101.
    if (allAt > 0 && allAt <= n && all[allAt - 1].last >= x)
        allAt = 0;
    while (allAt < n && all[allAt].last < x)
        ++allAt;
    // The first element holding x; elements share their boundary frame.
    for (uint64_t i = allAt; i < n && all[i].first <= x; ++i)
        if (x <= all[i].last)
            return kinds[i];
    return 0;
}

// --- VHalfWaveWalk

bool VHalfWaveWalk::Put(double x, double g, double slope, VHalfWave& wave)
{
    // Zero counts as positive, so a wave that falls to exactly 0 and rises again is not split.
    const int s = g >= 0 ? 1 : -1;
    if (!started)
    {
        started = true;
        sign = s;
        running.start = x;
    }
    if (fresh)
    {
        fresh = false;
        running.min = running.max = g;
        running.minAt = running.maxAt = x;
        running.slope = std::isnan(slope) ? 0 : std::fabs(slope);
    }
    else
    {
        if (g < running.min)
        {
            running.min = g;
            running.minAt = x;
        }
        if (g > running.max)
        {
            running.max = g;
            running.maxAt = x;
        }
        if (std::fabs(slope) > running.slope)
            running.slope = std::fabs(slope);
    }
    if (s == sign)
        return false;
    // The frame that changes the sign has already entered the extremes of the closing wave. The
    // new wave starts at its coordinate but takes its extremes from the next frame on: for 1, 3,
    // -2, -5, 4 the first wave has minimum -2 and maximum 3, the second -5 and 4.
    sign = s;
    wave = running;
    wave.end = x;
    running.start = x;
    fresh = true;
    return true;
}
