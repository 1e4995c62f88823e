// Small tests that the overstep kinds, the detectors, the km records and the
// live lists share: a range of 16-bit values, whether a coordinate lies in
// one of a detector's oversteps, whether a curve is large enough to count,
// and the text of a speed set as the instruction in force writes it.
#pragma once

#include "calclib/aprinfo/speeds.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>
#include <string>

// A range of unsigned 16-bit values with open or closed ends.
struct UInt16Range
{
    uint16_t low = 0;
    bool lowIncluded = false;
    uint16_t high = 0;
    bool highIncluded = false;

    constexpr UInt16Range() = default;
    constexpr UInt16Range(uint16_t low, bool lowIncluded, uint16_t high, bool highIncluded)
        : low(low), lowIncluded(lowIncluded), high(high), highIncluded(highIncluded)
    {
    }

    constexpr bool Contains(uint16_t v) const
    {
        return ((lowIncluded && v == low) || low < v) && ((highIncluded && v == high) || v < high);
    }
};

// Whether x lies between the rounded ends of some overstep of the list,
// both ends included; the list is walked from the front up to the first hit.
// A NaN coordinate lies in none; empty pointers are passed over.
bool IsCoordInAnyOverstep(const std::deque<VBasicOverstepPtr>& oversteps, double x);

// Whether a curve that turns by angle (radians, either sign) over length
// (metres) counts: |angle| above half the calculation option's minimal
// curve angle (MIN_CURVE_ANGLE 10' lower with lowerAngle, else 10' higher),
// truncated to whole arc minutes, and length above MIN_CURVE_LENGTH; both
// strict. Raises the singleton's error while the calculation options are not
// loaded, and the option's error when a value is not a number.
bool IsSignificantCurve(double angle, double length, bool lowerAngle);

// The short text of the set under "ЦДИ-436/р", the full text under any other
// instruction; the detection option is read at each call.
std::wstring SpeedsToText(const VSpeeds& speeds);

// Whether the reason of the temporary speed restriction at a record is one
// of 1, 3, 4, 5, 6, 7, 9, 10, 11 and 12 (2 and 8 are not).
bool IsKindInStaticSet(int32_t reason);

// Sorts [first, last) by ascending GetAbsCoord; equal coordinates end up in
// no defined order. A coordinate that is no number sorts last. The range
// holds no empty pointers.
void SortOverstepRange(std::deque<VBasicOverstepPtr>::iterator first,
                       std::deque<VBasicOverstepPtr>::iterator last);
