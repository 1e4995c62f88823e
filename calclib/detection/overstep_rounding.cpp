/*
 * Rounds level and gauge values, with one tuning flag choosing between cutting and rounding to
 * nearest.
 */
#include "calclib/detection/overstep_rounding.h"

#include "calclib/options/debug_values.h"

#include <cmath>

namespace
{
bool RoundOverstepValueToLess()
{
    return OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value;
}
} // namespace

double RoundLevelValue(double x)
{
    // With the flag, -3.7 becomes -3, where floor would give -4.
    return RoundOverstepValueToLess() ? std::trunc(x) : std::floor(x + 0.5);
}

double RoundNarrowOverstepValue(double x)
{
    return RoundOverstepValueToLess() ? std::ceil(x) : std::floor(x + 0.5);
}
