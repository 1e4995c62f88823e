// Norm conditions of the side wear of a rail head: a wear in mm at the
// speeds of the place, on a curve of a radius (m) and a rail type. The
// instruction in force (INSTRUCTION, read at each check) chooses the
// variant; under any instruction but "ЦДИ-436/р" and "ЦП-617" no wear is an
// overstep. The length plays no part.
#pragma once

#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>

// "ЦДИ-436/р": kind 3 above 15 mm while SHOW_WEAR_OVER_15MM is on (read at
// each check), else above 17; kind 4 above the wear norm of the speeds and
// the radius; any other kind above 20 mm where the highest speed is set and
// above 40. The value is rounded half up first.
class VWearCondition436p : public VOverstepCondition
{
public:
    VWearCondition436p(int64_t kind, const VSpeeds& speeds, double radius)
        : kind(kind), speeds(speeds), radius(radius)
    {
    }
    bool Check(double value, double length) const override;

private:
    int64_t kind;
    VSpeeds speeds;
    double radius;
};

// "ЦП-617": above 18 mm (20 off rail type 4) where the highest speed is
// above 40; above 13 mm (15) on a curve of at most 350 m where the highest
// speed is above 70 or the freight speed above 60, on a wider curve above
// 80 or 70.
class VWearConditionKaz : public VOverstepCondition
{
public:
    VWearConditionKaz(const VSpeeds& speeds, double radius, int32_t railType)
        : speeds(speeds), radius(radius), railType(railType)
    {
    }
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    double radius;
    int32_t railType;
};

// The variant of the instruction in force, on the value and the length
// rounded half up.
class VWearCondition : public VOverstepCondition
{
public:
    VWearCondition(int64_t kind, const VSpeeds& speeds, double radius, int32_t railType)
        : kind(kind), speeds(speeds), radius(radius), railType(railType)
    {
    }
    bool Check(double value, double length) const override;

private:
    int64_t kind;
    VSpeeds speeds;
    double radius;
    int32_t railType;
};
