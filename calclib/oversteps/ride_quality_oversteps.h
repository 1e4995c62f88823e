// Overstep kinds of ride quality: body accelerations, the comfort index,
// impulses, their summary, and profile irregularities.
#pragma once

#include "baselib/search.h"
#include "calclib/oversteps/basic_overstep.h"

class VAprinfo;

#include <string>

// "%d км %0.0f м %s %s %s %s %s %s %s": km and metres of the way coordinate,
// short name, degree, value, length, amount, restriction and list comment;
// the empty degree and list comment keep their blanks.
class VAccelerationHorizontalOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VAccelerationHorizontalOverstep() = default;
    // Live: the run with its companion run of the paired channel, whose
    // largest magnitude becomes the comment "Макс.нер.N"; norm 0.2, the
    // speeds of the place, no restriction.
    VAccelerationHorizontalOverstep(const VExcessPtr& run, const VSituation& situation);
    // Over a loaded data set: position, values and length only.
    VAccelerationHorizontalOverstep(const VExcessPtr& run, const VAprinfo& aprinfo);
    int32_t GetGroup() const override { return 2; }
    std::wstring GetDescription() const override;
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};

class VAccelerationVerticalOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VAccelerationVerticalOverstep() = default;
    // Live: the run with its companion run of the paired channel, whose
    // largest magnitude becomes the comment "Макс.нер.N"; norm 0.2, the
    // speeds of the place, no restriction.
    VAccelerationVerticalOverstep(const VExcessPtr& run, const VSituation& situation);
    // Over a loaded data set: position, values and length only.
    VAccelerationVerticalOverstep(const VExcessPtr& run, const VAprinfo& aprinfo);
    int32_t GetGroup() const override { return 2; }
    std::wstring GetDescription() const override;
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};

// A run of the comfort indicator above 10 (20001): value the larger
// magnitude of its extremes, to whole units; no degree.
class VComfortIndicatorDiscreteOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VComfortIndicatorDiscreteOverstep() = default;
    VComfortIndicatorDiscreteOverstep(const VExcess& run, const VAprinfo& aprinfo);
    int32_t GetGroup() const override { return 2; }
};

// An impulse irregularity of one rail on a base of 0.2, 0.7, 1.0 or 1.5 m
// (type 0): value the largest of the run to hundredths, the norm the
// threshold of the base at the highest speed; "свар.ст." near a welded
// joint.
class VImpulseOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VImpulseOverstep() = default;
    VImpulseOverstep(const VExcess& run, int32_t side, bool welded, int32_t base,
                     const VAprinfo& aprinfo);
    int32_t GetGroup() const override { return 2; }

    // 2, 7, 10 or 15 (tenths of a metre); the side is the record's own.
    int32_t base = 0;
};

// A run of the summary body acceleration above 1.1 (20002): value the
// larger magnitude of its extremes to hundredths, degree 2 to 4 by its
// condition (1 when none holds).
class VSummaryAccelerationOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VSummaryAccelerationOverstep() = default;
    VSummaryAccelerationOverstep(const VExcess& run, const VAprinfo& aprinfo);
    int32_t GetGroup() const override { return 2; }
};

// The degree bands of the summary body acceleration: 2 over (1.1, 2.3],
// 3 over (2.3, 3], 4 above 3; any other degree holds up to 1.1. The
// length is not read.
class VSummmaryAccelerationCondition : public VOverstepCondition
{
public:
    explicit VSummmaryAccelerationCondition(int32_t degree) : degree(degree) {}
    bool Check(double value, double length) const override;

private:
    int32_t degree;
};

// Irregularity of the longitudinal profile (90); no degree, no penalty.
class VProfileOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VProfileOverstep() = default;
    // The run of profile differences over the stretch from first to last:
    // "П" or "В" by the profile limits of the set speeds, else close to
    // the limit and excluded. No restriction.
    VProfileOverstep(const VExcessPtr& run, const VPoint& first, const VPoint& last,
                     const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    // 0 when excluded; 4 when the profile condition of kind 2 holds at the
    // set speeds, else 3 when that of kind 1 holds, else 0.
    int32_t GetStatusLevel() const override;
    bool IsDisplayed() const override { return true; }
    bool IsReported() const override { return true; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};
