/*
 * Checks what VAprinfo answers when asked about a single coordinate or a range of them. A test
 * fills the public lists of a local VAprinfo by hand, calls the getters and compares the results
 * with values worked out from those lists, so no passport data is loaded. PassportCurve builds the
 * plan curves, while RadiusPartError turns a thrown VException into a text that can be compared.
 * The tests share no VAprinfo; the one thing that outlives a test is the process-wide VLog, which
 * the test of mismatched curves reads.
 */
#include "baselib/exception.h"
#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/aprinfo/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using aprsample::Section;
using aprsample::Coded;

namespace
{

// Builds a present plan curve that runs from the first label to the last. The labels must not be
// empty, since front() and back() are taken, but the radii may be. Four labels bound one circular
// part and six bound two, so a consistent curve has 2 * radii + 2 labels. The function does not
// enforce this, and one test relies on breaking it.
VAprinfoPlanCurve PassportCurve(std::vector<double> labels, std::vector<double> radii)
{
    auto c = Section<VAprinfoPlanCurve>(labels.front(), labels.back());
    c.isThere = true;
    c.id = 42;
    // The sign is negative so that GetCurveOrientation (-1) and GetOppositeCurveOrientation (1)
    // can be told apart.
    c.orientation = -1;
    for (double l : labels)
        c.label.emplace_back(l, 0.0f);
    for (double r : radii)
    {
        VAprinfoPlanRadius part;
        part.radius = r;
        c.radius.push_back(part);
    }
    return c;
}

// Gives the details text of the VException, or "no error" if the call returns normally, so a
// missing throw shows up as a text mismatch. An exception of another type passes through and fails
// the calling test.
std::wstring RadiusPartError(const VAprinfo& info, double x)
{
    try
    {
        info.GetPassportRadiusPart(x);
    }
    catch (const VException& e)
    {
        // The general message is the same for all the failures, and only the details differ.
        // EXPECT is needed here because ASSERT returns without a value, which does not compile in
        // a function returning a string.
        EXPECT_EQ(e.GetMessage(), L"Ошибка Aprinfo");
        return e.GetDetails();
    }
    return L"no error";
}

} // namespace

TEST(AprinfoPoints, DefaultsOffTheLists)
{
    VAprinfo info;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lists are empty, so 500 lies in no record. NaN makes every comparison with a bound
    // false, so it must give the same defaults and not slip through a negated range check.
    for (double x : {500.0, nan})
    {
        EXPECT_EQ(info.GetPchNum(x), L"ПЧ-0");
        EXPECT_EQ(info.GetPchName(x), L"Выход за пределы направления");
        EXPECT_EQ(info.GetRoadName(x), L"Выход за пределы направления");
        EXPECT_EQ(info.GetRoadCode(x), L"Выход за пределы направления");
        EXPECT_EQ(info.GetStationInfo(x, 1, true), L"Выход за пределы направления");
        EXPECT_EQ(info.GetPchCode(x), L"");
        EXPECT_EQ(info.GetWobLeftNum(x), L"");
        EXPECT_EQ(info.GetLineClassDescr(x), L"Не задан");
        EXPECT_EQ(info.GetLineSpecDescr(x), L"Не задана");
        EXPECT_EQ(info.GetNormWidthStraight(x), 1520);
        EXPECT_EQ(info.GetNormLevelStraight(x), 0);
        EXPECT_EQ(info.GetThreadStraight(x), 1);
        EXPECT_EQ(info.GetThread(x), 1);
        EXPECT_EQ(info.GetHole(x), 36);
        EXPECT_EQ(info.GetWayClass(x), -1);
        EXPECT_EQ(info.GetSpalaType(x), 0);
        EXPECT_EQ(info.GetSpalaOriginal(x), 2);
        // Rail type 0 goes together with height 180 and a zero correction pair.
        EXPECT_EQ(info.GetRailType(x), 0);
        EXPECT_EQ(info.GetRailHeight(x), 180.0);
        EXPECT_EQ(info.GetP50Correction(x), std::make_pair(0.0, 0.0));
        EXPECT_EQ(info.GetTunnelLength(x), 0.0);
        EXPECT_FALSE(info.IsOnSwitch(x));
        EXPECT_FALSE(info.IsSubgrade(x));
        EXPECT_FALSE(info.GetCheckSectionFlag(1, x));
        EXPECT_FALSE(info.GetCheckSectionFlag(99, x));
        // VWayCoord(0, 0.0f) is the answer when no joint is near.
        EXPECT_EQ(info.GetNearInsulatedJointCoord(x, 10), VWayCoord(0, 0.0f));
        EXPECT_EQ(info.GetPassportCurveId(x), 0);
        EXPECT_EQ(info.GetPassportRadius(x), 50000.0f);
        EXPECT_EQ(info.GetPassportZeroLevel(x), 0.0f);
        EXPECT_FALSE(info.IsOnPassportLevelCurve(x));
    }
    EXPECT_EQ(info.GetForsatVersion(), L"");
    EXPECT_EQ(info.GetForsatCode(L"way"), L"");
}

