// Norm conditions of the unbalanced acceleration ("Анп") and its rate of
// change ("Пси") of a train category. Comparisons are strict; the length of
// the run plays no part, except in the older rules with fixed thresholds,
// which ask for a window longer than 20 m as well. Built on the spot by the
// run searches of the curve window and by the overstep constructors.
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

// |value| above the norm of the category's mean acceleration in a curve of
// the radius (m).
class VAnpAverageCondition : public VOverstepCondition
{
public:
    VAnpAverageCondition(VTrainCategory category, double radius)
        : category(category), radius(radius)
    {
    }
    bool Check(double value, double length) const override;

private:
    VTrainCategory category;
    double radius;
};

// |value| above the close-to-unsafe norm of the category's mean
// acceleration in a curve of the radius (m).
class VAnpCloseToUnsafeCondition : public VOverstepCondition
{
public:
    VAnpCloseToUnsafeCondition(VTrainCategory category, double radius)
        : category(category), radius(radius)
    {
    }
    bool Check(double value, double length) const override;

private:
    VTrainCategory category;
    double radius;
};

// The older rules: |value| above a fixed threshold and |length| above 20 m.
// Passenger trains: acceleration above 0.7.
class VAnpConditionOld : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};

// Tilting trains: acceleration above 1.
class VAnpConditionTalgo : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};

// Rate above 0.6, passenger trains.
class VPsiConditionOld : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};

// Rate above 0.6, tilting trains.
class VPsiConditionTalgo : public VOverstepCondition
{
public:
    bool Check(double value, double length) const override;
};
