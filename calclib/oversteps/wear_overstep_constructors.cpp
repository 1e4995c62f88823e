// Constructors of the side-wear record and of the wear summary of a curve.
#include "baselib/geometry.h"
#include "baselib/search.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/wear_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/overstep_severity.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>

namespace
{
// The radius of a place without a curve.
constexpr double WEAR_NO_CURVE_RADIUS = 50000;

// Some run of the wear points, closed under kind 4 at the speeds with the
// passport radius of each point, is at least minLength long (rounded, at
// least 1).
bool WearRunsAtSpeeds(const VExcess& run, const VSpeeds& speeds, int32_t railType,
                      double minLength, const VSituation& situation)
{
    // Each point carries its own condition, because the passport radius may change along the run.
    // The one rail type passed in serves for the whole run.
    VFindExcess finder;
    for (const VPoint& p : run.GetPoints())
        finder.Put(p, VWearCondition(4, speeds, situation.GetPassportRadius(p.coordinate),
                                     railType));
    finder.Flush();
    bool kept = false;
    // A run of 4.6 counts as 5 and meets a minLength of 5. With a minLength of 0 the floor of 1
    // lets every run found here pass.
    for (; finder.Ready(); finder.Pop())
        if (std::max(Round(finder.Front()->GetLength()), 1.0) >= minLength)
            kept = true;
    return kept;
}
} // namespace

// Copies the place data from the run, then takes the set speeds as the restriction and lowers them
// while the wear is still too large for them. The run must hold at least one point, because front,
// back and the largest value are read without a check.
VWearOverstep::VWearOverstep(const VExcessPtr& run, int32_t side, const VSituation& situation)
{
    const std::deque<VPoint>& points = run->GetPoints();
    const VPoint& first = points.front();
    const VPoint& last = points.back();
    // The largest value, the first of equals.
    const VPoint& top = *std::max_element(points.begin(), points.end(),
                                          [](const VPoint& a, const VPoint& b)
                                          { return a.value < b.value; });
    const VPoint& middle = run->GetMiddlePoint();
    start = first.coordinate;
    end = last.coordinate;
    absCoord = top.coordinate;
    dpp = top.dpp;
    start_dpp = first.dpp;
    end_dpp = last.dpp;
    pprCode1 = middle.pprKadrCode;
    pprCode2 = middle.pprFileCode;
    latitude = middle.latitude;
    longitude = middle.longitude;
    altitude = middle.altitude;
    time = middle.time;
    start_latitude = first.latitude;
    start_longitude = first.longitude;
    start_altitude = first.altitude;
    end_latitude = last.latitude;
    end_longitude = last.longitude;
    end_altitude = last.altitude;
    SetWayCoord(*this, situation);

    maxValue = run->GetMaxValue();
    minValue = run->GetMinValue();
    value = Round(maxValue);
    // A run of one point has equal ends and so a length of 0, which is raised to 1.
    length = std::max(Round(std::fabs(end - start)), 1.0);
    this->side = side;
    type = side == -1 ? 33 : (side == 1 ? 34 : 4);
    degree = 0;

    // The speed, rail type and fallback radius lookups below all use this rounded coordinate of
    // the largest wear, not the middle of the run.
    const double x = Round(absCoord);
    spdPrk = situation.GetSpeedsAtPk(x);
    spdTemp = situation.GetTempSpeeds(x);
    spdRestriction = spdPrk;
    AttachSituation(situation);

    const int32_t railType = situation.GetRailType(x);
    // The no-curve value is replaced by the zero-line radius, so a curve known only to the zero
    // line still sets the wear limits. The norm, the checks and the comment all use the result.
    if (bpd_radius == WEAR_NO_CURVE_RADIUS)
        bpd_radius = situation.GetZeroLineRadius(x);
    const double radius = bpd_radius;
    const bool instruction436p = CheckedDetectOptions().IsInstruction436p();
    if (instruction436p)
        norma = FindWearNorm(spdPrk, radius);

    const double minLength = instruction436p ? 5 : 0;
    // On a switch, near a chamfered joint or below the minimum length the restriction stays at the
    // set speeds. Since length is at least 1, a minimum of 0 excludes nothing.
    if (!on_switch && !nearChamJoint && length >= minLength)
    {
        if (WEAR_RESTRICTION_BY_MAX_VALUE::Instance().value)
        {
            // Judges the run as a whole: one rounded maximum, the full length and the radius at
            // the worst point.
            LowerSpeeds(spdRestriction, VSpeedStep::By5, 0, [&](const VSpeeds& speeds)
                        { return VWearCondition(4, speeds, radius, railType).Check(value, length); });
        }
        else
        {
            // Each candidate set of speeds splits the run anew with the passport radius of each
            // point, so a short peak inside a long run does not lower the speeds by itself.
            LowerSpeeds(spdRestriction, VSpeedStep::WearLadder, 50,
                        [&](const VSpeeds& speeds)
                        { return WearRunsAtSpeeds(*run, speeds, railType, minLength, situation); });
            // The largest wear that the final restriction still admits.
            value = Round(run->GetMinValue());
            // With rounded wear of 12, 14 and 17, of which only 17 still fails the check, value
            // rises from 12 to 14. If every point fails, it stays at the rounded minimum.
            const VWearCondition allowed(4, spdRestriction, radius, railType);
            for (const VPoint& p : points)
                if (!allowed.Check(Round(p.value), 0))
                    value = std::max(value, Round(p.value));
        }
    }
    // Also reached when the lowering above was skipped, because the restriction then still equals
    // the set speeds.
    if (!spdRestriction.HasLowerSpeed(spdPrk))
        MarkCloseToUnsafe(true);

    if (radius != WEAR_NO_CURVE_RADIUS)
        AddComment((boost::wformat(L"R=%0.0f ") % radius).str());
    if (onBridgeOrTunnel)
        AddComment(L"м");
    if (on_switch)
        AddComment(L"стр.");
    if (instruction436p && onSubgrade)
        AddComment(L"дз");
}

// The ends come from the first and last members, the place, speeds and km-division index from the
// worst one. The group must not be empty and should be in track order, since front and back are
// taken as its ends.
VSummaryWearOverstep::VSummaryWearOverstep(const std::deque<VBasicOverstepPtr>& group)
    : members(group)
{
    const VBasicOverstepPtr worst = SelectWorstOverstep(group);
    const VBasicOverstep& first = *group.front();
    const VBasicOverstep& last = *group.back();
    // These are the members' own absCoord, for a wear record the place of its largest wear. A
    // group of one therefore gets a length of 0.
    start = first.GetAbsCoord();
    end = last.GetAbsCoord();
    dpp = worst->GetDpp();
    pprCode1 = worst->GetIntAttr1();
    pprCode2 = worst->GetIntAttr2();
    start_dpp = first.GetDpp();
    end_dpp = last.GetDpp();
    latitude = worst->GetLatitude();
    longitude = worst->GetLongitude();
    altitude = worst->GetAltitude();
    start_latitude = first.GetLatitude();
    start_longitude = first.GetLongitude();
    start_altitude = first.GetAltitude();
    end_latitude = last.GetLatitude();
    end_longitude = last.GetLongitude();
    end_altitude = last.GetAltitude();
    absCoord = worst->GetAbsCoord();
    wayCoord = worst->GetWayCoord();
    maxValue = 0;
    minValue = 0;
    value = 0;
    length = std::fabs(start - end);
    type = 97;
    degree = 0;
    spdPrk = worst->GetSetSpeeds();
    kmDivisionIndex = worst->GetKmDivisionIndex();
}
