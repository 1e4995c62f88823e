// The long rides of the benchmarks: the demo ride's bumps repeated every
// 5 km over the whole length, 4,000 frames a km.
#pragma once

#include "rt/demo_home.h"
#include "rt/ride/inm_writer.h"

#include <cstddef>
#include <vector>

constexpr size_t LONG_RIDE_FRAMES_PER_KM = 4000;
constexpr double LONG_RIDE_BUMP_PERIOD = 5000.0;

inline VRtInmSpec LongRideSpec(int km)
{
    VRtInmSpec spec = DemoRideSpec();
    spec.frames = static_cast<size_t>(km) * LONG_RIDE_FRAMES_PER_KM;
    const std::vector<VRtInmBump> demo = spec.bumps;
    spec.bumps.clear();
    const double end = spec.start + static_cast<double>(spec.frames) * spec.step;
    for (double shift = 0; spec.start + shift < end; shift += LONG_RIDE_BUMP_PERIOD)
        for (VRtInmBump bump : demo)
        {
            bump.at += shift;
            if (bump.at < end)
                spec.bumps.push_back(bump);
        }
    return spec;
}
