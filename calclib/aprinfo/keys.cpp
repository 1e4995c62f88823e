// The keyed form of the whole a-priori container: a flat key tree with
// dotted paths, counts under ".recCount" and indices from 0.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/parameter_keys.h"
#include "calclib/options/multi_data.h"

namespace
{
int32_t Int32(const VMultiData& data, const std::wstring& key)
{
    // Keeps the low 32 bits, so both -1 and 4294967295 come out as -1. A missing key gives 0.
    return int32_t(uint32_t(uint64_t(data.GetInt(key, 0))));
}

// The record lists in the order of the keyed form: first those before the
// speed status, then those after it up to the check sections.
template <class A, class F> void ListsBeforeSpeedStatus(A& a, F&& f)
{
    // Writing and reading both go through this one table, which keeps their names and order the
    // same. The names are part of the stored form: renaming one makes trees written earlier lose
    // that list on reading. A is const when writing and not const when reading.
    f(L"kmList", a.kmList);
    f(L"pchList", a.pchList);
    f(L"divisionList", a.divisionList);
    f(L"wayCatList", a.wayCatList);
    f(L"wayClassList", a.wayClassList);
    f(L"lineClassList", a.lineClassList);
    f(L"pntList", a.pntList);
    f(L"bridgeList", a.bridgeList);
    f(L"tonnelList", a.tonnelList);
    f(L"switchList", a.switchList);
    f(L"speedList", a.speedList);
    f(L"speedExpList", a.speedExpList);
    f(L"speedTmpList", a.speedTmpList);
    f(L"speedProjList", a.speedProjList);
}

// A list added to the container needs an entry in one of these tables, or explicit calls in both
// key methods as gnssList has.
template <class A, class F> void ListsAfterSpeedStatus(A& a, F&& f)
{
    f(L"nwidthStraightList", a.nwidthStraightList);
    f(L"nlevelStraightList", a.nlevelStraightList);
    f(L"threadStraightList", a.threadStraightList);
    f(L"spalaList", a.spalaList);
    f(L"holeList", a.holeList);
    f(L"routeList", a.routeList);
    f(L"wobLeftList", a.wobLeftList);
    f(L"wobRightList", a.wobRightList);
    f(L"profList", a.profList);
    f(L"repairList", a.repairList);
    f(L"crossingList", a.crossingList);
    f(L"chamJointList", a.chamJointList);
    f(L"testrunList", a.testrunList);
    f(L"chrouteList", a.chrouteList);
    f(L"railsType", a.railsType);
    f(L"railsBrace", a.railsBrace);
    f(L"insJointList", a.insJointList);
    f(L"trafficList", a.trafficList);
    f(L"rfidList", a.rfidList);
    f(L"subgradeList", a.subgradeList);
}

template <class S, class F> void CurveSetLists(S& s, F&& f)
{
    // The suffixes begin with a dot because they are joined straight to the name of the set:
    // crvFact gives crvFact.curvePlanList.
    f(L".curvePlanList", s.curvePlanList);
    f(L".curveLevelList", s.curveLevelList);
    f(L".zlLevelList", s.zlLevelList);
    f(L".zlPlanList", s.zlPlanList);
    f(L".zlRichList", s.zlRichList);
    f(L".widthList", s.widthList);
    f(L".threadList", s.threadList);
}
} // namespace

// The lists and the data source all lie under the given name, so the passport and fact sets can
// share one tree without their keys meeting.
bool VAprinfoCurveSet::WriteKeys(VMultiData& data, const std::wstring& name) const
{
    CurveSetLists(*this, [&](const wchar_t* suffix, const auto& list)
                  { list.WriteKeys(data, name + suffix); });
    data.SetString(name + L".dataSource", dataSource);
    return true;
}

bool VAprinfoCurveSet::ReadKeys(const VMultiData& data, const std::wstring& name)
{
    CurveSetLists(*this, [&](const wchar_t* suffix, auto& list)
                  { list.ReadKeys(data, name + suffix); });
    dataSource = data.GetString(name + L".dataSource");
    return true;
}

