/*
 * Scores group records and measures how severe their members still are at given speeds. Most
 * penalties hand the group and a fixed score to PenaltyWhenRestricted; the curve and wear
 * summaries instead check for exclusion and then walk their members. The severity methods rebuild
 * the norm condition of each member's kind through IsSevereMember, so a caller that lowers speeds
 * step by step can ask again after each step. Members may be null, and every loop here skips such
 * entries. Nothing in these methods changes the group or its members.
 */
#include "calclib/oversteps/group_oversteps.h"

#include "calclib/detection/gauge_conditions.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/overstep_combinations.h"
#include "calclib/oversteps/overstep_kind_rules.h"
#include "calclib/situation/situation.h"

#include <memory>

namespace
{
// Severe: the condition of degree 3 holds for the member's value and
// length, or else that of degree 4.
template <class Condition, class... Args>
bool IsSevereMember(const VBasicOverstep& member, const Args&... args)
{
    // The extra arguments follow the degree unchanged in both conditions, so their order must fit
    // the constructor of Condition. Degree 4 is tried only when degree 3 does not hold.
    const double value = member.GetValue();
    const double length = member.GetLength();
    return Condition(3, args...).Check(value, length) ||
           Condition(4, args...).Check(value, length);
}

// Types 57, 58 and 76 score once however many members match, so they are kept as flags, while each
// restricted 59 or 105 adds to the count.
int32_t SummaryCurvePoints(const std::deque<VBasicOverstepPtr>& members)
{
    bool restricted57 = false;
    bool restricted58 = false;
    bool status76 = false;
    int32_t count = 0;
    for (const VBasicOverstepPtr& m : members)
    {
        if (!m)
            continue;
        const uint16_t base = m->GetBaseType();
        const bool restricted = m->HasRestriction();
        if (base == 57 && restricted)
            restricted57 = true;
        else if (base == 58 && restricted)
            restricted58 = true;
        else if (base == 76 && m->GetStatusLevel() == 3)
            status76 = true;
        else if ((base == 59 || base == 105) && restricted)
            ++count;
    }
    // Each flag adds 0 or 1. Two restricted members of type 57, one of 59 and one of 105 give 50 *
    // (2 + 1) = 150.
    return 50 * (count + restricted57 + restricted58 + status76);
}
} // namespace

int32_t V8PitGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

std::wstring VD3Overstep::GetAmountText() const
{
    return MemberAmountText(members);
}

double VD3Overstep::GetSevereAmount(const VSpeeds& speeds, const VSituation&) const
{
    // The conditions of these kinds read no place parameter.
    double sum = 0;
    for (const VBasicOverstepPtr& m : members)
    {
        if (!m)
            continue;
        bool severe = false;
        switch (m->GetBaseType())
        {
        case 13:
            severe = IsSevereMember<VRichCondition>(*m, speeds);
            break;
        case 11:
            severe = IsSevereMember<VDistortionCondition>(*m, speeds);
            break;
        case 9:
            severe = IsSevereMember<VLevelCondition>(*m, speeds);
            break;
        case 5:
        case 6:
            severe = IsSevereMember<VPitCondition>(*m, speeds);
            break;
        default:
            break;
        }
        // The speeds decide whether a member counts, not how much it adds: the amount is the
        // member's own, unlike in VW10Overstep, which asks for it again at the trial speeds.
        if (severe)
            sum += static_cast<double>(m->GetAmount());
    }
    return sum;
}

std::wstring VK60Overstep::GetAmountText() const
{
    return MemberAmountText(members);
}

std::wstring VK100Overstep::GetAmountText() const
{
    return MemberAmountText(members);
}

std::wstring VW10Overstep::GetAmountText() const
{
    return MemberAmountText(members);
}

double VW10Overstep::GetSevereAmount(const VSpeeds& speeds, const VSituation& situation) const
{
    double sum = 0;
    for (const VBasicOverstepPtr& m : members)
    {
        if (!m)
            continue;
        // Norm width, radius and wear norm are looked up at the member's own coordinate, since
        // they may differ along the group's stretch.
        const double x = m->GetAbsCoord();
        if (m->IsOfType(1))
        {
            // The amount at given speeds is asked through the concrete record type. A failed cast
            // gives null, which the test below turns into no contribution.
            const auto widen = std::dynamic_pointer_cast<const VWidenOverstep>(m);
            const double norm = situation.GetMaxNormWidth(x);
            if (widen && IsSevereMember<VWidenCondition>(*m, speeds, norm, norm,
                                                         situation.GetPassportRadius(x),
                                                         situation.GetWearNorm(x)))
                sum += static_cast<double>(widen->GetAmountAtSpeeds(speeds));
        }
        else if (m->IsOfType(2))
        {
            const auto narrow = std::dynamic_pointer_cast<const VNarrowOverstep>(m);
            const double norm = situation.GetMinNormWidth(x);
            if (narrow && IsSevereMember<VNarrowCondition>(*m, speeds, norm, norm,
                                                           situation.GetPassportRadius(x),
                                                           situation.IsNormWidth1520(x)))
                sum += static_cast<double>(narrow->GetAmountAtSpeeds(speeds));
        }
    }
    return sum;
}

int32_t VDistortionGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VPitGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VRichGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VRichOrDistortionGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VRichOrDistortionGroupOverstep::CountSevereMembers(const VSpeeds&,
                                                           const VSituation&) const
{
    // The conditions of these kinds read no place parameter.
    const VSpeeds& speeds = GetRestrictionSpeeds();
    int32_t count = 0;
    for (const VBasicOverstepPtr& m : members)
    {
        if (!m)
            continue;
        const int32_t base = m->GetBaseType();
        // The two tests form one chain, so a member raises the count by at most one.
        if (RichTypes.count(base) && IsSevereMember<VRichCondition>(*m, speeds))
            ++count;
        else if (DistortionTypes.count(base) && IsSevereMember<VDistortionCondition>(*m, speeds))
            ++count;
    }
    return count;
}

bool VAnpAverageGroupOverstep::HasRestriction() const
{
    // One restricted member of type 56 is enough; a restricted member of another type does not
    // make the group restricted.
    for (const VBasicOverstepPtr& m : members)
        if (m && m->IsOfType(56) && m->HasRestriction())
            return true;
    return false;
}

int32_t VAnpAverageGroupOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 50);
}

int32_t VSummaryCurveOverstep::GetPenalty() const
{
    // An excluded summary scores 0 whatever its members hold.
    return IsExcluded() ? 0 : SummaryCurvePoints(members);
}

int32_t VSummaryWearOverstep::GetPenalty() const
{
    if (IsExcluded())
        return 0;
    // The first restricted member settles the score, so three restricted wear records still give
    // 50, not 150.
    for (const VBasicOverstepPtr& m : members)
        if (m && m->HasRestriction())
            return 50;
    return 0;
}
