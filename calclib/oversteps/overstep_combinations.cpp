/*
 * Pairs two oversteps in two stages: their base types must fit in either order, then degree and
 * closeness are tested. The two public pair tests differ just in the type set they hand to the
 * shared check. The type test runs first, so the options and the situation are consulted only for
 * pairs of fitting kinds.
 */
#include "calclib/oversteps/overstep_combinations.h"

#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

namespace
{
bool IsCombinationMember(const VBasicOverstep& o, const VOverstepTypeSet& types)
{
    return types.count(static_cast<int32_t>(o.GetBaseType())) > 0;
}

// a and b are already known to be an alignment overstep and its partner.
bool IsCloseCombination(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const VDetectOptions& options = CheckedDetectOptions();
    if (options.IsInstruction617())
        return a.GetDegree() == 3 && b.GetDegree() == 3 && a.Overlaps(b);
    // Tested before the situation is fetched, so a pair of low degree is refused without needing a
    // loaded situation.
    if (a.GetDegree() < 2 || b.GetDegree() < 2)
        return false;
    const VSituation& situation = CheckedSituation();
    // Coordinates 100 and 130 give the midpoint 115; at 120 km/h there, the limit is 20, so a
    // distance of 19 combines and 20 does not.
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
    // The bounds are strict: exactly 140 falls to here and gives 20, exactly 80 gives 12.
    if (IsSpeedSet(speed) && speed > 80)
        return 20;
    return 12;
}
