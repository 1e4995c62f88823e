// Norm conditions of the unbalanced acceleration ("Анп") and its rate of
// change ("Пси") of a train category. Comparisons are strict; the length of
// the run plays no part. Built on the spot by the run searches of the curve
// window and by the overstep constructors.
#pragma once

#include "baselib/overstep_condition.h"
#include "calclib/aprinfo/speeds.h"

// |value| above the horizontal acceleration norm of the category in a curve
// of the radius (m).
class VAnpHorizontalCondition : public VOverstepCondition
{
public:
    VAnpHorizontalCondition(VTrainCategory category, double radius)
        : category(category), radius(radius)
    {
    }
    bool Check(double value, double length) const override;

private:
    VTrainCategory category;
    double radius;
};

// |value| above the rate norm of the category.
class VPsiCondition : public VOverstepCondition
{
public:
    explicit VPsiCondition(VTrainCategory category) : category(category) {}
    bool Check(double value, double length) const override;

private:
    VTrainCategory category;
};
