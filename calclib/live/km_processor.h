// The km processor cuts the stream of processed frames into km records.
//
// Frames come from the live chain, oversteps from the detector chain. A
// frame first passes the curve delay, which holds the frames of a curve
// until the first straight-track frame arrives (so a curve reaches the km
// records whole), then opens a new record whenever the packed km and
// division index changes (a change of division inside one km opens a second
// record of that km; frames outside the km list share one record). With
// EXPAND_VISIBLE_RANGE "Да" a new record also gets the last 15 m of frames
// before it, and the previous record the first 30 m after it.
//
// While a record waits in the queue, its frames are kept packed
// (VRtPackedFrame): the queue spans some 3 km, and on a ride whose
// coordinate correction holds back 10 km of frames the two would otherwise
// keep 13 km of whole frames at once. Front unpacks the frames into the
// record; frames placed in a record after its Front go in as copies. Every
// frame of a record is thus its own: no processor and no other record holds
// it, and nothing changes it once the record has left, so that another
// thread may read the frames of a record that has left as they are.
//
// Oversteps wait in a pending list until a queued record of their km index
// holds frames spanning more than 0 m. Records are released (Ready) only
// once two newer records exist and the newest opened more than 2000 m away,
// and only while no record that the detectors still hold back (the range the
// owner sets with SetHeldRange) may be one of the oldest record's: a
// detector may hold a record far longer than 2000 m of travel (a cluster of
// twists that keeps growing), and a record whose km has left would be lost;
// at the end of a section the owner flushes and drains the queue through
// Empty, Front and Pop, while the recent frames and the pending oversteps
// carry over into the next section. Each overstep still pending at
// destruction is logged.
//
// Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/oversteps/held_range.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/live/km_record.h"
#include "calclib/live/packed_frame.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

// Holds the frames of a curve (GetFrameCurveSide not 0) until a straight
// frame arrives, then releases them all, oldest first; Flush releases
// everything held. A curve spanning more than 10 km is released as it
// stands (logged once per curve), so that a curve side that never ends
// cannot hold the frames of a whole ride.
class VRtParameterCurveDelay : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    std::deque<VRtParameterPtr> pending;
    // The curve being held was cut at the limit already.
    bool cutCurve = false;
};

class VRTKmProcessor : public VDataIn<VRtParameterPtr>,
                       public VDataIn<VBasicOverstepPtr>,
                       public VDataOut<VRTKmDataPtr>
{
public:
    VRTKmProcessor();
    ~VRTKmProcessor() override;

    void Put(const VRtParameterPtr& frame) override;
    void Put(const VBasicOverstepPtr& overstep) override;

    // More than 2 records queued, the oldest and newest opened more than
    // 2000 m apart, and nothing held that may belong to the oldest.
    bool Ready() const override;
    bool Empty() const override { return kms.empty(); }
    // The oldest record with all its frames.
    const VRTKmDataPtr& Front() override;
    void Pop() override { kms.pop_front(); }
    // Places every frame the curve delay holds; the queue stays for the
    // owner to drain.
    void Flush() override;
    void Finish() override {}

    uint64_t GetPendingOverstepCount() const { return pending.size(); }

    // Where the records lie that the detectors feeding this processor still
    // hold back; nothing until set. A held record before the opening frame
    // of the record that follows the oldest, in the direction of travel, or
    // within a metre past it (the held coordinates are rounded), keeps the
    // oldest record.
    void SetHeldRange(const VHeldRange& range) { held = range; }

private:
    // A queued record, and its frames not yet in it.
    struct VQueuedKm
    {
        VRTKmDataPtr record;
        std::deque<VRtPackedFrame> packed;
        // Set once Front has shown the record: its frames go in whole.
        bool shown = false;
        size_t frameCount = 0;
        // absCoord of the first and the last frame placed.
        double firstCoord = 0;
        double lastCoord = 0;
    };

    bool OldestMayGetHeld() const;
    // EXPAND_VISIBLE_RANGE, read under the detection options' stamp.
    bool ExpandVisibleRange();
    void OnFrame(const VRtParameterPtr& frame);
    static void AddFrame(VQueuedKm& km, const VRtParameterPtr& frame);
    // |last - first absCoord| of the record's frames; it has some.
    static double FrameSpan(const VQueuedKm& km);
    void AssignOversteps();
    void TakeInnerOutput();

    std::deque<VQueuedKm> kms;
    VDataChain<VRtParameterPtr> inner;
    // The waiting oversteps in the order of arrival, and by km index (each
    // index's in the order of arrival), so that placing them costs a look-up
    // per record however many wait.
    std::list<VBasicOverstepPtr> pending;
    std::unordered_map<uint64_t, std::vector<std::list<VBasicOverstepPtr>::iterator>> pendingByKm;
    // The frames placed last, spanning at most 15 m.
    std::deque<VRtParameterPtr> recent;
    VHeldRange held;
    // Stamps are never 0: the first frame looks the option up.
    uint64_t expandStamp = 0;
    bool expandVisibleRange = false;
};
