// Construction of the gauge records from the run of points a detector found:
// widening and narrowing with their express estimates, the taper, the width difference of two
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
const wchar_t* const GAUGE_COMMENT_SWITCH_WIDE = L"ШК>1546";
const wchar_t* const GAUGE_EXCLUSION_SWITCH = L"Стрелка или уравнительный прибор";

// Whole metres from the first to the last point, at least 1.
double GaugeRunLength(double start, double end)
{
    // Halves round up: 7.5 m gives 8. A run of one point has a distance of 0, which would stay 0,
    // so the lower bound makes it 1.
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
    // The extent comes first because the length is taken from it; absCoord is then overwritten
    // with the point of the largest value before wayCoord is derived from it.
    SetPositionFromRun(overstep, run);
    overstep.absCoord = run.GetMaxValueCoord();
    overstep.wayCoord = situation.GetRealCoord(overstep.absCoord);
    overstep.length = GaugeRunLength(overstep.start, overstep.end);
    overstep.degree = 0;
    SetSpeeds(overstep, situation, false);
    overstep.moveDirection = situation.GetMoveDirection();
    overstep.carOrientation = situation.GetCarOrientation();
}

// What sets the widening and the narrowing record apart; everything else of
// their calculation is one procedure (CalculateGaugeRecord).
template <class Kind> struct VGaugeKindRules;

template <> struct VGaugeKindRules<VWidenOverstep>
{
    // The widest point, rounded towards the norm under OVERSTEP_VALUE_ROUND_TO_LESS.
    static double Value(const VBasicOverstep& fresh) { return RoundOverstepValue(fresh.maxValue); }
    static void SetNorms(VWidenOverstep& record, const VSituation& situation, double x)
    {
        record.nominalGauge = situation.GetMaxNormWidth(x);
        record.wearNorm = situation.GetWearNorm(x);
    }
    // The degree-4 condition at the speeds, 'closer' mm nearer to it.
    static bool IsDegree4(const VWidenOverstep& record, const VSpeeds& speeds, double closer)
    {
        // Only the nominal gauge is shifted by closer; norma, the value and the length stay as
        // recorded. With closer 1 the value is judged against a nominal gauge 1 mm lower.
        return VWidenCondition(4, speeds, record.nominalGauge - closer, record.norma,
                               record.bpd_radius, record.wearNorm)
            .Check(record.value, record.length);
    }
    static const VInterval& Degree2Row(const VWidenOverstep& record)
    {
        return FindWidenNorm(2, record.spdPrk, record.norma, record.bpd_radius);
    }
    static constexpr bool WIDEN = true;
};

template <> struct VGaugeKindRules<VNarrowOverstep>
{
    static double Value(const VBasicOverstep& fresh)
    {
        return RoundNarrowOverstepValue(fresh.minValue);
    }
    static void SetNorms(VNarrowOverstep& record, const VSituation& situation, double x)
    {
        record.nominalGauge = situation.GetMinNormWidth(x);
        record.is1520 = situation.IsNormWidth1520(x);
    }
    static bool IsDegree4(const VNarrowOverstep& record, const VSpeeds& speeds, double closer)
    {
        // Narrowing grows as the value falls, so closeness is tested by lowering the value itself:
        // with closer 1 a gauge of 1512 is checked as 1511.
        return VNarrowCondition(4, speeds, record.nominalGauge, record.norma, record.bpd_radius,
                                record.is1520)
            .Check(record.value - closer, record.length);
    }
    static const VInterval& Degree2Row(const VNarrowOverstep& record)
    {
        return FindNarrowNorm(2, record.spdPrk, record.norma);
    }
    static constexpr bool WIDEN = false;
};

