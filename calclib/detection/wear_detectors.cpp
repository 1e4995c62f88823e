/*
 * Turns wear points into runs and the runs into oversteps. VWearOverstepDetector puts each point
 * through two finders, one for wear that breaks the norm and one for wear above the display limit
 * that does not, and Collect moves finished runs from both to the shared output.
 * VWearExpressDetector uses a single finder with a fixed threshold for one rail. In both, a run
 * must pass a minimum length that depends on the instruction, and runs with bad points are
 * discarded.
 */
#include "calclib/detection/wear_detectors.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/detection/wear_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
// Runs shorter than this (rounded, at least 1 m) are too short to judge
// under "ЦДИ-436/р"; the other instructions take every run.
double WearMinLength()
{
    return CheckedDetectOptions().IsInstruction436p() ? 5 : 0;
}

double WearRunLength(const VExcess& run)
{
    // Rounding comes before the comparison with the minimum: a run of 4.5 m counts as 5 and passes
    // the 5 m limit, one of 4.4 m does not.
    return std::max(Round(run.GetLength()), 1.0);
}

constexpr double WEAR_UNBOUNDED = std::numeric_limits<double>::max();
} // namespace

// --- VWearOverstepDetector

// The situation is that of the ride, checked at each point: the sets are
// built before a ride loads it.
VWearOverstepDetector::VWearOverstepDetector() : situation(VSingleton<VSituation>::Instance()) {}

VWearOverstepDetector::~VWearOverstepDetector()
{
    CheckUnprocessedOnTeardown("VWearOverstepDetector", output);
}

void VWearOverstepDetector::Put(const VRtParameterPtr& frame)
{
    Put(GetFrameWear(0)(*frame));
}

void VWearOverstepDetector::Put(const VPoint& point)
{
    VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
    const double x = point.coordinate;
    const double radius = situation.GetPassportRadius(x);
    const int32_t railType = situation.GetRailType(x);
    const VSpeeds speeds = situation.GetSpeedsAtPk(x);
    // Built anew for each point because radius, rail type and speeds change along the track, so
    // the norm can change within a run. Kind 4 selects the norm by speeds and radius under the 436
    // instruction.
    const VWearCondition overstep(4, speeds, radius, railType);
    wearFinder.Put(point, overstep);
    const VRangeCondition aboveDisplay(
        VInterval(DISPLAY_WEAR_RANGE::Instance().value, WEAR_UNBOUNDED, false, false),
        VInterval(0, WEAR_UNBOUNDED, true, true));
    // Negating the same condition keeps the two finders exclusive: a point that breaks the norm
    // cannot also count for the display run.
    displayFinder.Put(point, VAllOfCondition<VNotCondition<VWearCondition>, VRangeCondition>(
                                 VNotCondition<VWearCondition>(overstep), aboveDisplay));
    Collect();
}

void VWearOverstepDetector::Flush()
{
    // Both finders must be flushed before Collect, or their last open runs would stay behind
    // unreported.
    wearFinder.Flush();
    displayFinder.Flush();
    Collect();
}

void VWearOverstepDetector::Collect()
{
    const double minLength = WearMinLength();
    for (; wearFinder.Ready(); wearFinder.Pop())
    {
        const VExcessPtr run = wearFinder.Front();
        if (WearRunLength(*run) >= minLength && run->AllValid())
            output.push_back(std::make_shared<VWearOverstep>(run, 0, situation));
    }
    // With the option on, short display runs are reported too: under the 436 instruction a 3 m run
    // passes here, although the loop above drops a norm-breaking run of that length.
    const double displayMinLength =
        CheckedDetectOptions().GetOption(L"SHOW_WEAR_OVER_15MM")->IsYes() ? 0 : minLength;
    for (; displayFinder.Ready(); displayFinder.Pop())
    {
        const VExcessPtr run = displayFinder.Front();
        if (WearRunLength(*run) >= displayMinLength && run->AllValid())
            output.push_back(std::make_shared<VWearOverstep>(run, 0, situation));
    }
}

// --- VWearExpressDetector

VWearExpressDetector::VWearExpressDetector(int32_t side)
    : VRailSideDetector(side),
      condition(VInterval(CheckedDetectOptions().GetExpressWearThreshold(), WEAR_UNBOUNDED),
                VInterval(0, WEAR_UNBOUNDED))
{
}

VWearExpressDetector::~VWearExpressDetector()
{
    CheckUnprocessedOnTeardown("VWearExpressDetector", output);
}

void VWearExpressDetector::Put(const VRtParameterPtr& frame)
{
    finder.Put(GetFrameWear(side)(*frame), condition);
    const double minLength = WearMinLength();
    for (; finder.Ready(); finder.Pop())
    {
        const VExcessPtr run = finder.Front();
        // The length is compared unrounded, unlike in WearRunLength: 4.6 m fails a minimum of 5
        // here.
        if (run->GetLength() >= minLength && !run->HasCorrupt())
            output.push_back(std::make_shared<VWearExpress>(*run, side, CheckedSituation()));
    }
}
