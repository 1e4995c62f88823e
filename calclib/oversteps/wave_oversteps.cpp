/*
 * Gives the wave records their penalties, nearness, display rule and length text. Penalties come
 * from a table per kind, or for the combinations from the restriction alone, while nearness for
 * twist, pit and alignment goes through one shared template that relies on the slope stored in the
 * record.
 */
#include "calclib/oversteps/wave_oversteps.h"

#include "calclib/norms/penalty_frame.h"
#include "calclib/oversteps/overstep_kind_rules.h"

#include <boost/format.hpp>

namespace
{
// Halves of the same slope sign join only this close.
constexpr double SAME_SLOPE_GAP = 1.0;

int32_t HalfWaveSign(double slope)
{
    return slope >= 0 ? 1 : -1;
}

// Kind is the record's own class; other must be of it too.
template <class Kind>
bool HalfWavesNear(const Kind& self, const VBasicOverstep& other, double distance)
{
    // A record of another class fails the cast and is never near, whatever its position.
    const auto* same = dynamic_cast<const Kind*>(&other);
    if (!same)
        return false;
    // With distance 5 and a gap of 3, slopes 0.4 and -0.3 are near; 0.4 and 0 share a sign, so 3
    // exceeds the 1 allowed.
    const double allowed =
        HalfWaveSign(self.slope) == HalfWaveSign(same->slope) ? SAME_SLOPE_GAP : distance;
    return self.Overlaps(other) || self.GetGap(other) <= allowed;
}
} // namespace

int32_t VDistortionOverstep::GetPenalty() const
{
    return DistortionTablePenalty(*this);
}

bool VDistortionOverstep::IsNear(const VBasicOverstep& other, double distance) const
{
    return HalfWavesNear(*this, other, distance);
}

int32_t VPitOverstep::GetPenalty() const
{
    return PitTablePenalty(*this);
}

bool VPitOverstep::IsNear(const VBasicOverstep& other, double distance) const
{
    return HalfWavesNear(*this, other, distance);
}

bool VPitOverstep::IsDisplayed() const
{
    const uint64_t degree = GetDegree();
    if (degree == 1)
        return IsDetectOptionYes(L"SHOW_DEGREE1_GEOMETRY");
    return degree >= 2 && degree <= 4;
}

int32_t VRichOverstep::GetPenalty() const
{
    return RichTablePenalty(*this);
}

bool VRichOverstep::IsNear(const VBasicOverstep& other, double distance) const
{
    return HalfWavesNear(*this, other, distance);
}

std::wstring VRichOverstep::GetLengthText() const
{
    return (boost::wformat(L"%0.0f") % GetLength()).str();
}

int32_t VRichAndDistortionCombination::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}

int32_t VRichAndPitCombination::GetPenalty() const
{
    return PenaltyWhenRestricted(*this, 100);
}
