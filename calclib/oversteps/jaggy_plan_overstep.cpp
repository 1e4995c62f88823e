/*
 * Builds the plan and profile irregularity records and their texts. The two record classes are
 * siblings, so both constructors hand the new object and its own place flags to one static filler,
 * and both sets of text overrides go through the same two static formatters. The place comments
 * that the filler adds while the record is being built are what the description later prints
 * through the comment text.
 */
#include "calclib/oversteps/jaggy_plan_overstep.h"

#include "calclib/aprinfo/aprinfo.h"

#include <boost/format.hpp>

#include <cmath>

VJaggyPlanOverstep::VJaggyPlanOverstep(double start, double end, double position, double value,
                                       double largestSlope, int32_t degreeCode,
                                       const VAprinfo& aprinfo)
    : VBasicOverstep(10013, position), degreeCode(degreeCode), largestSlope(largestSlope)
{
    // The default member initializers have already set the three flags to false. The filler only
    // ORs into them, so a flag that came in true would stay true.
    FillJaggy(*this, start, end, value, aprinfo, onBridge, onSwitch, atStation);
}

void VJaggyPlanOverstep::FillJaggy(VBasicOverstep& record, double start, double end, double value,
                                   const VAprinfo& aprinfo, bool& onBridge, bool& onSwitch,
                                   bool& atStation)
{
    record.start = start;
    record.end = end;
    // absCoord is read here and not assigned, so it must be set before the filler runs.
    record.wayCoord = aprinfo.GetRealCoord(record.absCoord);
    record.value = value;
    record.maxValue = value;
    record.minValue = value;
    // The half-wave may run toward falling coordinates: start 1200 and end 1188 still give a
    // length of 12.
    record.length = std::fabs(end - start);
    // Read through the getters after start and end are stored above. Only these three points are
    // looked up, not the stretch between them.
    const double points[] = {record.GetStart(), record.GetAbsCoord(), record.GetEnd()};
    for (double x : points)
    {
        onBridge = onBridge || aprinfo.GetBridgeValue(x) != 0;
        onSwitch = onSwitch || aprinfo.IsOnSwitch(x);
        atStation = atStation || aprinfo.GetStationCode(x) != 0;
    }
    if (onBridge)
        record.AddComment(L"[мост]");
    if (onSwitch)
        record.AddComment(L"[стрелка]");
    if (atStation)
        record.AddComment(L"[станция]");
}

std::wstring VJaggyPlanOverstep::JaggyDegreeText(int32_t degreeCode)
{
    return degreeCode == 1 ? L"В" : degreeCode == 2 ? L"П" : L"";
}

std::wstring VJaggyPlanOverstep::JaggyDescription(int32_t degreeCode, const std::wstring& comments)
{
    // With a degree code other than 1 or 2 the degree text is empty but the blank stays, so the
    // result starts with a space.
    return (boost::wformat(L"%s %s") % JaggyDegreeText(degreeCode) % comments).str();
}

std::wstring VJaggyPlanOverstep::GetDegreeText() const
{
    return JaggyDegreeText(degreeCode);
}

std::wstring VJaggyPlanOverstep::GetDescription() const
{
    return JaggyDescription(degreeCode, GetCommentText());
}

VJaggyProfileOverstep::VJaggyProfileOverstep(double start, double end, double position,
                                             double value, double largestSlope,
                                             int32_t degreeCode, const VAprinfo& aprinfo)
    : VBasicOverstep(10022, position), degreeCode(degreeCode), largestSlope(largestSlope)
{
    VJaggyPlanOverstep::FillJaggy(*this, start, end, value, aprinfo, onBridge, onSwitch,
                                  atStation);
}

std::wstring VJaggyProfileOverstep::GetDegreeText() const
{
    return VJaggyPlanOverstep::JaggyDegreeText(degreeCode);
}

std::wstring VJaggyProfileOverstep::GetDescription() const
{
    return VJaggyPlanOverstep::JaggyDescription(degreeCode, GetCommentText());
}
