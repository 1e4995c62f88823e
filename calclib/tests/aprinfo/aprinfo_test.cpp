/*
 * Checks the VAprinfo container and its curve sets: their state after construction, what Clear
 * empties and what it leaves, copies that share nothing with their source, and lookups by km
 * number or track coordinate. Filled builds a container whose values differ from the constructed
 * ones, and ClearedLists gives a uniform view of its lists, so the Clear and copy tests can walk
 * them in one loop. Counts and Defaults do the same for the seven lists of a curve set. The
 * tuning-file check needs a process of its own, so one test writes a profile folder and starts
 * another test in it.
 */
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/test_profile.h"
#include "calclib/tests/aprinfo/samples.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using aprsample::Section;

namespace
{

// The tuning files are looked for in a fresh profile, so the defaults hold.
const std::filesystem::path& profile = testprofile::Profile();

// The section spans 1000, the same as len, so a caller can lay kms end to end by raising base by
// 1000 each time.
VAprinfoKmRecord Km(int32_t km, double base)
{
    auto r = Section<VAprinfoKmRecord>(base, base + 1000);
    r.km = km;
    r.len = 1000;
    return r;
}

// FillPickets comes after Km because the pickets are made from the length: a km of 1000 must have
// its len set before they are filled.
VAprinfoKmRecord KmWithPickets(int32_t km, double base)
{
    auto r = Km(km, base);
    r.FillPickets();
    return r;
}

// Puts exactly one record in each of the seven lists, so Counts gives seven ones. The plan labels
// form a trapezoid: the value rises from 0 to 5 between 100 and 150, holds to 250 and falls back
// to 0 at 300. Tests rely on the four labels, the radius of 600 and the level of 90 to see that
// nested data is copied too.
VAprinfoCurveSet FilledCurveSet()
{
    VAprinfoCurveSet set;
    auto plan = Section<VAprinfoPlanCurve>(100, 300);
    plan.label = {VAprinfoCrvLabel(100, 0), VAprinfoCrvLabel(150, 5), VAprinfoCrvLabel(250, 5),
                  VAprinfoCrvLabel(300, 0)};
    plan.radius.resize(1);
    plan.radius[0].radius = 600;
    set.curvePlanList.Add(plan);
    auto level = Section<VAprinfoLevelCurve>(100, 300);
    level.radius.resize(1);
    level.radius[0].level = 90;
    set.curveLevelList.Add(level);
    set.zlLevelList.Add(Section<VAprinfoZLRecord>(0, 1));
    set.zlPlanList.Add(Section<VAprinfoZLRecord>(0, 2));
    set.zlRichList.Add(Section<VAprinfoZLRecord>(0, 3));
    set.widthList.Add(Section<VAprinfoWidthRecord>(0, 4));
    set.threadList.Add(Section<VAprinfoIndexRecord>(0, 5));
    // One flag differs from its constructed value, so a reset or a copy that loses isDefault shows
    // up.
    set.widthList.isDefault = true;
    set.dataSource = L"паспорт";
    return set;
}

// Gives the counts in a fixed order, so one comparison with a vector of seven equal numbers covers
// the whole set. A list added to the curve set has to be added here and in Defaults, and the
// sevens in the tests raised.
std::vector<size_t> Counts(const VAprinfoCurveSet& s)
{
    return {s.curvePlanList.GetCount(), s.curveLevelList.GetCount(), s.zlLevelList.GetCount(),
            s.zlPlanList.GetCount(),    s.zlRichList.GetCount(),     s.widthList.GetCount(),
            s.threadList.GetCount()};
}

// Uses the same list order as Counts. Comparing the whole vector also catches a flag that lands on
// the wrong list.
std::vector<bool> Defaults(const VAprinfoCurveSet& s)
{
    return {s.curvePlanList.isDefault, s.curveLevelList.isDefault, s.zlLevelList.isDefault,
            s.zlPlanList.isDefault,    s.zlRichList.isDefault,     s.widthList.isDefault,
            s.threadList.isDefault};
}

} // namespace

// ---------------------------------------------------------------------------
// Curve sets

