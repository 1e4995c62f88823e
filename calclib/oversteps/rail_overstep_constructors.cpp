// Construction of the rail canting and rail inclination records from the run
// of slope points (percent) of one rail, and of their per-km summaries.
#include "baselib/exception.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// The slope limits: steeper than 1/11 is too steep; the flat limits are
// 1/60 where the cant exceeds 85 mm and 1/30 elsewhere.
constexpr double SLOPE_STEEP_LIMIT = 100.0 / 11;
constexpr double SLOPE_STEEP_NORM = 100.0 / 12;
constexpr double SLOPE_FLAT_NORM_HIGH_LEVEL = 100.0 / 60;
constexpr double SLOPE_FLAT_NORM = 100.0 / 30;
constexpr double SLOPE_HIGH_LEVEL = 85.0;

// What both kinds take from the run and the place: position, the steepest
// point of a too steep run or else the flattest, speeds, the a-priori
// attributes and the side. Returns the level of the zero line and whether
// the rail is off the alignment rail where the cant exceeds 85 mm.
struct VSlopePlace
{
    double level = 0.0;
    bool highLevelInnerRail = false;
};

VSlopePlace FillSlopeRecord(VBasicOverstep& overstep, const VExcess& run, int32_t side,
                            const VSituation& situation)
{
    SetPositionFromRun(overstep, run);
    SetWayCoord(overstep, situation);
    const bool steep = overstep.maxValue > SLOPE_STEEP_LIMIT;
    overstep.value = std::floor((steep ? overstep.maxValue : overstep.minValue) * 100 + 0.5) / 100;
    overstep.length = std::max(std::floor(std::fabs(overstep.end - overstep.start) + 0.5), 1.0);
    const double x = overstep.GetAbsCoord();
    VSlopePlace place;
    place.level = situation.GetZeroLineLevel(x);
    overstep.AttachSituation(situation);
    overstep.side = side;
    const int32_t alignmentRail = situation.GetRichSide(x);
    place.highLevelInnerRail = place.level > SLOPE_HIGH_LEVEL && alignmentRail != side;
    // The norm follows the level alone, not the rail.
    overstep.norma = steep                                ? SLOPE_STEEP_NORM
                     : place.level > SLOPE_HIGH_LEVEL ? SLOPE_FLAT_NORM_HIGH_LEVEL
                                                          : SLOPE_FLAT_NORM;
    overstep.degree = 0;
    SetSpeeds(overstep, situation, false);
    return place;
}

// The code of the side, the special one off the alignment rail where the
// cant exceeds 85 mm; 'other' for a side that is neither.
uint32_t SlopeTypeCode(int32_t side, bool special, uint32_t left, uint32_t leftSpecial,
                       uint32_t right, uint32_t rightSpecial, uint32_t other)
{
    if (side == -1)
        return special ? leftSpecial : left;
    if (side == 1)
        return special ? rightSpecial : right;
    return other;
}
// Members of a summary are split at this value: the steep ones are summed
// up by their largest value, the flat ones by their smallest.
constexpr double SUMMARY_STEEP_ABOVE = 5;

// The base types of the members that make a summary the special one of its
// side (off the alignment rail where the cant exceeds 85 mm).
struct VSummaryCodes
{
    uint32_t left;
    uint32_t leftSpecial;
    uint32_t right;
    uint32_t rightSpecial;
    uint32_t leftSpecialMember;
    uint32_t rightSpecialMember;
};

