// Queues at the ends of the live chains: what the detectors and the km stage
// release waits here until the ride thread takes it after each point.
//
// VOverstepAggregator gathers the oversteps of one or more inputs in arrival
// order; VKmDataAggregator does the same for rated km records. Both are plain
// queues: Put appends, Ready/Empty/Front/Pop read the queue, Flush and Finish
// do nothing. Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/km_record.h"
#include "calclib/oversteps/overstep_lists.h"

class VOverstepAggregator : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    VOverstepAggregator() = default;
    // Logs "VOverstepAggregator: Необработанные данные..." at error level
    // when oversteps were never taken.
    ~VOverstepAggregator() override;
    VOverstepAggregator(const VOverstepAggregator&) = delete;
    VOverstepAggregator& operator=(const VOverstepAggregator&) = delete;

    void Put(const VBasicOverstepPtr& overstep) override { output.push_back(overstep); }
};

class VKmDataAggregator : public VQueuedProcessor<VRTKmDataPtr, VRTKmDataPtr>
{
public:
    void Put(const VRTKmDataPtr& km) override { output.push_back(km); }
};
