// A full a-priori container for the report tests: the record samples of the
// a-priori tests extended so that every list holds one or two records, the
// control-area types 0 to 10, passport curves of one and two radii and a list
// marked default; and a repair project with every list.
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/aprinfo/samples.h"

namespace aprfixture
{

// A km of ten pickets of len/10 m numbered in the order given.
inline VAprinfoKmRecord KmOf(int32_t km, double base, float len, bool descending)
{
    // The extent takes the magnitude of len, while r.len and the picket lengths keep its sign:
    // with base 1000 and len -900 the section runs from 1000 to 1900 and each picket gets -90.
    auto r = aprsample::Section<VAprinfoKmRecord>(base, base + std::fabs(len));
    r.km = km;
    r.len = len;
    for (int i = 0; i < 10; ++i)
    {
        VAprinfoPkRecord p;
        p.km = km;
        // The pickets are appended in the same loop either way; only their numbers run 1 to 10 or,
        // when descending, 10 to 1.
        p.pk = descending ? 10 - i : i + 1;
        p.len = len / 10;
        r.pk.push_back(p);
    }
    return r;
}

// The six marks form two level stretches, 40 from 3600 to 3700 and 60 from 3800 to 3950.5, as many
// as there are radii. The first and last marks lie at the curve's own ends, 3500 and 4100, so they
// have to move together with it.
inline VAprinfoPlanCurve TwoRadiusCurve()
{
    auto c = aprsample::Object<VAprinfoPlanCurve>(3500.0, 4100.0);
    c.label = {VAprinfoCrvLabel(3500.0, 0.0f),  VAprinfoCrvLabel(3600.0, 40.0f),
               VAprinfoCrvLabel(3700.0, 40.0f), VAprinfoCrvLabel(3800.0, 60.0f),
               VAprinfoCrvLabel(3950.5, 60.0f), VAprinfoCrvLabel(4100.0, 0.0f)};
    c.orientation = 1;
    c.radius = {aprsample::PlanRadius(800.0), aprsample::PlanRadius(650.0)};
    c.angle = 7.25;
    return c;
}

// Returned by value, so a test can alter its own copy. A value that reaches the page is pinned by
// the golden files and changing it means rewriting them; the expected row counts follow by
// themselves, since ExpectedRows works them out from the container.
inline VAprinfo FullAprinfo()
{
    using namespace aprsample;
    VAprinfo a;
    a.dirCode = L"10801";
    a.dirName = L"Москва - Рязань";
    a.dirType = 0;
    a.wayName = L"2";
    a.section = VWaySection(VWayCoord(1, 0.0f), VWayCoord(3, 1100.0f));
    a.absCoordBase = 0.0;
    // The end of the three kilometres added below: 1000 + 1000 + 1100 m.
    a.absCoordEnd = 3100.0;
    a.mode = L"База данных";
    a.dateComp = Time(2024, 3, 1, 12);
    a.message = L" Нет кривых на 3 км\nНет скоростей & <ограничений>\n";
    a.crvPassport.dataSource = L"АСУ-П";

    a.kmList.Add(KmOf(1, 0.0, 1000.0f, false));
    auto odd = KmOf(2, 1000.0, 1000.0f, false);
    // Index 4 is picket 5. The pickets now add up to 1012.5 m, nine of 100 and one of 112.5, while
    // the kilometre's own length stays 1000 m.
    odd.pk[4].len = 112.5f;
    a.kmList.Add(odd);
    // Built without KmOf, so no pickets are added to this kilometre.
    auto madeUp = Section<VAprinfoKmRecord>(2000.0, 3100.0);
    madeUp.km = 3;
    madeUp.len = 1100.0f;
    madeUp.start_m = 1.0f;
    a.kmList.Add(madeUp);

    a.nwidthStraightList.Add(Coded(0.0, 1000.0, 1520));
    a.nwidthStraightList.Add(Coded(1000.0, 3100.0, 1524));
    a.nlevelStraightList.Add(Coded(0.0, 3100.0, 0));
    auto station = Pnt();
    station.name = L"Дивово & <Рыбное>";
    a.pntList.Add(station);
    auto stretch = Section<VAprinfoPntRecord>(4800.0, 6000.0);
    a.pntList.Add(stretch);

    auto d1 = Dist();
    d1.forsatVer = L"4.10";
    a.pchList.Add(d1);
    auto d2 = Section<VAprinfoDistRecord>(90000.0, 95000.0);
    d2.pchCode = L"13";
    d2.forsatVer = L"4.9";
    a.pchList.Add(d2);
    a.forsatWayCode[L"17"] = L"А-12";

    a.divisionList.Add(Division());
    auto absent = Section<VAprinfoDivisionRecord>(12000.0, 13000.0);
    absent.pdbCode = L"9";
    a.divisionList.Add(absent);

    a.speedList.Add(Speed());
    a.speedStatus = 4;
    a.speedDescription = L"Проект № 5";
    a.speedTmpList.Add(TempSpeed());
    // Only SetSpeed(5, 200) is called on this record, which puts the HasMainSpeed() row test to
    // work: ExpectedRows counts a temporary speed only when that test passes.
    auto fast = Section<VAprinfoTempSpeedRecord>(2800.0, 2900.0);
    fast.spd.SetSpeed(5, 200);
    a.speedTmpList.Add(fast);

    a.wayCatList.Add(Coded(0.0, 3100.0, 2));
    a.wayClassList.Add(Coded(0.0, 1500.0, 1));
    a.wayClassList.Add(Coded(1500.0, 3100.0, 6));
    a.lineClassList.Add(LineClass());
    a.bridgeList.Add(Coded(100.0, 147.9, 1));
    a.bridgeList.Add(Coded(200.0, 300.0, 2));
    a.tonnelList.Add(Coded(500.0, 600.0, 3));
    // Tunnels are counted only when their value is not 0, so this record is in the list but adds
    // no expected row.
    a.tonnelList.Add(Coded(700.0, 800.0, 0));
    a.profList.Add(ProfLabel());
    a.crossingList.Add(Crossing());

    a.switchList.Add(Switch());
    auto bare = Object<VAprinfoSwitchRecord>(900.0, 930.0);
    bare.dir = 2;
    bare.uid = VAprinfoSwitchRecord::NO_UID;
    a.switchList.Add(bare);
    a.threadStraightList.Add(Coded(0.0, 3100.0, -1));
    a.wobLeftList.Add(Wob());
    auto plain = Object<VAprinfoWobRecord>(2900.0, 3000.0);
    plain.num = L"Плеть 8";
    a.wobRightList.Add(plain);
    // A list the loader filled with a placeholder.
    a.holeList.Add(Coded(0.0, 3100.0, 36));
    // Such a list is written only when WriteAprinfoHtml gets true as its third argument.
    // ExpectedRows counts its record regardless of the mark, so a whole read-back of a page
    // written without the flag would fail.
    a.holeList.isDefault = true;
    auto sleepers = Spala();
    sleepers.value_original = 17;
    a.spalaList.Add(sleepers);

    a.crvPassport.curvePlanList.Add(PlanCurve());
    // A curve with isThere false adds none of its marks to the expected rows; placed between two
    // other curves, it also shows that the writing goes on after it.
    auto hidden = PlanCurve();
    hidden.isThere = false;
    a.crvPassport.curvePlanList.Add(hidden);
    a.crvPassport.curvePlanList.Add(TwoRadiusCurve());
    a.crvPassport.curveLevelList.Add(LevelCurve());
    // ExpectedRows skips a curve's first mark when its coordinate and value equal the last mark of
    // the curve before. If the preceding curve ends at 3100 with 80, this one adds one row,
    // otherwise two, so the order of the two curves matters.
    auto next = Object<VAprinfoLevelCurve>(3100.0, 3300.0);
    next.label = {VAprinfoCrvLabel(3100.0, 80.0f), VAprinfoCrvLabel(3300.0, 0.0f)};
    a.crvPassport.curveLevelList.Add(next);
    a.crvPassport.widthList.Add(Width());
    auto circular = Section<VAprinfoWidthRecord>(6400.0, 6400.0);
    circular.zlType = 3;
    circular.Radius = -650.7f;
    circular.width_begin = circular.width_end = 1530.0f;
    a.crvPassport.widthList.Add(circular);

    a.repairList.Add(Repair());
    // ExpectedRows looks up each of these eleven types by number. The shift makes the records of
    // different types distinguishable on the page: type 3 starts 30 m further on and has a mean 3
    // greater than type 0.
    for (int32_t type = 0; type <= 10; ++type)
    {
        auto area = ControlArea();
        area.base += 10.0 * type;
        area.mo += static_cast<float>(type);
        a.checkSections[type].Add(area);
    }
    // A second record of type 1 that must not be counted, so that type's list is longer than its
    // section.
    auto gone = ControlArea();
    gone.isThere = false;
    a.checkSections[1].Add(gone);

    a.testrunList.Add(Testrun());
    auto idle = Object<VAprinfoTestrunRecord>(1500.0, 1600.0);
    a.testrunList.Add(idle);
    a.chamJointList.Add(ChamJoint());
    auto device = Section<VAprinfoChamJointRecord>(1800.0, 1810.0);
    device.value = 2;
    a.chamJointList.Add(device);
    a.insJointList.Add(BasicLabel());
    a.chrouteList.Add(Coded(0.0, 1000.0, 1));
    // Three adjoining records meet at 1000 and 2000. The section is expected to hold one row fewer
    // than the list has records, here 2.
    a.chrouteList.Add(Coded(1000.0, 2000.0, -1));
    a.chrouteList.Add(Coded(2000.0, 3100.0, 1));
    a.trafficList.Add(Traffic());
    auto light = Section<VAprinfoTrafficRecord>(90000.0, 95000.0);
    light.traffic = 7.5;
    a.trafficList.Add(light);
    a.rfidList.Add(Rfid());
    a.subgradeList.Add(ObjectDescr());
    a.gnssList.Add(Gnss());
    auto moscow = Gnss();
    moscow.latitude = 55.7558;
    moscow.altitude = 150.0;
    a.gnssList.Add(moscow);
    return a;
}

inline VAprinfoRepairProject FullRepairProject()
{
    // Identifier 0 is a real one: the header cases expect a project with it to give the repair
    // variant and to print the 0.
    VAprinfoRepairProject p(0);
    p.dirCode = L"10801";
    p.wayName = L"2";
    p.dirName = L"Москва - Рязань";
    p.section = VWaySection(VWayCoord(1, 0.0f), VWayCoord(3, 500.0f));
    p.categoryBefore = L"2";
    p.categoryAfter = L"1";
    p.repairType = L"Капитальный ремонт & усиление";
    p.startDate = aprsample::Time(2024, 5, 14, 8);
    p.endDate = aprsample::Time(2024, 6, 1, 18);
    VRepairSpeedSection s;
    s.start = VWayCoord(1, 0.0f);
    s.end = VWayCoord(3, 500.0f);
    s.spd = VSpeeds(120, 80);
    p.speeds.push_back(s);
    // Neither start nor end is set here, so the golden page also covers a speed section with
    // default coordinates.
    VRepairSpeedSection high;
    high.spd.SetSpeed(5, 200);
    p.speeds.push_back(high);
    VRepairDesignCurve c;
    c.start = VWayCoord(2, 100.0f);
    c.end = VWayCoord(2, 700.0f);
    c.transition1 = 60;
    c.transition2 = 70;
    c.level = 85.5f;
    c.radius = 650.0f;
    c.number = 4;
    c.radiusCount = 1;
    c.orientation = -1;
    c.widthNorm = 1520.0f;
    p.curves.push_back(c);
    VRepairDesignCurve open = c;
    // The same curve with its end at 0 km 0 m, which lies before its start at 2 km 100 m.
    open.end = VWayCoord(0, 0.0f);
    p.curves.push_back(open);
    VRepairLevelNorm n;
    n.start = VWayCoord(1, 0.0f);
    n.end = VWayCoord(1, 999.5f);
    n.norm = 0;
    p.levelNorms.push_back(n);
    // The fields are filled by position, so reordering those of the record would shift these
    // values without a word at this line.
    p.kmRatings.push_back({1, 3, 1, 0, 40, 4, 120});
    // This mark at km 12 lies outside the project's section of km 1 to 3.
    p.designProfileMarks.push_back({VWayCoord(12, 345.6f), 152.25f});
    p.referenceProfileMarks.push_back({VWayCoord(1, 10.0f), 150.0f});
    return p;
}

} // namespace aprfixture
