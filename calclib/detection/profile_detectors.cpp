/*
 * Turns the stream of frames into records of long profile irregularities and of body
 * accelerations. The profile detector buffers points until the signal changes sign, then judges
 * the whole half-wave at once and empties the buffer. The acceleration detector feeds two run
 * finders frame by frame and drains the finished runs as it goes. Both push into the inherited
 * output queue, and Flush has to follow the last frame, because the final half-wave and the runs
 * still open are judged only then.
 */
#include "calclib/detection/profile_detectors.h"

#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/situation/situation.h"

#include <memory>
#include <vector>

namespace
{
constexpr double PROFILE_MIN_RUN_LENGTH = 5;

int ProfileSign(double value)
{
    // Zero joins the positive side: 2, 0, 3 stays one half-wave, while -2, 0 is split between the
    // two points.
    return value >= 0 ? 1 : -1;
}
} // namespace

// --- VProfileOverstepDetector

VProfileOverstepDetector::~VProfileOverstepDetector()
{
    CheckUnprocessedOnTeardown("VProfileOverstepDetector", output);
}

void VProfileOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint p = GetFrameProfileDiff()(*frame);
    // The held half-wave is closed before the new point is stored, so the point that changes the
    // sign becomes the first of the next half-wave.
    if (!buffer.empty() && ProfileSign(p.value) != ProfileSign(buffer.back().value))
        ProcessHalfWave();
    buffer.push_back(p);
}

void VProfileOverstepDetector::ProcessHalfWave()
{
    if (buffer.empty())
        return;
    const VSituation& situation = CheckedSituation();
    // One finder for each kind, so that a run under one condition is tracked independently of the
    // other two.
    VFindExcess finders[3];
    for (const VPoint& p : buffer)
    {
        const VSpeeds speeds = situation.GetSpeeds(p.coordinate);
        for (int32_t kind = 0; kind < 3; ++kind)
            finders[kind].Put(p, VJaggyProfileCondition(kind, speeds));
    }
    // The open runs stay open: a run still rising at the half-wave's end is
    // not judged.
    VExcessPtr strongest;
    for (VFindExcess& finder : finders)
        for (; finder.Ready(); finder.Pop())
        {
            const VExcessPtr& run = finder.Front();
            if (run->GetLength() < PROFILE_MIN_RUN_LENGTH || !run->AllValid())
                continue;
            // The strict comparison keeps the first candidate on a tie, and the finders are walked
            // in order of kind, so the lower kind wins.
            if (!strongest || run->GetMaxAbsValue() > strongest->GetMaxAbsValue())
                strongest = run;
        }
    // The record takes the ends of the half-wave as well as the run, so the buffer may be cleared
    // only after this.
    if (strongest)
        output.push_back(std::make_shared<VProfileOverstep>(strongest, buffer.front(),
                                                            buffer.back(), situation));
    buffer.clear();
}

// --- VAccelerationOverstepDetector

VAccelerationOverstepDetector::~VAccelerationOverstepDetector()
{
    CheckUnprocessedOnTeardown("VAccelerationOverstepDetector", output);
}

void VAccelerationOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    const VSpeeds speeds = situation.GetSpeeds(x);
    if (ENABLE_ACCELERATIONS_VERTICAL_DETECTOR::Instance().value)
    {
        verticalFinder.Put(GetFrameAccelerationB()(*frame), VAccelerationVerticalCondition(speeds),
                           GetFrameAccelerationD()(*frame));
        DrainVertical();
    }
    if (!situation.IsOnZeroLineCurve(x))
        horizontalFinder.Put(GetFrameAccelerationA()(*frame),
                             VAccelerationHorizontalCondition(speeds),
                             GetFrameAccelerationC()(*frame));
    DrainHorizontal();
}

void VAccelerationOverstepDetector::Flush()
{
    // Closing comes first: it makes the runs still open ready, and the drains below can then judge
    // them.
    verticalFinder.Flush();
    horizontalFinder.Flush();
    DrainVertical();
    DrainHorizontal();
}

void VAccelerationOverstepDetector::DrainVertical()
{
    const double minLength = ACCELERATION_LENGTH::Instance().value;
    // Runs that are not longer than the limit are popped without a record, so the finder's queue
    // is empty afterwards either way.
    for (; verticalFinder.Ready(); verticalFinder.Pop())
        if (verticalFinder.Front()->GetLength() > minLength)
            output.push_back(std::make_shared<VAccelerationVerticalOverstep>(verticalFinder.Front(),
                                                                             CheckedSituation()));
}

void VAccelerationOverstepDetector::DrainHorizontal()
{
    const double minLength = ACCELERATION_LENGTH::Instance().value;
    for (; horizontalFinder.Ready(); horizontalFinder.Pop())
        if (horizontalFinder.Front()->GetLength() > minLength)
            output.push_back(std::make_shared<VAccelerationHorizontalOverstep>(
                horizontalFinder.Front(), CheckedSituation()));
}
