// Construction of the control-section records and their verdict, the way
// coordinate of the corrupt-picket records, and the service records of a
// whole km.
#include "baselib/geometry.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/oversteps/overstep_kind_rules.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>

namespace
{
double ControlRound(double x, double precision)
{
    return std::floor(x * precision + 0.5) / precision;
}

// Values and references lie on a grid of 0.1 or 0.01, the references
// stored at single precision: differences are compared on a grid of 0.001
// so that 1.0 off a reference of 1520.2 or 2.4 off one of 10 is not judged
// by the representation error.
double ControlGrid(double x)
{
    return std::floor(x * 1000 + 0.5) / 1000;
}

bool ControlDifferenceWithin(double value, double norma, double limit)
{
    return ControlGrid(std::fabs(value - norma)) <= ControlGrid(limit);
}

// A reference of 0 leaves no per-cent difference to judge.
bool ControlPercentWithin(double value, double norma, double limit)
{
    return norma != 0 && PercentDifference(norma, value) <= limit;
}

// A km's service record over [begin, end] held at x: no value, the ride's
// time base, the directions of the situation.
void FillKmServiceRecord(VBasicOverstep& record, double begin, double end, double x,
                         uint32_t type, const VSituation& situation)
{
    record.start = begin;
    record.end = end;
    record.absCoord = x;
    record.wayCoord = situation.GetRealCoord(std::floor(x + 0.5));
    record.time = static_cast<double>(situation.GetStartTime());
    record.length = std::fabs(begin - end);
    record.type = type;
    record.moveDirection = situation.GetMoveDirection();
    record.carOrientation = situation.GetCarOrientation();
}

// A km longer than this holds its no-speeds record one metre before its
// far end, a shorter one at its middle.
constexpr double KM_SERVICE_SHORT_KM = 10;

bool IsControlCantingCode(uint32_t code)
{
    return code >= 10051 && code <= 10054;
}
} // namespace

VWayCoord GetServiceWayCoord(double absCoord)
{
    return CheckedSituation().GetRealCoord(std::floor(absCoord + 0.5));
}

const std::set<uint32_t>& VControlSectionOverstep::MeanTypes()
{
    static const std::set<uint32_t> codes = {29,    30,    10016, 10017, 10018, 10036, 10043,
                                             10044, 10047, 10048, 10051, 10052, 10055, 10056,
                                             10057, 10058, 10059, 10060, 10066, 10067, 10074};
    return codes;
}

bool VControlSectionOverstep::IsWithinNorm(uint32_t baseType, double value, double norma)
{
    switch (baseType)
    {
    case 29:
    case 10016:
    case 10017:
    case 10018:
    case 10036:
    case 10043:
    case 10044:
    case 10047:
    case 10048:
    case 10051:
    case 10052:
        return ControlDifferenceWithin(value, norma, 1);
    case 30:
        return ControlDifferenceWithin(value, norma, std::fabs(norma) * 0.04 + 2);
    case 44:
    case 10019:
    case 10020:
    case 10021:
    case 10037:
    case 10049:
    case 10050:
    case 10053:
    case 10054:
    case 10061:
    case 10062:
    case 10068:
    case 10069:
        return ControlPercentWithin(value, norma, 15);
    case 45:
        return ControlPercentWithin(value, norma, 25);
    case 10066:
    case 10067:
        return ControlDifferenceWithin(value, norma, 20);
    case 10074:
        return ControlDifferenceWithin(value, norma, 10);
    default:
        if (baseType >= 10055 && baseType <= 10060)
            return ControlDifferenceWithin(value, norma, 1);
        return true;
    }
}

VControlSectionOverstep::VControlSectionOverstep(const VExcessPtr& run,
                                                 const VSituation& situation, uint32_t typeCode,
                                                 int32_t parameter)
{
    type = typeCode;
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    maxValue = ControlRound(run->GetMaxValue(), 10);
    minValue = ControlRound(run->GetMinValue(), 10);

    const uint32_t base = GetBaseType();
    const bool mean = MeanTypes().count(base) != 0;
    double statistic = mean ? run->GetMeanValue() : run->GetStdDev();
    // A run whose every point is corrupt has no statistic: 0 is recorded.
    if (std::isnan(statistic))
        statistic = 0;
    double precision = 10;
    if (IsControlCantingCode(base))
    {
        value = std::floor(statistic / 100 * 100 + 0.5) / 100;
        precision = 100;
    }
    else if (base >= 10055 && base <= 10058)
        value = ControlRound(statistic, 10) + 72.5;
    else
        value = ControlRound(statistic, 10);

    const int32_t kind = GetCheckSectionType(parameter);
    const double x = GetAbsCoord();
    const double reference =
        mean ? situation.GetCheckSectionMO(kind, x) : situation.GetCheckSectionSKO(kind, x);
    norma = static_cast<float>(ControlRound(reference, precision));
    length = std::max(std::floor(std::fabs(run->GetLength()) + 0.5), 1.0);
    AttachSituation(situation);

    AddComment(IsWithinNorm(base, value, norma) ? L"в норме!" : L"не в норме!");
    if (IsDetectOptionYes(L"SHOW_CONTROL_SECTION_VALUES"))
        AddComment((boost::wformat(L"(%1%/%2%)") % value % norma).str());
}

int32_t VControlSectionOverstep::GetStatusLevel() const
{
    return IsWithinNorm(GetBaseType(), GetValue(), GetNorma()) ? 3 : 4;
}

std::wstring VControlSectionOverstep::GetShortName() const
{
    return (boost::wformat(L"%1% %2%") % VBasicOverstep::GetShortName() % GetCommentText()).str();
}

bool VControlSectionOverstep::IsDisplayed() const
{
    const uint32_t base = GetBaseType();
    if (base == 29 || base == 30)
        return true;
    return (base == 44 || base == 45) && IsDetectOptionYes(L"SHOW_CONTROL_SECTION_SKO");
}

VWheelDiameterOverstep::VWheelDiameterOverstep(double x, double error, const VSituation& situation)
{
    start = x;
    end = x;
    absCoord = x;
    wayCoord = situation.GetRealCoord(std::floor(x + 0.5));
    value = std::floor(error * 10 + 0.5) / 10;
    maxValue = value;
    minValue = value;
    length = std::max(std::floor(std::fabs(end - start) + 0.5), 1.0);
    type = 10038;
    AddComment(std::fabs(value) < 5 ? L"в норме" : L"не в норме");
    AttachSituation(situation);
}

VKmCorruptOverstep::VKmCorruptOverstep(double begin, double end, const VSituation& situation)
{
    FillKmServiceRecord(*this, begin, end, std::max(begin, end) - 1, 10035, situation);
}

VKmNoSpeedsOverstep::VKmNoSpeedsOverstep(double begin, double end, const VSituation& situation)
{
    const double x = std::fabs(end - begin) > KM_SERVICE_SHORT_KM ? std::max(begin, end) - 1
                                                                  : (begin + end) / 2;
    FillKmServiceRecord(*this, begin, end, x, 10080, situation);
}
