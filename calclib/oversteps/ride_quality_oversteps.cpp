/*
 * Gives both acceleration kinds their list description through one shared formatter, and rates a
 * profile irregularity by testing its stored value and length again at its set speeds.
 */
#include "calclib/oversteps/ride_quality_oversteps.h"

#include "calclib/detection/overstep_conditions.h"

#include <boost/format.hpp>

namespace
{
std::wstring AccelerationDescription(const VBasicOverstep& o)
{
    // The metres are cast to double to suit the %0.0f field.
    return (boost::wformat(L"%d км %0.0f м %s %s %s %s %s %s %s") % o.GetWayCoord().km %
            static_cast<double>(o.GetWayCoord().m) % o.GetShortName() % o.GetDegreeText() %
            o.GetValueText() % o.GetLengthText() % o.GetAmountText() % o.GetRestrictionText() %
            o.GetListComment())
        .str();
}
} // namespace

std::wstring VAccelerationHorizontalOverstep::GetDescription() const
{
    return AccelerationDescription(*this);
}

std::wstring VAccelerationVerticalOverstep::GetDescription() const
{
    return AccelerationDescription(*this);
}

int32_t VProfileOverstep::GetStatusLevel() const
{
    // Exclusion wins over the limits, so it is tested first.
    if (IsExcluded())
        return 0;
    // The higher level is tested first, since a record may meet both kinds.
    if (VJaggyProfileCondition(2, GetSetSpeeds()).Check(GetValue(), GetLength()))
        return 4;
    if (VJaggyProfileCondition(1, GetSetSpeeds()).Check(GetValue(), GetLength()))
        return 3;
    return 0;
}
