// The conditions of the level taper, of its mismatch with the plan and of
// the gauge transition. Value objects: built where they are asked, read the
// norm tables (the taper) or nothing at all. Comparisons are strict.
#pragma once

#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>

// |value| above the taper norm of the category at the speed; the length is
// not used.
class VTapCondition : public VOverstepCondition
{
public:
    VTapCondition(VTrainCategory category, int32_t speed) : category(category), speed(speed) {}
    bool Check(double value, double length) const override;

private:
    VTrainCategory category;
    int32_t speed;
};

// A mismatch of the level and plan transitions: |value| above 0.2 m/s² over
// a window longer than 20 m.
class VTapMismatchCondition : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};

// A gauge transition steeper than 1.0 mm/m once rounded to 0.1; the length
// is not used.
class VTransitionWidthCondition : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};
