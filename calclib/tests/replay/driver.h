// The driver of the replay kit: feeds frames to one detector the way a
// detector set does and collects what it releases.
//
// On every frame: when the km index of the coordinate differs from the
// previous frame's, the detector is flushed and drained completely; else
// when the division index differs, likewise (so a km and a division
// boundary on one frame give one flush there and a second one frame later,
// as in the sets). Then a frame inside the direction of the a-priori
// information is Put and the ready records are moved; outside it the
// detector is flushed and drained instead. At the end: Finish, drain, Flush,
// drain. Needs the process-wide situation initialised.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <vector>

namespace replaykit
{
using VFrameDetector = VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>;

class VReplayDriver
{
public:
    explicit VReplayDriver(VFrameDetector& detector);

    void Put(const VRtParameterPtr& frame);
    void Finish();

    const std::vector<VBasicOverstepPtr>& GetRecords() const { return records; }
    // Flushes at km and division changes and outside the direction.
    size_t GetFlushCount() const { return flushes; }

private:
    void MoveReady();
    void FlushAndMoveAll();
    void TakeAll();

    VFrameDetector& detector;
    std::vector<VBasicOverstepPtr> records;
    size_t flushes = 0;
    bool started = false;
    size_t lastKm = 0;
    size_t lastDivision = 0;
};

// Every frame through a new driver, then its end of data.
std::vector<VBasicOverstepPtr> Replay(VFrameDetector& detector, const std::vector<VRtParameterPtr>& frames);
} // namespace replaykit
