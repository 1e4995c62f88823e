// The detectors of the cross level against the level zero line:
// - VLevelOverstepDetector finds level deviations run by run (degrees 4, 3
//   and 2) outside "ЦДИ-436/р"; the level analyser feeds it;
// - VLevelOverstepDetector436 works in episodes under "ЦДИ-436/р": an
//   episode is a stretch of valid points beyond the degree-1 threshold, and
//   its records leave together, sorted and merged, when it ends;
// - VLevelAnalyser runs the twist detector on every frame and holds the
//   frames back for the level detector until a flush; frames inside a twist
//   of degree 2 or more close the open level runs instead of joining them.
//
// The detectors read the options and the situation (their singletons'
// errors while those are not loaded). Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "calclib/live/filters.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/held_range.h"
#include "calclib/oversteps/overstep_lists.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <map>

class VDistortionOverstepDetector;

using VLevelDetectorBase = VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>;

// Runs of the level less its zero line beyond the level norms of degrees 4,
// 3 and 2 at the speeds of each point. An invalid point closes every open
// run; a run leaves as a record as soon as it closes, when it is at least
// 1 m long and none of its points is corrupt. Finish does nothing.
class VLevelOverstepDetector : public VLevelDetectorBase
{
public:
    // The instruction in force is read once here: it is fixed for the ride.
    VLevelOverstepDetector();
    ~VLevelOverstepDetector() override;

    void Put(const VRtParameterPtr& frame) override;
    // Closes the open runs and makes their records.
    void Flush() override;
    // Appends the record to the output unchanged.
    void PutOverstep(const VBasicOverstepPtr& record) { output.push_back(record); }
    // Turns the closed runs into records (degrees 4, 3, 2 in this order).
    void CollectOversteps();

private:
    // Degrees 2, 3 and 4.
    std::array<VFindExcess, 3> finders;
    bool instruction617;
};

// The episode detector of "ЦДИ-436/р": a valid point whose level less the
// zero line lies beyond the degree-1 threshold joins the runs of degrees 4
// to 1; any other point ends the episode (the flush). At the end of an
// episode every closed run becomes a record; the output is sorted by
// coordinate and merged: degree-4 records under 10 m go, degree-3 records
// join and those under 10 m go; degree-2 records join and those under 20 m
// go; degree-1 records join and those under 20 m go. Finish does nothing.
class VLevelOverstepDetector436 : public VLevelDetectorBase
{
public:
    // The instruction in force is read once here: it is fixed for the ride.
    VLevelOverstepDetector436();
    ~VLevelOverstepDetector436() override;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void CollectOversteps();

private:
    // Degrees 1 to 4.
    std::array<VFindExcess, 4> finders;
    bool instruction617;
};

// The level analyser of the instructions other than "ЦДИ-436/р". Twists
// leave frame by frame; level records leave only at flushes. The frames of
// the last 250 m wait in a delay, so a twist found a little after a frame
// passed still keeps that frame out of the level runs. Every twist of
// degree 2 or more is remembered for the ride.
class VLevelAnalyser : public VLevelDetectorBase, public VOverstepHolder
{
public:
    VLevelAnalyser();
    ~VLevelAnalyser() override;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    // Ends the twist detector and passes the frames the delay released to
    // the level detector; the flush that follows handles the rest.
    void Finish() override;

    // The twists the twist detector holds and the records of the output.
    // The level records wait only for the next flush (a km or division
    // change), not for a cluster to close.
    VHeldRange GetHeldRange() const override;

    // Some remembered twist covers x, its ends taken as whole metres.
    bool IsInsideTwist(double x) const;

private:
    void DrainTwists();
    // The delay's released frames: inside a twist they close the open
    // level runs, else they go to the level detector.
    void PassDelayedFrames();
    void MoveLevelRecords();

    // Remembered twists by their smaller whole-metre end, with the larger
    // one; the longest span bounds the search.
    std::multimap<double, double> twists;
    double longestTwist = 0;
    boost::shared_ptr<VDistortionOverstepDetector> twistDetector;
    boost::shared_ptr<VLevelOverstepDetector> levelDetector;
    VRtParameterDelay delay;
};
