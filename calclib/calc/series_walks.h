// Linear-time helpers of the per-frame computations over a loaded ride
// (plan and profile irregularities, their accelerations, the unbalanced
// acceleration): window means from prefix sums, cursors that follow the
// frames along the coordinate instead of searching for every frame, the
// speed-dependent irregularity base and the half-wave walk.
//
// The cursors expect non-decreasing query coordinates, as a pass over the
// frames gives; a query that goes back still answers correctly, by a search.
#pragma once

#include "baselib/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class VAbsCoordData;
class VAprinfo;
class VParameter;
class VPlanElemList;
class SPEED_DEPENDED_BASE;

// Means of a value series over frame windows [a, b], like VParameter's
// windowed mean: 0 when a >= b, when b is past the end, or when the window
// reaches outside the series' non-zero span; a window holding only zeros
// gives exactly 0. Sums are kept in double; a window with a non-finite value
// is summed directly, so such a value spoils only the windows it lies in.
class VWindowMeans
{
public:
    explicit VWindowMeans(const std::vector<float>& values);
    double Mean(uint64_t a, uint64_t b) const
    {
        const uint64_t n = values.size();
        if (a >= b || a >= n || b >= n || first == NoValue || a < first || b > last)
            return 0;
        if (nonFinite[b + 1] != nonFinite[a])
            return DirectMean(a, b);
        return (sums[b + 1] - sums[a]) / static_cast<double>(b - a + 1);
    }
    // VParameter::NoFrame when every value is 0.
    uint64_t GetFirstNonZero() const { return first; }
    uint64_t GetLastNonZero() const { return last; }

private:
    static constexpr uint64_t NoValue = UINT64_MAX; // VParameter::NoFrame
    double DirectMean(uint64_t a, uint64_t b) const;

    const std::vector<float>& values;
    std::vector<double> sums;         // sums[i]: finite values of frames before i
    std::vector<uint32_t> nonFinite;  // nonFinite[i]: non-finite values before i
    uint64_t first;
    uint64_t last;
};

// The last frame whose coordinate is at most x, -1 before the first and
// after the last frame; 'at' is the walk's position, kept by the caller:
// walked forward along rising queries, searched when a query goes back.
inline int64_t FrameAtOrBefore(const std::vector<double>& c, double x, uint64_t& at)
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

// The frame at a coordinate: the last frame whose coordinate is at most x,
// -1 before the first and after the last frame (x exactly at the last frame
// gives the last frame).
class VFrameCursor
{
public:
    explicit VFrameCursor(const VAbsCoordData& coord);
    int64_t Find(double x) { return FrameAtOrBefore(c, x, at); }

private:
    const std::vector<double>& c;
    uint64_t at = 0;
};

// The record of the a-priori speed list that covers x (base <= x < end);
// -1 when none.
class VSpeedCursor
{
public:
    explicit VSpeedCursor(const VAprinfo& aprinfo);
    int64_t Find(double x)
    {
        const uint64_t n = bases.size();
        if (std::isnan(x) || n == 0)
            return -1;
        if (at < n && bases[at] > x)
            return FindBack(x);
        while (at < n && ends[at] <= x)
            ++at;
        if (at < n && bases[at] <= x)
            return static_cast<int64_t>(at);
        return -1;
    }
    // The end of record r (a valid index).
    double End(int64_t r) const { return ends[static_cast<size_t>(r)]; }
    // The base of record r (a valid index).
    double Base(int64_t r) const { return bases[static_cast<size_t>(r)]; }

private:
    // Going back: the list's own search.
    int64_t FindBack(double x);

    const VAprinfo& aprinfo;
    // The records' ranges, copied once: the walk reads nothing else.
    std::vector<double> bases;
    std::vector<double> ends;
    uint64_t at = 0;
};

