/*
 * Finds level oversteps in the frames and keeps them apart from twists. Both detectors subtract
 * the zero line, offer the point to one finder per degree and turn the finders' closed runs into
 * records in output; one does so after every point, the other only when an episode ends, sorting
 * and merging as well. The analyser gives each frame to the twist detector and to a delay, and
 * replays the delayed frames into a level detector at a flush or finish. Twists must be drained
 * into its map before that replay, since the map decides which frames may join a level run.
 */
#include "calclib/detection/level_detectors.h"

#include "calclib/detection/frame_lookups.h"
#include "calclib/detection/gauge_detectors.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/detection/twist_detectors.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Frames held back by the level analyser (m).
constexpr double LEVEL_ANALYSER_DELAY = 250;

// The point's level less the zero line at its coordinate.
VPoint LevelAgainstZeroLine(VPoint p, const VRtParameterPtr& frame, const VSituation& situation)
{
    // The sign stays: a level of 85 over a zero line of 100 gives -15, and the conditions take the
    // absolute value themselves.
    p.value -= FrameZeroLineLevel(frame, situation, p.coordinate);
    return p;
}
} // namespace

// --- VLevelOverstepDetector

VLevelOverstepDetector::VLevelOverstepDetector()
    : instruction617(CheckedDetectOptions().IsInstruction617())
{
}

VLevelOverstepDetector::~VLevelOverstepDetector()
{
    // Only output is checked, so runs still open in the finders go unreported unless a flush comes
    // first.
    CheckUnprocessedOnTeardown("VLevelOverstepDetector", output);
}

void VLevelOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint raw = GetFrameLevel()(*frame);
    if (!raw.IsValid())
    {
        Flush();
        return;
    }
    const VSituation& situation = CheckedSituation();
    const VSpeeds speeds = situation.GetSpeeds(raw.coordinate);
    const VPoint p = LevelAgainstZeroLine(raw, frame, situation);
    for (uint64_t degree : {4u, 3u, 2u})
        finders[degree - 2].Put(p, VLevelCondition(degree, speeds, instruction617));
    // Collecting after every point lets a run closed by this point leave at once, while runs of
    // other degrees stay open.
    CollectOversteps();
}

void VLevelOverstepDetector::Flush()
{
    for (VFindExcess& finder : finders)
        finder.Flush();
    CollectOversteps();
}

void VLevelOverstepDetector::CollectOversteps()
{
    for (uint64_t degree : {4u, 3u, 2u})
    {
        VFindExcess& finder = finders[degree - 2];
        while (!finder.Empty())
        {
            const VExcessPtr run = finder.Front();
            finder.Pop();
            // A run that fails either test is dropped here for good, as it has already been popped
            // from its finder.
            if (run->GetLength() >= 1 && run->AllValid())
                output.push_back(std::make_shared<VLevelOverstep>(run, degree, CheckedSituation()));
        }
    }
}

// --- VLevelOverstepDetector436

VLevelOverstepDetector436::VLevelOverstepDetector436()
    : instruction617(CheckedDetectOptions().IsInstruction617())
{
}

VLevelOverstepDetector436::~VLevelOverstepDetector436()
{
    CheckUnprocessedOnTeardown("VLevelOverstepDetector436", output);
}

void VLevelOverstepDetector436::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const VPoint raw = GetFrameLevelVariant()(*frame);
    const VSpeeds speeds = situation.GetSpeeds(raw.coordinate);
    const VPoint p = LevelAgainstZeroLine(raw, frame, situation);
    // Strictly beyond the degree-1 threshold, whatever the row's own bound.
    const VRangeCondition episode(
        VInterval(FindLevelNorm(1, speeds, instruction617).begin,
                  std::numeric_limits<double>::max(), false, true),
        VInterval(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()));
    // The unrounded absolute value is tested, unlike in VLevelCondition: with a threshold of 20,
    // both 20.4 and -20.4 continue the episode and 20 ends it. The length interval spans all
    // finite values, so the 1 passed here has no effect.
    if (!p.IsValid() || !episode.Check(std::fabs(p.value), 1))
    {
        Flush();
        return;
    }
    // Nothing is collected here: a degree-4 run that closes while the episode goes on waits in its
    // finder until the flush.
    for (uint64_t degree : {4u, 3u, 2u, 1u})
        finders[degree - 1].Put(p, VLevelCondition(degree, speeds, instruction617));
}

void VLevelOverstepDetector436::Flush()
{
    for (VFindExcess& finder : finders)
        finder.Flush();
    CollectOversteps();
}

