/*
 * Three strict threshold tests on the absolute value, so the direction of a slope or mismatch
 * makes no difference. The taper limit comes from the norm lookup, the other limits are the
 * constants below.
 */
#include "calclib/detection/taper_conditions.h"

#include "calclib/norms/norm_lookups.h"

#include <cmath>

namespace
{
constexpr double TAP_MISMATCH_LIMIT = 0.2;
constexpr double TAP_MISMATCH_MIN_LENGTH = 20.0;
constexpr double TRANSITION_WIDTH_LIMIT = 1.0;
} // namespace

bool VTapCondition::Check(double value, double) const
{
    return std::fabs(value) > FindTapNorm(category, speed);
}

bool VTapMismatchCondition::Check(double value, double length) const
{
    return std::fabs(value) > TAP_MISMATCH_LIMIT && length > TAP_MISMATCH_MIN_LENGTH;
}

bool VTransitionWidthCondition::Check(double value, double) const
{
    // Tenths first: 1.04 is the limit itself, 1.05 is above it.
    return std::floor(std::fabs(value) * 10 + 0.5) / 10 > TRANSITION_WIDTH_LIMIT;
}