TEST(AprinfoCurveSet, NewClearCopyAndSelfAssignment)
{
    VAprinfoCurveSet fresh;
    EXPECT_EQ(Counts(fresh), std::vector<size_t>(7, 0));
    EXPECT_EQ(Defaults(fresh), std::vector<bool>(7, false));
    EXPECT_TRUE(fresh.dataSource.empty());

    VAprinfoCurveSet set = FilledCurveSet();
    // With widthList already flagged, the pattern becomes true, false, false, false, true, true,
    // false. A mixed pattern tells kept flags from ones all set to the same value.
    for (auto* l : {&set.curvePlanList.isDefault, &set.zlRichList.isDefault})
        *l = true;
    // Taken before Clear, as the later checks compare both the cleared set and its copies with
    // this state.
    const std::vector<bool> flags = Defaults(set);
    // Both copies are made before the source is cleared. If they shared records with it, their
    // counts would drop to 0 below.
    VAprinfoCurveSet copy(set);
    VAprinfoCurveSet assigned;
    assigned = set;

    // Clear drops the records but leaves the isDefault flags and dataSource as they were.
    set.Clear();
    EXPECT_EQ(Counts(set), std::vector<size_t>(7, 0));
    EXPECT_EQ(Defaults(set), flags);
    EXPECT_EQ(set.dataSource, L"паспорт");

    for (const auto* c : {&copy, &assigned})
    {
        EXPECT_EQ(Counts(*c), std::vector<size_t>(7, 1));
        EXPECT_EQ(Defaults(*c), flags);
        EXPECT_EQ(c->dataSource, L"паспорт");
        EXPECT_EQ(c->curvePlanList.GetItem(0).label.size(), 4u);
        EXPECT_EQ(c->curvePlanList.GetItem(0).radius[0].radius, 600);
        EXPECT_EQ(c->curveLevelList.GetItem(0).radius[0].level, 90);
    }

    // An assignment that emptied its target before reading the source would lose every record
    // here.
    VAprinfoCurveSet& self = copy;
    copy = self;
    EXPECT_EQ(Counts(copy), std::vector<size_t>(7, 1));
    EXPECT_EQ(copy.curvePlanList.GetItem(0).label[1].value, 5.0f);
    EXPECT_EQ(copy.dataSource, L"паспорт");
}

// ---------------------------------------------------------------------------
// Container: construction, reset, copy

TEST(Aprinfo, ConstructedState)
{
    VAprinfo a(1);
    EXPECT_FALSE(a.isLoaded);
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.message, L"Загрузка не производилась");
    EXPECT_EQ(a.dirType, -1);
    EXPECT_EQ(a.defaultKmLength, 1000);
    EXPECT_EQ(a.GetDefaultKmLength(), 1000.0);
    EXPECT_EQ(a.initValue, 1);
    // A second value shows that initValue comes from the constructor argument and is not fixed at
    // 1.
    EXPECT_EQ(VAprinfo(7).initValue, 7);
    EXPECT_EQ(a.checkSectionTypes, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(a.checkSections.size(), 11u);
    // The counter works only if the lists are visited by rising type, so this also checks that the
    // keys are 0 to 10 without a gap.
    int32_t expectedType = 0;
    for (const auto& [type, list] : a.checkSections)
    {
        EXPECT_EQ(type, expectedType++);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_FALSE(list.isDefault);
    }
    EXPECT_EQ(a.section, VWaySection());
    // Comparing with another new VWaySection cannot notice a changed default, so the tag is
    // checked by its number as well.
    EXPECT_EQ(a.section.rangeTag, 20);
    EXPECT_TRUE(a.dateComp.IsEmpty() && a.dateRide.IsEmpty() && a.dateMakeinfo.IsEmpty());
    EXPECT_EQ(a.absCoordBase, 0.0);
    EXPECT_EQ(a.absCoordEnd, 0.0);
    EXPECT_EQ(a.speedStatus, 0);
    EXPECT_TRUE(a.mode.empty() && a.dirCode.empty() && a.stName.empty() && a.wayName.empty() &&
                a.speedDescription.empty() && a.forsatWayCode.empty());
    // The counts are unsigned, so a sum of zero means that every list in it is empty.
    EXPECT_EQ(a.kmList.GetCount() + a.pntList.GetCount() + a.gnssList.GetCount(), 0u);
    EXPECT_EQ(a.markers.GetCount() + a.markers_passport.GetCount(), 0u);
    EXPECT_EQ(Counts(a.crvFact), std::vector<size_t>(7, 0));
    EXPECT_EQ(a.repairProject.id, -1);
    EXPECT_EQ(a.repairProject.section.rangeTag, 20);
}

