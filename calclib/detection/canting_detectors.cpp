/*
 * Turns the slope of a rail, frame by frame, into runs outside a band, the runs into records, and
 * the finished records into summaries. VRailSlopeDetector owns the run finder and the control
 * buffer and does the filtering; its subclasses supply only the frame's value and the kind of
 * record. Put collects after every frame, so closed runs do not wait for Flush. The summary
 * detectors are a second stage: they only gather in Put, and their output appears in Flush.
 */
#include "calclib/detection/canting_detectors.h"

#include "calclib/detection/frame_lookups.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/control_section.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <memory>

namespace
{
// A canting run must be longer than this (m), an inclination run longer
// than the second.
constexpr double CANTING_MIN_RUN = 4;
constexpr double NPK_MIN_RUN = 1;
// The control buffer turns into a record once it holds more points.
constexpr size_t CONTROL_BUFFER_POINTS = 500;
// Summary members are sorted by side and by this value.
constexpr double SUMMARY_STEEP_VALUE = 5;
} // namespace

// --- VRailSlopeDetector

void VRailSlopeDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    const bool alignmentRail = FrameRichSide(frame, situation, x) == side;
    // The condition is built anew for each frame because the zero line level and the alignment
    // rail depend on the coordinate. One run may therefore span frames judged by different bands.
    finder.Put(GetPoint(*frame),
               VCantingCondition(FrameZeroLineLevel(frame, situation, x), alignmentRail ? 1 : 0));
    CollectOversteps();
}

// The last run closes only in finder.Flush, so collecting has to follow it. Points left in the
// control buffer, 500 at most, stay there and give no record.
void VRailSlopeDetector::Flush()
{
    finder.Flush();
    CollectOversteps();
}

void VRailSlopeDetector::CollectOversteps()
{
    // With no closed run the situation is not asked for here.
    if (!finder.Ready())
        return;
    const VSituation& situation = CheckedSituation();
    // Pop sits in the loop header so that each continue below still removes its run; otherwise the
    // same run would come up forever.
    for (; finder.Ready(); finder.Pop())
    {
        const VExcessPtr run = finder.Front();
        // The length test is strict and negated: a canting run of exactly 4 m is dropped, and so
        // is one whose length is NaN.
        if (!run->AllValid() || !(run->GetLength() > minLength))
            continue;
        const double a = run->GetFrontCoord();
        const double b = run->GetBackCoord();
        // Coordinates may fall along the run, so the ends are put in order first: a front of 1200
        // and a back of 1195 give the range 1195 to 1200.
        if (!situation.FindSwitchInRange(VInterval(std::min(a, b), std::max(a, b))).found)
        {
            output.push_back(MakeRecord(run, situation));
            continue;
        }
        if (!ENABLE_CONTROL_CANTING::Instance().value)
            continue;
        const std::deque<VPoint>& points = run->GetPoints();
        controlBuffer.insert(controlBuffer.end(), points.begin(), points.end());
        // Tested after the whole run is added, so a run is never split between control records.
        // 480 points plus a run of 40 give one record of 520; exactly 500 keep waiting.
        if (controlBuffer.size() > CONTROL_BUFFER_POINTS)
        {
            output.push_back(MakeControlRecord(controlBuffer, situation));
            controlBuffer.clear();
        }
    }
}

// --- VCantingOverstepDetector

VCantingOverstepDetector::VCantingOverstepDetector(int32_t side)
    : VRailSlopeDetector(side, CANTING_MIN_RUN)
{
}

VCantingOverstepDetector::~VCantingOverstepDetector() = default;

VPoint VCantingOverstepDetector::GetPoint(const VRtParameter& frame) const
{
    return GetFrameCanting(side)(frame);
}

VBasicOverstepPtr VCantingOverstepDetector::MakeRecord(const VExcessPtr& run,
                                                       const VSituation& situation) const
{
    return std::make_shared<VCantingOverstep>(run, side, situation);
}

VBasicOverstepPtr VCantingOverstepDetector::MakeControlRecord(const std::deque<VPoint>& buffer,
                                                              const VSituation& situation) const
{
    return MakeControlCantingOverstep(buffer, side, situation);
}

// --- VNPKOverstepDetector

VNPKOverstepDetector::VNPKOverstepDetector(int32_t side) : VRailSlopeDetector(side, NPK_MIN_RUN) {}

VNPKOverstepDetector::~VNPKOverstepDetector() = default;

VPoint VNPKOverstepDetector::GetPoint(const VRtParameter& frame) const
{
    return GetFrameNpk(side)(frame);
}

VBasicOverstepPtr VNPKOverstepDetector::MakeRecord(const VExcessPtr& run,
                                                   const VSituation& situation) const
{
    return std::make_shared<VNPKOverstep>(run, side, situation);
}

VBasicOverstepPtr VNPKOverstepDetector::MakeControlRecord(const std::deque<VPoint>& buffer,
                                                          const VSituation& situation) const
{
    return MakeControlNPKOverstep(buffer, side, situation);
}

// --- Summaries

void VSlopeSummaryDetector::Put(const VBasicOverstepPtr& overstep)
{
    // The null test must come first, since the type lookup goes through the pointer.
    if (!overstep || std::find(types.begin(), types.end(), overstep->GetBaseType()) == types.end())
        return;
    const bool steep = overstep->GetValue() > SUMMARY_STEEP_VALUE;
    // Side picks the pair of queues and steepness the place in it: a left record of exactly 5 goes
    // to queue 1, a right one of 6.2 to queue 2. Any side other than -1 counts as right.
    const size_t queue = (overstep->GetSide() == -1 ? 0 : 2) + (steep ? 0 : 1);
    members[queue].push_back(overstep);
}

void VSlopeSummaryDetector::Flush()
{
    // The situation is fetched only for a queue that holds records, so a km without any needs none
    // and gives no output.
    for (const auto& queue : members)
        if (!queue.empty())
            output.push_back(MakeSummary(queue, CheckedSituation()));
}

// The codes serve only as a membership test; their order has no bearing on the queues.
VSummaryCantingOverstepDetector::VSummaryCantingOverstepDetector()
    : VSlopeSummaryDetector({10039, 10040, 10041, 10042})
{
}

VBasicOverstepPtr
VSummaryCantingOverstepDetector::MakeSummary(const std::deque<VBasicOverstepPtr>& queue,
                                             const VSituation& situation) const
{
    return std::make_shared<VSummaryCantingOverstep>(queue, situation);
}

// No code here is shared with the canting summary, so both detectors can be fed the same records
// and each keeps its own.
VSummaryNPKOverstepDetector::VSummaryNPKOverstepDetector()
    : VSlopeSummaryDetector({10076, 10077, 10078, 10079})
{
}

VBasicOverstepPtr
VSummaryNPKOverstepDetector::MakeSummary(const std::deque<VBasicOverstepPtr>& queue,
                                         const VSituation& situation) const
{
    return std::make_shared<VSummaryNPKOverstep>(queue, situation);
}