// The mean of a speed-dependent base over the highest a-priori speed at the
// 21 coordinates x - 10, x - 9, ..., x + 10 m.
class VSpeedBaseMean
{
public:
    VSpeedBaseMean(const VAprinfo& aprinfo, const SPEED_DEPENDED_BASE& base);
    double At(double x) { return AtRecord(x, cursor.Find(x - 10)); }
    // At(x) for r the record at x - 10 (-1 for none), found by the caller's
    // own walk of the speed list.
    double AtRecord(double x, int64_t r) const
    {
        // The usual case: one record covers all 21 points.
        if (r >= 0 && x + 10 < cursor.End(r))
            return baseOfRecord[static_cast<size_t>(r)];
        return Spread(x, r);
    }
    // At(x[i]), and in 'end' the frame after the frames from i (before
    // 'limit') that take the same base from the same record with all their
    // points in it; the walk is left as At leaves it after each of them.
    // With inOrder (x rises or stays) the run's end is found by a search.
    double AtRun(const std::vector<double>& x, uint64_t i, uint64_t limit, uint64_t& end,
                 bool inOrder)
    {
        const int64_t r = cursor.Find(x[i] - 10);
        end = i + 1;
        if (!(r >= 0 && x[i] + 10 < cursor.End(r)))
            return Spread(x[i], r);
        const double from = cursor.Base(r);
        const double to = cursor.End(r);
        if (inOrder && end < limit)
            end = static_cast<uint64_t>(
                std::partition_point(x.begin() + static_cast<std::ptrdiff_t>(end),
                                     x.begin() + static_cast<std::ptrdiff_t>(limit),
                                     [to](double c) { return c + 10 < to; }) -
                x.begin());
        else
            while (end < limit && x[end] - 10 >= from && x[end] + 10 < to)
                ++end;
        return baseOfRecord[static_cast<size_t>(r)];
    }

private:
    double BaseOfRecord(int64_t record) const
    {
        return record < 0 ? unsetBase : baseOfRecord[static_cast<size_t>(record)];
    }
    // The 21 points lie in more than one record (or outside the list).
    double Spread(double x, int64_t r) const;

    std::vector<double> baseOfRecord;
    double unsetBase;
    VSpeedCursor cursor;
};

// Which kinds of plan element a coordinate or a closed window meets, along
// the frames: curves (kinds 3, 6, 7) and side elements (kinds 4, 5).
class VPlanElementCursor
{
public:
    explicit VPlanElementCursor(const VPlanElemList& elements);
    // The first element whose closed range holds x is a curve / a side element.
    bool IsOnCurve(double x) { return KindAt(x) == 1; }
    bool IsOnSideElement(double x) { return KindAt(x) == 2; }
    // Some curve (side) element meets [a, b].
    bool IntersectsCurve(double a, double b) { return Meets(curves, curveAt, a, b); }
    bool IntersectsSideElement(double a, double b) { return Meets(sides, sideAt, a, b); }

private:
    struct Range
    {
        double first;
        double last;
    };
    // 1 curve, 2 side element, 0 other or none.
    int KindAt(double x);
    static bool Meets(const std::vector<Range>& ranges, uint64_t& at, double a, double b)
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

    std::vector<Range> all;
    std::vector<int> kinds;
    std::vector<Range> curves;
    std::vector<Range> sides;
    uint64_t allAt = 0;
    uint64_t curveAt = 0;
    uint64_t sideAt = 0;
};

// One half-wave of a series between two changes of sign.
struct VHalfWave
{
    double start = 0;
    double end = 0;
    double min = 0;
    double minAt = 0;
    double max = 0;
    double maxAt = 0;
    // Largest |slope| over the half-wave.
    double slope = 0;
    // The extreme of larger magnitude (the maximum on a tie) and its position.
    double Extreme() const { return std::fabs(min) > std::fabs(max) ? min : max; }
    double ExtremeAt() const { return std::fabs(min) > std::fabs(max) ? minAt : maxAt; }
};

// Walks a series frame by frame. The first half-wave starts at the first
// frame; a frame whose sign (+1 for g >= 0, else -1) differs from the frame
// before ends the running half-wave there, that frame included, and starts
// the next one at its coordinate, whose extremes and slope begin with the
// following frame. A half-wave still open at the end is never reported.
class VHalfWaveWalk
{
public:
    // True when the frame ends a half-wave; it is then in 'wave'.
    bool Put(double x, double g, double slope, VHalfWave& wave);

private:
    VHalfWave running;
    bool started = false;
    bool fresh = true;
    int sign = 0;
};