void VLevelOverstepDetector436::CollectOversteps()
{
    bool any = false;
    for (uint64_t degree : {1u, 2u, 3u, 4u})
    {
        VFindExcess& finder = finders[degree - 1];
        while (!finder.Empty())
        {
            output.push_back(
                std::make_shared<VLevelOverstep>(finder.Front(), degree, CheckedSituation()));
            finder.Pop();
            any = true;
        }
    }
    // Every point outside an episode flushes: nothing to sort and merge
    // unless runs closed.
    if (!any)
        return;
    // The sort and the merges cover the whole output, including records of earlier episodes not
    // yet taken. Being stable, the sort keeps records of equal coordinate in the order they were
    // queued, degree 1 first within one episode.
    std::stable_sort(output.begin(), output.end(),
                     [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     { return a->GetAbsCoord() < b->GetAbsCoord(); });
    const VSituation& situation = CheckedSituation();
    // The merges run from degree 4 down because each works on what the one before left in output.
    MergeAdjacentOversteps<VLevelOverstep>(output, 4, 3, 10, 10, situation);
    MergeAdjacentOversteps<VLevelOverstep>(output, 3, 2, 10, 20, situation);
    MergeAdjacentOversteps<VLevelOverstep>(output, 2, 1, 20, 20, situation);
}

// --- VLevelAnalyser

VLevelAnalyser::VLevelAnalyser()
    : twistDetector(boost::make_shared<VDistortionOverstepDetector>()),
      levelDetector(boost::make_shared<VLevelOverstepDetector>()), delay(LEVEL_ANALYSER_DELAY)
{
}

VLevelAnalyser::~VLevelAnalyser()
{
    CheckUnprocessedOnTeardown("VLevelAnalyser", output);
}

// With a longest twist of 30 and x at 1000, the search covers twists starting from 970 to 1000. An
// older start could not reach x, so longestTwist must never be smaller than a span in the map.
bool VLevelAnalyser::IsInsideTwist(double x) const
{
    // Only twists starting no further back than the longest one can reach x.
    for (auto it = twists.lower_bound(x - longestTwist); it != twists.end() && it->first <= x; ++it)
        if (x <= it->second)
            return true;
    return false;
}

VHeldRange VLevelAnalyser::GetHeldRange() const
{
    VHeldRange held = twistDetector->GetHeldRange();
    for (const VBasicOverstepPtr& record : output)
        held.Add(record->GetAbsCoord());
    return held;
}

void VLevelAnalyser::DrainTwists()
{
    while (twistDetector->Ready())
    {
        const VBasicOverstepPtr twist = twistDetector->Front();
        if (twist->GetDegree() >= 2)
        {
            // Start and end may come in either order: a twist from 1012 to 1000 is stored as 1000
            // with 1012, span 12. The lookup depends on the smaller end being the key.
            const double a = std::min(twist->GetStart(), twist->GetEnd());
            const double b = std::max(twist->GetStart(), twist->GetEnd());
            twists.emplace(a, b);
            longestTwist = std::max(longestTwist, b - a);
        }
        // Twists of degree 1 go out too, but they do not interrupt level runs.
        output.push_back(twist);
        twistDetector->Pop();
    }
}

void VLevelAnalyser::PassDelayedFrames()
{
    while (delay.Ready())
    {
        const VRtParameterPtr frame = delay.Front();
        // With a twist from 1000 to 1012, a deviation from 990 to 1020 yields two level runs, one
        // on each side. Flushing again for each further frame inside the twist changes nothing, as
        // no run is open by then.
        if (IsInsideTwist(frame->absCoord))
            levelDetector->Flush();
        else
            levelDetector->Put(frame);
        delay.Pop();
    }
}

void VLevelAnalyser::MoveLevelRecords()
{
    while (!levelDetector->Empty())
    {
        output.push_back(levelDetector->Front());
        levelDetector->Pop();
    }
}

// Frames the delay has already released are not passed on here, so twists found at any time before
// the next flush still count for them.
void VLevelAnalyser::Put(const VRtParameterPtr& frame)
{
    twistDetector->Put(frame);
    delay.Put(frame);
    DrainTwists();
}

void VLevelAnalyser::Flush()
{
    // The twist detector goes first so that its last twists are in the map when the delayed frames
    // are judged; the level detector is flushed only after receiving those frames.
    twistDetector->Flush();
    DrainTwists();
    delay.Flush();
    PassDelayedFrames();
    levelDetector->Flush();
    MoveLevelRecords();
}

void VLevelAnalyser::Finish()
{
    twistDetector->Finish();
    // DrainTwists takes only ready twists, so the loop relies on a finished twist detector making
    // everything it still holds ready.
    while (!twistDetector->Empty())
        DrainTwists();
    delay.Finish();
    // A frame inside a twist closes the open level runs here too, as in the
    // flush, so that no level run bridges a twist at the end of the data.
    PassDelayedFrames();
    // This does not close level runs; those open at the last frame wait for the flush that
    // follows.
    levelDetector->Finish();
    MoveLevelRecords();
}
