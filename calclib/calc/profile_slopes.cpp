// The slope lists of the profile, the ideal profile built from the element
// slopes and the profile's deviations from it.
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/mark_lists.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
// Junction smoothing reaches at most this far from a junction (m), and at
// most to the middle of each neighbour.
constexpr double SlopeJunctionReach = 35;
// A picket is cut every this many metres while more than the longer
// distance is left of it.
constexpr double SlopePieceLength = 50;
constexpr double SlopePieceRest = 75;

bool SameMark(const VProfileMark& a, const VProfileMark& b)
{
    return a.index == b.index && a.value == b.value && a.isCurve == b.isCurve;
}

uint64_t ClampedFrame(const VAbsCoordData& coord, double x)
{
    return static_cast<uint64_t>(std::max<int64_t>(0, coord.FindIndex(x, true)));
}

// The first mark decides the kind: a curve reaches from its own mark to the next one. It becomes
// the circle through both ends and the profile at the middle frame, or a straight slope when that
// circle cannot be had.
VSlope SlopeBetweenMarks(const VProfileMark& a, const VProfileMark& b, const VParameter& profile)
{
    VSlope s;
    s.first = a.index;
    s.last = b.index;
    s.x1 = Round(a.absCoord);
    s.y1 = Round(a.value);
    s.x2 = Round(b.absCoord);
    s.y2 = Round(b.value);
    s.isCurve = a.isCurve;
    if (!s.isCurve)
        return s;
    const uint64_t middle = (a.index + b.index) / 2;
    if (middle >= profile.GetCount())
    {
        s.isCurve = false;
        return s;
    }
    // Heights are in centimetres and coordinates in metres, so heights are divided by 100 for the
    // circle; cy is multiplied back below.
    const point_t p1{s.x1, s.y1 / 100};
    const point_t p2{(s.x1 + s.x2) / 2, profile.GetValues()[middle] / 100.0};
    const point_t p3{s.x2, s.y2 / 100};
    VCircle circle;
    try
    {
        circle = CircleThroughPoints(p1, p2, p3);
    }
    catch (const std::runtime_error&)
    {
        // Three points on a line: the curve is a straight slope.
        s.isCurve = false;
        return s;
    }
    const point_t centre{circle.x, circle.y};
    s.cx = circle.x;
    s.cy = circle.y * 100;
    const double r = std::hypot(p1.x - centre.x, p1.y - centre.y);
    const double alpha = AngleBetweenLines(VLine(p1, centre), VLine(centre, p3));
    // Tangent length of the arc, r x tan(alpha / 2): a radius of 10000 m and an angle of 0.01 rad
    // give about 50 m.
    s.T = std::fabs(std::tan(alpha / 2) * r);
    return s;
}
} // namespace