// The tuning value is read once per process: the check runs in a child.
TEST(Aprinfo, KmLengthFromTheTuningFileIsTruncated)
{
    // The file must be in place before the child starts, since the child reads its tuning value
    // from this folder. The parent may have read its own value already and could not see a new
    // one.
    const auto root = testprofile::MakeTempFolder("profile");
    // The unrelated first line makes the reader find the key by its name and not by its position.
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                           "OTHER=1\r\nDEFAULT_KM_LENGTH=999.9\r\n");
    EXPECT_EQ(testprofile::RunChildTest("AprinfoChild.DISABLED_KmLengthFromTuningFile", root), 0);
    std::filesystem::remove_all(root);
}

// The DISABLED_ prefix makes gtest skip this test in an ordinary run, where no tuning file exists
// and the length would be 1000. The parent test names it explicitly.
TEST(AprinfoChild, DISABLED_KmLengthFromTuningFile)
{
    VAprinfo a(1);
    // The value 999.9 is cut to 999. Rounding would give 1000, which could not be told from the
    // default used without a file.
    EXPECT_EQ(a.defaultKmLength, 999);
    EXPECT_EQ(a.GetDefaultKmLength(), 999.0);
    a.defaultKmLength = 1200;
    a.Clear();
    EXPECT_EQ(a.defaultKmLength, 1200); // a loaded length survives the reset
    // The 1200 set above belongs to one object; a new container starts from the tuning value
    // again.
    EXPECT_EQ(VAprinfo(1).defaultKmLength, 999);
    testprofile::MarkChildRan();
}

