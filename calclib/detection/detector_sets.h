// The four detector sets that the live chain gives every processed frame:
// geometry (gauge, pits, level, alignment, their groups and combinations,
// per-picket corruption), extra (rail gaps, wear, canting and inclination,
// profile, accelerations), service (checks of the measuring system and
// control sections) and express (quick estimates).
//
// A set decides which frames its detectors see and when and in which order
// their records leave:
// - Only frames inside the direction of the a-priori information reach the
//   detectors of the geometry, extra and service sets; a frame outside
//   flushes their groups instead. The express set gives every frame.
// - At the first frame of a new km, and one frame after a division change
//   (the division window is not pushed on a frame whose km changed), the set
//   flushes itself.
// - Records leave through an arranger, in the order of travel, each once the
//   car is more than 150 m past it. The arranger is made on the first frame
//   whose coordinate differs from the one before: ascending while the
//   coordinate grows, descending while it falls; its order stays for the
//   ride. Nothing is drained on that frame, nor on a frame that stands
//   still. A flush before the arranger exists moves nothing.
// - The geometry set also takes the ride's time base at its first frame and
//   sets the movement direction and car orientation of the situation when
//   it makes its arranger.
// - GetHeldRange of the geometry, extra and service sets: where the records
//   lie that the arranger and the detectors holding records back (pits,
//   alignment, twists) keep, so that the km processor keeps their kms.
// - Finish of the geometry and service sets finishes their groups; what
//   that gives passes the arranger at the set's next flush. At the end of
//   the data the owner calls Finish of geometry, extra and service, then
//   flushes each set and drains it until Empty.
//
// Members are chosen once, at construction, from the detection options;
// with DISABLE_ALL_DETECTORS "Да" the geometry, extra and service sets have
// none (their windows and arrangers still work). The constructors raise the
// singleton's error when the detection options are not loaded, the first
// frame when the situation is not. Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/detection/data_parallel.h"
#include "calclib/detection/detection_values.h"
#include "calclib/detection/overstep_arranger.h"
#include "calclib/live/collectors.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/held_range.h"
#include "calclib/oversteps/overstep_lists.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

using VFrameDetectorGroup = VDataParallel<VRtParameterPtr, VBasicOverstepPtr>;
using VOverstepDetectorGroup = VDataParallel<VBasicOverstepPtr, VBasicOverstepPtr>;

// What the geometry, extra and service sets share: the windows, the
// arranger and the output through it.
class VArrangedDetectorSet : public VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>,
                             public VOverstepHolder
{
public:
    // The arranger's records and those of every member that holds records
    // back.
    VHeldRange GetHeldRange() const override;

    // Without an arranger: not Ready, Empty.
    bool Ready() const override { return arranger && arranger->Ready(); }
    bool Empty() const override { return !arranger || arranger->Empty(); }
    const VBasicOverstepPtr& Front() override { return arranger->Front(); }
    void Pop() override { arranger->Pop(); }

    // Null until the first moving frame.
    const VOverstepArranger* GetArranger() const { return arranger.get(); }
    // The arranger releases in ascending coordinate (made while the
    // coordinate grew); false without one.
    bool IsAscending() const;

protected:
    enum class VMove
    {
        // The coordinate did not change: nothing is drained.
        Standing,
        // The arranger was made on this frame: nothing is drained.
        Started,
        // The arranger exists and has the coordinate: drain.
        Moving
    };

    // The km and division windows; flushes the set on a change.
    void TrackBoundaries(double x);
    // The coordinate window and, on a moving frame, the arranger.
    VMove Advance(double x);
    // Every record the group holds, into the arranger.
    void MoveAllToArranger(VDataOut<VBasicOverstepPtr>& group);
    // Every ready record of the group, into the arranger.
    void MoveReadyToArranger(VDataOut<VBasicOverstepPtr>& group);
    // What the members of the set's groups hold back.
    virtual void AddHeldByMembers(VHeldRange& held) const = 0;

    // The members of one group that hold records back. The held range is
    // asked for at every frame, and children are never removed from a
    // group: only the children added since the last look are cast.
    struct VHolderCache
    {
        size_t seen = 0;
        std::vector<const VOverstepHolder*> holders;
    };
    // One a group, in the order AddHeldByMembers visits them.
    mutable std::array<VHolderCache, 3> holderCaches;

    VCoordinateWindow coordWindow;
    VChangeTracker kmWindow;
    VChangeTracker divisionWindow;
    std::shared_ptr<VOverstepArranger> arranger;
};

class VGeometryOverstepDetector : public VArrangedDetectorSet
{
public:
    // Marks the penalty tables loaded, then builds the members.
    VGeometryOverstepDetector();
    VGeometryOverstepDetector(const VGeometryOverstepDetector&) = delete;
    VGeometryOverstepDetector& operator=(const VGeometryOverstepDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void Finish() override;

    // Per-picket corruption and switched-off channels.
    VFrameDetectorGroup& GetCorruptionGroup() { return corruptDetectors; }
    // Gauge, pits, level, alignment.
    VFrameDetectorGroup& GetMainGroup() { return detectors; }
    // Groups and combinations of the main group's records.
    VOverstepDetectorGroup& GetCombinationGroup() { return groupDetectors; }

private:
    // Gives every record the main group holds (ready ones, or all) to the
    // arranger and then to the combination group.
    void PassMainRecords(bool all);
    void AddHeldByMembers(VHeldRange& held) const override;

    VFrameDetectorGroup corruptDetectors;
    VFrameDetectorGroup detectors;
    VOverstepDetectorGroup groupDetectors;
    std::once_flag timeBase;
};

class VExtraOverstepDetector : public VArrangedDetectorSet
{
public:
    VExtraOverstepDetector();
    VExtraOverstepDetector(const VExtraOverstepDetector&) = delete;
    VExtraOverstepDetector& operator=(const VExtraOverstepDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    // The extra detectors get no finish.
    void Finish() override {}

    // Switched-off rail channels.
    VFrameDetectorGroup& GetFallbackGroup() { return fallbackDetectors; }
    // Rail gaps, wear, canting, inclination, profile, accelerations.
    VFrameDetectorGroup& GetMainGroup() { return detectors; }

private:
    void AddHeldByMembers(VHeldRange& held) const override;

    VFrameDetectorGroup fallbackDetectors;
    VFrameDetectorGroup detectors;
};

class VServiceOverstepDetector : public VArrangedDetectorSet
{
public:
    VServiceOverstepDetector();
    VServiceOverstepDetector(const VServiceOverstepDetector&) = delete;
    VServiceOverstepDetector& operator=(const VServiceOverstepDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void Finish() override;

    VFrameDetectorGroup& GetGroup() { return detectors; }

private:
    void AddHeldByMembers(VHeldRange& held) const override;

    VFrameDetectorGroup detectors;
};

// The express set: every frame, inside the direction or not, to its
// detectors, whose records leave in arrival order through an aggregator.
// Flush and Finish do nothing: express runs still open at the end are not
// reported.
class VRTExpressDetector : public VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    VRTExpressDetector();
    VRTExpressDetector(const VRTExpressDetector&) = delete;
    VRTExpressDetector& operator=(const VRTExpressDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return aggregator.Ready(); }
    bool Empty() const override { return aggregator.Empty(); }
    const VBasicOverstepPtr& Front() override { return aggregator.Front(); }
    void Pop() override { aggregator.Pop(); }
    void Flush() override {}
    void Finish() override {}

    VFrameDetectorGroup& GetGroup() { return detectors; }

private:
    VFrameDetectorGroup detectors;
    VOverstepAggregator aggregator;
};
