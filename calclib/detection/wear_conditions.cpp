/*
 * Decides whether a side wear is an overstep, with one rule set per instruction. VWearCondition
 * reads the instruction at each check, builds the matching variant on the spot and hands it the
 * rounded value.
 */
#include "calclib/detection/wear_conditions.h"

#include "baselib/geometry.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/overstep_kind_rules.h"

bool VWearCondition436p::Check(double value, double /*length*/) const
{
    const double a = Round(value);
    if (kind == 3)
        return a > (IsDetectOptionYes(L"SHOW_WEAR_OVER_15MM") ? 15 : 17);
    if (kind == 4)
        return a > FindWearNorm(speeds, radius);
    return IsSpeedHigher(speeds.GetMaxSpeed(), 40) && a > 20;
}

bool VWearConditionKaz::Check(double value, double /*length*/) const
{
    const double a = Round(value);
    const double upper = railType == 4 ? 18 : 20;
    const double lower = railType == 4 ? 13 : 15;
    const int32_t top = speeds.GetMaxSpeed();
    const int32_t freight = speeds.GetSpeed(1);
    // This band is settled by its own return, so the radius matters only below it. On rail type 4,
    // 19 mm at a top speed of 50 is an overstep, while 18 mm falls to the next band and needs more
    // than 70 or 80.
    if (a > upper)
        return IsSpeedHigher(top, 40);
    if (a > lower)
    {
        if (radius <= 350)
            return IsSpeedHigher(top, 70) || IsSpeedHigher(freight, 60);
        return IsSpeedHigher(top, 80) || IsSpeedHigher(freight, 70);
    }
    return false;
}

bool VWearCondition::Check(double value, double length) const
{
    const VDetectOptions& options = CheckedDetectOptions();
    if (options.IsInstruction436p())
        return VWearCondition436p(kind, speeds, radius).Check(Round(value), Round(length));
    if (options.IsInstruction617())
        return VWearConditionKaz(speeds, radius, railType).Check(Round(value), Round(length));
    return false;
}
