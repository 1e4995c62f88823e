// Detectors of long irregularities:
// - VProfileOverstepDetector collects the profile-difference signal over one
//   half-wave (between two sign changes; 0 counts as positive) and reports
//   the strongest run in it that breaks a profile condition of kind 0, 1 or
//   2 at the set speeds, at least 5 m long and without a flagged point. A
//   run still open at the end of the half-wave is not considered.
// - VAccelerationOverstepDetector finds runs of body accelerations above 0.2
//   where the highest set speed is above 140 km/h and reports those longer
//   than ACCELERATION_LENGTH: horizontal ones off zero-line curves, vertical
//   ones only under ENABLE_ACCELERATIONS_VERTICAL_DETECTOR.
// Flush closes what is open; Finish does nothing. Ride thread only; the
// options and the situation must be loaded (their singletons' errors
// otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"
#include "baselib/search.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <deque>

class VProfileOverstepDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    ~VProfileOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    // Processes the half-wave held.
    void Flush() override { ProcessHalfWave(); }
    void Finish() override {}

    // Reports the strongest run of the held half-wave and empties it.
    void ProcessHalfWave();

private:
    std::deque<VPoint> buffer;
};

class VAccelerationOverstepDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    ~VAccelerationOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void Finish() override {}

private:
    void DrainVertical();
    void DrainHorizontal();

    VFindExcess verticalFinder;
    VFindExcess horizontalFinder;
};
