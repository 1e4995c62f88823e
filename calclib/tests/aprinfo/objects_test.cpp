/*
 * Checks the VAprinfo queries about objects along the way, such as check sections, stations,
 * sleepers, bridges, joints and crossings, along with the short coordinate text and the coordinate
 * markers. Each test fills the lists by hand and compares the answers at and around the bounds.
 * Queries without a range take absCoordBase and absCoordEnd instead, so these must be set before
 * the calls. Records are searched with an exclusive end, whereas labels count at both ends.
 */
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/coord_marker.h"
#include "calclib/tests/aprinfo/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using aprsample::Coded;

namespace
{

// The flag decides how GetStationSpan treats the record: true is a station whose name may appear,
// false is a stretch between stations that has to be replaced by one.
VAprinfoPntRecord Point(double base, double end, const std::wstring& name, bool station)
{
    VAprinfoPntRecord r;
    r.base = base;
    r.end = end;
    r.name = name;
    r.isThere = station;
    return r;
}

} // namespace

TEST(AprinfoObjects, CheckSectionTypeOfDataTypes)
{
    // Several data types share one section type, for example 31, 32, 33, 65 and 239 all give 1.
    // The results run from 0 to 10, matching the 11 lists that checkSections holds.
    std::vector<std::pair<int32_t, int32_t>> table = {
        {29, 0}, {31, 1}, {32, 1}, {33, 1}, {65, 1}, {239, 1}, {68, 2},  {69, 3},  {46, 4},
        {70, 4}, {47, 5}, {71, 5}, {72, 6}, {73, 7}, {228, 8}, {229, 9}, {137, 10}};
    for (auto [dataType, type] : table)
        EXPECT_EQ(GetCheckSectionType(dataType), type) << dataType;
    // Unknown types are refused with an exception, not mapped to some default. The details are a
    // fixed text and don't carry the refused value.
    for (int32_t bad : {28 /* GRADIENT */, 0, -1, 266})
    {
        try
        {
            GetCheckSectionType(bad);
            ADD_FAILURE() << bad;
        }
        catch (const VException& e)
        {
            EXPECT_EQ(e.GetMessage(), L"неверный тип контрольной секции");
            EXPECT_EQ(e.GetDetails(), L"имя типа контрольной секции");
        }
    }
}

TEST(AprinfoObjects, CheckSectionValues)
{
    VAprinfo a;
    VAprinfoControlAreaRecord present;
    present.base = 100;
    present.end = 200;
    present.isThere = true;
    present.mo = 1.5f;
    present.sko = 0.25f;
    // Copied with its mo and sko intact, so a 0 answer inside this record can come only from
    // isThere being false.
    VAprinfoControlAreaRecord absent = present;
    absent.base = 200;
    absent.end = 300;
    absent.isThere = false;
    a.checkSections[1].Add(present);
    a.checkSections[1].Add(absent);
    EXPECT_EQ(a.GetCheckSectionMO(1, 150), 1.5f);
    EXPECT_EQ(a.GetCheckSectionSKO(1, 150), 0.25f);
    // One point before the first record, one in the absent record and one on the exclusive end of
    // the last.
    for (double x : {99.0, 250.0, 300.0})
    {
        EXPECT_EQ(a.GetCheckSectionMO(1, x), 0.0f) << x;
        EXPECT_EQ(a.GetCheckSectionSKO(1, x), 0.0f) << x;
    }
    EXPECT_EQ(a.GetCheckSectionMO(0, 150), 0.0f);
    // A type without a list answers 0 and adds no list.
    EXPECT_EQ(a.GetCheckSectionMO(77, 150), 0.0f);
    EXPECT_EQ(a.GetCheckSectionSKO(-3, 150), 0.0f);
    // Asking for types 77 and -3 must not grow the container, so a lookup that inserts missing
    // keys would fail here.
    EXPECT_EQ(a.checkSections.size(), 11u);
}

