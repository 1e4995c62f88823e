// The long rides of the benchmarks: the demo ride's bumps repeated every
// 5 km over the whole length, 4,000 frames a km; the rough ride is the same
// on a badly kept line.
#pragma once

#include "rt/demo_home.h"
#include "rt/ride/inm_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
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

// The long ride with the test rides' level noise (a sawtooth that breaks
// the twist norm every 8 m, so that the twists run on for the whole ride)
// and without km-post presses.
inline VRtInmSpec RoughLongRideSpec(int km)
{
    VRtInmSpec spec = LongRideSpec(km);
    spec.levelRipple = 8;
    spec.kmPosts.clear();
    return spec;
}

// The ride lengths of --km: whole km, comma-separated, each 1 to 2,000;
// empty when any is not.
inline std::vector<int> ParseLongRideKms(const std::string& text)
{
    std::vector<int> kms;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
    {
        const int km = std::atoi(item.c_str());
        if (km < 1 || km > 2000)
            return {};
        kms.push_back(km);
    }
    std::sort(kms.begin(), kms.end());
    return kms;
}