// Writes the whole container in a fixed order, which SaveFile passes on to the file.
bool VAprinfo::WriteKeys(VMultiData& data) const
{
    // Whatever the tree held before is dropped, so a caller can add keys of its own only after
    // this call.
    data.Clear();
    data.SetBool(L"isLoaded", isLoaded);
    data.SetBool(L"error", error);
    data.SetString(L"message", message);
    data.SetString(L"mode", mode);
    data.SetInt(L"dirType", dirType);
    data.SetInt(L"defaultKmLength", defaultKmLength);
    data.SetString(L"dirCode", dirCode);
    data.SetString(L"dirName", dirName);
    data.SetString(L"stName", stName);
    data.SetString(L"stCode", stCode);
    data.SetString(L"parkName", parkName);
    data.SetString(L"fileName", fileName);
    data.SetString(L"wayName", wayName);

    // The count is stored beside the entries because the reader takes its loop limit from it.
    data.SetInt(L"checkSectionTypes.recCount", int64_t(checkSectionTypes.size()));
    uint64_t i = 0;
    for (int32_t type : checkSectionTypes)
        data.SetInt(MakeRecordKey(L"checkSectionTypes", i++, L""), type);

    // The count and the entries have different words; readers expect both.
    data.SetInt(L"forsatWayCode.recCount", int64_t(forsatWayCode.size()));
    // The index is shared by several loops and has to start from 0 again for each list.
    i = 0;
    for (const auto& [key, value] : forsatWayCode)
    {
        data.SetString(MakeRecordKey(L"forsatCode", i, L"first"), key);
        data.SetString(MakeRecordKey(L"forsatCode", i, L"second"), value);
        ++i;
    }

    data.SetWayCoord(L"section.start", section.start);
    data.SetWayCoord(L"section.end", section.end);
    data.SetDouble(L"absCoordBase", absCoordBase);
    data.SetDouble(L"absCoordEnd", absCoordEnd);
    data.SetTime(L"dateComp", dateComp);
    data.SetTime(L"dateRide", dateRide);
    data.SetTime(L"dateMakeinfo", dateMakeinfo);

    auto write = [&](const wchar_t* name, const auto& list) { list.WriteKeys(data, name); };
    ListsBeforeSpeedStatus(*this, write);
    data.SetInt(L"speedStatus", speedStatus);
    data.SetString(L"speedDescription", speedDescription);
    ListsAfterSpeedStatus(*this, write);

    // A map entry becomes two parts under one index: the type as first and its record list as
    // second.
    data.SetInt(L"checkSections.recCount", int64_t(checkSections.size()));
    i = 0;
    for (const auto& [type, list] : checkSections)
    {
        data.SetInt(MakeRecordKey(L"checkSections", i, L"first"), type);
        list.WriteKeys(data, MakeRecordKey(L"checkSections", i, L"second"));
        ++i;
    }

    markers.WriteKeys(data, L"markers");
    markers_passport.WriteKeys(data, L"markers_passport");
    crvFact.WriteKeys(data, L"crvFact");
    crvPassport.WriteKeys(data, L"crvPassport");
    gnssList.WriteKeys(data, L"gnssList");
    return true;
}

