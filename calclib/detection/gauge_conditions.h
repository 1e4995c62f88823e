// Gauge widening and narrowing conditions: is a measured track width, over a
// run of the given length, a widening (narrowing) of one degree at the speeds
// of the place? The row of the norm tables is corrected by the instruction in
// force (read at every check) before the deviation from the norm is tested.
//
// Both are plain values built per point or per test and hold copies of what
// they read.
#pragma once

#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>

class VWidenCondition : public VOverstepCondition
{
public:
    // deviationNorm: the width the deviation is measured from; tableNorm: the
    // width the table row is chosen by; wearAllowance: extra widening allowed
    // for rail wear in curves (0 where none applies).
    VWidenCondition(uint64_t degree, const VSpeeds& speeds, double deviationNorm,
                    double tableNorm, double passportRadius, double wearAllowance)
        : degree(degree), speeds(speeds), deviationNorm(deviationNorm), tableNorm(tableNorm),
          passportRadius(passportRadius), wearAllowance(wearAllowance)
    {
    }
    // False without a passenger or freight speed. A width that rounds above
    // 1548 mm is a degree-4 widening and no other; runs up to 300 m count.
    bool Check(double value, double length) const override;

private:
    uint64_t degree;
    VSpeeds speeds;
    double deviationNorm;
    double tableNorm;
    double passportRadius;
    double wearAllowance;
};

class VNarrowCondition : public VOverstepCondition
{
public:
    // sleepers1520: the sleepers and the gauge norm make a 1520 mm track.
    VNarrowCondition(uint64_t degree, const VSpeeds& speeds, double deviationNorm,
                     double tableNorm, double passportRadius, bool sleepers1520)
        : degree(degree), speeds(speeds), deviationNorm(deviationNorm), tableNorm(tableNorm),
          passportRadius(passportRadius), sleepers1520(sleepers1520)
    {
    }
    // False without a passenger or freight speed; runs shorter than 300 m
    // count.
    bool Check(double value, double length) const override;

private:
    uint64_t degree;
    VSpeeds speeds;
    double deviationNorm;
    double tableNorm;
    double passportRadius;
    bool sleepers1520;
};

// Gauge taper: |value| to two decimals plus the offset lies in the taper band
// of the speeds. No main speed is required: the band of the speeds decides.
// The length plays no part.
class VOtvodWidthCondition : public VOverstepCondition
{
public:
    VOtvodWidthCondition(const VSpeeds& speeds, double offset) : speeds(speeds), offset(offset) {}
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    double offset;
};
