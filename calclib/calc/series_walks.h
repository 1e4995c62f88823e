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

#include <cmath>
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
    double Mean(uint64_t a, uint64_t b) const;
    // VParameter::NoFrame when every value is 0.
    uint64_t GetFirstNonZero() const { return first; }
    uint64_t GetLastNonZero() const { return last; }

private:
    const std::vector<float>& values;
    std::vector<double> sums;         // sums[i]: finite values of frames before i
    std::vector<uint64_t> nonFinite;  // nonFinite[i]: non-finite values before i
    uint64_t first;
    uint64_t last;
};

// The frame at a coordinate: the last frame whose coordinate is at most x,
// -1 before the first and after the last frame (x exactly at the last frame
// gives the last frame).
class VFrameCursor
{
public:
    explicit VFrameCursor(const VAbsCoordData& coord);
    int64_t Find(double x);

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
    int64_t Find(double x);

private:
    const VAprinfo& aprinfo;
    uint64_t at = 0;
};

// The mean of a speed-dependent base over the highest a-priori speed at the
// 21 coordinates x - 10, x - 9, ..., x + 10 m.
class VSpeedBaseMean
{
public:
    VSpeedBaseMean(const VAprinfo& aprinfo, const SPEED_DEPENDED_BASE& base);
    double At(double x);

private:
    double BaseOfRecord(int64_t record) const
    {
        return record < 0 ? unsetBase : baseOfRecord[static_cast<size_t>(record)];
    }

    const VAprinfo& aprinfo;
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
    static bool Meets(const std::vector<Range>& ranges, uint64_t& at, double a, double b);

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
