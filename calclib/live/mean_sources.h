// The channels that the two mean calculators read and write, by number, so
// that one loop serves every window kind. Used by rt_mean_calculator.cpp and
// rt_mean_calculator_experiment.cpp only.
#pragma once

#include "calclib/live/parameter.h"

#include <array>
#include <cstddef>

namespace rtmeans
{
// Source channels.
enum VSourceId
{
    CURV,
    LEVEL,
    RICH_LEFT,
    RICH_RIGHT,
    PROFILE,
    WIDTH,
    WIDTH_FRONT,
    WIDTH_BACK,
    PPR_WIDTH
};

inline const VRtFloatChannel& Source(const VRtParameter& f, int id)
{
    switch (id)
    {
    case CURV:
        return f.curv;
    case LEVEL:
        return f.level;
    case RICH_LEFT:
        return f.richLeft;
    case RICH_RIGHT:
        return f.richRight;
    case PROFILE:
        return f.profile;
    case WIDTH:
        return f.width;
    case WIDTH_FRONT:
        return f.widthFront;
    case WIDTH_BACK:
        return f.widthBack;
    default:
        return f.ppr.pprWidth;
    }
}

// Computed outputs, in the order of the running sums.
enum VOutputId : size_t
{
    MID_CURV = 0,
    ANP_CURV = 4,
    ANP_CURV_HS = 8,
    MID_PROFILE = 12,
    MID_WIDTH = 13,
    OUTPUT_COUNT = 17
};

inline constexpr VRtFloatChannel VRtParameter::*OUTPUTS[OUTPUT_COUNT] = {
    &VRtParameter::midCurv,       &VRtParameter::midLevel,       &VRtParameter::midRichLeft,
    &VRtParameter::midRichRight,  &VRtParameter::anpCurv,        &VRtParameter::anpLevel,
    &VRtParameter::anpRichLeft,   &VRtParameter::anpRichRight,   &VRtParameter::anpCurvHs,
    &VRtParameter::anpLevelHs,    &VRtParameter::anpRichLeftHs,  &VRtParameter::anpRichRightHs,
    &VRtParameter::midProfile,    &VRtParameter::midWidth,       &VRtParameter::midWidthFront,
    &VRtParameter::midWidthBack,  &VRtParameter::midPprWidth};

inline VRtFloatChannel& Output(VRtParameter& f, size_t id)
{
    return f.*OUTPUTS[id];
}

// The sources of one window kind, in the order of its outputs.
struct VSources
{
    std::array<int, 4> ids;
    size_t count;
};

inline constexpr VSources GEOMETRY_SOURCES{{CURV, LEVEL, RICH_LEFT, RICH_RIGHT}, 4};
inline constexpr VSources PROFILE_SOURCES{{PROFILE, 0, 0, 0}, 1};
inline constexpr VSources GAUGE_SOURCES{{WIDTH, WIDTH_FRONT, WIDTH_BACK, PPR_WIDTH}, 4};

// Half-width of the gauge means (m).
inline constexpr double GAUGE_HALF_WIDTH = 5.0;
} // namespace rtmeans
