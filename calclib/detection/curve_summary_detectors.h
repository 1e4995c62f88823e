// The judgement of curves:
// - VSummaryCurveOverstepDetector (under "ЦДИ-436/р") buffers the frames of
//   each curve, one buffer per curve side, and judges the curve as a whole
//   once the car has left it: unbalanced acceleration on the circular part,
//   its horizontal share and its rate, the level taper and its mismatch with
//   the plan, the passport level, the level limits, reverse level, gauge
//   transitions, side wear and gauge difference; the restricting results of
//   each km division of the curve are summarised in one record, and the
//   actual curve gets its information line;
// - VAnpOverstepDetectorOld (under "ЦП-617") judges the zones where one zero
//   line is in its circular part while the other is still in a transition;
// - VTransitionWidthOverstepDetector and VDiffWidthOverstepDetector serve the
//   curve pass only: one fresh detector per curve.
//
// The detectors read the options and the situation (their singletons'
// errors while those are not loaded). Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "baselib/slope.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/oversteps/overstep_lists.h"

#include <algorithm>
#include <cstdint>
#include <deque>

using VCurveDetectorBase = VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>;

// The first window of [first, last) whose closed coordinate interval (from
// the coordinates of its first and last frames) intersects the reference's;
// last when none does. Empty windows intersect nothing.
template <class It> It FindIntersectingCurve(It first, It last, const VCurveCalc& reference)
{
    if (reference.IsEmpty())
        return last;
    const double a = std::min(reference.GetFirstCoord(), reference.GetLastCoord());
    const double b = std::max(reference.GetFirstCoord(), reference.GetLastCoord());
    return std::find_if(first, last,
                        [&](const VCurveCalc& window)
                        {
                            if (window.IsEmpty())
                                return false;
                            const double c = std::min(window.GetFirstCoord(), window.GetLastCoord());
                            const double d = std::max(window.GetFirstCoord(), window.GetLastCoord());
                            return c <= b && a <= d;
                        });
}

// The width's least-squares slope over 25 m; runs steeper than 1.0 mm/m
// inside a changing width norm, with no flagged point and longer than 5 m.
class VTransitionWidthOverstepDetector : public VCurveDetectorBase
{
public:
    VTransitionWidthOverstepDetector();
    void Put(const VRtParameterPtr& frame) override;
    // Ends the slope search; the open run is not reported.
    void Flush() override;

private:
    VFindLSQ lsq;
    VFindExcess finder;
};

// The width difference above 5 mm over runs longer than 5 m, judged on
// curves of zero-line radius below 650 m only; frames elsewhere are not
// offered at all (they neither extend nor close a run).
class VDiffWidthOverstepDetector : public VCurveDetectorBase
{
public:
    void Put(const VRtParameterPtr& frame) override;
    // Closes the open run and reports it.
    void Flush() override;

private:
    void Collect();
    VFindExcess finder;
};

// The zones where plan and level zero lines disagree (one circular, the
// other in a transition), judged when the zone ends; a zone still open at
// the end of the data is never judged.
class VAnpOverstepDetectorOld : public VCurveDetectorBase
{
public:
    void Put(const VRtParameterPtr& frame) override;

private:
    void Evaluate();
    VCurveCalc window;
};

class VSummaryCurveOverstepDetector : public VCurveDetectorBase
{
public:
    // Routes the frame to the buffers of the sides its plan and level curve
    // to; a buffer whose curve the frame leaves is judged.
    void Put(const VRtParameterPtr& frame) override;
    // A buffer still open is judged when its range holds more than one plan
    // zero-line point; otherwise it keeps its frames and yields nothing.
    void Finish() override;

private:
    void RunCurvePass(std::deque<VRtParameterPtr>& buffer, int32_t side);

    std::deque<VRtParameterPtr> leftBuffer;
    std::deque<VRtParameterPtr> rightBuffer;
};