TEST(AprinfoPoints, ValuesOfTheRecordAtX)
{
    VAprinfo info;
    info.nwidthStraightList.Add(Coded(0, 1000, 1530));
    info.threadStraightList.Add(Coded(0, 1000, -1));
    // The curve's own thread list overrides the straight one. At 250 the answer is 1 from this
    // record, although threadStraightList says -1 there; at 500 no curve record applies and -1
    // comes back.
    info.crvPassport.threadList.Add(Coded(200, 300, 1));
    info.holeList.Add(Coded(0, 1000, 30));
    // Three touching rail records, so the coordinate alone selects the code: 50 gives code 4 with
    // height 152 and correction 3, 150 gives code 5 with 140 and 5, and 250 gives code 7 with 180.
    auto rail4 = Section<VAprinfoRailRecord>(0, 100);
    rail4.value = 4;
    auto rail5 = Section<VAprinfoRailRecord>(100, 200);
    rail5.value = 5;
    auto rail7 = Section<VAprinfoRailRecord>(200, 300);
    rail7.value = 7;
    info.railsType.Add(rail4);
    info.railsType.Add(rail5);
    info.railsType.Add(rail7);
    auto dist = Section<VAprinfoDistRecord>(0, 1000);
    dist.pchCode = L"12";
    // The road code is stored as a number and returned as text, while pchCode is text already and
    // gets its prefix in GetPchNum.
    dist.roadCode = 17;
    info.pchList.Add(dist);
    // The code is kept as text, so its leading zeros must come back unchanged.
    info.forsatWayCode[L"way"] = L"0042";

    EXPECT_EQ(info.GetNormWidthStraight(500), 1530);
    EXPECT_EQ(info.GetThread(250), 1);
    EXPECT_EQ(info.GetThread(500), -1);
    EXPECT_EQ(info.GetHole(10), 30);
    EXPECT_EQ(info.GetRailHeight(50), 152.0);
    EXPECT_EQ(info.GetRailHeight(150), 140.0);
    EXPECT_EQ(info.GetRailHeight(250), 180.0);
    EXPECT_EQ(info.GetP50Correction(50), std::make_pair(3.0, 0.0));
    EXPECT_EQ(info.GetP50Correction(150), std::make_pair(5.0, 0.0));
    EXPECT_EQ(info.GetPchNum(10), L"ПЧ-12");
    EXPECT_EQ(info.GetRoadCode(10), L"17");
    EXPECT_EQ(info.GetForsatCode(L"way"), L"0042");
}

TEST(AprinfoPoints, StationInfo)
{
    VAprinfo info;
    // isThere stays false here, which marks the stretch between stations. Its text is name for
    // direction 1 and nameReverse for -1. The station below has isThere set and gets the "Ст."
    // prefix.
    auto span = Section<VAprinfoPntRecord>(0, 8000);
    span.name = L"А - Б";
    span.nameReverse = L"Б - А";
    auto station = Section<VAprinfoPntRecord>(8000, 9000);
    station.name = L"Б";
    station.isThere = true;
    info.pntList.Add(span);
    info.pntList.Add(station);

    // One query and its expected text. The distance runs to the end of the record for dir 1 and to
    // its base for dir -1: from 1600 in the record 0..8000 that is 6400 m or 1600 m.
    struct Case
    {
        double x;
        int32_t dir;
        bool distance;
        std::wstring text;
    };
    // The number of decimals shrinks as the distance grows: 800 and 1000 m print as 0.80 and 1.00,
    // 1600 and 5000 m as 1.6 and 5.0, and 6400 m as 6. A coordinate past both records gives the
    // off-direction text even when a distance is requested.
    for (const Case& c : std::vector<Case>{{1600, 1, true, L"А - Б [ещё 6 км]"},
                                           {1600, -1, true, L"Б - А [ещё 1.6 км]"},
                                           {8200, 1, true, L"Ст. Б [ещё 0.80 км]"},
                                           {1600, 1, false, L"А - Б"},
                                           {8200, -1, false, L"Ст. Б"},
                                           {3000, 1, true, L"А - Б [ещё 5.0 км]"},
                                           {1000, -1, true, L"Б - А [ещё 1.00 км]"},
                                           {12000, 1, true, L"Выход за пределы направления"}})
        EXPECT_EQ(info.GetStationInfo(c.x, c.dir, c.distance), c.text) << c.x;
}

