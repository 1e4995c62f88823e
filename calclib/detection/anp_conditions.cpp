#include "calclib/detection/anp_conditions.h"

#include "calclib/norms/norm_lookups.h"

#include <cmath>

bool VAnpHorizontalCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > FindAnpHorizontalNorm(category, radius);
}

bool VPsiCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > GetPsiNorm(category);
}
