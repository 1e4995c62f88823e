// The frame series that the others are found by: the absolute coordinate,
// the odometer counter, the speed and the time computed from them.
#pragma once

#include "calclib/dataset/parameter.h"

#include <cstdint>
#include <optional>
#include <utility>

// Absolute coordinate of each frame in metres; increasing along the frames.
class VAbsCoordData : public VTemplateParameter<double>
{
public:
    // The frame of coordinate x, -1 when not found. With clamp, x at or
    // before the first frame gives 0 and at or after the last n - 1. Between
    // frames k and k + 1 the answer is k or k + 1, whichever the last probe
    // of the interpolating search saw. Coordinates that do not increase, or
    // a NaN, end the search with its last probe (or -1), never a hang.
    int64_t FindIndex(double x, bool clamp) const;
    // FindIndex of x - L/2 and of x + L/2.
    std::pair<std::optional<int64_t>, std::optional<int64_t>>
    FindFrameRange(double x, double length, bool clamp) const;
    // (c[b] - c[a]) / (b - a); 0 when a >= b or b >= count.
    double GetMeanStep(uint64_t a, uint64_t b) const;
    // Over the whole series; 0 below two frames.
    double GetMeanStep() const;
    // Frame i of the other series as a frame of this one (clamped search);
    // false when i is past the other's end or its coordinate lies outside
    // this series.
    bool MapFrame(uint64_t& i, const VAbsCoordData& other) const;
};

// Odometer pulse counter of each frame; monotonic, rising or falling.
class VDPPData : public VTemplateParameter<uint32_t>
{
public:
    // Rising: the first frame whose counter is >= v; falling: the first
    // whose counter is <= v. -1 when v lies outside the counters.
    int64_t FindIndex(uint32_t v) const;
};

// Speed of the car at each frame, km/h.
class VSpeedData : public VParameter
{
};

// Seconds since the first frame.
class VTimestampData : public VParameter
{
public:
    // Integrates coordinate steps over the mean speed of the two frames. A
    // step where the car stands (both speeds 0) adds no time. Loaded
    // already: true, nothing recomputed.
    bool Calculate(const VParameter& speed, const VAbsCoordData& c);
};
