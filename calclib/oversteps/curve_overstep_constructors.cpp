// Constructors of the overstep kinds built over a curve window: the mean,
// group, horizontal and older unbalanced-acceleration records, the
// rate-of-change records and the curve information line.
#include "calclib/detection/anp_conditions.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/taper_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
// Accelerations and rates are kept to hundredths.
double AnpHundredths(double x)
{
    return std::floor(x * 100 + 0.5) / 100;
}

double AnpNearest(double x)
{
    return std::floor(x + 0.5);
}

// A cap that no frame's speed reaches: the mean at each frame's own speed.
constexpr int32_t ANP_NO_SPEED_CAP = std::numeric_limits<int32_t>::max();

// Below this radius (m) and length (m) a window on a switch is not searched
// for a restriction: the switch's own curvature dominates it.
constexpr double ANP_SWITCH_MAX_RADIUS = 350.0;
constexpr double ANP_SWITCH_MAX_LENGTH = 30.0;

// Least share (%) of valid frames in a window that is not a hardware failure.
constexpr double ANP_MIN_VALID_SHARE = 50.0;

// Checked: an empty window raises std::out_of_range.
const VCurveCalcFrame& AnpFirstFrame(const VCurveCalc& window)
{
    return window.GetFrames().at(0);
}

const VCurveCalcFrame& AnpMiddleFrame(const VCurveCalc& window)
{
    return window.GetFrames().at(window.GetCount() / 2);
}

const VCurveCalcFrame& AnpLastFrame(const VCurveCalc& window)
{
    return window.GetFrames().at(window.GetCount() - 1);
}

// Frame counters and satellite positions of the window: the middle frame's
// for the point, the first and last frames' for the ends. Every channel
// point of a frame carries the frame's counters; the main curvature's are
// taken.
void SetWindowCounters(VBasicOverstep& overstep, const VCurveCalc& window)
{
    const VPoint& middle = AnpMiddleFrame(window).curvature;
    const VPoint& first = AnpFirstFrame(window).curvature;
    const VPoint& last = AnpLastFrame(window).curvature;
    overstep.dpp = middle.dpp;
    overstep.latitude = middle.latitude;
    overstep.longitude = middle.longitude;
    overstep.altitude = middle.altitude;
    overstep.time = middle.time;
    overstep.start_dpp = first.dpp;
    overstep.start_latitude = first.latitude;
    overstep.start_longitude = first.longitude;
    overstep.start_altitude = first.altitude;
    overstep.end_dpp = last.dpp;
    overstep.end_latitude = last.latitude;
    overstep.end_longitude = last.longitude;
    overstep.end_altitude = last.altitude;
}

// start, end and absCoord at the first, last and middle frames, the
// counters and positions, and the way coordinate.
void SetWindowPosition(VBasicOverstep& overstep, const VCurveCalc& window,
                       const VSituation& situation)
{
    SetWindowCounters(overstep, window);
    overstep.start = AnpFirstFrame(window).GetCoord();
    overstep.end = AnpLastFrame(window).GetCoord();
    overstep.absCoord = AnpMiddleFrame(window).GetCoord();
    SetWayCoord(overstep, situation);
}

// The place of a record over member records (not empty: std::out_of_range
// otherwise): the member with the largest coordinate, the first of equals,
// gives the point, its counters, position and km division; the first
// and the last member give the ends' counters and positions. Value and
// extremes start at 0, the degree too. Answers the chosen member.
const VBasicOverstep& SetMembersPosition(VBasicOverstep& overstep,
                                         const std::deque<VBasicOverstepPtr>& list,
                                         const VSituation& situation)
{
    const VBasicOverstep& first = *list.at(0);
    const VBasicOverstep& last = *list.at(list.size() - 1);
    const VBasicOverstep* chosen = &first;
    for (const VBasicOverstepPtr& m : list)
        if (m->GetAbsCoord() > chosen->GetAbsCoord())
            chosen = m.get();
    overstep.absCoord = chosen->GetAbsCoord();
    SetWayCoord(overstep, situation);
    overstep.dpp = chosen->GetDpp();
    overstep.pprCode1 = chosen->GetIntAttr1();
    overstep.pprCode2 = chosen->GetIntAttr2();
    overstep.latitude = chosen->GetLatitude();
    overstep.longitude = chosen->GetLongitude();
    overstep.altitude = chosen->GetAltitude();
    overstep.start_dpp = first.GetDpp();
    overstep.start_latitude = first.GetLatitude();
    overstep.start_longitude = first.GetLongitude();
    overstep.start_altitude = first.GetAltitude();
    overstep.end_dpp = last.GetDpp();
    overstep.end_latitude = last.GetLatitude();
    overstep.end_longitude = last.GetLongitude();
    overstep.end_altitude = last.GetAltitude();
    overstep.maxValue = overstep.minValue = overstep.value = 0;
    overstep.degree = 0;
    overstep.kmDivisionIndex = chosen->GetKmDivisionIndex();
    return *chosen;
}

