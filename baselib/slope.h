// Slopes of a signal along the track over a sliding window, and the two
// calculation rules of the symmetric-base calculator, which looks at a base of
// equal length ahead of and behind each point.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"

#include <deque>

// Least-squares slope of the window, placed at the window's middle point.
// Points still in the window at the end never produce output.
class VFindLSQ : public VQueuedProcessor<VPoint, VPoint>
{
public:
    explicit VFindLSQ(double windowLength) : windowLength(windowLength) {}
    ~VFindLSQ() override;
    void Put(const VPoint& p) override;

private:
    double windowLength;
    std::deque<VPoint> window;
};

// End-to-end slope of the window, placed at the window's middle point. A
// window of one point gives NaN (0 / 0), as it comes.
class VFindOtvod : public VQueuedProcessor<VPoint, VPoint>
{
public:
    explicit VFindOtvod(double windowLength) : windowLength(windowLength) {}
    ~VFindOtvod() override;
    void Put(const VPoint& p) override;

private:
    double windowLength;
    std::deque<VPoint> window;
};

// The rules take the base length, the forward range (the centre point first,
// then the points ahead), the backward range (the points behind, ending with
// the centre point) and the output, to which each appends exactly one point
// with the centre's coordinate and identification. Both ranges empty is a
// caller's fault (std::runtime_error).

// The value of smallest magnitude within half the base on either side.
struct VAbsMinCalculator
{
    static void Calculate(double base, const std::deque<VPoint>& forward,
                          const std::deque<VPoint>& backward, std::deque<VPoint>& output);
};

// The slope between the points nearest half the base ahead and behind; 0 when
// either range is empty.
struct VOtvodCalculator
{
    static void Calculate(double base, const std::deque<VPoint>& forward,
                          const std::deque<VPoint>& backward, std::deque<VPoint>& output);
};
