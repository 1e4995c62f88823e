/*
 * Turns live frames into gap records: each Put reads the joint gap of its own rail from one frame
 * and appends whatever it reports to the inherited output queue. The overstep detector looks up
 * speeds, hole value and switch position at the gap's coordinate and lets VZazorCondition judge
 * the reading. The fused-joint detector carries a series from frame to frame and emits it only
 * when a later frame closes it, so it needs frames in track order. The express detector needs only
 * a cached threshold.
 */
#include "calclib/detection/zazor_detectors.h"

#include "baselib/interval.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <cmath>
#include <memory>

// --- VZazorCondition

bool VZazorCondition::Check(double value, double /*length*/) const
{
    if (!speeds.HasMainSpeed())
        return false;
    // Only an exact 40 gets the allowance. A reading of 27 then counts as 25, which away from a
    // switch breaks the norm above 100 km/h instead of above 60.
    const double x = gapSize == 40 ? value - 2 : value;
    const int32_t top = speeds.GetMaxSpeed();
    auto above = [top](int32_t n) { return IsSpeedHigher(top, n); };
    // The bands are tested from the widest down, so each later test can take the upper bound for
    // granted.
    if (x > 35)
        return true;
    if (x > 30)
    {
        if (CheckedDetectOptions().GetOption(L"ENABLE_1291")->IsYes())
            return above(atSwitch ? 15 : 40);
        return above(25);
    }
    if (restriction)
        return false;
    const double lo = atSwitch ? 20 : 24;
    const double hi = atSwitch ? 24 : 26;
    if (x > hi)
        return above(60);
    if (x > lo)
        return above(100);
    return false;
}

bool IsZazorAtSwitch(double x, int32_t side, const VSituation& situation)
{
    const double tolerance = SWITCH_X_TOLERANCE::Instance().value;
    return situation.IsSwitchOnSide(VInterval(x - tolerance, x + tolerance), side);
}

// --- VZazorOverstepDetector

VZazorOverstepDetector::~VZazorOverstepDetector()
{
    CheckUnprocessedOnTeardown("VZazorOverstepDetector", output);
}

void VZazorOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint gap = GetFrameZazor(side)(*frame);
    // Also false for NaN: no joint.
    if (!(gap.value > 0))
        return;
    if (!gap.IsValid())
        return;
    const VSituation& situation = CheckedSituation();
    const double x = gap.coordinate;
    const bool atSwitch = IsZazorAtSwitch(x, side, situation);
    // Detection mode, so gaps of 30 mm and less are judged too. With a top speed of 80, a gap
    // counted as 25 mm is reported at a switch (limit 60) but not elsewhere (limit 100).
    const VZazorCondition condition(situation.GetSpeeds(x), situation.GetHoleValue(x), false,
                                    atSwitch);
    if (condition.Check(gap.value, 0))
        output.push_back(std::make_shared<VZazorOverstep>(
            gap, GetFrameTemperature(side)(*frame).value, side, situation));
}

// --- VZeroZazorOverstepDetector

namespace
{
// Fused joints further apart than this belong to different series.
constexpr double ZERO_GAP_MAX_STEP = 26;
// A series with two joints further apart than this counts however short.
constexpr double ZERO_GAP_WIDE_STEP = 24;
constexpr size_t ZERO_GAP_MIN_COUNT = 4;
// A fused joint at this rail temperature or above is expected to close.
constexpr double ZERO_GAP_MAX_TEMPERATURE = 50;
} // namespace

VZeroZazorOverstepDetector::~VZeroZazorOverstepDetector()
{
    CheckUnprocessedOnTeardown("VZeroZazorOverstepDetector", output);
}

void VZeroZazorOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint gap = GetFrameZazor(side)(*frame);
    const VPoint temperature = GetFrameTemperature(side)(*frame);
    // From the series' last joint; meaningless while no series is open.
    const double step = std::fabs(gap.coordinate - series.last);
    const bool far = series.count > 0 && step > ZERO_GAP_MAX_STEP;
    if (gap.value > 0 || far)
    {
        // The temperature stored is that of the closing frame, not of the fused joints.
        if (series.wide || series.count >= ZERO_GAP_MIN_COUNT)
            output.push_back(std::make_shared<VZeroZazorOverstep>(
                series.first, series.last, series.count, temperature.value, side,
                CheckedSituation()));
        // Reset before the test below, so that a fused joint which ended the old series by
        // distance can open the next one in the same call.
        series = VSeries();
    }
    // A temperature that is not a number is not below 50 either.
    if (!gap.corrupt && gap.value == 0 && temperature.value < ZERO_GAP_MAX_TEMPERATURE &&
        (series.count == 0 || step <= ZERO_GAP_MAX_STEP))
    {
        if (series.count == 0)
            series.first = gap.coordinate;
        else if (step > ZERO_GAP_WIDE_STEP)
            series.wide = true;
        // Moves only for counted joints. With joints 10 m apart, one skipped as too warm leaves a
        // step of 20 and the series goes on; two in a row leave 30 and end it.
        series.last = gap.coordinate;
        ++series.count;
    }
}

// --- VZazorExpressDetector

VZazorExpressDetector::~VZazorExpressDetector()
{
    CheckUnprocessedOnTeardown("VZazorExpressDetector", output);
}

void VZazorExpressDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint gap = GetFrameZazor(side)(*frame);
    // The threshold is parsed again only after a change of the group.
    const VDetectOptions& options = CheckedDetectOptions();
    const uint64_t stamp = options.GetStamp();
    if (stamp != thresholdStamp)
    {
        threshold = options.GetExpressZazorThreshold();
        thresholdStamp = stamp;
    }
    if (gap.value > threshold)
        output.push_back(std::make_shared<VZazorExpress>(gap, side, CheckedSituation()));
}
