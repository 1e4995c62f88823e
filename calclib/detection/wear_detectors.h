// Live detectors of the side wear of the rail head:
// - VWearOverstepDetector judges the wear of the outer rail of a curve (the
//   rail chosen by the frame's curve side) against the norms of the
//   instruction in force and reports each run that breaks them; beside them
//   it reports runs above DISPLAY_WEAR_RANGE that break nothing, which the
//   record marks as close to the limit and excludes. A run with a corrupt
//   or side-track point is dropped.
// - VWearExpressDetector reports every run of one rail where the wear
//   reaches EXPRESS_WEAR_THRESHOLD. Its Flush does nothing: a run still open
//   at the end of the data is never reported.
// Ride thread only; the detection options and the situation must be loaded
// (their singletons' errors otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>

class VSituation;

class VWearOverstepDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>,
                              public VDataIn<VPoint>
{
public:
    VWearOverstepDetector();
    ~VWearOverstepDetector() override;
    // The wear of the frame's curve-side rail, into the point input.
    void Put(const VRtParameterPtr& frame) override;
    // One wear point.
    void Put(const VPoint& point) override;
    // Closes both runs and reports them.
    void Flush() override;
    void Finish() override {}

private:
    void Collect();

    const VSituation& situation;
    VFindExcess wearFinder;
    VFindExcess displayFinder;
};

class VWearExpressDetector : public VRailSideDetector
{
public:
    // Reads the threshold once.
    explicit VWearExpressDetector(int32_t side);
    ~VWearExpressDetector() override;
    void Put(const VRtParameterPtr& frame) override;

private:
    VFindExcess finder;
    VRangeCondition condition;
};
