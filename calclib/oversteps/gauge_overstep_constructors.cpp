// Construction of the gauge records from the run of points a detector found:
// narrowing and its express estimate, the taper, the width difference of two
// channels and the equivalent conicity.
#include "baselib/singleton.h"
#include "calclib/detection/gauge_conditions.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/live/coord_correction.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/run_fields.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
const wchar_t* const GAUGE_COMMENT_EXPANSION_DEVICE = L"ур.пр.";
const wchar_t* const GAUGE_COMMENT_SWITCH = L"стр.";
const wchar_t* const GAUGE_COMMENT_SLEEPERS_2005 = L"ЖБ2005";
const wchar_t* const GAUGE_COMMENT_SLEEPERS_96 = L"ЖБ96";
const wchar_t* const GAUGE_COMMENT_UNCORRECTED = L"неточная координата";
const wchar_t* const GAUGE_EXCLUSION_SWITCH = L"Стрелка или уравнительный прибор";

// Whole metres from the first to the last point, at least 1.
double GaugeRunLength(double start, double end)
{
    return std::max(std::floor(std::fabs(end - start) + 0.5), 1.0);
}

// The run's larger magnitude of its extreme values; the smaller value
// wins only when strictly larger.
double GaugeLargestMagnitude(const VBasicOverstep& overstep)
{
    return std::fabs(overstep.minValue) > std::fabs(overstep.maxValue)
               ? std::fabs(overstep.minValue)
               : std::fabs(overstep.maxValue);
}

// The width difference and the conicity: the record lies at the largest
// value of the run, and its speeds are those of that point.
void FillChannelRecord(VBasicOverstep& overstep, const VExcess& run, const VSituation& situation)
{
    SetPositionFromRun(overstep, run);
    overstep.absCoord = run.GetMaxValueCoord();
    overstep.wayCoord = situation.GetRealCoord(overstep.absCoord);
    overstep.length = GaugeRunLength(overstep.start, overstep.end);
    overstep.degree = 0;
    SetSpeeds(overstep, situation, false);
    overstep.moveDirection = situation.GetMoveDirection();
    overstep.carOrientation = situation.GetCarOrientation();
}
} // namespace

VNarrowOverstep::VNarrowOverstep(const VExcessPtr& narrowRun, uint64_t narrowDegree,
                                 const VSituation& situation)
    : run(narrowRun)
{
    type = 2;
    degree = narrowDegree;
    Calculate(situation);
}

