// The norm condition that a run search asks of every point.
#pragma once

class VOverstepCondition
{
public:
    virtual ~VOverstepCondition() = default;
    // True when a point of this value, at this distance (metres) from the
    // first point of the open run, belongs to the run. Does not change the
    // condition.
    virtual bool Check(double value, double length) const = 0;
};
