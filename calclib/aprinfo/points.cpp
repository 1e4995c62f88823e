#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/predicates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace
{

const wchar_t* const OUT_OF_DIRECTION = L"Выход за пределы направления";

// The fixed answers of the texts answered by reference.
const std::wstring& OutOfDirection()
{
    static const std::wstring text = OUT_OF_DIRECTION;
    return text;
}

const std::wstring& NoText()
{
    static const std::wstring text;
    return text;
}

const std::wstring& NotSetClass()
{
    static const std::wstring text = L"Не задан";
    return text;
}

const std::wstring& NotSetSpec()
{
    static const std::wstring text = L"Не задана";
    return text;
}
constexpr float NO_RADIUS = 50000.0f;

// The record covering x, or nullptr.
template <class T> const T* At(const VAprinfoParameter<T>& list, double x)
{
    size_t i = list.FindItem(x);
    return i == BAD_INDEX ? nullptr : &list.GetItem(i);
}

struct VIsThere
{
    template <class T> bool operator()(const T& r) const { return r.isThere; }
};

struct VAnyTunnel
{
    bool both;
    bool operator()(const VAprinfoIndexRecord& r) const
    {
        return both ? (r.value == 1 || r.value == 2) : r.value != 0;
    }
};

double RailHeightOf(int32_t type)
{
    static const std::map<int32_t, double> heights = {
        {1, 192.0}, {2, 180.0}, {3, 180.0}, {4, 152.0}, {5, 140.0}};
    auto it = heights.find(type);
    return it == heights.end() ? 180.0 : it->second;
}

// A curve whose labels point at radius parts it lacks is reported once, not
// on every frame that passes over it.
void WarnRadiusPartsOutOfStep(const VAprinfoPlanCurve& curve)
{
    static std::mutex lock;
    static std::set<std::pair<int64_t, double>> warned;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!warned.insert({curve.id, curve.base}).second)
            return;
    }
    VLogMessage(2) << L"Метки и радиусы паспортной кривой " << curve.id
                   << L" не согласованы: меток " << curve.label.size() << L", радиусов "
                   << curve.radius.size();
}

} // namespace

std::wstring VAprinfo::GetStationInfo(double x, int32_t direction, bool withDistance) const
{
    std::wstring text;
    GetStationInfo(x, direction, withDistance, text);
    return text;
}

void VAprinfo::GetStationInfo(double x, int32_t direction, bool withDistance,
                              std::wstring& text) const
{
    const VAprinfoPntRecord* r = At(pntList, x);
    if (!r)
    {
        text = OUT_OF_DIRECTION;
        return;
    }
    if (r->isThere)
    {
        text = L"Ст. ";
        text += r->name;
    }
    else
        text = direction == 1 ? r->name : r->nameReverse;
    if (withDistance)
    {
        double g = (direction == 1 ? std::fabs(r->end - x) : std::fabs(x - r->base)) / 1000.0;
        // Made for every frame: the digits without a stream (the same text
        // a stream gives in the classic locale).
        char digits[512]; // room for the largest double in full
        const auto made = std::to_chars(digits, digits + sizeof digits, g, std::chars_format::fixed,
                                        g > 5 ? 0 : (g > 1 ? 1 : 2));
        text += L" [ещё ";
        text.append(digits, made.ec == std::errc() ? made.ptr : digits);
        text += L" км]";
    }
}

std::wstring VAprinfo::GetWayDescription() const
{
    return dirCode + L"-" + wayName + L" (" + dirName + L")";
}

std::wstring VAprinfo::GetPchNum(double x) const
{
    std::wstring text;
    GetPchNum(x, text);
    return text;
}

void VAprinfo::GetPchNum(double x, std::wstring& text) const
{
    const VAprinfoDistRecord* r = At(pchList, x);
    if (!r)
    {
        text = L"ПЧ-0";
        return;
    }
    // What VAprinfoDistRecord::GetPchNum makes, written in place.
    text = r->distType;
    text += L'-';
    text += r->pchCode;
}

const std::wstring& VAprinfo::GetPchName(double x) const
{
    const VAprinfoDistRecord* r = At(pchList, x);
    return r ? r->pchName : OutOfDirection();
}

const std::wstring& VAprinfo::GetPchCode(double x) const
{
    const VAprinfoDistRecord* r = At(pchList, x);
    return r ? r->pchCode : NoText();
}

const std::wstring& VAprinfo::GetRoadName(double x) const
{
    const VAprinfoDistRecord* r = At(pchList, x);
    return r ? r->roadName : OutOfDirection();
}

std::wstring VAprinfo::GetRoadCode(double x) const
{
    std::wstring text;
    GetRoadCode(x, text);
    return text;
}