void VNarrowOverstep::Calculate(const VSituation& situation)
{
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    // A merge grows the run: start over from a clean record so that nothing
    // of the former extent stays, except a closeness to degree 4 once found.
    const bool wasCloseToUpper = closeToUpper;
    VBasicOverstep fresh;
    fresh.type = type;
    fresh.degree = degree;
    SetPositionFromRun(fresh, *run);
    SetWayCoord(fresh, situation);
    fresh.value = RoundNarrowOverstepValue(fresh.minValue);
    fresh.length = GaugeRunLength(fresh.start, fresh.end);
    SetSpeeds(fresh, situation, true);
    const double x = fresh.GetAbsCoord();
    nominalGauge = situation.GetMinNormWidth(x);
    fresh.norma = nominalGauge;
    is1520 = situation.IsNormWidth1520(x);
    fresh.AttachSituation(situation);
    static_cast<VBasicOverstep&>(*this) = fresh;

    const auto narrowAt = [this](uint64_t d, const VSpeeds& speeds)
    { return VNarrowCondition(d, speeds, nominalGauge, norma, bpd_radius, is1520); };
    if (degree == 4)
        LowerSpeeds(spdRestriction, VSpeedStep::Ladder, 0, [&](const VSpeeds& speeds)
                    { return narrowAt(4, speeds).Check(value, length); });
    if (nearChamJoint)
        AddComment(GAUGE_COMMENT_EXPANSION_DEVICE);
    if (!instruction617)
    {
        if (onSubgrade)
            AddComment(COMMENT_SUBGRADE);
        if (is1520)
            AddComment(GAUGE_COMMENT_SLEEPERS_96);
        return;
    }
    if (degree == 3)
        closeToUpper = wasCloseToUpper || narrowAt(4, spdRestriction).Check(value - 1, length);
    if (degree == 2)
        closeToUpper = IsInUpperQuarter(std::fabs(value - norma), FindNarrowNorm(2, spdPrk, norma));
    if (on_switch)
    {
        AddComment(GAUGE_COMMENT_SWITCH);
        Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if (is1520)
        AddComment(GAUGE_COMMENT_SLEEPERS_2005);
}

VNarrowExpress::VNarrowExpress(const VExcessPtr& run, const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    {
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        const VCoordCorrection& correction = VCoordCorrection::Instance();
        if (correction.HasBindings())
        {
            // The point of the estimate stays where the ride measured it;
            // only its extent is told in corrected coordinates.
            start = correction.Correct(start);
            end = correction.Correct(end);
        }
        else
            AddComment(GAUGE_COMMENT_UNCORRECTED);
    }
    SetWayCoord(*this, situation);
    value = std::floor(minValue + 0.5);
    length = GaugeRunLength(start, end);
    type = 2;
    degree = 0;
    SetSpeeds(*this, situation, true);
    spdRestriction = VSpeeds(0, 0, 0);
    moveDirection = situation.GetMoveDirection();
    carOrientation = situation.GetCarOrientation();
}

VOtvodWidthOverstep::VOtvodWidthOverstep(const VExcessPtr& run, const VSituation& situation)
{
    const VDetectOptions& options = CheckedDetectOptions();
    const bool instruction617 = options.IsInstruction617();
    const bool instruction436p = options.IsInstruction436p();
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    value = std::floor(GaugeLargestMagnitude(*this) * 100 + 0.5) / 100;
    length = std::floor(std::fabs(start - end) + (instruction436p ? 2 : 0));
    type = 3;
    degree = 0;
    SetSpeeds(*this, situation, false);
    AttachSituation(situation);

    const bool atSwitchPoints = situation.IsOnSwitchPoints(GetRange());
    if (!on_switch && !atSwitchPoints && !nearChamJoint)
    {
        const int32_t floor = instruction617 || (instruction436p && wayClass > 3) ? 25 : 0;
        LowerSpeeds(spdRestriction, VSpeedStep::By5, floor, [this](const VSpeeds& speeds)
                    { return VOtvodWidthCondition(speeds, 0).Check(value, length); });
    }
    if (on_switch || atSwitchPoints)
    {
        AddComment(GAUGE_COMMENT_SWITCH);
        Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if (nearChamJoint)
    {
        AddComment(GAUGE_COMMENT_EXPANSION_DEVICE);
        Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if (wayClass > 3)
        AddComment((boost::wformat(L"класс %1%") % wayClass).str());
    if (instruction436p && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
    if (!spdRestriction.HasLowerSpeed(spdPrk) && !isExcluded)
        MarkCloseToUnsafe(true);
}

VDiffWidthOverstep::VDiffWidthOverstep(const VExcessPtr& run, const VSituation& situation)
{
    FillChannelRecord(*this, *run, situation);
    value = std::floor(GaugeLargestMagnitude(*this) + 0.5);
    type = 83;
    AttachSituation(situation);
}

VEquivalentConicityOverstep::VEquivalentConicityOverstep(const VExcessPtr& run,
                                                         const VSituation& situation)
{
    FillChannelRecord(*this, *run, situation);
    value = std::floor(GaugeLargestMagnitude(*this) * 100 + 0.5) / 100;
    type = 10081;
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    norma = options.GetOption(L"EQUIVALENT_CONICITY_THRESHOLD")->GetDouble();
}

VWidthCorrelationOverstep::VWidthCorrelationOverstep(double begin, double finish,
                                                     double correlation, uint32_t kind,
                                                     const VSituation& situation)
{
    start = begin;
    end = finish;
    absCoord = std::max(begin, finish) - 1;
    wayCoord = situation.GetRealCoord(std::floor(absCoord + 0.5));
    value = std::floor(correlation * 10 + 0.5) / 10;
    length = GetRangeLength(begin, finish);
    type = kind;
    moveDirection = situation.GetMoveDirection();
    carOrientation = situation.GetCarOrientation();
    // Without its km the km processor would never place the record.
    kmDivisionIndex = situation.GetKmAndDivisionIndex(GetAbsCoord());
}

VWidthZeroOverstep::VWidthZeroOverstep(double x, double mean, double extra, uint32_t kind,
                                       const VSituation& situation)
{
    start = x;
    end = x;
    absCoord = x;
    wayCoord = situation.GetRealCoord(std::floor(x + 0.5));
    value = std::floor(mean * 10 + 0.5) / 10;
    share = value;
    length = std::max(std::floor(std::fabs(end - start) + 0.5), 1.0);
    type = kind;
    AddComment((boost::wformat(L"%1$.2f") % extra).str());
    moveDirection = situation.GetMoveDirection();
    carOrientation = situation.GetCarOrientation();
    kmDivisionIndex = situation.GetKmAndDivisionIndex(GetAbsCoord());
}
