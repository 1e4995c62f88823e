// The default filling that makes a loaded container answer everywhere inside
// its section, and the coverage text of what the loaded section lacks.
#include "baselib/way_texts.h"
#include "calclib/aprinfo/aprinfo.h"

#include <string>

namespace
{

// Sets base and end to the section; the record as the caller made it.
template <class T> void AddDefault(VAprinfoParameter<T>& list, T record, double base, double end)
{
    record.base = base;
    record.end = end;
    // The record is the function's own copy and is moved into the list, so callers can pass
    // temporaries or give up their local record.
    list.Add(std::move(record));
    list.isDefault = true;
}

// Does nothing when the list holds even one record: loaded data is never mixed with a default, and
// a second call adds nothing.
template <class T>
void AddDefaultIndex(VAprinfoParameter<T>& list, int32_t value, double base, double end)
{
    if (!list.Empty())
        return;
    T record;
    record.value = value;
    AddDefault(list, std::move(record), base, end);
}

// The way category by the highest passenger speed (-1 for none).
int32_t WayCategoryOf(int32_t speed)
{
    // The limits themselves belong to the slower class: 200 gives 0, 140 gives 1 and 120 gives 2,
    // while 201 gives -1. Zero and negative speeds end at 6.
    if (speed > 200)
        return -1;
    if (speed > 140)
        return 0;
    if (speed > 120)
        return 1;
    if (speed > 100)
        return 2;
    if (speed > 80)
        return 3;
    if (speed > 60)
        return 4;
    if (speed > 40)
        return 5;
    return 6;
}

// Appends one paragraph to the text, or nothing when there are no gaps. The heading is singular
// for one gap and plural for more, and each gap takes a line with its ends as way coordinates.
void WriteGaps(std::wstring& text, const wchar_t* what, const std::vector<VCoordRange>& gaps,
               const VAprinfo& aprinfo)
{
    if (gaps.empty())
        return;
    text += L"Отсутствуют ";
    text += what;
    text += gaps.size() == 1 ? L" на участке:" : L" на участках:";
    for (const VCoordRange& gap : gaps)
    {
        text += L"\n";
        text += WayCoordToString(aprinfo.GetRealCoord(gap.begin)) + L" - " +
                WayCoordToString(aprinfo.GetRealCoord(gap.end));
    }
    text += L"\n\n";
}

} // namespace

