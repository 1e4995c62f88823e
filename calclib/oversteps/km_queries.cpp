// The queries of the live km record over its oversteps and frames; they
// live with the overstep rules they apply.
#include "calclib/live/km_record.h"

#include "calclib/live/parameter.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
bool KmHoldsType(const std::deque<VBasicOverstepPtr>& oversteps, uint32_t type)
{
    return std::any_of(oversteps.begin(), oversteps.end(),
                       [type](const VBasicOverstepPtr& o) { return o && o->IsOfType(type); });
}

// Not excluded, restricting, of a base type of the set.
bool IsKmRestriction(const VBasicOverstepPtr& o, const VOverstepTypeSet& types)
{
    return o && !o->IsExcluded() && o->HasRestriction() && types.count(static_cast<int32_t>(o->GetBaseType())) > 0;
}
} // namespace

bool VRTKmData::HasGrkFailure() const
{
    return KmHoldsType(oversteps, OVERSTEP_KM_CORRUPT);
}

bool VRTKmData::HasMissingSetSpeeds() const
{
    return KmHoldsType(oversteps, OVERSTEP_KM_NO_SPEEDS);
}

bool VRTKmData::HasRestrictionInTypes(const VOverstepTypeSet& types) const
{
    if (HasGrkFailure() || HasMissingSetSpeeds())
        return false;
    return std::any_of(oversteps.begin(), oversteps.end(),
                       [&types](const VBasicOverstepPtr& o) { return IsKmRestriction(o, types); });
}

VSpeeds VRTKmData::GetRestrictionSpeedsInTypes(const VOverstepTypeSet& types) const
{
    VSpeeds lowest;
    if (HasGrkFailure() || HasMissingSetSpeeds())
        return lowest;
    for (const VBasicOverstepPtr& o : oversteps)
        if (IsKmRestriction(o, types))
            lowest = VSpeeds::Min(lowest, o->GetRestrictionSpeeds());
    return lowest;
}

std::pair<size_t, size_t> VRTKmData::GetOwnFrameRange(const VSituation& situation) const
{
    auto own = [&](const VRtParameterPtr& f)
    { return f && situation.GetKmAndDivisionIndex(f->absCoord) == kmIndex; };
    const auto first = std::find_if(frames.begin(), frames.end(), own);
    if (first == frames.end())
        return {frames.size(), frames.size()};
    const auto last = std::find_if(frames.rbegin(), frames.rend(), own);
    return {static_cast<size_t>(first - frames.begin()),
            static_cast<size_t>(frames.rend() - last)};
}

double VRTKmData::GetFrameSpan() const
{
    if (frames.empty() || !frames.front() || !frames.back())
        return 0.0;
    return std::fabs(frames.back()->wayPassed - frames.front()->wayPassed);
}
