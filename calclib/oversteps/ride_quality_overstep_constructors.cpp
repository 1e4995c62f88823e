// Construction of the ride-quality records: body accelerations (live and
// over a loaded data set) and profile irregularities.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/ride_quality_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <cmath>

namespace
{
// The extreme value of larger magnitude; of equal magnitudes the smaller
// (negative) one.
double SignedPeak(double maxValue, double minValue)
{
    return std::fabs(maxValue) > std::fabs(minValue) ? maxValue : minValue;
}

constexpr double ACCELERATION_NORM = 0.2;

// What the data-set form and the live form share: the extent, the point
// and the value of the run.
void FillAccelerationMeasure(VBasicOverstep& overstep, const VExcess& run, uint32_t type)
{
    overstep.maxValue = run.GetMaxValue();
    overstep.minValue = run.GetMinValue();
    // The sign is kept: extremes 0.12 and -0.347 give -0.347, then floor(-34.2) / 100 = -0.35.
    overstep.value = std::floor(SignedPeak(overstep.maxValue, overstep.minValue) * 100 + 0.5) / 100;
    // Reads start and end, so the caller must set them first. Part metres round up, 12.1 to 13,
    // and a run with equal ends gets length 0.
    overstep.length = std::ceil(std::fabs(overstep.start - overstep.end));
    overstep.type = type;
    overstep.degree = 0;
}

// Builds the whole record from the run and the situation, then adds the paired channel's peak as a
// comment.
void FillLiveAcceleration(VBasicOverstep& overstep, const VExcess& run, uint32_t type,
                          const VSituation& situation)
{
    SetPositionFromRun(overstep, run);
    SetWayCoord(overstep, situation);
    FillAccelerationMeasure(overstep, run, type);
    overstep.norma = ACCELERATION_NORM;
    SetSpeeds(overstep, situation, false);
    overstep.AttachSituation(situation);
    // The paired channel's largest irregularity (the first of equal
    // magnitudes), whole, for the operator's eye.
    const auto& paired = run.GetPaired();
    // Without paired points the record is already complete and simply carries no peak comment, so
    // this early return must stay after the other steps.
    if (paired.empty())
        return;
    double peak = paired.front().value;
    for (const VPoint& p : paired)
        if (std::fabs(p.value) > std::fabs(peak))
            peak = p.value;
    // The sign is dropped only here: paired values -3.2, 4.6 and -4.6 leave the peak at 4.6, shown
    // as 5.
    overstep.AddComment((boost::wformat(L"Макс.нер.%1%") % std::round(std::fabs(peak))).str());
}

// The run needs at least one point, because front and back are read unchecked. Norm, speeds,
// situation and comment are not set here, unlike in the live form. absCoord is the coordinate of
// the middle point itself and must be set before the way coordinate is looked up.
void FillDataSetAcceleration(VBasicOverstep& overstep, const VExcess& run, uint32_t type,
                             const VAprinfo& aprinfo)
{
    overstep.start = run.GetPoints().front().coordinate;
    overstep.end = run.GetPoints().back().coordinate;
    overstep.absCoord = run.GetMiddlePoint().coordinate;
    overstep.wayCoord = aprinfo.GetRealCoord(overstep.absCoord);
    FillAccelerationMeasure(overstep, run, type);
}

// The first goes with the profile condition of kind 2, the second with kind 1; a record gets at
// most one of them.
const wchar_t* const PROFILE_COMMENT_STRONG = L"П";
const wchar_t* const PROFILE_COMMENT_WEAK = L"В";
} // namespace

// The run is dereferenced unchecked and must not be null. Both forms of this class use type 20100
// and both vertical forms 20101; the construction is otherwise shared.
VAccelerationHorizontalOverstep::VAccelerationHorizontalOverstep(const VExcessPtr& run,
                                                                 const VSituation& situation)
{
    FillLiveAcceleration(*this, *run, 20100, situation);
}

VAccelerationHorizontalOverstep::VAccelerationHorizontalOverstep(const VExcessPtr& run,
                                                                 const VAprinfo& aprinfo)
{
    FillDataSetAcceleration(*this, *run, 20100, aprinfo);
}

VAccelerationVerticalOverstep::VAccelerationVerticalOverstep(const VExcessPtr& run,
                                                             const VSituation& situation)
{
    FillLiveAcceleration(*this, *run, 20101, situation);
}

VAccelerationVerticalOverstep::VAccelerationVerticalOverstep(const VExcessPtr& run,
                                                             const VAprinfo& aprinfo)
{
    FillDataSetAcceleration(*this, *run, 20101, aprinfo);
}

VProfileOverstep::VProfileOverstep(const VExcessPtr& run, const VPoint& first, const VPoint& last,
                                   const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    // Must follow SetPositionFromRun so that the ends of the stretch replace those of the run; the
    // length below then measures the stretch.
    SetEndsFromPoints(*this, first, last);
    SetWayCoord(*this, situation);
    // Rounding comes before the sign is dropped, so a peak of 7.5 gives 8 while -7.5 gives
    // floor(-7.0), that is 7.
    value = std::fabs(std::floor(SignedPeak(maxValue, minValue) + 0.5));
    length = std::ceil(std::fabs(start - end));
    type = 90;
    degree = 0;
    SetSpeeds(*this, situation, false);
    AttachSituation(situation);
    // Value, length and speeds must be set by now, as the verdict reads all three. Kind 2 is tried
    // first, so a record meeting both kinds gets only its letter; GetStatusLevel tests in the same
    // order.
    if (VJaggyProfileCondition(2, spdPrk).Check(value, length))
        AddComment(PROFILE_COMMENT_STRONG);
    else if (VJaggyProfileCondition(1, spdPrk).Check(value, length))
        AddComment(PROFILE_COMMENT_WEAK);
    else
        MarkCloseToUnsafe(true);
    // Independent of the verdict above, so this comment can join either letter or stand without
    // one.
    if (CheckedDetectOptions().IsInstruction436p() && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
}
