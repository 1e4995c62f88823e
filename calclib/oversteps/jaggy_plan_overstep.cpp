#include "calclib/oversteps/jaggy_plan_overstep.h"

#include "calclib/aprinfo/aprinfo.h"

#include <boost/format.hpp>

#include <cmath>

VJaggyPlanOverstep::VJaggyPlanOverstep(double start, double end, double position, double value,
                                       double largestSlope, int32_t degreeCode,
                                       const VAprinfo& aprinfo)
    : VBasicOverstep(10013, position), degreeCode(degreeCode), largestSlope(largestSlope)
{
    this->start = start;
    this->end = end;
    wayCoord = aprinfo.GetRealCoord(position);
    this->value = value;
    maxValue = value;
    minValue = value;
    length = std::fabs(end - start);
    const double points[] = {GetStart(), GetAbsCoord(), GetEnd()};
    for (double x : points)
    {
        onBridge = onBridge || aprinfo.GetBridgeValue(x) != 0;
        onSwitch = onSwitch || aprinfo.IsOnSwitch(x);
        atStation = atStation || aprinfo.GetStationCode(x) != 0;
    }
    if (onBridge)
        AddComment(L"[мост]");
    if (onSwitch)
        AddComment(L"[стрелка]");
    if (atStation)
        AddComment(L"[станция]");
}

std::wstring VJaggyPlanOverstep::JaggyDegreeText(int32_t degreeCode)
{
    return degreeCode == 1 ? L"В" : degreeCode == 2 ? L"П" : L"";
}

std::wstring VJaggyPlanOverstep::JaggyDescription(int32_t degreeCode, const std::wstring& comments)
{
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
