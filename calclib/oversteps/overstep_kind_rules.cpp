/*
 * Turns lengths into deviation counts and applies the shared penalty rules. The amount functions
 * choose a divisor and a rounding, then pass through NearCount or UpCount; both end in
 * KindCountOf, so a double outside the integer range is never cast. The penalty functions look
 * just at the record's exclusion and restriction.
 */
#include "calclib/oversteps/overstep_kind_rules.h"

#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/km_score.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"

#include <boost/format.hpp>

#include <cmath>

namespace
{
// A rounded figure as a count: none below 0 or for NaN, the largest count
// beyond the range.
uint64_t KindCountOf(double rounded)
{
    if (std::isnan(rounded) || rounded <= 0)
        return 0;
    // The bound is 2^64, which a double holds exactly; casting a value at or above it would be
    // undefined.
    if (rounded >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(rounded);
}
} // namespace

uint64_t NearCount(double x)
{
    // Infinity gives 0 here, so KindCountOf returns its largest count just for huge finite
    // figures.
    return std::isfinite(x) ? KindCountOf(std::round(x)) : 0;
}

uint64_t UpCount(double x)
{
    return std::isfinite(x) ? KindCountOf(std::ceil(x)) : 0;
}

uint64_t NarrowAmount(double length, uint64_t degree, int32_t instruction)
{
    if (degree == 4)
        return 1;
    // A length of 9 gives 2.25, which counts 3 when rounded up and 2 to nearest.
    return instruction == INSTRUCTION_INDEX_617 ? UpCount(length * 0.25)
                                                : NearCount(length * 0.25);
}

uint64_t WidenAmount(double length, uint64_t degree)
{
    return degree == 4 ? 1 : NearCount(length * 0.25);
}

uint64_t LevelAmount(double length, uint64_t degree, int32_t instruction)
{
    if (degree == 4)
        return 1;
    // For a length of 24 the three cases give 2.4 rounded up to 3, 1.2 to 1, and 2.4 to 2.
    if (instruction == INSTRUCTION_INDEX_617)
        return UpCount(length / 10);
    if (instruction == INSTRUCTION_INDEX_436P)
        return NearCount(length / 20);
    return NearCount(length / 10);
}

uint64_t CantingAmount(double length)
{
    return NearCount(length * 0.25);
}

double SumMemberAmounts(const std::deque<VBasicOverstepPtr>& members)
{
    // Summed as a double, so large amounts lose precision beyond 2^53 rather than wrapping round.
    double sum = 0;
    for (const VBasicOverstepPtr& member : members)
        if (member)
            sum += static_cast<double>(member->GetAmount());
    return sum;
}

std::wstring MemberAmountText(const std::deque<VBasicOverstepPtr>& members)
{
    return (boost::wformat(L"%0.0f") % SumMemberAmounts(members)).str();
}

int32_t PenaltyWhenRestricted(const VBasicOverstep& overstep, int32_t points)
{
    // Exclusion is tested first, so an excluded record costs nothing even while it restricts the
    // speed.
    if (overstep.IsExcluded())
        return 0;
    return overstep.HasRestriction() ? points : 0;
}

int32_t PenaltyUnlessExcluded(const VBasicOverstep& overstep, int32_t points)
{
    return overstep.IsExcluded() ? 0 : points;
}

bool IsDetectOptionYes(const wchar_t* name)
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
        .GetOption(name)
        ->IsYes();
}
