#include "calclib/oversteps/overstep_combinations.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

const VOverstepTypeSet RichTypes = {13, 14, 0x100000d, 0x100000e, 92};
const VOverstepTypeSet DistortionTypes = {11, 0x100000b, 0x400000b, 0x500000b};
const VOverstepTypeSet PitTypes = {5,         6,         0x1000005, 0x1000006,
                                   0x2000005, 0x2000006, 0x3000005, 0x3000006};

namespace
{
bool IsCombinationMember(const VBasicOverstep& o, const VOverstepTypeSet& types)
{
    return types.count(o.GetBaseType()) > 0;
}

// a and b are already known to be an alignment overstep and its partner.
bool IsCloseCombination(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    if (options.IsInstruction617())
        return a.GetDegree() == 3 && b.GetDegree() == 3 && a.Overlaps(b);
    if (a.GetDegree() < 2 || b.GetDegree() < 2)
        return false;
    const VSituation& situation =
        VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
    const double middle = (a.GetAbsCoord() + b.GetAbsCoord()) / 2;
    const int32_t speed = situation.GetSpeeds(middle).GetMaxSpeed();
    // A NaN distance is never below the limit.
    return a.GetCoordDistance(b) < GetCombinationDistance(speed);
}

bool IsCombinationPair(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b,
                       const VOverstepTypeSet& otherTypes)
{
    if (!a || !b)
        return false;
    const bool richB = IsCombinationMember(*b, RichTypes) && IsCombinationMember(*a, otherTypes);
    const bool richA = IsCombinationMember(*a, RichTypes) && IsCombinationMember(*b, otherTypes);
    return (richB || richA) && IsCloseCombination(*a, *b);
}
} // namespace

bool IsRichAndDistortionPair(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
{
    return IsCombinationPair(a, b, DistortionTypes);
}

bool IsRichAndPitPair(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
{
    return IsCombinationPair(a, b, PitTypes);
}

double GetCombinationDistance(int32_t speed)
{
    if (IsSpeedSet(speed) && speed > 140)
        return 40;
    if (IsSpeedSet(speed) && speed > 80)
        return 20;
    return 12;
}
