/*
 * Decides whether a value breaks a limit, by magnitude, so both signs count alike. Four checks
 * look their limit up at each call from the category and, for accelerations, the radius; the other
 * four share one helper with fixed thresholds. A NaN value fails every comparison and so is never
 * reported as a breach.
 */
#include "calclib/detection/anp_conditions.h"

#include "calclib/norms/norm_lookups.h"

#include <cmath>

namespace
{
// The older rules look at windows longer than this (m).
constexpr double ANP_OLD_MIN_LENGTH = 20.0;

// Both parts must hold: -0.8 over 25 m against 0.7 does, the same value over exactly 20 m does
// not. A negative length counts by its size.
bool AnpOldRuleHolds(double value, double length, double threshold)
{
    return std::fabs(value) > threshold && std::fabs(length) > ANP_OLD_MIN_LENGTH;
}
} // namespace

bool VAnpHorizontalCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > FindAnpHorizontalNorm(category, radius);
}

bool VPsiCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > GetPsiNorm(category);
}

bool VAnpAverageCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > FindAnpNorm(category, radius);
}

bool VAnpCloseToUnsafeCondition::Check(double value, double /*length*/) const
{
    return std::fabs(value) > FindAnpCloseToUnsafeNorm(category, radius);
}

bool VAnpConditionOld::Check(double value, double length) const
{
    return AnpOldRuleHolds(value, length, 0.7);
}

bool VAnpConditionTalgo::Check(double value, double length) const
{
    return AnpOldRuleHolds(value, length, 1.0);
}

bool VPsiConditionOld::Check(double value, double length) const
{
    return AnpOldRuleHolds(value, length, 0.6);
}

bool VPsiConditionTalgo::Check(double value, double length) const
{
    return AnpOldRuleHolds(value, length, 0.6);
}