TEST(AprinfoPoints, WayDescriptionForsatVersionAndJoints)
{
    VAprinfo info;
    info.dirCode = L"12001";
    info.wayName = L"2";
    info.dirName = L"А - Б";
    EXPECT_EQ(info.GetWayDescription(), L"12001-2 (А - Б)");

    // All four records cover the same 0..1, so the version cannot depend on a coordinate. The
    // expected "1.2a" is the greatest as text, where "1.10" sorts before "1.2", and the empty
    // version added last must not replace it.
    for (const wchar_t* v : {L"1.2", L"1.10", L"1.2a", L""})
    {
        auto d = Section<VAprinfoDistRecord>(0, 1);
        d.forsatVer = v;
        info.pchList.Add(d);
    }
    EXPECT_EQ(info.GetForsatVersion(), L"1.2a");

    VAprinfoBasicLabel joint;
    joint.coord = 1000;
    info.insJointList.Add(joint);
    // The window of 10 on each side is not symmetric at its edges. For x = 990 it ends exactly at
    // the joint at 1000 and does not count it; for x = 1010 it begins there and does.
    EXPECT_FALSE(info.IsNearInsulatedJoint(990, 10));
    EXPECT_TRUE(info.IsNearInsulatedJoint(995, 10));
    EXPECT_TRUE(info.IsNearInsulatedJoint(1010, 10));
    // The coordinate of the joint is returned, not that of the query: 1000 becomes VWayCoord(1,
    // 0.0f).
    EXPECT_EQ(info.GetNearInsulatedJointCoord(995, 10), VWayCoord(1, 0.0f));
}

TEST(AprinfoPoints, PassportRadius)
{
    VAprinfo info;
    info.crvPassport.curvePlanList.Add(PassportCurve({100, 150, 350, 400}, {600}));
    // 120 and 380 lie on the transitions 100..150 and 350..400, and 200 on the circular part. All
    // three take the radius of the only part.
    for (double x : {120.0, 200.0, 380.0})
        EXPECT_EQ(info.GetPassportRadius(x), 600.0f) << x;
    for (double x : {50.0, 450.0})
        EXPECT_EQ(info.GetPassportRadius(x), 50000.0f) << x;
    EXPECT_EQ(info.GetPassportRadiusCount(200), 1u);
    EXPECT_EQ(info.GetPassportCurveId(200), 42);
    EXPECT_EQ(info.GetCurveOrientation(200), -1);
    EXPECT_EQ(info.GetOppositeCurveOrientation(200), 1);
    EXPECT_EQ(info.GetPassportRadiusPart(200).radius, 600.0);

    VAprinfo two;
    // Circular parts are 150..250 with radius 600 and 300..400 with radius 800. The point 275 is
    // on the transition between them and takes the radius of the earlier part.
    two.crvPassport.curvePlanList.Add(PassportCurve({100, 150, 250, 300, 400, 450}, {600, 800}));
    EXPECT_EQ(two.GetPassportRadius(275), 600.0f);
    EXPECT_EQ(two.GetPassportRadius(350), 800.0f);
    EXPECT_EQ(two.GetPassportRadiusPart(350).radius, 800.0);
}

TEST(AprinfoPoints, PassportRadiusPartErrors)
{
    VAprinfo info;
    info.crvPassport.curvePlanList.Add(PassportCurve({100, 150, 350, 400}, {600}));
    // A record that covers 400..1000 with isThere false. It separates "no curve at this point"
    // (500) from "outside the direction" (5000), which no record covers.
    auto none = Section<VAprinfoPlanCurve>(400, 1000);
    info.crvPassport.curvePlanList.Add(none);
    // GetPassportRadius accepts a transition, but GetPassportRadiusPart needs a circular part, so
    // 120 throws here.
    EXPECT_EQ(RadiusPartError(info, 120), L"Выбранная точка не лежит на круговой кривой");
    EXPECT_EQ(RadiusPartError(info, 500), L"В выбранной точке отсутствует кривая");
    EXPECT_EQ(RadiusPartError(info, 5000), L"Точка за пределами направления");
}

