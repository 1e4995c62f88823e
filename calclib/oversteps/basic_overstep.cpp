#include "calclib/oversteps/basic_overstep.h"

#include "calclib/situation/situation.h"

VBasicOverstep::VBasicOverstep(uint32_t typeCode, double absCoord)
    : typeCode(typeCode), absCoord(absCoord)
{
}

void VBasicOverstep::AttachKmDivisionIndex(const VSituation& situation)
{
    wayCoord = situation.GetRealCoord(absCoord);
    kmDivisionIndex = situation.GetKmAndDivisionIndex(absCoord);
}

void VBasicOverstep::Exclude(const std::wstring& reason)
{
    excluded = true;
    exclusionReason = reason;
}
