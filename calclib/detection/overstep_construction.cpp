/*
 * Fills overstep records step by step and lowers speed sets until a test fails. The position
 * setters must run first, because the way coordinate and the speeds are looked up at the record's
 * own coordinate. SetSpeeds comes next: the restriction searches start from the spdRestriction it
 * copies, and the closeness table reads its spdPrk. The lowering functions here end in the
 * LowerSpeeds overload that takes a step function; the others only pick the step, the floor or the
 * test.
 */
#include "calclib/detection/overstep_construction.h"

#include "calclib/norms/speed_ladders.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

// The extern declarations in the header give these const pointers external linkage; without that
// include they would be local to this file.
const wchar_t* const COMMENT_PRJ = L"прж";
const wchar_t* const COMMENT_BRIDGE = L"м";
const wchar_t* const COMMENT_TEST_RUN = L"о";
const wchar_t* const COMMENT_SUBGRADE = L"дз";
const wchar_t* const COMMENT_ZERO_LINE = L"!";
const wchar_t* const COMMENT_INSULATED = L"ис";
const wchar_t* const COMMENT_FREIGHT = L"гр";
const wchar_t* const COMMENT_SWITCH_FRONT = L"стр.р";
const wchar_t* const COMMENT_SWITCH_FROG = L"стр.к";

namespace
{
// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double ConstructionRoundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

// Only the middle point supplies the time and the two ppr codes; the start and end setters have no
// such fields to fill.
void TakeMiddlePoint(VBasicOverstep& overstep, const VPoint& middle)
{
    overstep.absCoord = middle.coordinate;
    overstep.dpp = middle.dpp;
    overstep.pprCode1 = middle.pprKadrCode;
    overstep.pprCode2 = middle.pprFileCode;
    overstep.latitude = middle.latitude;
    overstep.longitude = middle.longitude;
    overstep.altitude = middle.altitude;
    overstep.time = middle.time;
}

void TakeStartPoint(VBasicOverstep& overstep, const VPoint& p)
{
    overstep.start = p.coordinate;
    overstep.start_dpp = p.dpp;
    overstep.start_latitude = p.latitude;
    overstep.start_longitude = p.longitude;
    overstep.start_altitude = p.altitude;
}

void TakeEndPoint(VBasicOverstep& overstep, const VPoint& p)
{
    overstep.end = p.coordinate;
    overstep.end_dpp = p.dpp;
    overstep.end_latitude = p.latitude;
    overstep.end_longitude = p.longitude;
    overstep.end_altitude = p.altitude;
}

// A speed band of the closeness table: both ends included.
constexpr SpeedRange CloseBand(int32_t low, int32_t high)
{
    return SpeedRange(low, true, high, true);
}

VInterval CloseValues(double lo, double hi)
{
    return VInterval(lo, hi, true, true);
}
} // namespace

void SetPositionFromWave(VBasicOverstep& overstep, const VWave& wave)
{
    // The ends are set before the middle because the fallback below averages overstep.start and
    // overstep.end.
    TakeStartPoint(overstep, wave.GetStart());
    TakeEndPoint(overstep, wave.GetEnd());
    // IsBetweenEnds is false for a wave without points, so the middle point
    // is only asked of a wave that has one.
    if (wave.IsBetweenEnds())
        TakeMiddlePoint(overstep, wave.GetMiddlePoint());
    else
        overstep.absCoord = (overstep.start + overstep.end) * 0.5;
}

void SetPositionFromRun(VBasicOverstep& overstep, const VExcess& run)
{
    const auto& points = run.GetPoints();
    TakeStartPoint(overstep, points.front());
    TakeEndPoint(overstep, points.back());
    TakeMiddlePoint(overstep, run.GetMiddlePoint());
    overstep.maxValue = run.GetMaxValue();
    overstep.minValue = run.GetMinValue();
    // Magnitudes are compared, so a run below zero is measured by its minimum: maxValue -3 and
    // minValue -12.5 give 12.5, and value becomes 13 without a sign.
    const double largest = std::fabs(overstep.maxValue) >= std::fabs(overstep.minValue)
                               ? std::fabs(overstep.maxValue)
                               : std::fabs(overstep.minValue);
    overstep.value = ConstructionRoundHalfUp(largest);
}

void SetEndsFromPoints(VBasicOverstep& overstep, const VPoint& first, const VPoint& last)
{
    TakeStartPoint(overstep, first);
    TakeEndPoint(overstep, last);
}

void SetWayCoord(VBasicOverstep& overstep, const VSituation& situation)
{
    overstep.wayCoord = situation.GetRealCoord(overstep.GetAbsCoord());
}

void SetSpeeds(VBasicOverstep& overstep, const VSituation& situation, bool withTemp)
{
    const double x = overstep.GetAbsCoord();
    overstep.spdPrk = situation.GetSpeeds(x);
    if (withTemp)
        overstep.spdTemp = situation.GetTempSpeeds(x);
    // The searches lower this copy, so spdPrk keeps the speeds in force for later lookups such as
    // SetCloseToUpperByTable.
    overstep.spdRestriction = overstep.spdPrk;
}

VSpeeds StepSpeedsDown(const VSpeeds& speeds, VSpeedStep step)
{
    if (step == VSpeedStep::Ladder)
        return RoundSpeedsToCategory(speeds);
    if (step == VSpeedStep::WearLadder)
        return RoundSpeedsToCategory2(speeds);
    // By5 is what remains after the two ladders. ReduceMax changes its object in place, so it
    // works on a copy and the caller can still compare old and new.
    VSpeeds lowered = speeds;
    lowered.ReduceMax(5);
    return lowered;
}