void VAprinfo::GetRoadCode(double x, std::wstring& text) const
{
    const VAprinfoDistRecord* r = At(pchList, x);
    if (!r)
    {
        text = OUT_OF_DIRECTION;
        return;
    }
    // The digits std::to_wstring gives, without its formatted print.
    char digits[16];
    const auto made = std::to_chars(digits, digits + sizeof digits, r->roadCode);
    text.assign(digits, made.ptr);
}

std::wstring VAprinfo::GetForsatCode(const std::wstring& key) const
{
    auto it = forsatWayCode.find(key);
    return it == forsatWayCode.end() ? L"" : it->second;
}

std::wstring VAprinfo::GetForsatVersion() const
{
    std::wstring version;
    for (const VAprinfoDistRecord& r : pchList)
        version = std::max(version, r.forsatVer);
    return version;
}

const std::wstring& VAprinfo::GetLineClassDescr(double x) const
{
    const VAprinfoLineClassRecord* r = At(lineClassList, x);
    return r ? r->descr_line_class : NotSetClass();
}

const std::wstring& VAprinfo::GetLineSpecDescr(double x) const
{
    const VAprinfoLineClassRecord* r = At(lineClassList, x);
    return r ? r->descr_line_spec : NotSetSpec();
}

const std::wstring& VAprinfo::GetWobLeftNum(double x) const
{
    const VAprinfoWobRecord* r = At(wobLeftList, x);
    return r ? r->num : NoText();
}

const std::wstring& VAprinfo::GetWobRightNum(double x) const
{
    const VAprinfoWobRecord* r = At(wobRightList, x);
    return r ? r->num : NoText();
}

int32_t VAprinfo::GetStationCode(double x) const
{
    const VAprinfoPntRecord* r = At(pntList, x);
    return r ? r->code : 0;
}

int32_t VAprinfo::GetNormWidthStraight(double x) const
{
    const VAprinfoIndexRecord* r = At(nwidthStraightList, x);
    return r ? r->value : 1520;
}

int32_t VAprinfo::GetNormLevelStraight(double x) const
{
    const VAprinfoIndexRecord* r = At(nlevelStraightList, x);
    return r ? r->value : 0;
}

int32_t VAprinfo::GetThreadStraight(double x) const
{
    const VAprinfoIndexRecord* r = At(threadStraightList, x);
    return r ? r->value : 1;
}

int32_t VAprinfo::GetThread(double x) const
{
    if (const VAprinfoIndexRecord* r = At(crvPassport.threadList, x))
        return r->value;
    return GetThreadStraight(x);
}

int32_t VAprinfo::GetHole(double x) const
{
    const VAprinfoIndexRecord* r = At(holeList, x);
    return r ? r->value : 36;
}

int32_t VAprinfo::GetSpalaType(double x) const
{
    const VAprinfoSpalaRecord* r = At(spalaList, x);
    return r ? r->value : 0;
}

int32_t VAprinfo::GetSpalaOriginal(double x) const
{
    const VAprinfoSpalaRecord* r = At(spalaList, x);
    return r ? r->value_original : 2;
}

int32_t VAprinfo::GetRailType(double x) const
{
    const VAprinfoRailRecord* r = At(railsType, x);
    return r ? r->value : 0;
}

double VAprinfo::GetRailHeight(double x) const
{
    return RailHeightOf(GetRailType(x));
}

std::pair<double, double> VAprinfo::GetP50Correction(double x) const
{
    switch (GetRailType(x))
    {
    case 4:
        return {3.0, 0.0};
    case 5:
        return {5.0, 0.0};
    default:
        return {0.0, 0.0};
    }
}

int32_t VAprinfo::GetTunnelValue(double x) const
{
    const VAprinfoIndexRecord* r = At(tonnelList, x);
    return r ? r->value : 0;
}

double VAprinfo::GetTunnelLength(double x) const
{
    const VAprinfoIndexRecord* r = At(tonnelList, x);
    return r ? r->end - r->base : 0.0;
}

int32_t VAprinfo::GetWayClass(double x) const
{
    const VAprinfoIndexRecord* r = At(wayClassList, x);
    return r ? r->value : -1;
}

bool VAprinfo::IsOnSwitch(double x) const
{
    const VAprinfoSwitchRecord* r = At(switchList, x);
    return r && r->isThere;
}

bool VAprinfo::IsWobLeft(double x) const
{
    const VAprinfoWobRecord* r = At(wobLeftList, x);
    return r && r->isThere;
}

bool VAprinfo::IsWobRight(double x) const
{
    const VAprinfoWobRecord* r = At(wobRightList, x);
    return r && r->isThere;
}

bool VAprinfo::IsSubgrade(double x) const
{
    const VAprinfoObjectDescrRecord* r = At(subgradeList, x);
    return r && r->isThere;
}