// The order of the steps matters: the way categories are built from pchList, and the thread lists
// of the curve sets are copied from threadStraightList, so both sources are filled first. Without
// kms nothing is filled at all.
void VAprinfo::FillDefaults()
{
    if (kmList.Empty())
        return;
    const double a = absCoordBase;
    const double b = absCoordEnd;

    // Only kms without pickets get made-up ones; loaded pickets stay.
    for (VAprinfoKmRecord& km : kmList)
        if (km.pk.empty())
            km.FillPickets();

    AddDefaultIndex(nwidthStraightList, 1520, a, b);
    AddDefaultIndex(nlevelStraightList, 0, a, b);
    if (wobLeftList.Empty())
        AddDefault(wobLeftList, VAprinfoWobRecord(), a, b);
    if (wobRightList.Empty())
        AddDefault(wobRightList, VAprinfoWobRecord(), a, b);
    if (pntList.Empty())
    {
        VAprinfoPntRecord station;
        // The axis is the middle of the section: for 2000 to 6000 it is 4000.
        station.axis = (a + b) / 2.0;
        AddDefault(pntList, std::move(station), a, b);
    }
    if (pchList.Empty())
    {
        VAprinfoDistRecord dist;
        dist.pchCode = L"0";
        AddDefault(pchList, std::move(dist), a, b);
    }
    if (divisionList.Empty())
        AddDefault(divisionList, VAprinfoDivisionRecord(), a, b);
    if (speedList.Empty())
    {
        AddDefault(speedList, VAprinfoSpeedRecord(), a, b);
        // The status is reset only together with the default speed record; a loaded speed list
        // keeps its status.
        speedStatus = 0;
    }
    if (speedExpList.Empty())
        AddDefault(speedExpList, VAprinfoSpeedRecord(), a, b);
    if (speedProjList.Empty())
        AddDefault(speedProjList, VAprinfoSpeedRecord(), a, b);
    if (speedTmpList.Empty())
        AddDefault(speedTmpList, VAprinfoTempSpeedRecord(), a, b);
    if (spalaList.Empty())
    {
        VAprinfoSpalaRecord spala;
        spala.value = 2;
        spala.value_original = 2;
        AddDefault(spalaList, std::move(spala), a, b);
    }
    AddDefaultIndex(bridgeList, 0, a, b);
    AddDefaultIndex(tonnelList, 0, a, b);
    if (wayCatList.Empty())
    {
        // One category for each pchList record, over that record's own range and by the highest
        // speed within it. If pchList was itself filled above, this gives a single record for the
        // whole section.
        for (const VAprinfoDistRecord& dist : pchList)
        {
            VAprinfoIndexRecord category;
            category.base = dist.base;
            category.end = dist.end;
            category.value = WayCategoryOf(GetMaxSpeed(VTrainCategory(0), dist.base, dist.end));
            wayCatList.Add(category);
        }
        wayCatList.isDefault = true;
    }
    AddDefaultIndex(holeList, 36, a, b);
    if (switchList.Empty())
    {
        VAprinfoSwitchRecord sw;
        sw.uid = VAprinfoSwitchRecord::NO_UID;
        AddDefault(switchList, std::move(sw), a, b);
    }
    if (routeList.Empty())
        AddDefault(routeList, VAprinfoBasicRecord(), a, b);
    AddDefaultIndex(threadStraightList, 1, a, b);

    // Both curve sets go through the same steps, and each list is tested on its own, so a set with
    // loaded plan curves can still receive default level curves.
    for (VAprinfoCurveSet* set : {&crvPassport, &crvFact})
    {
        if (set->curvePlanList.Empty())
            set->FillPlanDefaults(a, b, *this);
        if (set->curveLevelList.Empty())
            set->FillLevelDefaults(a, b, *this);
        if (set->widthList.Empty())
            set->AddDefaultWidth(a, b);
        if (set->threadList.Empty())
            set->threadList = threadStraightList;
    }

    AddDefaultIndex(chrouteList, 0, a, b);
    // Goes over the types already present in checkSections; it does not add types.
    for (auto& [type, list] : checkSections)
        if (list.Empty())
            AddDefault(list, VAprinfoControlAreaRecord(), a, b);
    if (repairList.Empty())
        AddDefault(repairList, VAprinfoRepairRecord(), a, b);
    if (testrunList.Empty())
        AddDefault(testrunList, VAprinfoTestrunRecord(), a, b);
    if (railsType.Empty())
    {
        VAprinfoRailRecord rail;
        rail.value = 2;
        rail.descr = L"р65";
        rail.head = 75;
        AddDefault(railsType, std::move(rail), a, b);
    }
    if (railsBrace.Empty())
    {
        VAprinfoIndexDescrRecord brace;
        brace.value = 1;
        brace.descr = L"К2";
        AddDefault(railsBrace, std::move(brace), a, b);
    }
    AddDefaultIndex(chamJointList, 0, a, b);
    if (trafficList.Empty())
        AddDefault(trafficList, VAprinfoTrafficRecord(), a, b);
    AddDefaultIndex(wayClassList, 0, a, b);
    if (subgradeList.Empty())
        AddDefault(subgradeList, VAprinfoObjectDescrRecord(), a, b);

    if (insJointList.Empty())
        insJointList.isDefault = true;
    if (crossingList.Empty())
        crossingList.isDefault = true;
    if (profList.Empty())
        profList.isDefault = true;
    if (rfidList.Empty())
        rfidList.isDefault = true;
    if (gnssList.Empty())
        gnssList.isDefault = true;
}

std::vector<VCoordRange> VAprinfo::GetMissingDivisions(const VCoordRange& r) const
{
    std::vector<VCoordRange> gaps;
    for (const VAprinfoDivisionRecord& d : divisionList)
    {
        if (!d.IsEmpty())
            continue;
        // Each record for which IsEmpty holds is cut to r: a record 1000 to 5000 with r from 3000
        // to 8000 gives 3000 to 5000. One that only touches r has zero length and is dropped
        // below.
        VCoordRange gap(std::max(d.base, r.begin), std::min(d.end, r.end));
        if (gap.end > gap.begin)
            gaps.push_back(gap);
    }
    return gaps;
}

// Speeds come first, then divisions. The result is empty when neither has gaps, so callers can
// test it for emptiness.
std::wstring VAprinfo::CheckCoverage(const VCoordRange& r) const
{
    std::wstring text;
    WriteGaps(text, L"скорости по приказу", GetSpeedGaps(r), *this);
    WriteGaps(text, L"подразделения", GetMissingDivisions(r), *this);
    return text;
}
