// A band of speeds with open or closed ends, as the norm tables, the
// detectors and the km rating match a speed against it.
#pragma once

#include "calclib/aprinfo/speeds.h"

#include <cstdint>

// An unset speed (-1) as a bound means "no limit" and ranks above every set
// speed; as the speed asked about it lies only in bands whose high end is
// unset too. The default band is the empty one: both ends unset and open,
// it holds no speed at all.
struct SpeedRange
{
    int32_t low = UNSET_SPEED;
    bool lowIncluded = false;
    int32_t high = UNSET_SPEED;
    bool highIncluded = false;

    constexpr SpeedRange() = default;
    constexpr SpeedRange(int32_t low, bool lowIncluded, int32_t high, bool highIncluded)
        : low(low), lowIncluded(lowIncluded), high(high), highIncluded(highIncluded)
    {
    }

    constexpr bool Contains(int32_t speed) const
    {
        const bool lowHolds = (lowIncluded && low == speed) || Below(low, speed);
        const bool highHolds = (highIncluded && high == speed) || Below(speed, high);
        return lowHolds && highHolds;
    }

private:
    // SpeedLess, usable at compile time: a is set, and b is unset or above a.
    static constexpr bool Below(int32_t a, int32_t b)
    {
        return a != UNSET_SPEED && (b == UNSET_SPEED || a < b);
    }
};