bool VAprinfo::GetCheckSectionFlag(int32_t type, double x) const
{
    auto it = checkSections.find(type);
    if (it == checkSections.end())
        return false;
    const VAprinfoControlAreaRecord* r = At(it->second, x);
    return r && r->isThere;
}

bool VAprinfo::IsNearInsulatedJoint(double x, double d) const
{
    for (const VAprinfoBasicLabel& j : insJointList)
        if (x - d <= j.coord && j.coord < x + d)
            return true;
    return false;
}

VWayCoord VAprinfo::GetNearInsulatedJointCoord(double x, double d) const
{
    for (const VAprinfoBasicLabel& j : insJointList)
        if (x - d <= j.coord && j.coord < x + d)
            return GetRealCoord(j.coord);
    return VWayCoord(0, 0.0f);
}

int64_t VAprinfo::GetPassportCurveId(double x) const
{
    const VAprinfoPlanCurve* c = At(crvPassport.curvePlanList, x);
    return c ? c->id : 0;
}

int32_t VAprinfo::GetCurveOrientation(double x) const
{
    const VAprinfoPlanCurve* c = At(crvPassport.curvePlanList, x);
    return c ? c->orientation : 0;
}

int32_t VAprinfo::GetOppositeCurveOrientation(double x) const
{
    return -GetCurveOrientation(x);
}

float VAprinfo::GetPassportRadius(double x) const
{
    const VAprinfoPlanCurve* c = At(crvPassport.curvePlanList, x);
    if (!c)
        return NO_RADIUS;
    const size_t n = c->label.size();
    size_t k = 1;
    while (k < n && !(c->label[k - 1].coord <= x && x <= c->label[k].coord))
        ++k;
    if (k >= n)
        return NO_RADIUS;
    const auto& parts = c->radius;
    size_t first = 0;
    size_t second = 0;
    if (k % 2 == 0)
        first = second = k / 2 - 1;
    else if (k == 1)
        first = second = 0;
    else if (k == n - 1)
    {
        if (parts.empty())
        {
            WarnRadiusPartsOutOfStep(*c);
            return NO_RADIUS;
        }
        first = second = parts.size() - 1;
    }
    else
    {
        first = (k - 1) / 2;
        second = (k - 3) / 2;
    }
    if (first >= parts.size() || second >= parts.size())
    {
        WarnRadiusPartsOutOfStep(*c);
        return NO_RADIUS;
    }
    return float(std::min(parts[first].radius, parts[second].radius));
}

size_t VAprinfo::GetPassportRadiusCount(double x) const
{
    const VAprinfoPlanCurve* c = At(crvPassport.curvePlanList, x);
    return c ? c->radius.size() : 0;
}

VAprinfoPlanRadius VAprinfo::GetPassportRadiusPart(double x) const
{
    const VAprinfoPlanCurve* c = At(crvPassport.curvePlanList, x);
    if (!c)
        V_THROW_SIMPLE(L"Ошибка Aprinfo", L"Точка за пределами направления");
    if (!c->isThere)
        V_THROW_SIMPLE(L"Ошибка Aprinfo", L"В выбранной точке отсутствует кривая");
    for (size_t i = 0; i < c->radius.size(); ++i)
    {
        if (2 * i + 2 < c->label.size() && c->label[2 * i + 1].coord <= x &&
            x <= c->label[2 * i + 2].coord)
            return c->radius[i];
    }
    V_THROW_SIMPLE(L"Ошибка Aprinfo", L"Выбранная точка не лежит на круговой кривой");
}

float VAprinfo::GetPassportZeroLevel(double x) const
{
    const VAprinfoZLRecord* r = At(crvPassport.zlLevelList, x);
    if (!r)
        return 0.0f;
    if (r->end == r->base)
        return float(r->value_base);
    return float(r->value_base +
                 (r->value_end - r->value_base) * (x - r->base) / (r->end - r->base));
}

int32_t VAprinfo::GetPassportLevelType(double x) const
{
    const VAprinfoZLRecord* r = At(crvPassport.zlLevelList, x);
    return r ? r->zlType : 0;
}

int32_t VAprinfo::GetPassportPlanType(double x) const
{
    const VAprinfoZLRecord* r = At(crvPassport.zlPlanList, x);
    return r ? r->zlType : 0;
}

bool VAprinfo::IsOnPassportLevelCurve(double x) const
{
    int32_t type = GetPassportLevelType(x);
    return type == 2 || type == 3 || type == 4;
}

VAprinfoParameter<VAprinfoDivisionRecord> VAprinfo::GetDivisions(double a, double b,
                                                                 bool clip) const
{
    return divisionList.GetItems(a, b, VIsThere(), clip);
}

VAprinfoParameter<VAprinfoDivisionRecord> VAprinfo::GetSectionDivisions() const
{
    return GetDivisions(absCoordBase, absCoordEnd, true);
}