namespace
{

// A container with something in every member that Clear looks at.
VAprinfo Filled()
{
    VAprinfo a(1);
    a.isLoaded = true;
    a.error = true;
    a.message = L"Загружено";
    a.mode = L"БД";
    a.dirType = 2;
    // Neither the default 1000 nor a value used elsewhere here, so a reset of the length would be
    // noticed.
    a.defaultKmLength = 998;
    a.initValue = 5;
    a.dirCode = L"10801";
    a.dirName = L"Москва - Тверь";
    a.stName = L"Клин";
    a.stCode = L"19";
    a.parkName = L"Парк А";
    a.fileName = L"ride.o5f";
    a.wayName = L"1";
    // The extra type goes in before AddCheckSectionLists, which makes a list for each type that
    // has none. The container then has 12 lists: 0 to 10 and 42.
    a.checkSectionTypes.insert(42);
    a.AddCheckSectionLists();
    a.forsatWayCode[L"17"] = L"A-1";
    // Km 100 to km 103 plus 500 m agrees with the coordinates 100000 to 103500 used for most of
    // the records below.
    a.section = VWaySection(VWayCoord(100, 0), VWayCoord(103, 500));
    a.absCoordBase = 100000;
    a.absCoordEnd = 103500;
    a.dateComp.year = 2020;
    a.dateRide.year = 2021;
    a.dateMakeinfo.year = 2022;
    a.speedStatus = 3;
    a.speedDescription = L"приказ";

    auto km = KmWithPickets(100, 100000);
    a.kmList.Add(km);
    a.pchList.Add(Section<VAprinfoDistRecord>(100000, 103500));
    a.divisionList.Add(Section<VAprinfoDivisionRecord>(100000, 103500));
    a.wayCatList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.wayClassList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.lineClassList.Add(Section<VAprinfoLineClassRecord>(100000, 103500));
    a.pntList.Add(Section<VAprinfoPntRecord>(100000, 103500));
    a.bridgeList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.tonnelList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.switchList.Add(VAprinfoSwitchRecord(1, 1, 100500, L"1", L"1/11", 7));
    a.speedList.Add(Section<VAprinfoSpeedRecord>(100000, 103500));
    a.speedExpList.Add(Section<VAprinfoSpeedRecord>(100000, 103500));
    a.speedTmpList.Add(Section<VAprinfoTempSpeedRecord>(100000, 103500));
    a.speedProjList.Add(Section<VAprinfoSpeedRecord>(100000, 103500));
    a.nwidthStraightList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.nlevelStraightList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.threadStraightList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.spalaList.Add(Section<VAprinfoSpalaRecord>(100000, 103500));
    a.holeList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.routeList.Add(Section<VAprinfoBasicRecord>(100000, 103500));
    a.wobLeftList.Add(Section<VAprinfoWobRecord>(100000, 103500));
    a.wobRightList.Add(Section<VAprinfoWobRecord>(100000, 103500));
    a.profList.Add(VAprinfoProfLabel());
    a.repairList.Add(Section<VAprinfoRepairRecord>(100000, 103500));
    a.crossingList.Add(VAprinfoCrossing());
    a.chamJointList.Add(Section<VAprinfoChamJointRecord>(100000, 103500));
    a.testrunList.Add(Section<VAprinfoTestrunRecord>(100000, 103500));
    a.chrouteList.Add(Section<VAprinfoIndexRecord>(100000, 103500));
    a.railsType.Add(Section<VAprinfoRailRecord>(100000, 103500));
    a.railsBrace.Add(Section<VAprinfoIndexDescrRecord>(100000, 103500));
    a.insJointList.Add(VAprinfoBasicLabel());
    a.trafficList.Add(Section<VAprinfoTrafficRecord>(100000, 103500));
    a.rfidList.Add(VAprinfoRFID());
    a.subgradeList.Add(Section<VAprinfoObjectDescrRecord>(100000, 103500));
    a.gnssList.Add(VAprinfoGNSSLabel());
    for (auto& [type, list] : a.checkSections)
        list.Add(Section<VAprinfoControlAreaRecord>(100000, 100100 + type));
    // The two marker lists get different source texts, so a mix-up between them can be seen.
    a.markers.Append(VCoordMarker(-1, 100000, 100, 1, 0, 0, VDateTime(), L"факт"));
    a.markers.loaded = true;
    a.markers_passport.Append(VCoordMarker(-1, 100000, 100, 1, 0, 0, VDateTime(), L"паспорт"));
    a.markers_passport.loaded = true;
    a.repairProject.id = 12;
    a.repairProject.speeds.resize(2);
    // Both curve sets start out equal, so the second gets another dataSource to tell them apart
    // after Clear or a copy.
    a.crvFact = FilledCurveSet();
    a.crvPassport = FilledCurveSet();
    a.crvPassport.dataSource = L"факт";
    // Some flags set, to see that Clear keeps them.
    a.kmList.isDefault = true;
    a.speedExpList.isDefault = true;
    a.gnssList.isDefault = true;
    // Type 3 already has its list, so the index operator finds it and adds no new entry.
    a.checkSections[3].isDefault = true;
    return a;
}

// Every list of the container with its name: its count and isDefault.
struct ListView
{
    // Printed with a failed check, since the loops over the lists would otherwise not say which
    // one failed.
    const char* name;
    // The lists hold different record types and have no common pointer type here, so each is
    // reached through a function that hides its type.
    std::function<size_t(const VAprinfo&)> count;
    std::function<bool(const VAprinfo&)> flag;
};

// Builds one ListView from a member name: the name becomes the text, and two lambdas without
// captures read the count and the flag from whichever container they are given.
#define V_LIST(member)                                                                             \
    ListView                                                                                       \
    {                                                                                              \
#member, [](const VAprinfo& a) { return a.member.GetCount(); }, [](const VAprinfo& a)      \
        { return a.member.isDefault; }                                                             \
    }

// Lists that Clear must empty while keeping isDefault. speedExpList is absent because Clear leaves
// its records alone; the check sections and curve sets are checked separately. A list added here
// also needs exactly one record in Filled, since the copy test expects a count of 1 for each
// entry.
const std::vector<ListView>& ClearedLists()
{
    static const std::vector<ListView> lists = {
        V_LIST(kmList),
        V_LIST(pchList),
        V_LIST(divisionList),
        V_LIST(wayCatList),
        V_LIST(wayClassList),
        V_LIST(lineClassList),
        V_LIST(pntList),
        V_LIST(bridgeList),
        V_LIST(tonnelList),
        V_LIST(switchList),
        V_LIST(speedList),
        V_LIST(speedTmpList),
        V_LIST(speedProjList),
        V_LIST(nwidthStraightList),
        V_LIST(nlevelStraightList),
        V_LIST(threadStraightList),
        V_LIST(spalaList),
        V_LIST(holeList),
        V_LIST(routeList),
        V_LIST(wobLeftList),
        V_LIST(wobRightList),
        V_LIST(profList),
        V_LIST(repairList),
        V_LIST(crossingList),
        V_LIST(chamJointList),
        V_LIST(testrunList),
        V_LIST(chrouteList),
        V_LIST(railsType),
        V_LIST(railsBrace),
        V_LIST(insJointList),
        V_LIST(trafficList),
        V_LIST(rfidList),
        V_LIST(subgradeList),
        V_LIST(gnssList),
    };
    return lists;
}

} // namespace