TEST(AprinfoPoints, PassportRadiusOfCurvesOutOfStepIsTheDefault)
{
    VAprinfo info;
    // Four circular parts by the labels, one radius part; and a curve with
    // labels but no radius parts.
    auto manyLabels = PassportCurve({100, 110, 120, 130, 140, 150, 160, 170, 180, 190}, {600});
    auto noParts = PassportCurve({200, 250, 300}, {});
    // Ids of their own: the warnings are remembered per process.
    manyLabels.id = 90001;
    noParts.id = 90002;
    info.crvPassport.curvePlanList.Add(manyLabels);
    info.crvPassport.curvePlanList.Add(noParts);
    VLog::Instance().SetLevel(4);
    // The log may already hold records from other tests, so only those added after this count are
    // examined.
    const size_t before = VLog::Instance().GetRecordCount();
    for (int pass = 0; pass < 3; ++pass)
    {
        // The one radius belongs to the first circular part, 110..120, and still answers at 115.
        // The points 135 and 155 are in the second and third parts, which have no radius, so they
        // get the default 50000.
        EXPECT_EQ(info.GetPassportRadius(115), 600.0f);
        EXPECT_EQ(info.GetPassportRadius(135), 50000.0f);
        EXPECT_EQ(info.GetPassportRadius(155), 50000.0f);
        EXPECT_EQ(info.GetPassportRadius(220), 50000.0f);
        EXPECT_EQ(info.GetPassportRadius(280), 50000.0f);
    }
    // Asked for every frame, a bad curve is reported once, not per call.
    std::vector<std::wstring> warnings;
    for (size_t i = before; i < VLog::Instance().GetRecordCount(); ++i)
    {
        VLogRecord r = VLog::Instance().GetRecord(i);
        // The text "9000" is the common start of both ids, 90001 and 90002, so one search picks
        // out both warnings and skips other log records.
        if (r.GetText().find(L"паспортной кривой 9000") != std::wstring::npos)
            warnings.push_back(r.GetText());
    }
    // ASSERT stops the test here if the count is wrong, since the lines below index warnings[0]
    // and warnings[1]. Their order follows the queries: 90001 is asked for first.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(L"кривой 90001 не согласованы: меток 10, радиусов 1"),
              std::wstring::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find(L"кривой 90002 не согласованы: меток 3, радиусов 0"),
              std::wstring::npos)
        << warnings[1];
}

TEST(AprinfoPoints, PassportZeroLevelAndTypes)
{
    VAprinfo info;
    auto curve = Section<VAprinfoLevelCurve>(100, 500);
    curve.isThere = true;
    // A level that rises from 0 to 60 over 100..200, stays at 60 until 400 and falls back to 0 at
    // 500. Halfway up the rise, at 150, linear interpolation gives 30.
    for (auto [c, v] :
         std::vector<std::pair<double, float>>{{100, 0}, {200, 60}, {400, 60}, {500, 0}})
        curve.label.emplace_back(c, v);
    info.crvPassport.curveLevelList.Add(curve);
    // Both checks run over 0..1000 before the types are requested. The plan list is empty, and the
    // plan type expected at 300 is 0.
    info.crvPassport.CheckLevelOverlaps(0, 1000, info);
    info.crvPassport.CheckPlanOverlaps(0, 1000, info);
    EXPECT_FLOAT_EQ(info.GetPassportZeroLevel(150), 30.0f);
    EXPECT_FLOAT_EQ(info.GetPassportZeroLevel(300), 60.0f);
    EXPECT_EQ(info.GetPassportLevelType(300), 3);
    EXPECT_EQ(info.GetPassportLevelType(50), 1);
    // The falling part 400..500 still counts as being on the curve.
    EXPECT_TRUE(info.IsOnPassportLevelCurve(450));
    EXPECT_FALSE(info.IsOnPassportLevelCurve(600));
    EXPECT_EQ(info.GetPassportPlanType(300), 0);
}