// Fills a widening or narrowing record from its run, as a fresh one would be
// filled; type, degree, run and a closeness to degree 4 once found stay.
template <class Kind> void CalculateGaugeRecord(Kind& record, const VSituation& situation)
{
    using Rules = VGaugeKindRules<Kind>;
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    // A merge grows the run: start over from a clean record so that nothing
    // of the former extent stays (comments and exclusions are made anew).
    const bool wasCloseToUpper = record.closeToUpper;
    VBasicOverstep fresh;
    fresh.type = record.type;
    fresh.degree = record.degree;
    SetPositionFromRun(fresh, *record.run);
    SetWayCoord(fresh, situation);
    fresh.value = Rules::Value(fresh);
    fresh.length = GaugeRunLength(fresh.start, fresh.end);
    SetSpeeds(fresh, situation, true);
    const double x = fresh.GetAbsCoord();
    Rules::SetNorms(record, situation, x);
    fresh.norma = record.nominalGauge;
    fresh.AttachSituation(situation);
    // Assigning through the base reference replaces the base part alone, so what the kind itself
    // holds, such as run, survives. Whatever the steps below read from the base has to be set on
    // fresh before this line, and comments, exclusions or lowered speeds have to be added after it
    // or they would be lost.
    static_cast<VBasicOverstep&>(record) = fresh;

    // The restriction steps down the ladder as long as the record would still be of degree 4 at
    // the speeds tried, with 0 as the floor. The test reads value, length and norma from the
    // record, so it cannot run before the copy.
    if (record.degree == 4)
        LowerSpeeds(record.spdRestriction, VSpeedStep::Ladder, 0,
                    [&](const VSpeeds& speeds) { return Rules::IsDegree4(record, speeds, 0); });
    if constexpr (Rules::WIDEN)
    {
        // Applies whatever the degree and comes after the ladder, so it overrides a milder
        // restriction. The bound is strict: a rounded value of 1547 on a switch restricts to 0,
        // while 1546 does not meet this rule.
        if (record.on_switch && record.value > 1546)
        {
            record.spdRestriction.Restrict(0);
            record.AddComment(GAUGE_COMMENT_SWITCH_WIDE);
        }
        if (record.degree == 0)
            record.MarkCloseToUnsafe(true);
    }
    if (record.nearChamJoint)
        record.AddComment(GAUGE_COMMENT_EXPANSION_DEVICE);
    // Outside instruction 617 the record ends here: closeToUpper and the exclusion on a switch are
    // worked out only further down, while the joint comment above is common to both paths.
    if (!instruction617)
    {
        if (record.onSubgrade)
            record.AddComment(COMMENT_SUBGRADE);
        if constexpr (!Rules::WIDEN)
            if (record.is1520)
                record.AddComment(GAUGE_COMMENT_SLEEPERS_96);
        return;
    }
    // Closeness once found is kept: a grown run recalculates the record, but the saved flag is
    // combined with the new test by OR. The test asks whether 1 mm more would make degree 4 at the
    // restriction speeds.
    if (record.degree == 3)
        record.closeToUpper = wasCloseToUpper || Rules::IsDegree4(record, record.spdRestriction, 1);
    // The magnitude lets both kinds share the test: with norma 1520, values of 1528 and 1512 both
    // deviate by 8. Unlike degree 3, nothing carries over from the earlier calculation.
    if (record.degree == 2)
        record.closeToUpper =
            IsInUpperQuarter(std::fabs(record.value - record.norma), Rules::Degree2Row(record));
    if (record.on_switch)
    {
        record.AddComment(GAUGE_COMMENT_SWITCH);
        record.Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if constexpr (Rules::WIDEN)
        record.close_to_unsafe = record.degree != 4 && Rules::IsDegree4(record, record.spdPrk, 1);
    else if (record.is1520)
        record.AddComment(GAUGE_COMMENT_SLEEPERS_2005);
}

// Positions, corrected ends, speeds and the closed main categories of an
// express estimate; the value and type are the kind's.
void FillExpressRecord(VBasicOverstep& record, const VExcess& run, const VSituation& situation)
{
    SetPositionFromRun(record, run);
    {
        // The correction is shared, so the lock is held while the reference is in use; the inner
        // block releases it before the lookups in the situation start.
        std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
        const VCoordCorrection& correction = VCoordCorrection::Instance();
        if (correction.HasBindings())
        {
            // The point of the estimate stays where the ride measured it;
            // only its extent is told in corrected coordinates.
            record.start = correction.Correct(record.start);
            record.end = correction.Correct(record.end);
        }
        else
            record.AddComment(GAUGE_COMMENT_UNCORRECTED);
    }
    SetWayCoord(record, situation);
    record.length = GaugeRunLength(record.start, record.end);
    record.degree = 0;
    SetSpeeds(record, situation, true);
    // Has to follow SetSpeeds, which fills the record's speeds and would otherwise replace these
    // zeros.
    record.spdRestriction = VSpeeds(0, 0, 0);
    record.moveDirection = situation.GetMoveDirection();
    record.carOrientation = situation.GetCarOrientation();
}
} // namespace

