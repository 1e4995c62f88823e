/*
 * Looks up a coordinate's picket in the ride's situation and reads the option that shows fallback
 * notices.
 */
#include "calclib/oversteps/service_oversteps.h"

#include "calclib/oversteps/overstep_kind_rules.h"
#include "calclib/situation/situation.h"

int32_t GetServicePicket(double absCoord)
{
    return CheckedSituation().GetPk(absCoord).pk;
}

bool VFallbackOverstep::IsDisplayed() const
{
    return IsDetectOptionYes(L"SHOW_FALLBACK_OVERSTEPS");
}
