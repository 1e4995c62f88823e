// The three live elements of a rail joint.
//
// One joint is seen by several measuring systems of the car (the optical,
// magnetic and PPR gaps, the PPR steps and the joint marks of the frame's
// button flags 13 and 14), each at its own place on the car, so one joint
// shows up on several neighbouring frames:
// - VJointCalculator gathers those frames into a group and moves every
//   measurement onto the frame nearest the group's mean position, keeping
//   statistics of how far each system was off (logged when it is destroyed);
// - VJointValidator marks the gap channels hand-corrupt unless at least two
//   systems saw a joint on the frame;
// - VJointDetector reports every valid optical gap to the situation.
//
// In every joint channel a value of 0 or more means that a joint was
// measured; a negative value means none. All three run on the ride thread and
// live for one chain; each logs its class name followed by
// ": Необработанные данные..." at error level when frames are still held at
// destruction.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

// The joint channels in the order of the statistics: left and right joint
// marks, PPR gaps, PPR vertical and horizontal steps, optical gaps, magnetic
// gaps (left before right in each pair).
constexpr size_t JOINT_CHANNEL_COUNT = 12;

// Whether the frame carries a joint in channel i (a mark set, a value >= 0).
bool HasJointIn(const VRtParameter& frame, size_t channel);
// Either mark set or any of the ten channels at 0 or more.
bool IsAnyFrameFlagged(const VRtParameter& frame);

// Running count, sum and population variance of the offsets of one channel.
struct VJointOffsetStatistics
{
    uint64_t count = 0;
    double sum = 0;
    double variance = 0;

    void Add(double offset);
    // sum / count; 0 when nothing was added.
    double Mean() const;
    // sqrt(variance / count); 0 when nothing was added.
    double Spread() const;
};

class VJointCalculator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Logs the phasing statistics ("Фазировка стыков:", debug level).
    ~VJointCalculator() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    const std::deque<VRtParameterPtr>& GetPending() const { return pending; }
    const std::array<VJointOffsetStatistics, JOINT_CHANNEL_COUNT>& GetStatistics() const
    {
        return statistics;
    }

private:
    void ProcessGroup();

    std::deque<VRtParameterPtr> pending;
    std::array<VJointOffsetStatistics, JOINT_CHANNEL_COUNT> statistics;
};

class VJointValidator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VJointValidator() override;
    void Put(const VRtParameterPtr& frame) override;
};

// Reports optical gaps that are measured and not hand-corrupt to the
// situation (VSituation::CorrectInsulatedJoint), side -1 left, 1 right.
class VJointDetector : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VJointDetector() override;
    void Put(const VRtParameterPtr& frame) override;
};
