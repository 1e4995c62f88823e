#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/debug_value.h"

#include <cmath>
#include <limits>

// Length of a regular km in metres, for ways whose km records are missing.
V_DECLARE_DEBUG_VALUE(DEFAULT_KM_LENGTH, double, 1000.0, DEBUG_FILE_NAME);

double GetDefaultKmLengthSetting()
{
    return DEFAULT_KM_LENGTH::Instance().value;
}

namespace
{

const wchar_t* const NOT_LOADED = L"Загрузка не производилась";

// The tuning value, truncated to whole metres; a value that no 32-bit number
// holds falls back to the regular 1000 m.
int32_t DefaultKmLength()
{
    static const int32_t length = []
    {
        double value = GetDefaultKmLengthSetting();
        if (!(std::abs(value) < 2147483647.0))
            return 1000;
        return static_cast<int32_t>(value);
    }();
    return length;
}

} // namespace

VAprinfo::VAprinfo(int32_t initValue)
    : message(NOT_LOADED), defaultKmLength(DefaultKmLength()), initValue(initValue)
{
    SetDefaultCheckSectionTypes();
    AddCheckSectionLists();
}

VAprinfo::VAprinfo(const VAprinfo&) = default;
VAprinfo::VAprinfo(VAprinfo&&) = default;
VAprinfo& VAprinfo::operator=(const VAprinfo&) = default;
VAprinfo& VAprinfo::operator=(VAprinfo&&) noexcept = default;
VAprinfo::~VAprinfo() = default;

void VAprinfo::Clear()
{
    isLoaded = false;
    message = NOT_LOADED;
    error = false;
    mode.clear();
    dateComp = VDateTime();
    dirCode.clear();
    dirName.clear();
    wayName.clear();
    section = VWaySection();
    absCoordBase = 0.0;
    absCoordEnd = 0.0;

    kmList.Clear();
    pchList.Clear();
    divisionList.Clear();
    wayCatList.Clear();
    wayClassList.Clear();
    lineClassList.Clear();
    pntList.Clear();
    bridgeList.Clear();
    tonnelList.Clear();
    switchList.Clear();
    speedList.Clear();
    speedTmpList.Clear();
    speedProjList.Clear();
    speedStatus = 0;
    nwidthStraightList.Clear();
    nlevelStraightList.Clear();
    spalaList.Clear();
    holeList.Clear();
    threadStraightList.Clear();
    routeList.Clear();
    wobLeftList.Clear();
    wobRightList.Clear();
    profList.Clear();
    rfidList.Clear();
    for (auto& [type, list] : checkSections)
        list.Clear();
    repairList.Clear();
    crossingList.Clear();
    chamJointList.Clear();
    insJointList.Clear();
    crvFact.Clear();
    crvPassport.Clear();
    chrouteList.Clear();
    railsType.Clear();
    railsBrace.Clear();
    trafficList.Clear();
    testrunList.Clear();
    gnssList.Clear();
    subgradeList.Clear();
}

void VAprinfo::SetChroutePoint(double x)
{
    // The widest range a 32-bit float holds, as the stored form expects.
    const double limit = std::numeric_limits<float>::max();
    chrouteList.Clear();
    VAprinfoIndexRecord before;
    before.base = -limit;
    before.end = x;
    before.value = 1;
    chrouteList.Add(before);
    VAprinfoIndexRecord after;
    after.base = x;
    after.end = limit;
    after.value = -1;
    chrouteList.Add(after);
}

void VAprinfo::SetDefaultCheckSectionTypes()
{
    checkSectionTypes.insert(1);
    for (int32_t type : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        checkSectionTypes.insert(type);
}

void VAprinfo::AddCheckSectionLists()
{
    for (int32_t type : checkSectionTypes)
        checkSections.try_emplace(type);
}

bool VAprinfo::IsInsideDirection(double x) const
{
    return pchList.FindItem(x) != BAD_INDEX;
}

size_t VAprinfo::FindKmIndex(int32_t km) const
{
    const size_t count = kmList.GetCount();
    if (count == 0)
        return BAD_INDEX;
    const auto record = kmList.begin();
    // Numbers fall along the way when the last km is below the first; the
    // search then orders by the negated number (64-bit, so that negating the
    // lowest 32-bit number cannot overflow).
    const bool downwards = record[count - 1].km < record[0].km;
    auto key = [downwards](int32_t number) -> int64_t
    { return downwards ? -static_cast<int64_t>(number) : number; };
    const int64_t wanted = key(km);
    size_t lo = 0;
    size_t hi = count;
    while (lo < hi)
    {
        size_t mid = lo + (hi - lo) / 2;
        if (key(record[mid].km) < wanted)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The scan gives up at the first number past km: on a list numbered in
    // one direction no later record can hold it.
    for (size_t i = lo; i < count; ++i)
    {
        const int64_t k = key(record[i].km);
        if (k == wanted)
            return i;
        if (k > wanted)
            break;
    }
    return BAD_INDEX;
}