const VExcess& AnpCheckedRun(const VExcessPtr& run)
{
    if (!run || run->GetPoints().empty())
        throw std::out_of_range("empty run of an acceleration overstep");
    return *run;
}

// The run's coordinates, both ends included.
VInterval AnpRunRange(const VExcess& run)
{
    const double a = run.GetFrontCoord();
    const double b = run.GetBackCoord();
    return VInterval(std::min(a, b), std::max(a, b), true, true);
}

// Position, value and speeds of a record built on a run of the window
// (horizontal acceleration, rate): the largest signed value of the run to
// hundredths.
void SetFromAnpRun(VBasicOverstep& overstep, const VExcess& run, uint32_t type,
                   const VSituation& situation)
{
    SetPositionFromRun(overstep, run);
    SetWayCoord(overstep, situation);
    overstep.value = AnpHundredths(run.GetMaxValue());
    overstep.maxValue = overstep.value;
    overstep.minValue = overstep.value;
    overstep.length = std::ceil(std::fabs(overstep.end - overstep.start));
    overstep.type = type;
    overstep.degree = 0;
    SetSpeeds(overstep, situation, false);
    overstep.AttachSituation(situation);
}

// Lowers the category of spdRestriction by 5 km/h while its speed is set and
// above 0 and the value at that speed breaks the norm.
template <class ValueAtSpeed, class Breaks>
void LowerAnpCategory(VBasicOverstep& overstep, VTrainCategory category,
                      ValueAtSpeed valueAtSpeed, Breaks breaks)
{
    LowerSpeeds(overstep.spdRestriction, CategoryStepBy5(category), 0,
                [&](const VSpeeds& speeds)
                {
                    const int32_t r = speeds.GetSpeed(category);
                    return IsSpeedHigher(r, 0) && breaks(AnpHundredths(std::fabs(valueAtSpeed(r))));
                });
}

// The category's name when nothing is restricted, then "дз" on a subgrade
// section under "ЦДИ-436/р".
void AddAnpComments(VBasicOverstep& overstep, VTrainCategory category)
{
    if (!overstep.spdRestriction.HasLowerSpeed(overstep.spdPrk))
        overstep.AddComment(TrainCategoryToString(category));
    if (CheckedDetectOptions().IsInstruction436p() && overstep.onSubgrade)
        overstep.AddComment(COMMENT_SUBGRADE);
}

// The older acceleration rule of one category with its fixed condition.
template <class Condition>
void BuildAnpOld(VBasicOverstep& overstep, const VCurveCalc& window, VTrainCategory category,
                 const VSituation& situation)
{
    const VPoint p = window.GetMaxAnp(category, situation);
    overstep.start = overstep.end = overstep.absCoord = p.coordinate;
    SetWayCoord(overstep, situation);
    overstep.spdPrk = situation.GetSpeeds(overstep.GetAbsCoord());
    SetWindowCounters(overstep, window);
    overstep.value = AnpHundredths(std::fabs(p.value));
    overstep.maxValue = overstep.minValue = overstep.value;
    overstep.length =
        std::floor(std::fabs(AnpFirstFrame(window).GetCoord() - AnpLastFrame(window).GetCoord()));
    overstep.type = 19;
    overstep.degree = 0;
    overstep.spdRestriction = overstep.spdPrk;
    const Condition condition;
    if (overstep.spdPrk.HasSpeed(category) && condition.Check(overstep.value, overstep.length))
        LowerAnpCategory(
            overstep, category,
            [&](int32_t r) { return window.GetMaxAnpAtSpeed(category, r).value; },
            [&](double a) { return condition.Check(a, overstep.length); });
    if (!overstep.spdRestriction.HasLowerSpeed(overstep.spdPrk))
        overstep.AddComment(L"?");
    overstep.moveDirection = situation.GetMoveDirection();
    overstep.carOrientation = situation.GetCarOrientation();
}

