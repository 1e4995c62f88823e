/*
 * Decides whether a value over a length is an overstep. For pits, twists and alignment, DegreeBand
 * finds the norm row by degree, speeds and length, and HoldsRounded tests the rounded value
 * against it; level and joint pits look up their own rows. The other conditions compare with
 * constants or with limits from the options. Option limits are read in the constructors, so a
 * later change of the options does not reach a condition already built.
 */
#include "calclib/detection/overstep_conditions.h"

#include "baselib/singleton.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/norms/norm_rows.h"
#include "calclib/options/calc_options.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
double RoundHalfUpForCondition(double x)
{
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2. Whether the absolute value
    // is taken before or after this call therefore matters.
    return std::floor(x + 0.5);
}

// The length the pit and twist tables are asked with: whole metres, at
// least 1.
double NormLookupLength(double length)
{
    // A length of 12.5 is looked up as 13, and 0.3, which rounds to 0, as 1.
    return std::max(RoundHalfUpForCondition(std::fabs(length)), 1.0);
}

bool AccelerationAboveNorm(const VSpeeds& speeds, double value)
{
    return IsSpeedHigher(speeds.GetMaxSpeed(), 140) && std::fabs(value) > 0.2;
}

// The band of the degree in the norm table of a kind (the finder given the
// instruction, or the one that reads the instruction in force) for the speeds
// and the length; null without a main speed, where no value holds (and the
// instruction is not read).
template <const VInterval& (*FindGiven)(int64_t, const VSpeeds&, double, bool),
          const VInterval& (*FindRead)(int64_t, const VSpeeds&, double)>
const VInterval* DegreeBand(uint64_t degree, const VSpeeds& speeds, double length,
                            std::optional<bool> instruction617)
{
    if (!speeds.HasMainSpeed())
        return nullptr;
    const double lookup = NormLookupLength(length);
    const auto d = static_cast<int64_t>(degree);
    // The result points at the row the finder returned, not at a copy, so the caller must not free
    // it.
    return instruction617 ? &FindGiven(d, speeds, lookup, *instruction617)
                          : &FindRead(d, speeds, lookup);
}

// The value, rounded as oversteps are, lies in the band.
bool HoldsRounded(const VInterval* band, double value)
{
    return band != nullptr && band->Contains(RoundOverstepValue(value));
}

const VCalcOptions& ConditionCalcOptions()
{
    return VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
}
} // namespace

bool VPitCondition::Check(double value, double length) const
{
    // The finder is named twice because DegreeBand's parameter types pick the overload: first the
    // one taking the instruction, then the one that reads it.
    return HoldsRounded(DegreeBand<FindPitNorm, FindPitNorm>(degree, speeds, length, instruction617),
                        value);
}

const VInterval* VPitCondition::FindNorm(uint64_t degree, const VSpeeds& speeds, double length,
                                         bool instruction617)
{
    return DegreeBand<FindPitNorm, FindPitNorm>(degree, speeds, length, instruction617);
}

bool VDistortionCondition::Check(double value, double length) const
{
    return HoldsRounded(
        DegreeBand<FindGeometryNorm, FindGeometryNorm>(degree, speeds, length, instruction617),
        value);
}

bool VLevelCondition::Check(double value, double length) const
{
    // A run of exactly 1000 m is still tested.
    if (!speeds.HasMainSpeed() || length > 1000)
        return false;
    const VInterval& norm =
        instruction617 ? FindLevelNorm(static_cast<int64_t>(degree), speeds, *instruction617)
                       : FindLevelNorm(static_cast<int64_t>(degree), speeds);
    return norm.Contains(std::fabs(RoundLevelValue(value)));
}

bool VInsulatedJointPitCondition::Check(double value, double) const
{
    if (!speeds.HasMainSpeed())
        return false;
    return FindJointPitNorm(static_cast<int64_t>(degree), speeds)
        .Contains(RoundHalfUpForCondition(value));
}

bool VCantingCondition::Check(double value, double) const
{
    const double upper = 100.0 / 11;
    // The limits are about 3.23 and 1.64. At a level of 90, a value of 3 is an overstep when
    // alignmentRail is 0, but not otherwise.
    const double lower = level > 85 && !alignmentRail ? 100.0 / 31 : 100.0 / 61;
    return value > upper || value < lower;
}

bool VAccelerationHorizontalCondition::Check(double value, double) const
{
    return AccelerationAboveNorm(speeds, value);
}

bool VAccelerationVerticalCondition::Check(double value, double) const
{
    return AccelerationAboveNorm(speeds, value);
}

VEquivalentConicityCondition::VEquivalentConicityCondition()
    : interval(ConditionCalcOptions().GetOption(L"EQUIVALENT_CONICITY_THRESHOLD")->GetDouble(),
               NORM_MAX, false, false)
{
}

bool VEquivalentConicityCondition::Check(double value, double) const
{
    // 0.256 becomes 0.26 before the comparison, so a value just under the threshold can round up
    // past it.
    return interval.Contains(std::floor(std::fabs(value) * 100 + 0.5) / 100);
}

namespace
{
double DiffWidthLimit(bool fixedLimit)
{
    // The fixed limit returns before the options are touched, so it works even while they are not
    // loaded.
    if (fixedLimit)
        return 5;
    const VOptionPtr option = ConditionCalcOptions().GetOption(L"MAX_DIFF_WIDTH");
    // These texts must be caught before GetDouble, which needs a number.
    if (option->Is(L"ЦДИ-436/р") || option->Is(L"-"))
        return 5;
    return option->GetDouble();
}
} // namespace

VDiffWidthCondition::VDiffWidthCondition(bool fixedLimit)
    : interval(DiffWidthLimit(fixedLimit), NORM_MAX, false, false)
{
}

bool VDiffWidthCondition::Check(double value, double) const
{
    // With a limit of 5, a difference of 5.4 rounds to 5 and passes, while 5.5 or -5.5 becomes 6
    // and is an overstep.
    return interval.Contains(RoundHalfUpForCondition(std::fabs(value)));
}

bool VRichCondition::Check(double value, double length) const
{
    return HoldsRounded(DegreeBand<FindRichNorm, FindRichNorm>(degree, speeds, length, instruction617),
                        value);
}

const VInterval* VRichCondition::FindNorm(uint64_t degree, const VSpeeds& speeds, double length,
                                          bool instruction617)
{
    return DegreeBand<FindRichNorm, FindRichNorm>(degree, speeds, length, instruction617);
}

bool VJaggyProfileCondition::Check(double value, double) const
{
    const int32_t top = speeds.GetMaxSpeed();
    double limit = 0;
    if (kind != 0 && kind != 1 && kind != 2)
        return false;
    // Speeds are whole numbers, so no speed falls between the bands at 100 and 101. Kind 0 has no
    // limit in the upper band and ends in the final else.
    if (top >= 61 && top <= 100)
        limit = kind == 2 ? 60 : (kind == 1 ? 50 : 40);
    else if (top >= 101 && top <= 250 && kind != 0)
        limit = kind == 2 ? 50 : 40;
    else
        return false;
    // Rounding comes before the absolute value, so the signs differ at halves: against a limit of
    // 60, 60.5 becomes 61 and holds, while -60.5 becomes -60 and does not.
    return std::fabs(RoundHalfUpForCondition(value)) > limit;
}