TEST(Aprinfo, ClearEmptiesTheLoadedDataAndKeepsTheRest)
{
    // Stays untouched as the reference for flags and kept members, while Clear works on a copy of
    // it.
    const VAprinfo before = Filled();
    VAprinfo a = before;
    a.Clear();

    // Emptied or reset.
    for (const ListView& l : ClearedLists())
    {
        EXPECT_EQ(l.count(a), 0u) << l.name;
        EXPECT_EQ(l.flag(a), l.flag(before)) << l.name << " keeps isDefault";
    }
    EXPECT_FALSE(a.isLoaded);
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.message, L"Загрузка не производилась");
    EXPECT_TRUE(a.mode.empty() && a.dirCode.empty() && a.dirName.empty() && a.wayName.empty());
    // Of the three dates just this one is reset; dateRide and dateMakeinfo are compared with their
    // old values below.
    EXPECT_TRUE(a.dateComp.IsEmpty());
    EXPECT_EQ(a.section, VWaySection());
    EXPECT_EQ(a.absCoordBase, 0.0);
    EXPECT_EQ(a.absCoordEnd, 0.0);
    EXPECT_EQ(a.speedStatus, 0);
    EXPECT_EQ(Counts(a.crvFact), std::vector<size_t>(7, 0));
    EXPECT_EQ(Counts(a.crvPassport), std::vector<size_t>(7, 0));

    // Kept.
    EXPECT_EQ(a.speedExpList.GetCount(), 1u);
    // Both the record and the flag of this list survive, unlike the lists in ClearedLists, which
    // keep the flag alone.
    EXPECT_TRUE(a.speedExpList.isDefault);
    EXPECT_EQ(a.dirType, 2);
    EXPECT_EQ(a.defaultKmLength, 998);
    EXPECT_EQ(a.initValue, 5);
    EXPECT_EQ(a.stName, L"Клин");
    EXPECT_EQ(a.stCode, L"19");
    EXPECT_EQ(a.parkName, L"Парк А");
    EXPECT_EQ(a.fileName, L"ride.o5f");
    EXPECT_EQ(a.speedDescription, L"приказ");
    EXPECT_EQ(a.checkSectionTypes, before.checkSectionTypes);
    EXPECT_EQ(a.forsatWayCode, before.forsatWayCode);
    EXPECT_EQ(a.dateRide, before.dateRide);
    EXPECT_EQ(a.dateMakeinfo, before.dateMakeinfo);
    // The lists themselves stay, including the one for the added type 42; what goes is their
    // records.
    ASSERT_EQ(a.checkSections.size(), 12u);
    for (const auto& [type, list] : a.checkSections)
    {
        EXPECT_EQ(list.GetCount(), 0u) << type;
        // Filled flagged type 3 alone, so the flag must be true there and false for the other
        // eleven.
        EXPECT_EQ(list.isDefault, type == 3) << type;
    }
    EXPECT_EQ(a.markers.GetCount(), 1u);
    EXPECT_TRUE(a.markers.loaded);
    EXPECT_EQ(a.markers_passport.markers.front().source, L"паспорт");
    EXPECT_EQ(a.repairProject.id, 12);
    EXPECT_EQ(a.repairProject.speeds.size(), 2u);
    // Clear empties the records of a curve set but not its source text, so the two sets still
    // differ.
    EXPECT_EQ(a.crvFact.dataSource, L"паспорт");
    EXPECT_EQ(a.crvPassport.dataSource, L"факт");
    EXPECT_TRUE(a.crvFact.widthList.isDefault);
}