// The older rate rule of one category. The detector builds these records
// only for a window that breaks the rule, so the lowering tests no measured
// value first; it goes on while any category has a speed above 0, but
// lowers the kind's own category only.
template <class Condition>
void BuildPsiOld(VBasicOverstep& overstep, const VCurveCalc& window, VTrainCategory category,
                 const VSituation& situation)
{
    SetWindowPosition(overstep, window, situation);
    overstep.spdPrk = situation.GetSpeeds(overstep.GetAbsCoord());
    const VPoint p = window.GetMaxPsi(category, situation);
    overstep.maxValue = overstep.minValue = std::fabs(p.value);
    overstep.value = AnpHundredths(std::fabs(p.value));
    overstep.length = std::ceil(std::fabs(overstep.end - overstep.start));
    overstep.type = 58;
    overstep.degree = 0;
    overstep.spdRestriction = overstep.spdPrk;
    const Condition condition;
    LowerSpeeds(overstep.spdRestriction, CategoryStepBy5(category), 0,
                [&](const VSpeeds& speeds)
                {
                    const double q = AnpHundredths(
                        std::fabs(window.GetMaxPsiAtSpeed(category, speeds.GetSpeed(category)).value));
                    return condition.Check(q, overstep.length);
                });
    overstep.moveDirection = situation.GetMoveDirection();
    overstep.carOrientation = situation.GetCarOrientation();
}

// Speeds, type and a-priori attributes of a curve line; radius, level and
// wear and the comment from the windows.
void FinishCurveInfo(VCurveInfoOverstep& info, const VCurveCalc& plan, const VCurveCalc& level,
                     const VSituation& situation)
{
    info.spdPrk = plan.GetSituationSpeeds(situation);
    info.maxValue = info.minValue = info.value = 0;
    info.length = std::ceil(std::fabs(info.end - info.start));
    info.type = 95;
    info.degree = 0;
    info.spdRestriction = info.spdPrk;
    info.AttachSituation(situation);
    info.radius = AnpNearest(plan.GetRadius(situation));
    info.level = AnpNearest(std::fabs(level.GetZeroLineLevelAtMiddle(situation)));
    info.wear = AnpNearest(std::fabs(plan.GetWearEstimate()));
    info.AddComment(CurveInfoComment(info.radius, info.level, info.wear));
}
} // namespace

VAnpAverageOverstep::VAnpAverageOverstep(const VCurveCalc& window, VTrainCategory category,
                                         const VSituation& situation)
    : category(category)
{
    SetWindowPosition(*this, window, situation);
    spdPrk = window.GetSituationSpeeds(situation);
    maxValue = minValue = 0;
    // The frames' speeds are looked up once for the mean, every step of the
    // restriction search and the median.
    const std::vector<int32_t> frameSpeeds = window.GetFrameSpeeds(category, situation);
    value = AnpHundredths(window.GetMeanAnp(category, ANP_NO_SPEED_CAP, frameSpeeds));
    length = std::ceil(std::fabs(end - start));
    type = 56;
    degree = 0;
    spdRestriction = spdPrk;
    AttachSituation(situation);
    norma = FindAnpNorm(category, bpd_radius);

    const bool shortOnSwitch = on_switch && window.GetRadius(situation) < ANP_SWITCH_MAX_RADIUS &&
                               window.GetLength() < ANP_SWITCH_MAX_LENGTH;
    if (!shortOnSwitch && spdPrk.HasSpeed(category))
    {
        const VAnpAverageCondition condition(category, bpd_radius);
        if (condition.Check(value, length))
        {
            LowerAnpCategory(
                *this, category,
                [&](int32_t r) { return window.GetMeanAnp(category, r, frameSpeeds); },
                [&](double a) { return condition.Check(a, length); });
            absCoord = window.GetMedianCoordAboveSpeed(
                category, spdRestriction.GetSpeed(category), frameSpeeds);
            SetWayCoord(*this, situation);
        }
        else if (VAnpCloseToUnsafeCondition(category, bpd_radius).Check(value, length))
        {
            MarkCloseToUnsafe(true);
        }
    }
    AddAnpComments(*this, category);
    if (!window.IsValidShareAtLeast(ANP_MIN_VALID_SHARE))
    {
        Exclude(L"Сбой аппаратуры");
        AddComment(L"сбой");
    }
}

