/*
 * Checks how FillDefaults completes a VAprinfo whose lists were left empty, and how CheckCoverage
 * words the stretches that lack speeds or divisions. The tests mostly start from a one-kilometre
 * section, add just the records under test, call the method and read the lists back. Records have
 * to be added before FillDefaults runs, because a list that already holds something is kept as it
 * is. The isDefault flag on a list is what separates filled-in content from loaded content.
 */
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One km [0, 1000) and the section [0, 1000].
VAprinfo OneKm()
{
    VAprinfo info;
    info.absCoordBase = 0;
    info.absCoordEnd = 1000;
    // The record goes in with its pk list untouched; the first test depends on that when it
    // expects FillDefaults to have supplied the pk entries.
    VAprinfoKmRecord km;
    km.base = 0;
    km.end = 1000;
    km.km = 1;
    km.len = 1000;
    info.kmList.Add(km);
    return info;
}

// The count is asserted before any record is read, so GetItem(0) is not reached on an empty list.
// The failing line is the same for all callers, so name is what tells which list went wrong.
template <class T> void ExpectWholeSection(const VAprinfoParameter<T>& list, const char* name)
{
    ASSERT_EQ(list.GetCount(), 1u) << name;
    EXPECT_EQ(list.GetItem(0).base, 0.0) << name;
    EXPECT_EQ(list.GetItem(0).end, 1000.0) << name;
    EXPECT_TRUE(list.isDefault) << name;
}

// A negative argument leaves its slot unset instead of storing a value, so Speed(500, 900, -1, -1,
// 200) has a value in slot 5 alone, and Speed(950, 1000, -1, -1) is a record with no speed in it.
VAprinfoSpeedRecord Speed(double base, double end, int32_t passenger, int32_t freight,
                          int32_t high = -1)
{
    VAprinfoSpeedRecord r;
    r.base = base;
    r.end = end;
    if (passenger >= 0)
        r.spd.SetSpeed(0, passenger);
    if (freight >= 0)
        r.spd.SetSpeed(1, freight);
    if (high >= 0)
        r.spd.SetSpeed(5, high);
    return r;
}

} // namespace