void FillSlopeSummary(VBasicOverstep& summary, const std::deque<VBasicOverstepPtr>& members,
                      const VSummaryCodes& codes, const VSituation& situation)
{
    if (members.empty() || !members.front() || !members.back())
        V_THROW_SIMPLE(L"Сводное отступление без элементов", L"members");
    const VBasicOverstep& first = *members.front();
    const VBasicOverstep& last = *members.back();
    summary.start = first.GetStart();
    summary.end = last.GetEnd();
    summary.start_dpp = first.GetStartDpp();
    summary.end_dpp = last.GetEndDpp();
    summary.dpp = first.GetDpp();
    summary.pprCode1 = first.GetIntAttr1();
    summary.pprCode2 = first.GetIntAttr2();
    summary.latitude = first.GetLatitude();
    summary.longitude = first.GetLongitude();
    summary.altitude = first.GetAltitude();
    summary.time = first.GetTime();
    summary.start_latitude = first.GetStartLatitude();
    summary.start_longitude = first.GetStartLongitude();
    summary.start_altitude = first.GetStartAltitude();
    summary.end_latitude = last.GetEndLatitude();
    summary.end_longitude = last.GetEndLongitude();
    summary.end_altitude = last.GetEndAltitude();
    summary.absCoord = std::min(first.GetAbsCoord(), last.GetAbsCoord());
    const double x = std::floor(summary.absCoord + 0.5);
    summary.wayCoord = situation.GetRealCoord(x);
    summary.maxValue = 0;
    summary.minValue = 0;
    summary.side = first.GetSide();

    const auto hasMember = [&](uint32_t base)
    {
        return std::any_of(members.begin(), members.end(),
                           [&](const VBasicOverstepPtr& m) { return m && m->IsOfType(base); });
    };
    summary.type = summary.side == -1  ? (hasMember(codes.leftSpecialMember) ? codes.leftSpecial
                                                                             : codes.left)
                   : summary.side == 1 ? (hasMember(codes.rightSpecialMember) ? codes.rightSpecial
                                                                              : codes.right)
                                       : 0;
    summary.degree = 0;
    summary.spdPrk = situation.GetSpeeds(x);
    summary.spdTemp = situation.GetTempSpeeds(x);
    summary.spdRestriction = summary.spdPrk;
    summary.AttachSituation(situation);

    // The first of equal values wins.
    const bool steep = first.GetValue() > SUMMARY_STEEP_ABOVE;
    double value = first.GetValue();
    double length = 0;
    for (const VBasicOverstepPtr& m : members)
    {
        if (!m)
            continue;
        const double v = m->GetValue();
        if (steep ? v > value : v < value)
            value = v;
        length += m->GetLength();
    }
    summary.value = value;
    summary.length = length;
    if (summary.IsOfType(codes.leftSpecial) || summary.IsOfType(codes.rightSpecial))
        summary.AddComment(L">85 мм");
}
} // namespace

VCantingOverstep::VCantingOverstep(const VExcessPtr& run, int32_t railSide,
                                   const VSituation& situation)
{
    const VSlopePlace place = FillSlopeRecord(*this, *run, railSide, situation);
    extraValue = run->GetMeanValue();
    zeroLineLevel = place.level;
    type = SlopeTypeCode(side, place.highLevelInnerRail, 10039, 10041, 10040, 10042, 10006);
    MarkCloseToUnsafe(true);
    if (onSubgrade)
        AddComment(COMMENT_SUBGRADE);
    if (place.highLevelInnerRail)
        AddComment(L">85 мм");
}

VNPKOverstep::VNPKOverstep(const VExcessPtr& run, int32_t railSide, const VSituation& situation)
{
    const VSlopePlace place = FillSlopeRecord(*this, *run, railSide, situation);
    extraValue = place.level;
    zeroLineLevel = place.level;
    type = SlopeTypeCode(side, place.highLevelInnerRail, 10076, 10078, 10077, 10079, 108);
    if (place.level > SLOPE_HIGH_LEVEL)
        AddComment(L"H>85");
}

VSummaryCantingOverstep::VSummaryCantingOverstep(const std::deque<VBasicOverstepPtr>& members,
                                                 const VSituation& situation)
{
    FillSlopeSummary(*this, members, {79, 1079, 80, 1080, 10041, 10042}, situation);
}

VSummaryNPKOverstep::VSummaryNPKOverstep(const std::deque<VBasicOverstepPtr>& members,
                                         const VSituation& situation)
{
    FillSlopeSummary(*this, members, {106, 1106, 107, 1107, 10078, 10079}, situation);
}