VAnpAverageGroupOverstep::VAnpAverageGroupOverstep(const std::deque<VBasicOverstepPtr>& group,
                                                   const VSituation& situation)
    : members(group)
{
    const VBasicOverstep& chosen = SetMembersPosition(*this, group, situation);
    start = group.at(0)->GetAbsCoord();
    end = group.at(group.size() - 1)->GetAbsCoord();
    length = std::fabs(start - end);
    value = chosen.GetValue();
    type = 105;
}

VSummaryCurveOverstep::VSummaryCurveOverstep(const std::deque<VBasicOverstepPtr>& list,
                                             const VSituation& situation)
    : members(list)
{
    time = SetMembersPosition(*this, list, situation).GetTime();
    start = list.at(0)->GetStart();
    end = list.at(list.size() - 1)->GetEnd();
    length = std::fabs(start - end);
    value = 0;
    type = 94;
    spdPrk = situation.GetMinSpeedsOnRange(std::min(start, end), std::max(start, end));
    spdRestriction = spdPrk;
}

VAnpHorizontalOverstep::VAnpHorizontalOverstep(const VExcessPtr& run, const VCurveCalc& window,
                                               VTrainCategory category,
                                               const VSituation& situation)
    : category(category)
{
    const VExcess& points = AnpCheckedRun(run);
    SetFromAnpRun(*this, points, 57, situation);
    norma = FindAnpHorizontalNorm(category, bpd_radius);
    const double x = GetAbsCoord();
    if (spdPrk.HasSpeed(category) &&
        VAnpHorizontalCondition(category, situation.GetZeroLineRadius(x)).Check(value, length))
    {
        const VInterval range = AnpRunRange(points);
        const double norm = FindAnpHorizontalNorm(category, situation.GetPassportRadius(x));
        LowerAnpCategory(
            *this, category,
            [&](int32_t r) { return window.GetMaxAnpAtSpeedInRange(category, r, range).value; },
            [&](double a) { return norm < a; });
    }
    AddAnpComments(*this, category);
}

VAnpOverstepOld::VAnpOverstepOld(const VCurveCalc& window, const VSituation& situation)
{
    BuildAnpOld<VAnpConditionOld>(*this, window, 0, situation);
}

VAnpOverstepTalgo::VAnpOverstepTalgo(const VCurveCalc& window, const VSituation& situation)
{
    BuildAnpOld<VAnpConditionTalgo>(*this, window, 10, situation);
}

VPsiOverstep::VPsiOverstep(const VExcessPtr& run, const VCurveCalc& window,
                           VTrainCategory category, const VSituation& situation)
    : category(category)
{
    const VExcess& points = AnpCheckedRun(run);
    SetFromAnpRun(*this, points, 58, situation);
    if (spdPrk.HasSpeed(category) && VPsiCondition(category).Check(value, length))
    {
        const VInterval range = AnpRunRange(points);
        const double norm = GetPsiNorm(category);
        LowerAnpCategory(
            *this, category,
            [&](int32_t r) { return window.GetMaxPsiAtSpeedInRange(category, r, range).value; },
            [&](double p) { return norm < p; });
    }
    AddAnpComments(*this, category);
}

VPsiOverstepOld::VPsiOverstepOld(const VCurveCalc& window, const VSituation& situation)
{
    BuildPsiOld<VPsiConditionOld>(*this, window, 0, situation);
}

VPsiOverstepTalgo::VPsiOverstepTalgo(const VCurveCalc& window, const VSituation& situation)
{
    BuildPsiOld<VPsiConditionTalgo>(*this, window, 10, situation);
}