TEST(AprinfoDefaults, EveryEmptyListGetsItsDefault)
{
    VAprinfo info = OneKm();
    info.FillDefaults();

    // The km list was loaded, not empty, yet its record is still completed with pk entries.
    EXPECT_FALSE(info.kmList.GetItem(0).pk.empty());
    ExpectWholeSection(info.nwidthStraightList, "nwidth");
    EXPECT_EQ(info.nwidthStraightList.GetItem(0).value, 1520);
    ExpectWholeSection(info.nlevelStraightList, "nlevel");
    ExpectWholeSection(info.wobLeftList, "wobLeft");
    ExpectWholeSection(info.wobRightList, "wobRight");
    // The default record spans the section but says that nothing is there, so code that walks the
    // list finds a record at any coordinate without taking it for a real object.
    EXPECT_FALSE(info.wobLeftList.GetItem(0).isThere);
    ExpectWholeSection(info.pntList, "pnt");
    EXPECT_FALSE(info.pntList.GetItem(0).isThere);
    // The axis is the middle of the section: (0 + 1000) / 2 = 500.
    EXPECT_EQ(info.pntList.GetItem(0).axis, 500.0);
    ExpectWholeSection(info.pchList, "pch");
    EXPECT_EQ(info.pchList.GetItem(0).pchCode, L"0");
    EXPECT_EQ(info.pchList.GetItem(0).distType, L"ПЧ");
    ExpectWholeSection(info.divisionList, "division");
    for (const auto* list : {&info.speedList, &info.speedExpList, &info.speedProjList})
    {
        ExpectWholeSection(*list, "speeds");
        // The default speed record covers the section without holding a speed, so covered by a
        // record does not mean that a speed is known.
        EXPECT_TRUE(list->GetItem(0).spd.IsEmpty());
    }
    EXPECT_EQ(info.speedStatus, 0);
    ExpectWholeSection(info.speedTmpList, "speedTmp");
    EXPECT_EQ(info.speedTmpList.GetItem(0).reason_full, L"Не определён");
    EXPECT_EQ(info.speedTmpList.GetItem(0).reason_short, L"НО");
    ExpectWholeSection(info.spalaList, "spala");
    EXPECT_EQ(info.spalaList.GetItem(0).value, 2);
    EXPECT_EQ(info.spalaList.GetItem(0).value_original, 2);
    ExpectWholeSection(info.bridgeList, "bridge");
    ExpectWholeSection(info.tonnelList, "tonnel");
    ExpectWholeSection(info.wayCatList, "wayCat");
    EXPECT_EQ(info.wayCatList.GetItem(0).value, 6);
    ExpectWholeSection(info.holeList, "hole");
    EXPECT_EQ(info.holeList.GetItem(0).value, 36);
    ExpectWholeSection(info.switchList, "switch");
    EXPECT_FALSE(info.switchList.GetItem(0).isThere);
    EXPECT_EQ(info.switchList.GetItem(0).uid, VAprinfoSwitchRecord::NO_UID);
    ExpectWholeSection(info.routeList, "route");
    ExpectWholeSection(info.threadStraightList, "threadStraight");
    EXPECT_EQ(info.threadStraightList.GetItem(0).value, 1);
    ExpectWholeSection(info.chrouteList, "chroute");
    EXPECT_EQ(info.checkSections.size(), 11u);
    // The lists are checked through the map whatever their key, so a type left without its default
    // record would fail here.
    for (const auto& [type, list] : info.checkSections)
    {
        ExpectWholeSection(list, "checkSection");
        EXPECT_FALSE(list.GetItem(0).isThere);
    }
    ExpectWholeSection(info.repairList, "repair");
    ExpectWholeSection(info.testrunList, "testrun");
    ExpectWholeSection(info.railsType, "railsType");
    EXPECT_EQ(info.railsType.GetItem(0).value, 2);
    EXPECT_EQ(info.railsType.GetItem(0).descr, L"р65");
    EXPECT_EQ(info.railsType.GetItem(0).head, 75);
    ExpectWholeSection(info.railsBrace, "railsBrace");
    EXPECT_EQ(info.railsBrace.GetItem(0).value, 1);
    EXPECT_EQ(info.railsBrace.GetItem(0).descr, L"К2");
    ExpectWholeSection(info.chamJointList, "chamJoint");
    ExpectWholeSection(info.trafficList, "traffic");
    ExpectWholeSection(info.wayClassList, "wayClass");
    EXPECT_EQ(info.wayClassList.GetItem(0).value, 0);
    ExpectWholeSection(info.subgradeList, "subgrade");

    // These lists get the flag but no invented record: a made-up joint or crossing would stand for
    // an object that does not exist. Emptiness is checked below for two of them.
    for (bool flag : {info.insJointList.isDefault, info.crossingList.isDefault,
                      info.profList.isDefault, info.rfidList.isDefault, info.gnssList.isDefault})
        EXPECT_TRUE(flag);
    EXPECT_TRUE(info.insJointList.Empty());
    EXPECT_TRUE(info.gnssList.Empty());
    EXPECT_TRUE(info.lineClassList.Empty());
    // An empty list that FillDefaults leaves alone altogether: neither a record nor the flag.
    EXPECT_FALSE(info.lineClassList.isDefault);

    // The passport and the fact curve sets are filled independently and must end up with the same
    // defaults.
    for (const VAprinfoCurveSet* set : {&info.crvPassport, &info.crvFact})
    {
        ExpectWholeSection(set->curvePlanList, "curvePlan");
        EXPECT_FALSE(set->curvePlanList.GetItem(0).isThere);
        ExpectWholeSection(set->curveLevelList, "curveLevel");
        ExpectWholeSection(set->zlLevelList, "zlLevel");
        ExpectWholeSection(set->zlPlanList, "zlPlan");
        ExpectWholeSection(set->zlRichList, "zlRich");
        ExpectWholeSection(set->widthList, "width");
        EXPECT_EQ(set->widthList.GetItem(0).width_begin, 1520.0f);
        EXPECT_EQ(set->widthList.GetItem(0).zlType, 0);
        ExpectWholeSection(set->threadList, "thread");
    }
}

TEST(AprinfoDefaults, FillingKeepsLoadedListsAndRunsOnce)
{
    VAprinfo info = OneKm();
    VAprinfoIndexRecord norm;
    // The norm stops at 400 of 1000 on purpose. One loaded record is enough to keep the list as it
    // is: the rest, 400 to 1000, is not topped up and the flag stays false.
    norm.base = 0;
    norm.end = 400;
    norm.value = 1530;
    info.nwidthStraightList.Add(norm);
    info.FillDefaults();
    ASSERT_EQ(info.nwidthStraightList.GetCount(), 1u);
    EXPECT_FALSE(info.nwidthStraightList.isDefault);

    // The copy is already filled, so a second call must find nothing to do; a repeated fill would
    // show as a count of 2.
    VAprinfo again = info;
    again.FillDefaults();
    EXPECT_EQ(again.pntList.GetCount(), 1u);
    EXPECT_EQ(again.crvPassport.curvePlanList.GetCount(), 1u);
    EXPECT_EQ(again.crvPassport.widthList.GetCount(), info.crvPassport.widthList.GetCount());
    EXPECT_EQ(again.checkSections.at(3).GetCount(), 1u);

    // Without a km record nothing is filled, not even the flag of the lists that stay empty.
    // Setting the end coordinate alone does not change that.
    VAprinfo nothing;
    nothing.absCoordEnd = 1000;
    nothing.FillDefaults();
    EXPECT_TRUE(nothing.pntList.Empty());
    EXPECT_TRUE(nothing.crvPassport.curvePlanList.Empty());
    EXPECT_FALSE(nothing.insJointList.isDefault);
}

