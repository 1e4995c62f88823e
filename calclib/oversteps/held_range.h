// What a detector still holds back: the smallest and the largest rounded
// coordinate (VBasicOverstep::GetAbsCoord) of the records it keeps and may
// yet give. The km processor keeps a km while such a record may still be
// one of that km's, so that every record finds its km however long a
// detector holds it.
#pragma once

#include <algorithm>

struct VHeldRange
{
    bool any = false;
    double min = 0;
    double max = 0;

    // A coordinate that is no number widens nothing.
    void Add(double x)
    {
        if (!(x == x))
            return;
        min = any ? std::min(min, x) : x;
        max = any ? std::max(max, x) : x;
        any = true;
    }
    void Add(const VHeldRange& other)
    {
        if (other.any)
        {
            Add(other.min);
            Add(other.max);
        }
    }
};

// A detector (or set of detectors) that keeps records back for a while.
class VOverstepHolder
{
public:
    virtual VHeldRange GetHeldRange() const = 0;

protected:
    ~VOverstepHolder() = default;
};
