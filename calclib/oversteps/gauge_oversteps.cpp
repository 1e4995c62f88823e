/*
 * Answers for finished gauge records how much they count for, what penalty they carry and how they
 * read as text. The methods are const and mostly hand the fields stored at construction to shared
 * functions. Widening and narrowing re-evaluate their amount at other speeds through one helper:
 * each gives it a test that wraps its own condition, and the helper applies that test to the
 * points of the run.
 */
#include "calclib/oversteps/gauge_oversteps.h"

#include "calclib/detection/gauge_conditions.h"
#include "calclib/norms/penalty_frame.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/oversteps/overstep_kind_rules.h"

#include <boost/format.hpp>

#include <cmath>
#include <functional>

namespace
{
// The re-evaluated amount of a gauge record: the stretch between the first
// and the last point of the run that the condition of degree 3, or else of
// degree 4, still holds for over 4 m, a quarter of it rounded up.
uint64_t GaugeAmountAtSpeeds(const VBasicOverstep& record, const VExcessPtr& run,
                             const std::function<bool(uint64_t, double)>& holds)
{
    // Degree 4 counts as one, whatever the speeds or the length.
    if (record.GetDegree() == 4)
        return 1;
    // Under other instructions neither the speeds nor the points matter; a quarter of the recorded
    // length decides.
    if (GetInstructionIndex() != INSTRUCTION_INDEX_617)
        return NearCount(record.GetLength() * 0.25);
    bool found = false;
    double first = 0;
    double last = 0;
    if (run)
    {
        for (const VPoint& point : run->GetPoints())
        {
            // Only the first and the last point that pass are kept, so failing points between them
            // do not shorten the stretch. A null run, or one with no passing point, ends with an
            // amount of 0.
            if (!holds(3, point.value) && !holds(4, point.value))
                continue;
            if (!found)
                first = point.coordinate;
            last = point.coordinate;
            found = true;
        }
    }
    // Rounding up happens twice: points 8.1 m apart make a stretch of 9, a quarter of which is
    // 2.25, so the amount is 3, while exactly 8 m gives 2.
    const uint64_t stretch = found ? UpCount(std::fabs(first - last)) : 0;
    return UpCount(static_cast<double>(stretch) * 0.25);
}

std::wstring GaugeAmountText(uint64_t amount)
{
    return (boost::wformat(L"%d") % amount).str();
}

// Gauge points are judged as if each stood for a run of this length.
constexpr double GAUGE_POINT_LENGTH = 4.0;
} // namespace

uint64_t VWidenOverstep::GetAmount() const
{
    return WidenAmount(GetLength(), GetDegree());
}

int32_t VWidenOverstep::GetPenalty() const
{
    return WidenTablePenalty(*this, wearNorm);
}

std::wstring VWidenOverstep::GetAmountText() const
{
    const uint64_t amount = GetAmount();
    // A zero amount is left blank here, whereas the narrowing record prints it as 0.
    return amount == 0 ? std::wstring() : GaugeAmountText(amount);
}

uint64_t VWidenOverstep::GetAmountAtSpeeds(const VSpeeds& speeds) const
{
    return GaugeAmountAtSpeeds(*this, run,
                               [&](uint64_t degree, double value)
                               {
                                   return VWidenCondition(degree, speeds, nominalGauge, GetNorma(),
                                                          GetPassportRadius(), wearNorm)
                                       .Check(value, GAUGE_POINT_LENGTH);
                               });
}

uint64_t VNarrowOverstep::GetAmount() const
{
    return NarrowAmount(GetLength(), GetDegree(), GetInstructionIndex());
}

int32_t VNarrowOverstep::GetPenalty() const
{
    return NarrowTablePenalty(*this, is1520);
}

std::wstring VNarrowOverstep::GetAmountText() const
{
    return GaugeAmountText(GetAmount());
}

uint64_t VNarrowOverstep::GetAmountAtSpeeds(const VSpeeds& speeds) const
{
    return GaugeAmountAtSpeeds(*this, run,
                               [&](uint64_t degree, double value)
                               {
                                   return VNarrowCondition(degree, speeds, nominalGauge, GetNorma(),
                                                           GetPassportRadius(), is1520)
                                       .Check(value, GAUGE_POINT_LENGTH);
                               });
}

int32_t VOtvodWidthOverstep::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VTransitionWidthOverstep::GetPenalty() const
{
    return PenaltyUnlessExcluded(*this, 20);
}

std::wstring VDiffWidthOverstep::GetDescription() const
{
    // Without a restriction the third field is empty and the text ends with a space.
    const std::wstring speeds = HasRestriction() ? SpeedsToText(GetRestrictionSpeeds()) : L"";
    return (boost::wformat(L"%s %0.1f %s") % GetShortName() % GetValue() % speeds).str();
}

std::wstring VWidthCorrelationOverstep::GetValueText() const
{
    // The constructor has already rounded to tenths, so a correlation of 0.87 is shown as 0.90.
    return (boost::wformat(L"%1$.2f") % GetValue()).str();
}

std::wstring VWidthZeroOverstep::GetValueText() const
{
    return (boost::wformat(L"%1$.2f") % share).str();
}
