// Two live elements that derive channels of the frame.
//
// VProfileCalculator integrates the measured gradient (thousandths, taken as
// an angle) into the longitudinal profile of the track, the channel
// "profile" in centimetres. The first frame of the object's life starts it
// at the GNSS altitude; each later frame adds tan(mean gradient) times the
// distance to the frame before it. With the calculation option PROFILE_TYPE
// "по нижней нити" each frame, once its successor has been computed from it,
// is lowered by half its level (profile of the lower rail); the last frame is
// released unlowered at the flush.
//
// VLevelWeightCalculator gives every frame a weight between 0 and 1 that says
// how much it belongs to a curve of its side (-1, 1, or 0 for straight
// track): 1 on the side's own curve, otherwise a share of the side's frames
// within LEVEL_WEIGHT_BASE (".debug", 50 m) ahead and behind. A frame is
// computed once frames lie more than that base ahead of it; frames further
// than the base behind the next frame to compute leave. Its Flush computes
// and releases one frame per pass, so the last frames see fewer frames
// behind them.
//
// Both run on the ride thread and live for one chain (a new chain starts the
// profile again from the GNSS altitude).
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>

class VProfileCalculator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Logs "VProfileCalculator: Необработанные данные..." when frames are
    // still held.
    ~VProfileCalculator() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    const std::deque<VRtParameterPtr>& GetPending() const { return pending; }

private:
    // Whether the profile follows the lower rail, as read under the option
    // group's stamp.
    bool LowerRail();

    bool started = false;
    std::deque<VRtParameterPtr> pending;
    uint64_t profileTypeStamp = 0;
    bool lowerRail = false;
};

class VLevelWeightCalculator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    explicit VLevelWeightCalculator(int32_t side);
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    int32_t GetSide() const { return side; }
    double GetBufferLength() const { return bufferLength; }
    const std::deque<VRtParameterPtr>& GetPending() const { return pending; }

    // The weight of the frame at index 'centre' of the frames for one side:
    // 1 on the side's curve; with frames of the side on both sides of it
    // |u - v| / (u + v), u and v the other frames behind and ahead (the
    // centre counted in both); otherwise the larger share of the side's
    // frames ahead or behind (the centre counted in both).
    static double Weight(const std::deque<VRtParameterPtr>& frames, size_t centre, int32_t side);

private:
    // The weight from the counts of the side's frames up to the centre and
    // from it on (each counting the centre), of n frames.
    static double WeightOfCounts(size_t n, size_t centre, size_t behind, size_t ahead);
    VRtFloatChannel& WeightChannel(VRtParameter& f) const;
    bool& Done(VRtParameter& f) const;
    // Index of the first frame not yet computed; pending.size() when none.
    size_t FirstUndone();
    void Compute(size_t centre);
    // The first pending frame to the output.
    void Release();

    int32_t side;
    double bufferLength;
    std::deque<VRtParameterPtr> pending;
    // The frames of the side put so far, and for each pending frame those
    // put before it: the counts behind and ahead of a centre without a walk
    // over the window for every frame.
    uint64_t sideFrames = 0;
    std::deque<uint64_t> sideBefore;
    // For each pending frame, its absCoord and whether it is computed: the
    // searches read these rather than the frames (some 3 KB each, so a
    // search over the frames met a cache miss at every step).
    struct VPendingKey
    {
        double coord = 0;
        bool done = false;
    };
    std::deque<VPendingKey> keys;
};