// The place, length and type of a level-taper record, with "дз" on a
// subgrade section under "ЦДИ-436/р" and "сбой" when fewer than half of the
// frames are valid; speeds and value are the caller's.
void SetTapWindowRecord(VBasicOverstep& overstep, const VCurveCalc& window, uint32_t type,
                        const VSituation& situation)
{
    SetWindowPosition(overstep, window, situation);
    overstep.length = std::ceil(std::fabs(overstep.end - overstep.start));
    overstep.type = type;
    overstep.degree = 0;
}

void MarkTapWindowRecord(VBasicOverstep& overstep, const VCurveCalc& window)
{
    if (CheckedDetectOptions().IsInstruction436p() && overstep.onSubgrade)
        overstep.AddComment(COMMENT_SUBGRADE);
    if (!window.IsValidShareAtLeast(ANP_MIN_VALID_SHARE))
    {
        overstep.Exclude(L"Сбой аппаратуры");
        overstep.AddComment(L"сбой");
    }
}

VTapOverstep::VTapOverstep(const VCurveCalc& window, VTrainCategory category,
                           const VSituation& situation)
    : category(category)
{
    SetTapWindowRecord(*this, window, 59, situation);
    const VPoint tap = window.GetMaxTapSlope(category);
    spdPrk = GetTapSpeeds(tap.coordinate, situation);
    // A NaN ramp breaks no norm and leaves a value of 0.
    value = std::isnan(tap.value) ? 0 : AnpHundredths(std::fabs(tap.value));
    maxValue = minValue = value;
    spdRestriction = spdPrk;
    AttachSituation(situation);
    // Only the category's own speed is lowered; the loop ends at 0 even
    // when the ramp still breaks the norm there.
    for (int32_t r = spdRestriction.GetSpeed(category); r > 0 && VTapCondition(category, r).Check(value, length);
         r = spdRestriction.GetSpeed(category))
    {
        spdRestriction.ReduceCategory(category, 5);
        if (spdRestriction.GetSpeed(category) == r)
            break;
    }
    MarkTapWindowRecord(*this, window);
}

VTapMismatchOverstep::VTapMismatchOverstep(const VCurveCalc& window, VTrainCategory category,
                                           const VSituation& situation)
    : category(category)
{
    SetTapWindowRecord(*this, window, 10083, situation);
    spdPrk = window.GetSituationMinSpeeds(situation);
    const double spread = window.GetZeroLineAnpRange(category, situation);
    value = std::isnan(spread) ? 0 : spread;
    maxValue = minValue = value;
    spdRestriction = spdPrk;
    AttachSituation(situation);
    AddComment(TrainCategoryToString(category));
    MarkTapWindowRecord(*this, window);
    if (on_switch)
    {
        Exclude(L"Стрелка или уравнительный прибор");
        AddComment(L"стр.");
    }
}

VCurveInfoOverstep::VCurveInfoOverstep(const VCurveCalc& plan, const VCurveCalc& level,
                                       const VSituation& situation)
{
    const auto ends = [](const VCurveCalc& window)
    {
        const double a = AnpFirstFrame(window).GetCoord();
        const double b = AnpLastFrame(window).GetCoord();
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    const auto [levelLow, levelHigh] = ends(level);
    const auto [planLow, planHigh] = ends(plan);
    // A single common coordinate counts as an overlap.
    const double low = std::max(levelLow, planLow);
    const double high = std::min(levelHigh, planHigh);
    start = end = low <= high ? (low + high) / 2 : (planLow + planHigh) / 2;
    absCoord = start;
    SetWayCoord(*this, situation);
    SetWindowCounters(*this, plan);
    FinishCurveInfo(*this, plan, level, situation);
}

VCurveInfoOverstep::VCurveInfoOverstep(const VCurveCalc& plan, const VSituation& situation)
{
    SetWindowPosition(*this, plan, situation);
    FinishCurveInfo(*this, plan, plan, situation);
}

std::wstring CurveInfoComment(double radius, double level, double wear)
{
    return (boost::wformat(L"R:%1% H:%2% И:%3%") % AnpNearest(radius) %
            AnpNearest(std::fabs(level)) % AnpNearest(std::fabs(wear)))
        .str();
}