VAprinfoParameter<VAprinfoObjectDescrRecord> VAprinfo::GetSubgrades(double a, double b) const
{
    return subgradeList.GetItems(a, b, VIsThere(), false);
}

VAprinfoParameter<VAprinfoPntRecord> VAprinfo::GetStations(double a, double b) const
{
    return pntList.GetItems(a, b, false);
}

VAprinfoParameter<VAprinfoRepairRecord> VAprinfo::GetRepairs(double a, double b, bool clip) const
{
    return repairList.GetItems(a, b, VIsThere(), clip);
}

VAprinfoParameter<VAprinfoIndexDescrRecord> VAprinfo::GetRailsBrace(double a, double b,
                                                                    bool clip) const
{
    return railsBrace.GetItems(a, b, clip);
}

VAprinfoParameter<VAprinfoRailRecord> VAprinfo::GetRailTypes(double a, double b, bool clip) const
{
    return railsType.GetItems(a, b, clip);
}

VAprinfoParameter<VAprinfoIndexRecord> VAprinfo::GetNormLevelStraights(double a, double b,
                                                                       bool clip) const
{
    return nlevelStraightList.GetItems(a, b, clip);
}

VAprinfoParameter<VAprinfoIndexRecord> VAprinfo::GetTunnels(double a, double b, bool both) const
{
    return tonnelList.GetItems(a, b, VAnyTunnel{both}, false);
}

VAprinfoParameter<VAprinfoIndexRecord> VAprinfo::GetSectionTunnels(bool both) const
{
    return GetTunnels(absCoordBase, absCoordEnd, both);
}

VAprinfoParameter<VAprinfoSwitchRecord> VAprinfo::GetSectionSwitches() const
{
    return switchList.GetItems(absCoordBase, absCoordEnd, VIsThere(), false);
}

VAprinfoParameter<VAprinfoWobRecord> VAprinfo::GetWobLeft(double a, double b) const
{
    return wobLeftList.GetItems(a, b, VIsThere(), false);
}

VAprinfoParameter<VAprinfoWobRecord> VAprinfo::GetWobRight(double a, double b) const
{
    return wobRightList.GetItems(a, b, VIsThere(), false);
}

VAprinfoParameter<VAprinfoPlanCurve> VAprinfo::GetPassportPlanCurves(double a, double b) const
{
    return crvPassport.curvePlanList.GetItems(a, b, VIsThere(), false);
}

VAprinfoParameter<VAprinfoPlanCurve> VAprinfo::GetSectionPassportPlanCurves() const
{
    return GetPassportPlanCurves(absCoordBase, absCoordEnd);
}

VAprinfoParameter<VAprinfoLevelCurve> VAprinfo::GetSectionPassportLevelCurves() const
{
    return crvPassport.curveLevelList.GetItems(absCoordBase, absCoordEnd, VIsThere(), false);
}

VAprinfoParameter<VAprinfoWidthRecord> VAprinfo::GetSectionPassportWidths() const
{
    return crvPassport.widthList.GetItems(absCoordBase, absCoordEnd, false);
}

VAprinfoParameter<VAprinfoGNSSLabel> VAprinfo::GetGnssLabels(double a, double b) const
{
    return gnssList.GetLabels(a, b);
}

VAprinfoParameter<VAprinfoGNSSLabel> VAprinfo::GetSectionGnssLabels() const
{
    return gnssList.GetLabels(absCoordBase, absCoordEnd);
}

VAprinfoParameter<VAprinfoBasicLabel> VAprinfo::GetSectionInsulatedJoints() const
{
    return insJointList.GetLabels(absCoordBase, absCoordEnd);
}

VAprinfoParameter<VAprinfoProfLabel> VAprinfo::GetProfileLabels(double a, double b) const
{
    return profList.GetLabels(a, b);
}

VAprinfoParameter<VAprinfoLineClassRecord> VAprinfo::GetLineSpecs(double a, double b) const
{
    return lineClassList.GetItems(
        a, b, [](const VAprinfoLineClassRecord& r) { return r.value_line_spec > 0; }, true);
}

size_t CountPresentCurves(const VAprinfoParameter<VAprinfoPlanCurve>& curves)
{
    return size_t(std::count_if(curves.begin(), curves.end(),
                                [](const VAprinfoPlanCurve& c) { return c.isThere; }));
}

double GetCurvesExtent(const VAprinfoParameter<VAprinfoPlanCurve>& curves)
{
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (const VAprinfoPlanCurve& c : curves)
    {
        if (!c.isThere)
            continue;
        lo = any ? std::min(lo, c.base) : c.base;
        hi = any ? std::max(hi, c.end) : c.end;
        any = true;
    }
    return hi - lo;
}
