// Overstep kinds of the track gauge: widening and narrowing with their
// express estimates, the gauge taper and transition, the width difference of
// two channels, the equivalent conicity and the width channels' service
// records.
//
// Widening and narrowing keep the run of width points they were found on and
// the norms of their place; their amount and penalty follow the instruction
// in force at each call, and the width group (VW10Overstep) asks them again
// at lower trial speeds (GetAmountAtSpeeds).
#pragma once

#include "baselib/search.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

class VWidenOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWidenOverstep() = default;
    // Keeps the run, takes the degree the detector settled (0: a widening
    // that only the wear allowance excuses), then Calculate.
    VWidenOverstep(const VExcessPtr& run, uint64_t degree, const VSituation& situation);

    // Fills the record from its run as a fresh one would be filled (position,
    // value, length, norms, speeds, restriction, closeness, comments,
    // exclusion); called again when another run was merged into the
    // record's run. Type, degree and run stay, and so does a closeness to
    // degree 4 once found. On a switch a width above 1546 mm closes the
    // track ("ШК>1546"); degree 0 is excluded as close to the limit.
    void Calculate(const VSituation& situation);

    // Degree 4 counts 1, otherwise a quarter of the length to nearest.
    uint64_t GetAmount() const override;
    // Degree 0 scores 0; otherwise the widening table by the norm, the
    // length escalation and the floor of 100 while restricted.
    int32_t GetPenalty() const override;
    int32_t GetGroup() const override { return 1; }
    // Empty when the amount is 0.
    std::wstring GetAmountText() const override;
    // The amount the record would count at the trial speeds. Under "ЦП-617"
    // the stretch of the run whose points (over 4 m) would still widen to
    // degree 3 or 4, a quarter of it rounded up; degree 4 counts 1; under any
    // other instruction the record's own amount.
    uint64_t GetAmountAtSpeeds(const VSpeeds& speeds) const;

    // The larger gauge norm at the place (the record's norm holds the same).
    double nominalGauge = 0.0;
    double wearNorm = 0.0;
    VExcessPtr run;
};

class VNarrowOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VNarrowOverstep() = default;
    // Keeps the run, takes the degree the detector settled, then Calculate.
    VNarrowOverstep(const VExcessPtr& run, uint64_t degree, const VSituation& situation);

    // Fills the record from its run as a fresh one would be filled (position,
    // value, length, norms, speeds, restriction, closeness, comments,
    // exclusion); called again when another run was merged into the
    // record's run. Type, degree and run stay, and so does a closeness to
    // degree 4 once found.
    void Calculate(const VSituation& situation);

    // Degree 4 counts 1, otherwise a quarter of the length, rounded up
    // under "ЦП-617" and to nearest under any other instruction.
    uint64_t GetAmount() const override;
    // The 1520 mm table on such track up to 200 km/h, else the narrowing
    // table; the length escalation and the floor of 100 while restricted.
    int32_t GetPenalty() const override;
    int32_t GetGroup() const override { return 1; }
    std::wstring GetAmountText() const override;
    // As VWidenOverstep::GetAmountAtSpeeds with the narrowing condition.
    uint64_t GetAmountAtSpeeds(const VSpeeds& speeds) const;

    // The smaller gauge norm at the place (the record's norm holds the same).
    double nominalGauge = 0.0;
    // The sleepers and the gauge norm make a 1520 mm track.
    bool is1520 = false;
    VExcessPtr run;
};

class VWidenExpress : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWidenExpress() = default;
    // As VNarrowExpress, the value from the widest point.
    VWidenExpress(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 5; }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};

class VNarrowExpress : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VNarrowExpress() = default;
    // The express estimate of a narrowing over the run, before its degree is
    // known: the ends corrected by the ride's coordinate correction (the
    // comment "неточная координата" while it has no binding), the track
    // closed for passenger, freight and empty freight trains.
    VNarrowExpress(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 5; }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};

// Gauge taper.
class VOtvodWidthOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VOtvodWidthOverstep() = default;
    // A taper over the run. At a switch or an expansion device it is
    // excluded for that and restricts nothing; elsewhere the speeds are
    // lowered by 5 km/h while the taper is over its norm, and one that
    // restricts nothing is excluded as close to the limit.
    VOtvodWidthOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    int32_t GetPenalty() const override;
    bool IsDisplayed() const override { return true; }
    bool IsReported() const override { return true; }
};

class VTransitionWidthOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VTransitionWidthOverstep() = default;
    // The steepest width slope of the run (93) to 0.1 mm/m; no restriction.
    // On a switch or an expansion device it is excluded for that.
    VTransitionWidthOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // 20, 0 only when excluded.
    int32_t GetPenalty() const override;
};

// Difference of the width channels.
class VDiffWidthOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VDiffWidthOverstep() = default;
    // The largest difference of the run to whole millimetres, at the point
    // of the largest value; no restriction.
    VDiffWidthOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    // "%s %0.1f %s": short name, value and, while restricted, the
    // restriction speeds as the instruction in force writes them.
    std::wstring GetDescription() const override;
};

class VEquivalentConicityOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VEquivalentConicityOverstep() = default;
    // The largest conicity of the run to two decimals, at the point of the
    // largest value, against EQUIVALENT_CONICITY_THRESHOLD (the calculation
    // options must be loaded); no restriction, no a-priori attributes.
    VEquivalentConicityOverstep(const VExcessPtr& run, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
};

// Correlation of the width channels too low.
class VWidthCorrelationOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWidthCorrelationOverstep() = default;
    // From begin to end, at the larger of them less 1 m, the correlation to
    // one decimal under the channel's type code; degree 0, the movement
    // direction and car orientation of the situation.
    VWidthCorrelationOverstep(double begin, double finish, double correlation, uint32_t kind,
                              const VSituation& situation);
    int32_t GetGroup() const override { return 3; }
    bool IsDisplayed() const override { return false; }
    bool IsReported() const override { return false; }
    // "%1$.2f" with the value.
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};

// Share of zero width readings too high.
class VWidthZeroOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWidthZeroOverstep() = default;
    // At x, the mean offset to one decimal under the channel's type code,
    // kept as the share too; length 1, degree 0, the comment extra formatted
    // "%1$.2f", the movement direction and car orientation of the situation.
    VWidthZeroOverstep(double x, double mean, double extra, uint32_t kind,
                       const VSituation& situation);
    int32_t GetGroup() const override { return 3; }
    bool IsDisplayed() const override { return false; }
    bool IsReported() const override { return false; }
    // "%1$.2f" with the share.
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }

    double share = 0.0;
};
