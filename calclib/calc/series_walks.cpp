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
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double v = values[i];
        const bool finite = std::isfinite(v);
        sums[i + 1] = sums[i] + (finite ? v : 0.0);
        nonFinite[i + 1] = nonFinite[i] + (finite ? 0 : 1);
        // A NaN counts as not 0, as in the parameter's own span.
        if (v != 0 || std::isnan(v))
        {
            if (first == VParameter::NoFrame)
                first = i;
            last = i;
        }
    }
}

double VWindowMeans::Mean(uint64_t a, uint64_t b) const
{
    const uint64_t n = values.size();
    if (a >= b || a >= n || b >= n || first == VParameter::NoFrame || a < first || b > last)
        return 0;
    if (nonFinite[b + 1] != nonFinite[a])
    {
        double sum = 0;
        for (uint64_t i = a; i <= b; ++i)
            sum += values[i];
        return sum / static_cast<double>(b - a + 1);
    }
    return (sums[b + 1] - sums[a]) / static_cast<double>(b - a + 1);
}

// --- VFrameCursor

VFrameCursor::VFrameCursor(const VAbsCoordData& coord) : c(coord.GetValues()) {}

int64_t VFrameCursor::Find(double x)
{
    const uint64_t n = c.size();
    if (n == 0 || !(x >= c[0]) || x > c[n - 1])
        return -1;
    if (at >= n || c[at] > x)
        at = static_cast<uint64_t>(std::upper_bound(c.begin(), c.end(), x) - c.begin()) - 1;
    while (at + 1 < n && c[at + 1] <= x)
        ++at;
    return static_cast<int64_t>(at);
}

// --- VSpeedCursor

VSpeedCursor::VSpeedCursor(const VAprinfo& aprinfo) : aprinfo(aprinfo) {}

int64_t VSpeedCursor::Find(double x)
{
    const auto& list = aprinfo.speedList;
    const uint64_t n = list.GetCount();
    if (std::isnan(x) || n == 0)
        return -1;
    if (at < n && list.GetItem(at).base > x)
    {
        // Going back: the list's own search.
        const size_t found = list.FindItem(x);
        if (found == BAD_INDEX)
            return -1;
        at = found;
        return static_cast<int64_t>(at);
    }
    while (at < n && list.GetItem(at).end <= x)
        ++at;
    if (at < n && list.GetItem(at).base <= x)
        return static_cast<int64_t>(at);
    return -1;
}

// --- VSpeedBaseMean

VSpeedBaseMean::VSpeedBaseMean(const VAprinfo& aprinfo, const SPEED_DEPENDED_BASE& base)
    : aprinfo(aprinfo), unsetBase(base.GetBase(UNSET_SPEED)), cursor(aprinfo)
{
    const auto& list = aprinfo.speedList;
    baseOfRecord.reserve(list.GetCount());
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        baseOfRecord.push_back(base.GetBase(list.GetItem(i).spd.GetMaxSpeed()));
}

double VSpeedBaseMean::At(double x)
{
    const int64_t r = cursor.Find(x - 10);
    const auto& list = aprinfo.speedList;
    // The usual case: one record covers all 21 points.
    if (r >= 0 && x + 10 < list.GetItem(static_cast<uint64_t>(r)).end)
        return BaseOfRecord(r);
    double sum = BaseOfRecord(r);
    // The points further on are found from the first one's record, so the
    // cursor itself stays at x - 10 for the next frame.
    uint64_t j = r >= 0 ? static_cast<uint64_t>(r) : 0;
    const uint64_t n = list.GetCount();
    for (int k = -9; k <= 10; ++k)
    {
        const double p = x + k;
        while (j < n && list.GetItem(j).end <= p)
            ++j;
        const bool covered = j < n && list.GetItem(j).base <= p;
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

bool VPlanElementCursor::Meets(const std::vector<Range>& ranges, uint64_t& at, double a, double b)
{
    const uint64_t n = ranges.size();
    if (at > 0 && at <= n && ranges[at - 1].last >= a)
        at = 0;
    while (at < n && ranges[at].last < a)
        ++at;
    // The elements do not overlap: only the first one ending at or after a
    // can start before b.
    return at < n && ranges[at].first <= b && a <= b;
}

// --- VHalfWaveWalk

bool VHalfWaveWalk::Put(double x, double g, double slope, VHalfWave& wave)
{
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
    sign = s;
    wave = running;
    wave.end = x;
    running.start = x;
    fresh = true;
    return true;
}
