#include "calclib/oversteps/overstep_severity.h"

#include "baselib/exception.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Whether a ranks below b when a higher number is the more severe: empty
// when the two are equal (both NaN included), a NaN below every number.
std::optional<bool> SeverityNumberBelow(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? std::nullopt : std::optional<bool>(nanA);
    if (a == b)
        return std::nullopt;
    return a < b;
}

bool IsLessSevere436p(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const bool restrictedA = a.HasRestriction();
    const bool restrictedB = b.HasRestriction();
    if (restrictedA != restrictedB)
        return restrictedB;
    if (restrictedA && a.GetRestrictionSpeeds() != b.GetRestrictionSpeeds())
        return b.GetRestrictionSpeeds().HasLowerSpeed(a.GetRestrictionSpeeds());
    const int32_t penaltyA = a.GetPenalty();
    const int32_t penaltyB = b.GetPenalty();
    if (penaltyA != penaltyB)
        return penaltyA < penaltyB;
    if (const auto below = SeverityNumberBelow(a.GetValue(), b.GetValue()))
        return *below;
    // Of two equal values the shorter overstep is the more severe.
    if (const auto below = SeverityNumberBelow(-a.GetLength(), -b.GetLength()))
        return *below;
    return SeverityNumberBelow(a.GetAbsCoord(), b.GetAbsCoord()).value_or(false);
}

bool IsLessSevereByDegree(const VBasicOverstep& a, const VBasicOverstep& b)
{
    if (a.GetDegree() != b.GetDegree())
        return a.GetDegree() < b.GetDegree();
    return SeverityNumberBelow(a.GetValue(), b.GetValue()).value_or(false);
}
} // namespace

bool CompareOverstepSeverity(const VBasicOverstep& a, const VBasicOverstep& b)
{
    const VDetectOptions& options = CheckedDetectOptions();
    return options.IsInstruction436p() ? IsLessSevere436p(a, b) : IsLessSevereByDegree(a, b);
}

VBasicOverstepPtr SelectWorstOverstep(const std::deque<VBasicOverstepPtr>& queue)
{
    if (queue.empty())
        ThrowItemNotFound(__FILE__, __LINE__);
    if (std::any_of(queue.begin(), queue.end(), [](const VBasicOverstepPtr& o) { return !o; }))
        ThrowNullPointer(__FILE__, __LINE__);
    VBasicOverstepPtr worst = queue.front();
    for (auto r = std::next(queue.begin()); r != queue.end(); ++r)
        if (CompareOverstepSeverity(*worst, **r))
            worst = *r;
    return worst;
}

VInterval GetQueuedRange(const std::deque<VBasicOverstepPtr>& queue)
{
    if (queue.empty())
        return VInterval(0, 0, false, false);
    if (!queue.front() || !queue.back())
        ThrowNullPointer(__FILE__, __LINE__);
    const double a = queue.front()->GetAbsCoord();
    const double b = queue.back()->GetAbsCoord();
    return VInterval(std::min(a, b), std::max(a, b), true, true);
}