double VSlope::ValueAt(double x) const
{
    if (isCurve)
    {
        const double rx = x1 - cx;
        const double ry = y1 / 100 - cy / 100;
        const double dx = x - cx;
        // A point beyond the circle's reach lies on its top or bottom.
        const double root = std::sqrt(std::max(0.0, rx * rx + ry * ry - dx * dx));
        // A centre below the start point means a crest, so the upper arc is taken, otherwise the
        // lower one. With the start at x = -3, y = 400 and the centre at (0, 0) the radius is 5 m,
        // and x = 0 gives 500.
        return ((cy < y1 ? root : -root) + cy / 100) * 100;
    }
    if (x1 == x2)
        return y1;
    return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

void VSlopeList::AddBetweenFrames(const VParameter& profile, const VAbsCoordData& coord,
                                  uint64_t a, uint64_t b)
{
    const std::vector<double>& x = coord.GetValues();
    const std::vector<float>& p = profile.GetValues();
    if (a >= x.size() || b >= x.size() || a >= p.size() || b >= p.size())
        return;
    VSlope s;
    s.first = a;
    s.last = b;
    s.x1 = x[a];
    s.x2 = x[b];
    s.y1 = Round(p[a]);
    s.y2 = Round(p[b]);
    items.push_back(s);
}

bool VSlopeList::Build(const VParameter& profile, const VProfileMarkList& marks,
                       const VAbsCoordData& coord, const VAprinfo& aprinfo)
{
    if (loaded)
        return true;
    if (!profile.IsLoaded() || !coord.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    items.clear();
    // lastFound is an index into items and would be stale after the clear.
    lastFound = -1;
    const std::vector<double>& x = coord.GetValues();
    const std::vector<VProfileMark>& m = marks.GetItems();
    auto betweenMarks = [&](const std::vector<VProfileMark>& list)
    {
        for (size_t k = 1; k < list.size(); ++k)
            items.push_back(SlopeBetweenMarks(list[k - 1], list[k], profile));
    };
    // Having no frames is not an error: the result is true, but loaded stays false and GetValue
    // then gives 0.
    if (x.empty())
        return true;
    if (type == 104)
        betweenMarks(m);
    else if (type == 105)
    {
        for (const VAprinfoKmRecord& km : aprinfo.GetKms(x.front(), x.back(), false))
            AddBetweenFrames(profile, coord, ClampedFrame(coord, km.base),
                             ClampedFrame(coord, km.end));
    }
    else if (type == 106 || type == 107)
    {
        for (const VPkInfo& pk : aprinfo.GetKmRecords(x.front(), x.back(), false))
        {
            std::vector<double> cuts{pk.absStart};
            // A length of 130 m is cut at 50 and 100 and leaves 30; one of 120 m is cut once, as
            // the 70 left do not exceed 75. After a cut the last part is thus longer than 25 m.
            if (type == 107)
                while (pk.absEnd - cuts.back() > SlopePieceRest)
                    cuts.push_back(cuts.back() + SlopePieceLength);
            cuts.push_back(pk.absEnd);
            for (size_t k = 1; k < cuts.size(); ++k)
                AddBetweenFrames(profile, coord, ClampedFrame(coord, cuts[k - 1]),
                                 ClampedFrame(coord, cuts[k]));
        }
    }
    else if (type == 108 && !m.empty())
    {
        // Keeps the outer marks and both ends of each curve, so straight pieces between curves
        // merge into one. Of the marks S0 S1 C2 S3 S4 S5, with C2 the start of a curve, S0 C2 S3
        // S5 remain.
        std::vector<VProfileMark> reduced{m.front()};
        for (size_t k = 0; k < m.size(); ++k)
        {
            if (!m[k].isCurve)
                continue;
            // When curves follow one another, the next curve's start was already added as the end
            // of the one before.
            if (!SameMark(m[k], reduced.back()))
                reduced.push_back(m[k]);
            if (k + 1 < m.size())
                reduced.push_back(m[k + 1]);
        }
        if (!SameMark(m.back(), reduced.back()))
            reduced.push_back(m.back());
        betweenMarks(reduced);
    }
    if (!items.empty())
    {
        loaded = true;
        SetStatus(STATUS_OK);
    }
    return true;
}

bool VSlopeList::Load(VDataSet& dataSet)
{
    return Build(dataSet.GetParameter(83), dataSet.profMarks, dataSet.absCoord, dataSet.aprinfo);
}

// Starts from the slope found last, which makes steps along the coordinate cheap. That index is
// written even though the method is const, so one list must not be queried from several threads at
// once.
double VSlopeList::GetValue(double x) const
{
    const int64_t n = static_cast<int64_t>(items.size());
    // The negated comparison also sends a NaN coordinate to 0.
    if (!loaded || n == 0 || !(x >= items.front().x1) || x > items.back().x2)
        return 0;
    auto covers = [&](int64_t k) { return k >= 0 && k < n && items[k].x1 <= x && x <= items[k].x2; };
    int64_t k = covers(lastFound) ? lastFound : -1;
    if (k < 0)
    {
        // The slopes run along the coordinate: the first one ending at or
        // after x is the first that can hold it.
        const auto it = std::lower_bound(items.begin(), items.end(), x,
                                         [](const VSlope& s, double v) { return s.x2 < v; });
        k = it - items.begin();
        // Where the slopes are out of order or leave a gap the binary search can miss, so they are
        // then tried in turn.
        if (!covers(k))
        {
            k = -1;
            for (int64_t j = 0; j < n && k < 0; ++j)
                if (covers(j))
                    k = j;
        }
        if (k < 0)
            return 0;
    }
    // At a shared end the later slope wins: with slopes 0 to 100 and 100 to 200, x = 100 belongs
    // to the second.
    if (covers(k + 1))
        ++k;
    lastFound = k;
    return items[static_cast<size_t>(k)].ValueAt(x);
}

bool VAproxProfile::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const VParameter& profile = dataSet.GetParameter(83);
    const VAbsCoordData& coord = dataSet.absCoord;
    const VSlopeList& slopes = dataSet.profileSlopeElement;
    if (!profile.IsLoaded() || !coord.IsLoaded() || !slopes.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const std::vector<double>& x = coord.GetValues();
    const uint64_t n = x.size();
    Create(n, 0, 0.0f);
    const std::vector<VSlope>& s = slopes.GetItems();
    // Slope by slope over its frames: a frame shared by two slopes takes the
    // later one, a frame outside every slope stays 0, as the lookup gives.
    for (const VSlope& slope : s)
    {
        auto i = static_cast<uint64_t>(std::lower_bound(x.begin(), x.end(), slope.x1) - x.begin());
        for (; i < n && x[i] <= slope.x2; ++i)
            values[i] = static_cast<float>(slope.ValueAt(x[i]));
    }
    for (size_t k = 1; k < s.size() && n > 0; ++k)
    {
        const VSlope& a = s[k - 1];
        const VSlope& b = s[k];
        const double lengthA = Round(a.x2 - a.x1);
        const double lengthB = Round(b.x2 - b.x1);
        // For a 100 m slope meeting a 40 m one at 1000, the smoothed span starts at max(950, 965)
        // = 965 and ends at min(1020, 1035) = 1020.
        const double start = std::max(a.x1 + lengthA / 2, a.x2 - SlopeJunctionReach);
        const double end = std::min(b.x1 + lengthB / 2, b.x1 + SlopeJunctionReach);
        if (end == start)
            continue;
        // The heights come from the slopes and not from values, which the junction before may
        // already have changed.
        const double l = slopes.GetValue(start);
        const double m = slopes.GetValue(a.x2);
        const double o = slopes.GetValue(end);
        const uint64_t from = ClampedFrame(coord, start);
        const uint64_t to = ClampedFrame(coord, end);
        for (uint64_t i = from; i <= to && i < n; ++i)
        {
            const double t = (x[i] - start) / (end - start);
            // Quadratic Bezier curve with the junction's height as control point: it meets l at t
            // = 0 and o at t = 1, and at t = 0.5 it is l / 4 + m / 2 + o / 4, which rounds off the
            // corner.
            values[i] = static_cast<float>((1 - t) * (1 - t) * l + 2 * t * (1 - t) * m + t * t * o);
        }
    }
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}

bool VDiffProfile::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    const VParameter& profile = dataSet.GetParameter(83);
    VParameter& ideal = dataSet.GetParameter(112);
    if (!profile.IsLoaded() || !ideal.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const uint64_t n = ideal.GetCount();
    Create(n, 0, 0.0f);
    const uint64_t first = ideal.GetFirstNonZero();
    const uint64_t last = ideal.GetLastNonZero();
    const std::vector<float>& p = profile.GetValues();
    const std::vector<float>& q = ideal.GetValues();
    // Frames outside the non-zero span of the ideal profile stay 0; otherwise the full height of
    // the profile would show there as a deviation. When that span has no first frame the whole
    // result stays 0. The factor 10 turns centimetres into millimetres.
    for (uint64_t i = first; first != NoFrame && i <= last && i < n && i < p.size(); ++i)
        values[i] = static_cast<float>((static_cast<double>(p[i]) - q[i]) * 10.0);
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}
