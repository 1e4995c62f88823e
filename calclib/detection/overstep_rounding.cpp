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

double RoundOverstepValue(double x)
{
    if (!std::isfinite(x))
        return x;
    return RoundOverstepValueToLess() ? std::floor(x) : std::floor(x + 0.5);
}

double RoundLevelValue(double x)
{
    return RoundOverstepValueToLess() ? std::trunc(x) : std::floor(x + 0.5);
}

double RoundNarrowOverstepValue(double x)
{
    return RoundOverstepValueToLess() ? std::ceil(x) : std::floor(x + 0.5);
}
