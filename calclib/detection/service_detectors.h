// Checks of the measuring system itself, run by the service set over the
// whole ride and reported once, at its Finish:
// - VCorrelationVerificator: a gauge channel of the car (main, PPR, front,
//   back) whose readings do not follow the gauge used for detection;
// - VWidthZeroDetector: a gauge channel whose zero has drifted from that
//   gauge on straight track;
// - VWheelDiameterDetector: the mean coordinate error that the correction by
//   track markers found, which betrays a wrong wheel diameter.
// Flush does nothing; during the ride nothing is reported. Ride thread only;
// the wheel-diameter Finish holds the coordinate-correction lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/statistics.h"
#include "calclib/live/joint_calculator.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <array>
#include <cstdint>

// The four gauge channels in the order main, PPR, front, back.
constexpr size_t SERVICE_WIDTH_CHANNELS = 4;

// A reading that can enter the ride's sums: not marked corrupt and a number.
bool IsServiceUsable(const VPoint& point);

// The ride's last coordinate, rounded to a whole metre towards the one
// stored before (floor while growing, ceil otherwise); the first coordinate
// is stored as it is, and a stored 0 counts as none.
void UpdateServiceCoord(double& stored, double x);

// A channel is reported when more than 10,000 pairs were gathered and its
// correlation is below 0.9; a correlation that is not a number (a stuck
// channel has no variance) counts as 0.
bool IsCorrelationReported(uint64_t pairs, double correlation);

class VCorrelationVerificator : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    ~VCorrelationVerificator() override;
    void Put(const VRtParameterPtr& frame) override;
    // A VWidthCorrelationOverstep of each reported channel at the last
    // coordinate, each logged at warning level with its description.
    void Finish() override;
    const VCorrelation& GetCorrelation(size_t channel) const { return correlations.at(channel); }

private:
    std::array<VCorrelation, SERVICE_WIDTH_CHANNELS> correlations;
    double last = 0;
};

class VWidthZeroDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    ~VWidthZeroDetector() override;
    // Off the detected curves (curveSide 0), gauge minus channel of every
    // switched-on channel with both readings usable.
    void Put(const VRtParameterPtr& frame) override;
    // A VWidthZeroOverstep of each channel with more than 1000 differences
    // whose mean lies more than 2 mm off, logged at warning level.
    void Finish() override;
    const VJointOffsetStatistics& GetStatistics(size_t channel) const { return statistics.at(channel); }
    double GetLastCoord() const { return last; }

private:
    std::array<VJointOffsetStatistics, SERVICE_WIDTH_CHANNELS> statistics;
    double last = 0;
    // The channels' switches as read under the option group's stamp.
    uint64_t switchesStamp = 0;
    std::array<bool, SERVICE_WIDTH_CHANNELS> switchedOn{};
};

class VWheelDiameterDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    ~VWheelDiameterDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    // With a marker binding of the correction model: one
    // VWheelDiameterOverstep of its coordinate error at the last coordinate.
    void Finish() override;
    double GetLastCoord() const { return last; }

private:
    double last = 0;
};