bool LowerSpeeds(VSpeeds& speeds, VSpeedStep step, int32_t above, const VSpeedsTest& test)
{
    return LowerSpeeds(
        speeds, [step](const VSpeeds& s) { return StepSpeedsDown(s, step); }, above, test);
}

bool LowerSpeeds(VSpeeds& speeds, const VSpeedsStepDown& step, int32_t above,
                 const VSpeedsTest& test)
{
    bool lowered = false;
    // The test judges the current set, not the next one, so the result is the first set that fails
    // it. With By5, a floor of 0 and a test that holds above 70, a highest speed of 80 goes to 75,
    // then 70, and stops.
    while (IsSpeedHigher(speeds.GetMaxSpeed(), above) && test(speeds))
    {
        VSpeeds next = step(speeds);
        // Compared before the assignment, so a first step that changes nothing returns false.
        if (next == speeds)
            break;
        speeds = std::move(next);
        lowered = true;
    }
    return lowered;
}

VSpeedsStepDown CategoryStepBy5(VTrainCategory category)
{
    // The category is captured by value because the returned function outlives this call.
    return [category](const VSpeeds& speeds)
    {
        VSpeeds lowered = speeds;
        lowered.ReduceCategory(category, 5);
        return lowered;
    };
}

void LowerSpeedsToLimit(VSpeeds& speeds, int32_t limit)
{
    if (!IsSpeedSet(limit))
        return;
    // The test always holds, so only the limit or an unchanged step ends the search. Steps are
    // whole rungs, so the set can end below the limit when no rung equals it.
    LowerSpeeds(speeds, VSpeedStep::Ladder, limit, [](const VSpeeds&) { return true; });
}

void ApplyTestRunOnTempSpeeds(VBasicOverstep& overstep, const VSpeedsTest& test)
{
    if (overstep.testrunKind == 0)
        return;
    // Works on a copy so that spdTemp keeps the temporary speeds. It needs spdTemp filled
    // beforehand, which SetSpeeds does only when withTemp is true.
    VSpeeds work = overstep.spdTemp;
    LowerSpeeds(work, VSpeedStep::By5, 0, test);
    // When the test fails at once, the copy equals spdTemp and spdRestriction keeps whatever an
    // earlier search left there.
    if (work != overstep.spdTemp)
        overstep.spdRestriction = work;
    overstep.AddComment(COMMENT_TEST_RUN);
}

bool IsTestRunReason(int32_t reason)
{
    return (reason >= 1 && reason <= 12) && reason != 2 && reason != 8;
}

void ApplyTestRunOnRestriction(VBasicOverstep& overstep, const VSpeedsTest& test)
{
    if (!IsTestRunReason(overstep.tempSpeedReason))
        return;
    // Lowers spdRestriction in place, continuing from the result of earlier searches instead of
    // starting from spdTemp.
    LowerSpeeds(overstep.spdRestriction, VSpeedStep::By5, 0, test);
    overstep.AddComment(COMMENT_TEST_RUN);
}

std::span<const VCloseToUpperRow> CloseToUpperTable()
{
    // After the two speed bands the columns are rich, pit, distortion, level and richLong. The
    // rows are static, so the returned span stays valid after the call.
    static const VCloseToUpperRow rows[] = {
        {CloseBand(121, 140), SpeedRange(), CloseValues(15, 15), CloseValues(15, 15),
         CloseValues(12, 12), CloseValues(15, 16), CloseValues(24, 25)},
        {CloseBand(61, 120), CloseBand(61, 90), CloseValues(24, 25), CloseValues(19, 20),
         CloseValues(15, 16), CloseValues(19, 20), CloseValues(33, 35)},
        {CloseBand(41, 60), CloseBand(41, 60), CloseValues(33, 35), CloseValues(24, 25),
         CloseValues(19, 20), CloseValues(24, 25), CloseValues(37, 40)},
        {CloseBand(15, 40), CloseBand(16, 40), CloseValues(37, 40), CloseValues(28, 30),
         CloseValues(24, 25), CloseValues(28, 30), CloseValues(46, 50)},
    };
    return rows;
}

// Either band is enough to pick a row, and the first hit ends the search even if the value is not
// close. With passenger speed 130 and freight speed 80 the first row decides, although 80 also
// fits the second; in its pit column 15 is close and 20 is not.
void SetCloseToUpperByTable(VBasicOverstep& overstep, VInterval VCloseToUpperRow::*column)
{
    const int32_t passenger = overstep.spdPrk.GetSpeed(0);
    const int32_t freight = overstep.spdPrk.GetSpeed(1);
    overstep.closeToUpper = false;
    for (const VCloseToUpperRow& row : CloseToUpperTable())
        if (row.passenger.Contains(passenger) || row.freight.Contains(freight))
        {
            overstep.closeToUpper = (row.*column).Contains(overstep.value);
            return;
        }
}

void SetCloseToUpperByNorm(VBasicOverstep& overstep, const VInterval& degree2Norm)
{
    overstep.closeToUpper = IsInUpperQuarter(overstep.value, degree2Norm);
}

bool IsInUpperQuarter(double deviation, const VInterval& degree2Norm)
{
    // Written as a negated comparison so that NaN bounds are refused too; a band with equal ends
    // also counts as holding nothing.
    if (!(degree2Norm.begin < degree2Norm.end))
        return false;
    // Subtracting 0.5 before ceil rounds to nearest with halves going down. For the band 10 to 20
    // the quarter point 17.5 gives 17, so 18 is close and 17 is not.
    const double threshold = std::ceil((degree2Norm.begin + 3 * degree2Norm.end) / 4 - 0.5);
    return deviation > threshold;
}
