// Rounding of overstep values before they are compared with a norm. The
// tuning value OVERSTEP_VALUE_ROUND_TO_LESS (read once per process) turns
// rounding to nearest into cutting towards the norm.
#pragma once

#include "calclib/options/debug_values.h"

#include <cmath>

// floor(x) with the tuning flag, else floor(x + 0.5). A value that is not
// finite passes unchanged. Inline: every candidate wave's heights and every
// norm comparison go through it.
inline double RoundOverstepValue(double x)
{
    if (!std::isfinite(x))
        return x;
    return OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value ? std::floor(x) : std::floor(x + 0.5);
}
// Level values: towards zero with the tuning flag, else floor(x + 0.5).
double RoundLevelValue(double x);
// Narrowing values (the smallest gauge): ceil(x) with the tuning flag, else
// floor(x + 0.5), so that a gauge is rounded towards its norm.
double RoundNarrowOverstepValue(double x);