TEST(AprinfoObjects, StationSpan)
{
    VAprinfo empty;
    // With no records the answer is a single space, not an empty string.
    EXPECT_EQ(empty.GetStationSpan(0, 100), L" ");

    VAprinfo one;
    one.pntList.Add(Point(0, 1000, L"Клин", true));
    // A single record gives its bare name, without a dash, even when the range reaches beyond it
    // on both sides.
    EXPECT_EQ(one.GetStationSpan(-50, 5000), L"Клин");

    // stretch, A, stretch, B, stretch over [0, 5000]
    VAprinfo a;
    a.absCoordBase = 0;
    a.absCoordEnd = 5000;
    a.pntList.Add(Point(0, 1000, L"перегон 1", false));
    a.pntList.Add(Point(1000, 2000, L"A", true));
    a.pntList.Add(Point(2000, 3000, L"перегон 2", false));
    a.pntList.Add(Point(3000, 4000, L"B", true));
    a.pntList.Add(Point(4000, 5000, L"перегон 3", false));
    struct Case
    {
        double from, to;
        const wchar_t* expected;
    } cases[] = {
        {2500, 3500, L"A - B"}, // forward, starting in a stretch
        {1500, 2500, L"A - B"}, // forward, ending in a stretch
        {500, 4500, L"A - B"},  // stretches at both ends of the way
        {1200, 1800, L"A - A"}, // inside one station
        {-100, 6000, L"A - B"}, // uncovered: first and last record
        {3500, 2500, L"B - A"}, // backward
        {4500, 500, L"B - A"},  // backward from the last stretch to the first
        {2500, 1500, L"B - A"}, // backward, starting in a stretch
        {6000, -100, L"B - A"}, // backward, uncovered
        {3000, 3000, L"B - B"}, // a = b counts as backward
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.GetStationSpan(c.from, c.to), c.expected) << c.from << " → " << c.to;
}

TEST(AprinfoObjects, SleepersBridgesJointsCrossings)
{
    VAprinfo a;
    a.absCoordBase = 0;
    a.absCoordEnd = 1000;
    VAprinfoSpalaRecord concrete;
    concrete.base = 0;
    concrete.end = 100;
    concrete.value = 1;
    VAprinfoSpalaRecord wooden = concrete;
    wooden.base = 100;
    wooden.end = 200;
    wooden.value = 2;
    a.spalaList.Add(concrete);
    a.spalaList.Add(wooden);
    EXPECT_EQ(a.GetSpalaHeight(50), 50.0);
    EXPECT_EQ(a.GetSpalaHeight(150), 30.0);
    // No record covers 250, and the answer is then the same 50 as for value 1.
    EXPECT_EQ(a.GetSpalaHeight(250), 50.0);

    a.bridgeList.Add(Coded(0, 100, 0));
    a.bridgeList.Add(Coded(100, 150, 1));
    a.bridgeList.Add(Coded(150, 400, 0));
    a.bridgeList.Add(Coded(400, 480, 2));
    a.bridgeList.Add(Coded(480, 1200, 3));
    EXPECT_EQ(a.GetBridgeValue(120), 1);
    // The length is that of the whole record, 150 - 100, wherever the point lies in it. Points
    // outside the list give 0 for both value and length.
    EXPECT_EQ(a.GetBridgeLength(120), 50.0);
    EXPECT_EQ(a.GetBridgeValue(-1), 0);
    EXPECT_EQ(a.GetBridgeLength(1300), 0.0);
    auto bases = [](const auto& list)
    {
        std::vector<double> out;
        for (const auto& r : list)
            out.push_back(r.base);
        return out;
    };
    // False selects value 1 alone and true adds value 2. The record with value 3 is left out
    // either way.
    EXPECT_EQ(bases(a.GetBridges(false)), (std::vector<double>{100}));
    EXPECT_EQ(bases(a.GetBridges(true)), (std::vector<double>{100, 400}));
    EXPECT_EQ(bases(a.GetBridges(120, 450, true)), (std::vector<double>{100, 400}));
    EXPECT_EQ(bases(a.GetBridges(150, 400, true)), (std::vector<double>{})); // touching only
    auto uncut = a.GetBridges(120, 130, false);
    // The range lies inside the bridge, yet the record comes back whole, ending at 150 and not at
    // 130.
    ASSERT_EQ(uncut.GetCount(), 1u);
    EXPECT_EQ(uncut.GetItem(0).end, 150);

    VAprinfoChamJointRecord joint;
    for (auto [base, value] :
         std::vector<std::pair<double, int32_t>>{{10, 0}, {20, 1}, {30, 2}, {40, 0}, {2000, 1}})
    {
        joint.base = base;
        joint.end = base + 5;
        joint.value = value;
        a.chamJointList.Add(joint);
    }
    // Without a range the section [0, 1000] applies, so the joint at 2000 is missing although its
    // value is not zero.
    EXPECT_EQ(bases(a.GetChamJoints()), (std::vector<double>{20, 30}));
    // The joint at 20 ends at 25, exactly where the range begins; touching is not overlapping, so
    // it is left out.
    EXPECT_EQ(bases(a.GetChamJoints(25, 3000)), (std::vector<double>{30, 2000}));

    VAprinfoCrossing crossing;
    for (double c : {0.0, 500.0, 1000.0, 1000.5})
    {
        crossing.coord = c;
        a.crossingList.Add(crossing);
    }
    auto coords = [](const auto& list)
    {
        std::vector<double> out;
        for (const auto& r : list)
            out.push_back(r.coord);
        return out;
    };
    // Crossings are points and count on both bounds: 0 and 1000 stay, 1000.5 goes.
    EXPECT_EQ(coords(a.GetCrossings()), (std::vector<double>{0, 500, 1000}));
    EXPECT_EQ(coords(a.GetCrossings(500, 2000)), (std::vector<double>{500, 1000, 1000.5}));
}