VWidenOverstep::VWidenOverstep(const VExcessPtr& widenRun, uint64_t widenDegree,
                               const VSituation& situation)
    : run(widenRun)
{
    // Type and degree are set before Calculate, which carries them over to the new base part and
    // chooses its branches by the degree. The run is dereferenced there, so it must not be null.
    type = 1;
    degree = widenDegree;
    Calculate(situation);
}

void VWidenOverstep::Calculate(const VSituation& situation)
{
    CalculateGaugeRecord(*this, situation);
}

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
    CalculateGaugeRecord(*this, situation);
}

VWidenExpress::VWidenExpress(const VExcessPtr& run, const VSituation& situation)
{
    FillExpressRecord(*this, *run, situation);
    // Set after FillExpressRecord, since maxValue is taken from the run there. Halves go up, away
    // from the norm for a widening: 1535.5 becomes 1536.
    value = std::floor(maxValue + 0.5);
    type = 1;
}

VNarrowExpress::VNarrowExpress(const VExcessPtr& run, const VSituation& situation)
{
    FillExpressRecord(*this, *run, situation);
    // Halves go up here too, which for a narrowing is towards the norm: 1511.5 becomes 1512.
    value = std::floor(minValue + 0.5);
    type = 2;
}

VOtvodWidthOverstep::VOtvodWidthOverstep(const VExcessPtr& run, const VSituation& situation)
{
    const VDetectOptions& options = CheckedDetectOptions();
    const bool instruction617 = options.IsInstruction617();
    const bool instruction436p = options.IsInstruction436p();
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    // Kept to hundredths: 3.456 becomes 345.6, then 346, then 3.46.
    value = std::floor(GaugeLargestMagnitude(*this) * 100 + 0.5) / 100;
    // The fraction is cut, not rounded, and no minimum of 1 applies: 10.7 m gives 10, or 12 under
    // instruction 436p, where 2 m are added first.
    length = std::floor(std::fabs(start - end) + (instruction436p ? 2 : 0));
    type = 3;
    degree = 0;
    SetSpeeds(*this, situation, false);
    AttachSituation(situation);

    const bool atSwitchPoints = situation.IsOnSwitchPoints(GetRange());
    // Speeds are lowered only away from switches, switch points and joints; the records left out
    // here are the ones excluded below.
    if (!on_switch && !atSwitchPoints && !nearChamJoint)
    {
        // The && binds before the ||: instruction 617 gives a floor of 25 in any class, 436p only
        // in classes above 3, and otherwise the speeds can go down to 0.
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
    // Stays last, because it needs the final restriction and exclusion: a taper that ended with no
    // speed below spdPrk and was not excluded is marked instead of restricted.
    if (!spdRestriction.HasLowerSpeed(spdPrk) && !isExcluded)
        MarkCloseToUnsafe(true);
}

VTransitionWidthOverstep::VTransitionWidthOverstep(const VExcessPtr& run,
                                                   const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    // Kept to tenths, coarser than the taper: 4.26 becomes 4.3. The length below is cut to whole
    // metres, so a run shorter than 1 m gets 0.
    value = std::floor(GaugeLargestMagnitude(*this) * 10 + 0.5) / 10;
    length = std::floor(std::fabs(start - end));
    type = 93;
    degree = 0;
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);
    if (on_switch)
    {
        AddComment(GAUGE_COMMENT_SWITCH);
        Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if (nearChamJoint)
    {
        AddComment(GAUGE_COMMENT_EXPANSION_DEVICE);
        Exclude(GAUGE_EXCLUSION_SWITCH);
    }
    if (CheckedDetectOptions().IsInstruction436p() && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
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
    // The norm is the configured threshold, not a value looked up on the track. The option has to
    // exist, since the result of GetOption is dereferenced at once.
    norma = options.GetOption(L"EQUIVALENT_CONICITY_THRESHOLD")->GetDouble();
}

VWidthCorrelationOverstep::VWidthCorrelationOverstep(double begin, double finish,
                                                     double correlation, uint32_t kind,
                                                     const VSituation& situation)
{
    start = begin;
    end = finish;
    // One metre short of the larger end, whichever order the ends come in: 200 and 300 give 299,
    // and so do 300 and 200.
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
    // Both ends are x, so the distance is 0 and the lower bound makes the length 1.
    length = std::max(std::floor(std::fabs(end - start) + 0.5), 1.0);
    type = kind;
    AddComment((boost::wformat(L"%1$.2f") % extra).str());
    moveDirection = situation.GetMoveDirection();
    carOrientation = situation.GetCarOrientation();
    kmDivisionIndex = situation.GetKmAndDivisionIndex(GetAbsCoord());
}
