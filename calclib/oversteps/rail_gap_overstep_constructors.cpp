// Constructors of the rail-gap records (gap, fused joints, express gap) and
// of the express wear record.
#include "baselib/geometry.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/coord_correction.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// The joint's gap size that moves every gap threshold up by 2 mm.
constexpr double GAP_SIZE_WIDE = 40;

// An express record lies where the car thought it was; the track-marker
// bindings, once there are any, say where that really is.
void CorrectExpressEnds(VBasicOverstep& record)
{
    // The lock covers the test for bindings and both corrections, so both ends are moved by one
    // state of the bindings as long as whoever changes them takes the same mutex.
    std::lock_guard<std::mutex> lock(VCoordCorrection::Mutex());
    const VCoordCorrection& correction = VCoordCorrection::Instance();
    if (correction.HasBindings())
    {
        // Only the two ends move. absCoord stays as the caller set it, and whatever is derived
        // from the ends must be computed after this call.
        record.start = correction.Correct(record.start);
        record.end = correction.Correct(record.end);
    }
    else
        record.AddComment(L"неточная координата");
}

// Express records get no search for a restriction: spdRestriction is the fixed VSpeeds(0, 0, 0),
// whatever speeds apply at x. Both callers pass x already rounded.
void SetExpressSpeeds(VBasicOverstep& record, double x, const VSituation& situation)
{
    record.spdPrk = situation.GetSpeeds(x);
    record.spdTemp = situation.GetTempSpeeds(x);
    record.spdRestriction = VSpeeds(0, 0, 0);
    record.moveDirection = situation.GetMoveDirection();
    record.carOrientation = situation.GetCarOrientation();
}

// Any side other than -1 yields 22, so a side of 0 would be recorded under the same code as side
// 1.
uint32_t GapTypeCode(int32_t side)
{
    return side == -1 ? 21 : 22;
}

// The rail temperature, where the side's temperature channel is on.
void AddTemperatureComment(VBasicOverstep& record, double temperature, int32_t side)
{
    const VDetectOptions& options = CheckedDetectOptions();
    // Each side answers to its own option, and a side that is neither -1 nor 1 gets no temperature
    // comment.
    const bool used =
        (side == -1 && options.UseTempLeft()) || (side == 1 && options.UseTempRight());
    if (used)
        record.AddComment((boost::wformat(L"%0.0f°C") % temperature).str());
}

void AddSubgradeComment(VBasicOverstep& record)
{
    if (CheckedDetectOptions().IsInstruction436p() && record.onSubgrade)
        record.AddComment(COMMENT_SUBGRADE);
}
} // namespace

VWearExpress::VWearExpress(const VExcess& run, int32_t side, const VSituation& situation)
{
    // Wear is never negative: the larger magnitude is the largest wear.
    SetPositionFromRun(*this, run);
    // This has to come before the length, which is measured between the corrected ends.
    CorrectExpressEnds(*this);
    SetWayCoord(*this, situation);
    // A short run still counts as one unit long: ends at 100.2 and 100.5 differ by 0.3, which
    // rounds to 0 and is raised to 1.
    length = std::max(Round(std::fabs(end - start)), 1.0);
    this->side = side;
    // Unlike the gap codes, a side that is neither -1 nor 1 has a code of its own here, 4.
    type = side == -1 ? 33 : (side == 1 ? 34 : 4);
    degree = 0;
    SetExpressSpeeds(*this, Round(absCoord), situation);
}