TEST(AprinfoObjects, IsLabelInsideIncludesBothBounds)
{
    // A label is placed by its coord and a record by its base, and both overloads must agree.
    // Unlike in a record search, the end 2000 is inside.
    VAprinfo a;
    a.absCoordBase = 1000;
    a.absCoordEnd = 2000;
    for (auto [x, inside] : std::vector<std::pair<double, bool>>{
             {999.99, false}, {1000, true}, {1500, true}, {2000, true}, {2000.01, false}})
    {
        VAprinfoBasicLabel label;
        label.coord = x;
        VAprinfoIndexRecord record = Coded(x, x + 5000, 1); // only base counts
        EXPECT_EQ(a.IsLabelInside(label), inside) << x;
        EXPECT_EQ(a.IsLabelInside(record), inside) << x;
    }
}

TEST(AprinfoObjects, WayCoordToShortString)
{
    EXPECT_EQ(WayCoordToShortString(VWayCoord(125, 306.6f)), L"125:307");
    EXPECT_EQ(WayCoordToShortString(VWayCoord(7, 0.4f)), L"7:0");
    // Metres are rounded on their own and don't carry into the km number, so 999.5 becomes 1000
    // and not the next km.
    EXPECT_EQ(WayCoordToShortString(VWayCoord(-3, 999.5f)), L"-3:1000");
}

TEST(CoordMarker, TextsOfTheKinds)
{
    VDateTime time;
    time.year = 2024;
    // Markers hold latitude and longitude in radians and the text shows degrees, so 55.5 degrees
    // must come back as 55.500000.
    const double lat = 55.5 * std::numbers::pi / 180;
    const double lon = 37.25 * std::numbers::pi / 180;
    struct Case
    {
        int32_t type;
        const wchar_t* text;
    } cases[] = {
        {1, L"км столб 0x1f с координатой 1235 м"},
        {2, L"начало кривой 0x1f с координатой 1235 м"},
        {3, L"конец кривой 0x1f с координатой 1235 м"},
        {4, L"стрелка"},
        {5, L"Метка RFID 0x1f с координатой 1235 м"},
        {6, L"Широта 0x1f с координатой 1235 м [55.500000 37.250000]"},
        {7, L"Долгота 0x1f с координатой 1235 м [55.500000 37.250000]"},
        {8, L"ГНСС 0x1f с координатой 1235 м [55.500000 37.250000]"},
        {0, L""},
        {9, L""},
    };
    for (const Case& c : cases)
    {
        VCoordMarker m(-1, 1234.6, 31, c.type, lat, lon, time, L"паспорт");
        EXPECT_EQ(m.GetText(), c.text) << c.type;
    }
    // A negative id shows its low 32 bits.
    EXPECT_EQ(VCoordMarker(0, 0, -2, 2, 0, 0, time, L"").GetText(),
              L"начало кривой 0xfffffffe с координатой 0 м");
}

TEST(CoordMarker, ListAppendClearAndCopy)
{
    VMarkerList list;
    EXPECT_FALSE(list.IsLoaded());
    VDateTime time;
    time.year = 2023;
    list.Append(VCoordMarker(3, 10, 1, 1, 0.1, 0.2, time, L"факт"));
    list.Append(VCoordMarker(3, 10, 1, 1, 0.1, 0.2, time, L"факт")); // no de-duplication here
    list.Append(VCoordMarker(-1, 5, 2, 5, 0, 0, time, L"измерения"));
    list.loaded = true;
    // Taken before Clear, which also resets the loaded flag. The copy must keep its own three
    // markers and the flag it had at this point.
    VMarkerList copy = list;
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.IsLoaded());
    ASSERT_EQ(copy.GetCount(), 3u);
    EXPECT_TRUE(copy.IsLoaded());
    const VCoordMarker& m = copy.markers[0];
    EXPECT_EQ(m.index, 3);
    EXPECT_EQ(m.abscoord, 10);
    EXPECT_EQ(m.id, 1);
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.latitude, 0.1);
    EXPECT_EQ(m.longitude, 0.2);
    EXPECT_EQ(m.timestamp.year, 2023);
    EXPECT_EQ(m.source, L"факт");
    EXPECT_EQ(copy.markers[2].abscoord, 5); // insertion order, not sorted
}