TEST(Aprinfo, CopiesAreDeepAndSelfAssignmentKeepsEverything)
{
    VAprinfo a = Filled();
    VAprinfo copy(a);
    VAprinfo assigned;
    assigned = a;
    // Edits inside records come before Clear. They would reach a copy that had its own list but
    // shared the records or their pickets.
    a.kmList.GetItem(0).pk.clear();
    a.switchList.GetItem(0).num = L"изменено";
    a.Clear();
    // Clear leaves the markers and stName alone, so they are changed by hand to test that the
    // copies are independent of them too.
    a.markers.Clear();
    a.stName = L"другая";

    // Built anew, so its flags and picket count cannot have been touched by the changes to the
    // source.
    const VAprinfo reference = Filled();
    for (const VAprinfo* c : {&copy, &assigned})
    {
        for (const ListView& l : ClearedLists())
        {
            EXPECT_EQ(l.count(*c), 1u) << l.name;
            EXPECT_EQ(l.flag(*c), l.flag(reference)) << l.name;
        }
        EXPECT_EQ(c->kmList.GetItem(0).pk.size(), reference.kmList.GetItem(0).pk.size());
        EXPECT_EQ(c->switchList.GetItem(0).num, L"1");
        EXPECT_EQ(c->message, L"Загружено");
        EXPECT_EQ(c->stName, L"Клин");
        EXPECT_EQ(c->initValue, 5);
        EXPECT_EQ(c->checkSections.at(42).GetCount(), 1u);
        EXPECT_TRUE(c->checkSections.at(3).isDefault);
        EXPECT_EQ(c->markers.GetCount(), 1u);
        EXPECT_TRUE(c->markers.loaded);
        EXPECT_EQ(c->markers_passport.GetCount(), 1u);
        EXPECT_EQ(c->repairProject.id, 12);
        EXPECT_EQ(Counts(c->crvPassport), std::vector<size_t>(7, 1));
        EXPECT_EQ(c->crvPassport.dataSource, L"факт");
    }

    // Self-assignment has to keep nested data as well: the pickets of the km, the four labels of
    // the curve and the markers.
    VAprinfo& self = copy;
    copy = self;
    EXPECT_EQ(copy.kmList.GetCount(), 1u);
    EXPECT_EQ(copy.kmList.GetItem(0).pk.size(), reference.kmList.GetItem(0).pk.size());
    EXPECT_EQ(copy.checkSections.size(), 12u);
    EXPECT_EQ(copy.message, L"Загружено");
    EXPECT_EQ(copy.crvFact.curvePlanList.GetItem(0).label.size(), 4u);
    EXPECT_EQ(copy.markers.GetCount(), 1u);
}

TEST(Aprinfo, ChroutePointSplitsTheWayInTwo)
{
    VAprinfo a;
    // An old record and a set flag are there first, to show that SetChroutePoint drops both and
    // does not add to them.
    a.chrouteList.Add(Section<VAprinfoIndexRecord>(0, 10));
    a.chrouteList.isDefault = true;
    a.SetChroutePoint(5000);
    a.SetChroutePoint(5000); // a second call replaces, never adds
    ASSERT_EQ(a.chrouteList.GetCount(), 2u);
    EXPECT_FALSE(a.chrouteList.isDefault);
    const auto& before = a.chrouteList.GetItem(0);
    const auto& after = a.chrouteList.GetItem(1);
    // The largest finite float, negated and held as a double. The two sections thus reach from
    // this bound to its positive twin and meet at 5000.
    EXPECT_EQ(before.base, -3.4028234663852886e38);
    EXPECT_EQ(before.end, 5000);
    EXPECT_EQ(before.value, 1);
    EXPECT_EQ(after.base, 5000);
    EXPECT_EQ(after.end, 3.4028234663852886e38);
    EXPECT_EQ(after.value, -1);
    EXPECT_EQ(a.GetChrouteValue(-1e30), 1);
    EXPECT_EQ(a.GetChrouteValue(4999.9), 1);
    // The dividing point belongs to the second section: 4999.9 gives 1, while 5000 gives -1.
    EXPECT_EQ(a.GetChrouteValue(5000), -1);
    // This coordinate lies beyond the upper bound of about 3.4e38, so no section holds it and the
    // result is 0.
    EXPECT_EQ(a.GetChrouteValue(3.5e38), 0);
}