VZazorOverstep::VZazorOverstep(const VPoint& gap, double temperature, int32_t side,
                               const VSituation& situation)
{
    // The lookups by coordinate in this constructor use the rounded x, while the record keeps the
    // unrounded coordinate of the point.
    const double x = Round(gap.coordinate);
    start = end = absCoord = gap.coordinate;
    dpp = start_dpp = end_dpp = gap.dpp;
    pprCode1 = gap.pprKadrCode;
    pprCode2 = gap.pprFileCode;
    time = gap.time;
    latitude = start_latitude = end_latitude = gap.latitude;
    longitude = start_longitude = end_longitude = gap.longitude;
    altitude = start_altitude = end_altitude = gap.altitude;
    wayCoord = situation.GetRealCoord(x);
    // The gap is rounded before the speed check below, so the thresholds are compared with the
    // same figure that the record shows.
    maxValue = minValue = value = Round(gap.value);
    length = 0;
    type = GapTypeCode(side);
    degree = 0;
    this->side = side;
    this->temperature = temperature;

    spdPrk = situation.GetSpeeds(x);
    spdTemp = situation.GetTempSpeeds(x);
    zazorSize = situation.GetHoleValue(x);
    sideRail = situation.IsOnWob(x, side);
    atSwitch = IsZazorAtSwitch(x, side, situation);
    // The restriction starts as a copy of the permitted speeds. LowerSpeeds works on that copy,
    // and spdPrk stays untouched for the comparison after it.
    spdRestriction = spdPrk;
    norma = GetZazorNorm(spdPrk);
    AttachSituation(situation);

    // The condition is built anew for each set of speeds tried. It reads zazorSize and atSwitch,
    // so both must be assigned before this call.
    LowerSpeeds(spdRestriction, VSpeedStep::By5, 0,
                [&](const VSpeeds& speeds)
                { return VZazorCondition(speeds, zazorSize, true, atSwitch).Check(value, 0); });
    // When no category ended up below the permitted speed, the gap restricts nothing and the
    // record is only marked as close to unsafe.
    if (!spdRestriction.HasLowerSpeed(spdPrk))
        MarkCloseToUnsafe(false);

    AddTemperatureComment(*this, temperature, side);
    // Only a joint size of exactly 40 is written out, as "[40мм]".
    if (zazorSize == GAP_SIZE_WIDE)
        AddComment((boost::wformat(L"[%0.0fмм]") % zazorSize).str());
    AddSubgradeComment(*this);
    if (atSwitch)
        AddComment(COMMENT_SWITCH_FROG);
}

VZeroZazorOverstep::VZeroZazorOverstep(double first, double last, size_t count, double temperature,
                                       int32_t side, const VSituation& situation)
{
    start = first;
    end = last;
    // The record sits at the middle of the run of joints: with first 1000 and last 1050.5 it lies
    // at 1025.25, and its length is 50.5 rounded up to 51.
    absCoord = (first + last) / 2;
    SetWayCoord(*this, situation);
    maxValue = minValue = 0;
    // For fused joints the value is the number of joints in the run, not a gap width; the width is
    // the 0 in maxValue and minValue.
    value = static_cast<double>(count);
    length = std::ceil(std::fabs(first - last));
    type = side == -1 ? 39 : 40;
    degree = 0;
    this->side = side;
    const double x = Round(absCoord);
    spdPrk = situation.GetSpeeds(x);
    spdTemp = situation.GetTempSpeeds(x);
    // No lowering follows, so the restriction equals the permitted speeds.
    spdRestriction = spdPrk;
    AttachSituation(situation);
    AddTemperatureComment(*this, temperature, side);
    AddSubgradeComment(*this);
}

VZazorExpress::VZazorExpress(const VPoint& gap, int32_t side, const VSituation& situation)
{
    start = end = gap.coordinate;
    CorrectExpressEnds(*this);
    // Set from the measured point, not from the corrected ends, so with bindings present absCoord
    // can differ from start and end. The speeds below are looked up at this measured coordinate
    // too.
    absCoord = gap.coordinate;
    SetWayCoord(*this, situation);
    maxValue = minValue = value = Round(gap.value);
    length = 0;
    this->side = side;
    type = GapTypeCode(side);
    degree = 0;
    SetExpressSpeeds(*this, Round(gap.coordinate), situation);
}
