// Overstep kinds found on half-waves of a signal: twist (distortion), pits
// of either rail, alignment, the express pit estimate, and the combinations
// of an alignment overstep with a twist or a pit.
//
// Twist, pit and alignment keep the slope of their half-wave (value change
// per metre between its ends; for twist and alignment less the zero line's
// change), by which two halves of one wave are told from two waves of the
// same kind (IsNear).
#pragma once

#include "baselib/wave.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

// Two records of one of these kinds are near when they overlap, or when
// their gap is at most the distance for halves of opposite slope sign (one
// wave) and at most 1 m for halves of the same sign. A slope of 0 counts as
// rising; a record of any other kind is never near.
class VDistortionOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VDistortionOverstep() = default;
    // A twist found on the wave: the measured value and length (rounded here)
    // and the degree the detector settled; speeds, restriction, closeness and
    // comments follow from the situation and the instruction in force.
    VDistortionOverstep(const VWavePtr& wave, double value, double length, uint64_t degree,
                        const VSituation& situation);
    // The short-distortion table first (below 10 m at 61-120 km/h with
    // freight at 61-90), then the distortion table; "м" raises a restricted
    // record to 100, which any restricted record gets at least.
    int32_t GetPenalty() const override;
    bool IsNear(const VBasicOverstep& other, double distance) const override;
    int32_t GetGroup() const override { return 1; }

    double slope = 0.0;
};

class VPitOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VPitOverstep() = default;
    // A pit in one rail (side -1 left, any other value right) found on the
    // wave, with the value and length the detector rounded and the degree it
    // settled; speeds, restriction, closeness, modifiers and comments follow
    // from the situation and the instruction in force.
    VPitOverstep(const VWavePtr& wave, double value, double length, int32_t side,
                 uint64_t degree, const VSituation& situation);
    // The pit table; "м", "ис" or "з" raise a restricted record to 100.
    int32_t GetPenalty() const override;
    bool IsNear(const VBasicOverstep& other, double distance) const override;
    int32_t GetGroup() const override { return 1; }
    // Degree 1 while SHOW_DEGREE1_GEOMETRY is "Да"; degrees 2 to 4 always;
    // any other degree never.
    bool IsDisplayed() const override;
    bool IsReported() const override { return IsDisplayed(); }

    double slope = 0.0;
};

class VRichOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VRichOverstep() = default;
    // An alignment deviation of one rail (side -1 left, 1 right) found on
    // the wave, with the corrected value, the full-wave length and the
    // degree the checker settled: type 13 on the alignment rail of the
    // place, else 14, 92 at a switch (outside "ЦП-617"); speeds,
    // restriction, closeness, comments and the exclusion at switches follow
    // from the situation and the instruction in force.
    VRichOverstep(const VWavePtr& wave, double richValue, double richLength, int32_t richSide,
                  uint64_t richDegree, const VSituation& situation);
    // The alignment table; "м" raises a restricted record to 100.
    int32_t GetPenalty() const override;
    bool IsNear(const VBasicOverstep& other, double distance) const override;
    int32_t GetGroup() const override { return 1; }
    // "%0.0f" with the length.
    std::wstring GetLengthText() const override;

    // A switch of the side on the record and its position-correction mark;
    // a switch whose side was corrected there, and its mark. Looked up
    // outside "ЦП-617" only.
    bool switchFound = false;
    bool switchUncorrected = false;
    bool switchSideCorrection = false;
    bool switchSideCorrectionUncorrected = false;
    // The record's side is the alignment rail of the place.
    bool onRichRail = false;
    double slope = 0.0;
};

// A pit estimate at a rail joint (side -1 left, any other value right):
// type 5 or 6, degree 0, no speeds and no a-priori attributes.
class VPitExpressOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VPitExpressOverstep() = default;
    // From the pit wave found near the joint: the wave's height as the
    // extreme values, rounded as the value; its length rounded up; absCoord
    // halfway between its ends, wherever its middle point lies.
    VPitExpressOverstep(const VWavePtr& wave, int32_t side, const VSituation& situation);
    // A record of zero size at the coordinate, where no wave was found.
    VPitExpressOverstep(double coordinate, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
};

// An alignment overstep near a twist (types 18 and 10011).
class VRichAndDistortionCombination : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VRichAndDistortionCombination() = default;
    // Of an alignment overstep and a twist, in either order (the roles come
    // from the types; raises VSimpleException when one is missing).
    VRichAndDistortionCombination(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    VBasicOverstepPtr first;
    VBasicOverstepPtr second;
};

// An alignment overstep near a pit (types 17 and 10012).
class VRichAndPitCombination : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VRichAndPitCombination() = default;
    // Of an alignment overstep and a pit, in either order.
    VRichAndPitCombination(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 100 while restricted.
    int32_t GetPenalty() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    VBasicOverstepPtr first;
    VBasicOverstepPtr second;
};