TEST(AprinfoPoints, RangeQueries)
{
    VAprinfo info;
    info.absCoordBase = 0;
    info.absCoordEnd = 1000;
    // The first and last ranges stick out of the section 0..1000 on either side, which makes
    // clipping visible. The middle one is not there and must be missing from all the results.
    for (auto [base, end, there] : std::vector<std::tuple<double, double, bool>>{
             {-100, 100, true}, {100, 300, false}, {300, 1200, true}})
    {
        auto d = Section<VAprinfoDivisionRecord>(base, end);
        d.isThere = there;
        info.divisionList.Add(d);
        auto s = Section<VAprinfoObjectDescrRecord>(base, end);
        s.isThere = there;
        info.subgradeList.Add(s);
    }
    // Tunnels 0..50, 100..150, 200..250 and 300..350 with codes 0 to 3. Code 0 is never returned,
    // and the flag true also drops code 3.
    for (int32_t v : {0, 1, 2, 3})
        info.tonnelList.Add(Coded(v * 100, v * 100 + 50, v));
    for (double c : {-5.0, 0.0, 500.0, 1000.0, 1001.0})
    {
        VAprinfoGNSSLabel g;
        g.coord = c;
        info.gnssList.Add(g);
    }

    // Reduces a list of records to its base and end pairs, so that one comparison checks count,
    // order and clipping together.
    auto bounds = [](const auto& list)
    {
        std::vector<std::pair<double, double>> out;
        for (const auto& r : list)
            out.emplace_back(r.base, r.end);
        return out;
    };
    using P = std::vector<std::pair<double, double>>;
    // The flag true cuts records to the requested range, so -100..100 becomes 50..100. With false
    // they come back whole, as GetSubgrades also returns them.
    EXPECT_EQ(bounds(info.GetDivisions(50, 400, true)), (P{{50, 100}, {300, 400}}));
    EXPECT_EQ(bounds(info.GetDivisions(50, 400, false)), (P{{-100, 100}, {300, 1200}}));
    EXPECT_EQ(bounds(info.GetSectionDivisions()), (P{{0, 100}, {300, 1000}}));
    EXPECT_EQ(bounds(info.GetSubgrades(50, 400)), (P{{-100, 100}, {300, 1200}}));
    EXPECT_EQ(bounds(info.GetTunnels(0, 1000, true)), (P{{100, 150}, {200, 250}}));
    EXPECT_EQ(bounds(info.GetTunnels(0, 1000, false)), (P{{100, 150}, {200, 250}, {300, 350}}));
    // The tunnel 100..150 only touches the end of the range, and touching is not overlapping.
    EXPECT_EQ(bounds(info.GetTunnels(0, 100, false)), P{});
    // Both ends are included for labels: 0, 500 and 1000 count, while -5 and 1001 do not.
    EXPECT_EQ(info.GetSectionGnssLabels().GetCount(), 3u);
    EXPECT_EQ(info.GetGnssLabels(-10, 0).GetCount(), 2u);

    for (auto [base, end, spec] : std::vector<std::tuple<double, double, int32_t>>{
             {0, 200, 1}, {200, 400, 0}, {400, 800, 2}})
    {
        auto l = Section<VAprinfoLineClassRecord>(base, end);
        l.value_line_spec = spec;
        info.lineClassList.Add(l);
    }
    // The record with spec 0 is left out, and the others are cut to 100..500.
    EXPECT_EQ(bounds(info.GetLineSpecs(100, 500)), (P{{100, 200}, {400, 500}}));
}

TEST(AprinfoPoints, CurveStatistics)
{
    VAprinfoParameter<VAprinfoPlanCurve> curves;
    EXPECT_EQ(CountPresentCurves(curves), 0u);
    EXPECT_EQ(GetCurvesExtent(curves), 0.0);
    curves.Add(PassportCurve({500, 900}, {600}));
    curves.Add(Section<VAprinfoPlanCurve>(0, 5000)); // a no-curve record
    curves.Add(PassportCurve({1000, 2500}, {600}));
    EXPECT_EQ(CountPresentCurves(curves), 2u);
    // From the first present base, not from 0 (which gave 2500).
    EXPECT_EQ(GetCurvesExtent(curves), 2000.0);
    // Added last but lying before the others, so the extent must reach back to its negative base:
    // 2500 - (-300) = 2800.
    curves.Add(PassportCurve({-300, -100}, {600}));
    EXPECT_EQ(GetCurvesExtent(curves), 2800.0);
}