TEST(Aprinfo, CheckSectionTypesAndLists)
{
    VAprinfo a;
    // Undoes what the constructor set up, so the checks below see the work of the two calls alone.
    a.checkSectionTypes.clear();
    a.checkSections.clear();
    a.SetDefaultCheckSectionTypes();
    a.AddCheckSectionLists();
    ASSERT_EQ(a.checkSections.size(), 11u);
    int32_t expected = 0;
    for (const auto& [type, list] : a.checkSections)
    {
        EXPECT_EQ(type, expected++);
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_FALSE(list.isDefault);
    }

    // A stored container's types join the defaults; existing lists stay.
    a.checkSectionTypes = {15};
    // A record in list 4 shows whether AddCheckSectionLists replaces a list that exists. With 15
    // as the sole type before the call, the eleven defaults bring the set to 12.
    a.checkSections[4].Add(Section<VAprinfoControlAreaRecord>(0, 1));
    a.SetDefaultCheckSectionTypes();
    a.AddCheckSectionLists();
    EXPECT_EQ(a.checkSectionTypes.size(), 12u);
    EXPECT_EQ(a.checkSections.size(), 12u);
    EXPECT_EQ(a.checkSections.at(4).GetCount(), 1u);
    EXPECT_EQ(a.checkSections.count(15), 1u);
}

TEST(Aprinfo, IsInsideDirectionFollowsTheTrackDistances)
{
    VAprinfo a;
    // Without any track distances no coordinate is inside, not even 0.
    EXPECT_FALSE(a.IsInsideDirection(0));
    a.pchList.Add(Section<VAprinfoDistRecord>(1000, 2000));
    a.pchList.Add(Section<VAprinfoDistRecord>(2000, 3000));
    // Each distance includes its base but not its end. At 2000 the first has ended but the second
    // begins, so the way has no hole there; at 3000 nothing follows and the result is false.
    for (auto [x, inside] : std::vector<std::pair<double, bool>>{
             {999.9, false}, {1000, true}, {2000, true}, {2999.9, true}, {3000, false}})
        EXPECT_EQ(a.IsInsideDirection(x), inside) << x;
}

TEST(Aprinfo, FindKmIndexOnUpwardAndDownwardNumbering)
{
    struct Case
    {
        // Km numbers in the order they lie along the way, which need not be rising.
        std::vector<int32_t> numbers;
        // Pairs of a km number and its expected position in the list, or BAD_INDEX when no such km
        // exists.
        std::vector<std::pair<int32_t, size_t>> lookups;
    } cases[] = {
        {{1, 2, 3}, {{1, 0}, {2, 1}, {3, 2}, {0, BAD_INDEX}, {4, BAD_INDEX}}},
        // The ascending search would miss km 5 of a way numbered downwards.
        {{5, 4, 3}, {{5, 0}, {4, 1}, {3, 2}, {6, BAD_INDEX}, {2, BAD_INDEX}}},
        {{-2, -1, 0, 1}, {{-2, 0}, {0, 2}, {1, 3}, {-3, BAD_INDEX}}},
        {{7}, {{7, 0}, {8, BAD_INDEX}}},
        {{10, 12}, {{11, BAD_INDEX}, {12, 1}}}, // a gap in the numbering
        {{}, {{0, BAD_INDEX}, {1, BAD_INDEX}}},
    };
    for (const Case& c : cases)
    {
        VAprinfo a;
        double base = 0;
        for (int32_t n : c.numbers)
        {
            // Coordinates rise by 1000 per km even where the numbers fall, so 5, 4, 3 lie at 0,
            // 1000 and 2000. The direction of numbering is therefore visible in km alone.
            a.kmList.Add(Km(n, base));
            base += 1000;
        }
        for (auto [km, index] : c.lookups)
            EXPECT_EQ(a.FindKmIndex(km), index) << "km " << km << " of " << c.numbers.size();
    }
    // A way numbered downwards from the largest to the smallest int32_t. The difference of the two
    // does not fit the type, so a search that subtracted km numbers would overflow; comparing them
    // works.
    VAprinfo extreme;
    extreme.kmList.Add(Km(std::numeric_limits<int32_t>::max(), 0));
    extreme.kmList.Add(Km(std::numeric_limits<int32_t>::min(), 1000));
    EXPECT_EQ(extreme.FindKmIndex(std::numeric_limits<int32_t>::min()), 1u);
    EXPECT_EQ(extreme.FindKmIndex(std::numeric_limits<int32_t>::max()), 0u);
}