// Replaces the container's contents with the tree's. False comes only from the km order check at
// the end, and LoadFile hands that result on to its caller.
bool VAprinfo::ReadKeys(const VMultiData& data)
{
    // The stored flag is not read: a container read from a tree is loaded.
    isLoaded = true;
    error = data.GetBool(L"error", false);
    message = data.GetString(L"message");
    mode = data.GetString(L"mode");
    dirType = Int32(data, L"dirType");
    defaultKmLength = Int32(data, L"defaultKmLength");
    dirCode = data.GetString(L"dirCode");
    dirName = data.GetString(L"dirName");
    stName = data.GetString(L"stName");
    stCode = data.GetString(L"stCode");
    parkName = data.GetString(L"parkName");
    fileName = data.GetString(L"fileName");
    wayName = data.GetString(L"wayName");

    // The old entries have to go first: emplace below does not overwrite, so a leftover key would
    // win over the stored one.
    forsatWayCode.clear();
    int64_t n = data.GetInt(L"forsatWayCode.recCount", 0);
    // The count and the entry prefix are passed separately since their words differ. A refused
    // count leaves the map empty and the reading goes on.
    if (aprkeys::CheckCount(data, L"forsatWayCode.recCount", L"forsatCode.", n))
        for (int64_t i = 0; i < n; ++i)
        {
            const std::wstring& second =
                data.GetString(MakeRecordKey(L"forsatCode", uint64_t(i), L"second"));
            const std::wstring& first =
                data.GetString(MakeRecordKey(L"forsatCode", uint64_t(i), L"first"));
            // The first entry of a key wins.
            forsatWayCode.emplace(first, second);
        }

    section.start = data.GetWayCoord(L"section.start");
    section.end = data.GetWayCoord(L"section.end");
    absCoordBase = data.GetDouble(L"absCoordBase", 0.0);
    absCoordEnd = data.GetDouble(L"absCoordEnd", 0.0);
    dateComp = data.GetTime(L"dateComp");
    dateRide = data.GetTime(L"dateRide");
    dateMakeinfo = data.GetTime(L"dateMakeinfo");

    auto read = [&](const wchar_t* name, auto& list) { list.ReadKeys(data, name); };
    ListsBeforeSpeedStatus(*this, read);
    // The status is a plain key and is looked up by name; its place between the two tables mirrors
    // the writer.
    speedStatus = Int32(data, L"speedStatus");
    speedDescription = data.GetString(L"speedDescription");
    ListsAfterSpeedStatus(*this, read);

    // Insertion adds to a set, so without the clearing, types from an earlier load would remain.
    checkSectionTypes.clear();
    n = data.GetInt(L"checkSectionTypes.recCount", 0);
    if (aprkeys::CheckCount(data, L"checkSectionTypes.recCount", L"checkSectionTypes.", n))
        for (int64_t i = 0; i < n; ++i)
            checkSectionTypes.insert(Int32(data, MakeRecordKey(L"checkSectionTypes", uint64_t(i), L"")));
    // Runs whether or not the stored count was accepted, after the stored types are in the set.
    SetDefaultCheckSectionTypes();

    checkSections.clear();
    n = data.GetInt(L"checkSections.recCount", 0);
    if (aprkeys::CheckCount(data, L"checkSections.recCount", L"checkSections.", n))
        for (int64_t i = 0; i < n; ++i)
        {
            const int32_t type = Int32(data, MakeRecordKey(L"checkSections", uint64_t(i), L"first"));
            // A fresh list for each entry, so no records carry over from the type before. A
            // repeated type is still read in full and then discarded.
            VAprinfoParameter<VAprinfoControlAreaRecord> list;
            list.ReadKeys(data, MakeRecordKey(L"checkSections", uint64_t(i), L"second"));
            // The first entry of a type wins.
            checkSections.try_emplace(type, std::move(list));
        }
    AddCheckSectionLists();

    markers.ReadKeys(data, L"markers");
    markers_passport.ReadKeys(data, L"markers_passport");
    crvFact.ReadKeys(data, L"crvFact");
    crvPassport.ReadKeys(data, L"crvPassport");
    gnssList.ReadKeys(data, L"gnssList");
    // Implausible kms are dropped before the order is judged. With 1, 2, 900, 3 where 900 is
    // implausible, the rest is 1, 2, 3 and passes; left in, the step from 900 to 3 would refuse
    // the whole list.
    RefuseImplausibleKms();
    // Has to stay the last step: on a bad order it clears the whole container and leaves only the
    // message, and anything read afterwards would fill the refused container again.
    return RefuseUnorderedKms();
}
