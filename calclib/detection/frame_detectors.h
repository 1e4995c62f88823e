// The two small frame detectors that the detector sets hold themselves:
// - VFallbackOverstepDetector marks every km of the ride, from the second
//   on, at its first frame while a measuring channel is switched off;
// - VControlSectionDetector gathers the gauge channels and the level over
//   the control sections of the a-priori information and, when the car
//   leaves a section, turns each channel with enough usable points into its
//   mean and deviation records.
// Neither releases anything on Flush or Finish: a section still open at the
// end of the data gives no records. Ride thread only; the process-wide
// situation must be initialised before the first frame.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/detection/detection_values.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <array>
#include <cstdint>

class VFallbackOverstepDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    // group: the group number of the notices (3 geometry, 4 extra); kind:
    // their type code.
    VFallbackOverstepDetector(int32_t group, uint32_t kind) : group(group), kind(kind) {}
    ~VFallbackOverstepDetector() override;
    // At the first frame of a new km, a VFallbackOverstep at its coordinate.
    void Put(const VRtParameterPtr& frame) override;

    int32_t GetGroup() const { return group; }
    uint32_t GetKind() const { return kind; }

private:
    int32_t group;
    VChangeTracker kmWindow;
    uint32_t kind;
};

class VControlSectionDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    // The channels in order: gauge, main, PPR, front and back gauge, level.
    static constexpr size_t CHANNELS = 6;
    static constexpr size_t LEVEL_CHANNEL = 5;

    VControlSectionDetector();
    ~VControlSectionDetector() override;
    void Put(const VRtParameterPtr& frame) override;

    const VControlSectionChannel& GetChannel(size_t i) const { return channels.at(i); }

private:
    // Records of a channel with more than 10 usable points; empties it.
    void Close(VControlSectionChannel& channel);

    std::array<VControlSectionChannel, CHANNELS> channels;
};
