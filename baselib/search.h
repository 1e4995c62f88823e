// Run, constant-step and extremum search over streams of points. Each is a
// processor of the chain framework (see data_chain.h for the contract).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/interval.h"
#include "baselib/overstep_condition.h"
#include "baselib/points.h"
#include "baselib/search_records.h"

#include <boost/shared_ptr.hpp>
#include <deque>

using VExcessPtr = boost::shared_ptr<VExcess>;
using VExtremumPtr = boost::shared_ptr<VExtremum>;

// Collects runs of consecutive points that satisfy a condition. Only an
// output side: its Put takes the condition too.
class VFindExcess : public VDataOut<VExcessPtr>
{
public:
    VFindExcess() = default;

    // A point that fails the condition closes the open run and is dropped: it
    // never starts a run.
    void Put(const VPoint& p, const VOverstepCondition& condition);
    // The same, collecting a second channel alongside.
    void Put(const VPoint& p, const VOverstepCondition& condition, const VPoint& paired);

    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VExcessPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    // Closes the open run.
    void Flush() override;
    // No run open and none waiting to be taken: a flush would give nothing.
    bool Idle() const { return run.empty() && output.empty(); }

private:
    bool Accept(const VPoint& p, const VOverstepCondition& condition);

    std::deque<VPoint> run;
    std::deque<VPoint> paired;
    std::deque<VExcessPtr> output;
};

// The value lies in one range and the run length in another.
class VRangeCondition : public VOverstepCondition
{
public:
    VRangeCondition(const VInterval& valueRange, const VInterval& lengthRange)
        : valueRange(valueRange), lengthRange(lengthRange)
    {
    }
    bool Check(double value, double length) const override;

private:
    VInterval valueRange;
    VInterval lengthRange;
};

// Collapses each step of a stepwise-constant signal into its middle point.
// A step longer than the maximum length means a stuck signal: it is reported
// once and the filter passes every later point unchanged.
class VConstantFilter : public VQueuedProcessor<VPoint, VPoint>
{
public:
    VConstantFilter(double maxLength, bool active) : maxLength(maxLength), active(active) {}

    void Put(const VPoint& p) override;
    // Emits the middle point of the open step.
    void Flush() override;

    bool IsActive() const { return active; }

private:
    std::deque<VPoint> run;
    double maxLength;
    bool active;
};

// Finds local maxima and minima. A point is examined once, when the window
// reaches far enough past it; Flush does nothing, so owners must call Finish
// to get the extrema near the end of the data.
class VFindExtremum : public VQueuedProcessor<VPoint, VExtremumPtr>
{
public:
    VFindExtremum(double radius, double halfWindow) : radius(radius), halfWindow(halfWindow) {}
    ~VFindExtremum() override;

    void Put(const VPoint& p) override;
    // Examines what remains and empties the window.
    void Finish() override;

private:
    void Examine();
    void Append(const VPoint& p);
    size_t WindowSize() const { return block ? block->points.size() - first : 0; }
    const VPoint* Window() const { return block->points.data() + first; }

    double radius;
    double halfWindow;
    // The window is the block's points from 'first' on. The extrema share
    // the block: points are only appended, within its capacity, and a full
    // block is followed by a new one that starts with a copy of the window.
    boost::shared_ptr<VPointBlock> block;
    size_t first = 0;
    // The index in the block of the latest point whose coordinate is not at
    // or above (at or below) the one before it: from there on the
    // coordinates never fall (rise).
    size_t riseBreak = 0;
    size_t fallBreak = 0;
    // The block's points before this index all lie within the examined
    // coordinates (once there are any): the range only widens, so the next
    // examination looks from here on.
    size_t examinedTo = 0;
    // The coordinates examined so far.
    double examinedLow = 0;
    bool examinedLowSet = false;
    double examinedHigh = 0;
    bool examinedHighSet = false;
};