TEST(AprinfoDefaults, ThreadListOfASetWithoutPlanLinesCopiesStraightTrack)
{
    VAprinfo info = OneKm();
    VAprinfoIndexRecord thread;
    thread.base = 0;
    thread.end = 1000;
    // The usual default is 1, so finding -1 in the curve set afterwards proves that the value came
    // from this list.
    thread.value = -1;
    info.threadStraightList.Add(thread);
    info.threadStraightList.isDefault = true;
    // Curves loaded, lines never built: the plan check does not run here.
    VAprinfoPlanCurve curve;
    curve.base = 100;
    curve.end = 200;
    // With a curve present the plan list counts as loaded, while the thread and width lists of the
    // same set are still empty and have to be filled.
    info.crvFact.curvePlanList.Add(curve);
    info.FillDefaults();
    ASSERT_EQ(info.crvFact.threadList.GetCount(), 1u);
    EXPECT_EQ(info.crvFact.threadList.GetItem(0).value, -1);
    EXPECT_TRUE(info.crvFact.threadList.isDefault);
    ASSERT_EQ(info.crvFact.widthList.GetCount(), 1u);
    EXPECT_EQ(info.crvFact.widthList.GetItem(0).Radius, 50000.0f);
    EXPECT_TRUE(info.crvFact.widthList.isDefault);
}

TEST(AprinfoDefaults, WayCategoryByHighestPassengerSpeed)
{
    struct Case
    {
        int32_t speed;
        int32_t category;
    };
    // The pairs sit on the category limits: 140 gives 1 but 141 gives 0, and 200 still gives 0 but
    // 201 gives -1. With -1 the second record has no passenger speed, so the 30 of the first is
    // the highest and gives 6.
    for (const Case& c :
         std::vector<Case>{{140, 1}, {141, 0}, {201, -1}, {200, 0}, {100, 3}, {40, 6}, {-1, 6}})
    {
        VAprinfo info = OneKm();
        VAprinfoDistRecord dist;
        dist.base = 0;
        dist.end = 1000;
        info.pchList.Add(dist);
        // A slow first half shows that the maximum over the section decides, not the first record.
        info.speedList.Add(Speed(0, 500, 30, 50));
        info.speedList.Add(Speed(500, 1000, c.speed, 50));
        info.FillDefaults();
        ASSERT_EQ(info.wayCatList.GetCount(), 1u);
        EXPECT_EQ(info.wayCatList.GetItem(0).value, c.category) << c.speed;
        EXPECT_TRUE(info.wayCatList.isDefault);
    }
    VAprinfo none = OneKm();
    // Freight speed alone does not count: the category is 6, the same as with no speeds loaded.
    none.speedList.Add(Speed(0, 1000, -1, 50));
    none.FillDefaults();
    EXPECT_EQ(none.wayCatList.GetItem(0).value, 6);
}

TEST(AprinfoDefaults, CoverageText)
{
    VAprinfo info = OneKm();
    // A list with no records at all is not reported as a gap, which is also why the next text
    // speaks of speeds and not of the empty division list.
    EXPECT_EQ(info.CheckCoverage(VCoordRange(0, 700)), L"");

    info.speedList.Add(Speed(0, 500, 80, 60));
    // Only slot 5 is set here, and that does not count as an ordered speed. The gap from 500 is
    // cut at the end of the asked range, 700.
    info.speedList.Add(Speed(500, 900, -1, -1, 200));
    EXPECT_EQ(info.CheckCoverage(VCoordRange(0, 700)),
              L"Отсутствуют скорости по приказу на участке:\n1 км 500 м - 1 км 700 м\n\n");

    // This good record splits the gap in two, 500 to 900 and 950 to 1000, and the heading changes
    // to its plural form. Coordinate 1000 is written as the start of the second km.
    info.speedList.Add(Speed(900, 950, 80, 60));
    info.speedList.Add(Speed(950, 1000, -1, -1));
    VAprinfoDivisionRecord coded;
    coded.base = 0;
    coded.end = 300;
    coded.pdCode = L"4";
    // A division record without a code counts as missing, although it covers its stretch.
    VAprinfoDivisionRecord empty;
    empty.base = 300;
    empty.end = 1000;
    info.divisionList.Add(coded);
    info.divisionList.Add(empty);
    EXPECT_EQ(info.CheckCoverage(VCoordRange(0, 1000)),
              L"Отсутствуют скорости по приказу на участках:\n1 км 500 м - 1 км 900 м\n1 км 950 м "
              L"- 2 км 0 м\n\n"
              L"Отсутствуют подразделения на участке:\n1 км 300 м - 2 км 0 м\n\n");
    // The gap 300 to 1000 is clipped to the asked range 100 to 400, leaving 300 to 400.
    auto missing = info.GetMissingDivisions(VCoordRange(100, 400));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].begin, 300.0);
    EXPECT_EQ(missing[0].end, 400.0);
}
