// Track markers: identification per kind, the ids of curve ends and
// positions, the passport list, the admission rules of a list, the keyed form
// through a measurement file and the text form.
#include "calclib/tests/options/options_test_util.h"
#include "calclib/tests/live/test_kit.h"

#include "baselib/text.h"
#include "baselib/utf8_writer.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/coord_marker.h"
#include "calclib/options/multi_data.h"
#include "o5flib/base_data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>

namespace
{
// Markers are built by hand here and passed to the id functions, to IsSame and to VMarkerList, and
// each result is compared with a literal or with a recomputed id. A list is filled four ways: Add
// applies the admission rules, Append puts a marker in directly, BuildPassport derives markers
// from a-priori records and ReadKeys restores stored ones. The detection options are shared state
// that Add consults, so the fixture sets them before each of its tests. Positions in markers are
// radians, while a-priori labels hold degrees, hence this factor.
constexpr double DegToRad = std::numbers::pi / 180.0;

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
VDateTime Time(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return VDateTime(tm);
}

// Serves every kind, not just positions: the kind is whatever type says. Index is -1 and the time
// is default, so only kind, id, coordinate and position vary between cases.
VCoordMarker GpsMarker(int32_t type, int64_t id, double x, double lat = 0, double lon = 0)
{
    return VCoordMarker(-1, x, id, type, lat, lon, VDateTime(), L"измерения");
}

class CoordMarkers : public ::testing::Test
{
protected:
    // Both kinds are switched on because Add refuses RFID tags and positions whose option is off.
    void SetUp() override
    {
        rtkit::Detect(
            {{L"COORDINATES_CORRECTION_RFID", L"Да"}, {L"COORDINATES_CORRECTION_GPS", L"Да"}});
    }
};
} // namespace

TEST(CoordMarkerIds, CurveAndGeoIds)
{
    // The id is the angle in radians times 10000, rounded: 1234.5678 becomes 1235. The sign
    // survives, so left and right turns get different ids.
    EXPECT_EQ(CurveMarkerId(0.12345678), 1235);
    EXPECT_EQ(CurveMarkerId(-0.02), -200);
    // 55°45'30.9", 37°37'12.2"
    const double lat = (55 + 45 / 60.0 + 30.9 / 3600) * DegToRad;
    const double lon = (37 + 37 / 60.0 + 12.2 / 3600) * DegToRad;
    // Whole arc seconds, latitude in the high 32 bits and longitude in the low ones. 55°45'30.9"
    // is 200730.9 seconds and gives 200730, so the fraction is cut off, not rounded.
    const int64_t id = GeoMarkerId(lat, lon);
    EXPECT_EQ(id >> 32, 200730);
    EXPECT_EQ(id & 0xffffffff, 135432);
    // The sign is not part of the id.
    EXPECT_EQ(GeoMarkerId(-lat, -lon), id);
    // Positions that are no angles have no id, and raise nothing.
    EXPECT_EQ(GeoMarkerId(std::nan(""), lon), 0);
    EXPECT_EQ(GeoMarkerId(lat, INFINITY), 0);
    // 1e300 is finite, so a test for NaN and infinity alone would let it through to an integer
    // conversion it cannot fit.
    EXPECT_EQ(GeoMarkerId(1e300, lon), 0);
}

TEST(CoordMarkerIds, IsSamePerKind)
{
    const double lat = 55 * DegToRad, lon = 37 * DegToRad;
    // 30 m of latitude is about 0.00000471 rad.
    const double lat25 = lat + 25.0 / 6367444.657;
    // 40 m is about 0.00000628 rad and 25 m about 0.00000393, one on either side of the 30 m
    // figure above.
    const double lat40 = lat + 40.0 / 6367444.657;
    const int64_t geo = GeoMarkerId(lat, lon);
    struct Case
    {
        // Position rows mostly repeat one id and shift only the latitude, so distance alone
        // decides them. For curve ends the difference is taken against the mean of both ids, in
        // percent: 1000 / 10500 is about 10, 3000 / 11500 about 26. Two zero ids have no mean to
        // divide by and must not match.
        VCoordMarker known, detected;
        bool same;
        const char* what;
    } cases[] = {
        {GpsMarker(1, 12, 0), GpsMarker(1, 12, 5000), true, "km posts by number at any distance"},
        {GpsMarker(1, 12, 0), GpsMarker(1, 13, 0), false, "another km"},
        {GpsMarker(5, 0x1a, 0), GpsMarker(5, 0x1a, 900), true, "RFID by tag"},
        {GpsMarker(5, 0x1a, 0), GpsMarker(5, 0x1b, 0), false, "another tag"},
        {GpsMarker(1, 12, 0), GpsMarker(5, 12, 0), false, "another kind"},
        {GpsMarker(2, 10000, 0), GpsMarker(2, 11000, 99), true, "relative difference 10, 99 m"},
        {GpsMarker(3, -10000, 0), GpsMarker(3, -11000, -50), true, "curve end, both negative"},
        {GpsMarker(2, 10000, 0), GpsMarker(2, 11000, 100), false, "100 m apart"},
        {GpsMarker(2, 10000, 0), GpsMarker(2, 13000, 0), false, "relative difference 26"},
        {GpsMarker(2, 10000, 0), GpsMarker(2, -10000, 0), false, "opposite signs"},
        {GpsMarker(2, 0, 0), GpsMarker(2, 0, 0), false, "no turn"},
        {GpsMarker(8, geo, 0, lat, lon), GpsMarker(8, geo, 0, lat25, lon), true, "GNSS 25 m"},
        {GpsMarker(8, geo, 0, lat, lon), GpsMarker(8, geo, 0, lat40, lon), false, "GNSS 40 m"},
        {GpsMarker(6, geo, 0, lat, lon), GpsMarker(6, geo + 1, 0, lat, lon), false, "another id"},
        {GpsMarker(7, geo, 0, lat, lon), GpsMarker(7, geo, 0, lat, lon), true, "longitude kind"},
        {GpsMarker(4, 1, 0), GpsMarker(4, 1, 0), false, "switches never"},
        {GpsMarker(9, 1, 0), GpsMarker(9, 1, 0), false, "unknown kinds never"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VCoordMarker::IsSame(c.known, c.detected), c.same) << c.what;
}

TEST_F(CoordMarkers, AddRefusesDisabledKindsAndRepeats)
{
    VMarkerList list;
    EXPECT_FALSE(list.Add(GpsMarker(4, 1, 0)));
    EXPECT_TRUE(list.Add(GpsMarker(1, 12, 0)));
    EXPECT_FALSE(list.Add(GpsMarker(1, 12, 700))) << "the same km post";
    EXPECT_TRUE(list.Add(GpsMarker(5, 7, 10)));
    EXPECT_TRUE(list.Add(GpsMarker(8, 3, 10)));
    EXPECT_EQ(list.GetCount(), 3u);

    // Only RFID is named, yet positions are refused below as well: this call does not keep the GPS
    // setting made by SetUp.
    rtkit::Detect({{L"COORDINATES_CORRECTION_RFID", L"Нет"}});
    // Ids 8 and 4 are new to the list, so these refusals come from the options and not from the
    // repeat check. Markers admitted earlier stay, which the count of 3 confirms.
    EXPECT_FALSE(list.Add(GpsMarker(5, 8, 10)));
    EXPECT_FALSE(list.Add(GpsMarker(8, 4, 10))) << "GNSS off by default";
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_FALSE(list.IsLoaded()) << "adding does not load";
}

TEST_F(CoordMarkers, PassportFromTheAprioriRecords)
{
    VAprinfo apr(1);
    apr.kmList.Add(sitfix::Km(1, 0, 1000));
    apr.kmList.Add(sitfix::Km(2, 1000, 2000));
    VAprinfoPlanCurve curve;
    curve.base = 1000; // at the km start: the km post stays first
    curve.end = 1300;
    curve.isThere = true;
    // Degrees: 10 is 0.174533 rad, so both ends of the curve carry id 1745. The straight below
    // leaves isThere unset and yields no markers.
    curve.angle = 10;
    apr.crvPassport.curvePlanList.Add(curve);
    VAprinfoPlanCurve straight;
    straight.base = 1300;
    straight.end = 2000;
    apr.crvPassport.curvePlanList.Add(straight);
    VAprinfoRFID tag;
    tag.coord = 300;
    // Tag names are read as hexadecimal text, "1A" giving id 0x1a.
    tag.name = L"1A";
    apr.rfidList.Add(tag);
    VAprinfoGNSSLabel far, near;
    far.coord = 1200;
    far.latitude = 55.5;
    far.longitude = 37.25;
    near.coord = 700;
    near.latitude = 56;
    near.longitude = 38;
    // The farther label goes in first, so the expected order proves sorting by coordinate. The
    // index of a position marker is its place in gnssList: 0 for far, 1 for near, even after
    // sorting.
    apr.gnssList.Add(far);
    apr.gnssList.Add(near);

    VMarkerList list;
    list.BuildPassport(apr);
    EXPECT_TRUE(list.IsLoaded());
    struct Expected
    {
        int32_t type;
        int64_t id;
        double x;
        int64_t index;
    } expected[] = {
        {1, 1, 0, -1},
        {5, 0x1a, 300, -1},
        {8, GeoMarkerId(56 * DegToRad, 38 * DegToRad), 700, 1},
        {1, 2, 1000, -1},
        {2, CurveMarkerId(10 * DegToRad), 1000, -1},
        {8, GeoMarkerId(55.5 * DegToRad, 37.25 * DegToRad), 1200, 0},
        {3, CurveMarkerId(10 * DegToRad), 1300, -1},
    };
    // Must stop the test on a mismatch, since the loop indexes the list by the size of the
    // expected table.
    ASSERT_EQ(list.GetCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const VCoordMarker& m = list.markers[i];
        EXPECT_EQ(m.type, expected[i].type) << i;
        EXPECT_EQ(m.id, expected[i].id) << i;
        EXPECT_EQ(m.abscoord, expected[i].x) << i;
        EXPECT_EQ(m.index, expected[i].index) << i;
        EXPECT_EQ(m.source, L"паспорт") << i;
    }
    EXPECT_DOUBLE_EQ(list.markers[2].latitude, 56 * DegToRad);
    EXPECT_DOUBLE_EQ(list.markers[2].longitude, 38 * DegToRad);
}

TEST_F(CoordMarkers, PassportSkipsLabelsWithoutAPosition)
{
    VAprinfo apr(1);
    VAprinfoGNSSLabel broken;
    broken.coord = 10;
    // A NaN latitude gives no usable id, so the label is dropped, and the list still counts as
    // loaded.
    broken.latitude = std::nan("");
    apr.gnssList.Add(broken);
    VMarkerList list;
    EXPECT_NO_THROW(list.BuildPassport(apr));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.IsLoaded());
}

TEST_F(CoordMarkers, KeyedFormThroughAMeasurementFile)
{
    VMarkerList list;
    list.Append(VCoordMarker(-1, 1234.5, 12, 1, 0, 0, Time(2024, 3, 5, 10, 20, 30), L"факт"));
    // This id is negative and too large for 32 bits, so a narrowed or unsigned copy on the way
    // through the file would show.
    list.Append(VCoordMarker(17, 2000.25, -1234567890123, 8, 0.97, 0.65,
                             Time(2023, 12, 31, 23, 59, 58), L"измерения"));
    VMultiData tree;
    list.WriteKeys(tree, L"markers");
    // Default -1 tells a missing key from a stored count. Records are numbered from 0, so
    // markers.1 is the second marker.
    EXPECT_EQ(tree.GetInt(L"markers.recCount", -1), 2);
    EXPECT_EQ(tree.GetDouble(L"markers.1.latitude", 0), 0.97);

    optest::TempDir dir;
    {
        // The inner scope destroys the writing file object before the same path is opened again
        // for reading.
        VBaseDataFile file;
        file.Open(dir.WFile("ride.o5f"), 3);
        ASSERT_TRUE(tree.SaveToFile(file, 266));
    }
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 1);
    VMultiData back;
    ASSERT_TRUE(back.LoadFromFile(file, 266));

    VMarkerList read;
    read.ReadKeys(back, L"markers");
    EXPECT_TRUE(read.IsLoaded());
    ASSERT_EQ(read.GetCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(read.markers[i] == list.markers[i]) << i;
        // Seconds are compared separately, so the check does not depend on how closely marker
        // equality looks at times.
        EXPECT_EQ(read.markers[i].timestamp.second, list.markers[i].timestamp.second) << i;
    }

    // Missing keys read as 0 or empty; a missing list is an empty loaded one.
    VMultiData sparse;
    sparse.SetInt(L"p.recCount", 1);
    sparse.SetDouble(L"p.0.abscoord", 5);
    VMarkerList partial;
    partial.ReadKeys(sparse, L"p");
    ASSERT_EQ(partial.GetCount(), 1u);
    const VCoordMarker& m = partial.markers[0];
    EXPECT_EQ(m.abscoord, 5);
    // A missing index reads as 0, not as the -1 that markers without a frame carry elsewhere.
    EXPECT_EQ(m.index, 0);
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.latitude, 0);
    EXPECT_EQ(m.source, L"");
    EXPECT_EQ(m.timestamp.year, 0);
    VMarkerList none;
    none.ReadKeys(sparse, L"other");
    EXPECT_TRUE(none.IsLoaded());
    EXPECT_EQ(none.GetCount(), 0u);
}

TEST(CoordMarkerText, OneLinePerMarker)
{
    VMarkerList list;
    // Append takes both markers without the options being set, which is why this test needs no
    // fixture.
    list.Append(VCoordMarker(-1, 1234.4, 12, 1, 0, 0, Time(2024, 3, 5, 9, 7, 3), L"факт"));
    list.Append(VCoordMarker(-1, 99.6, 0x1f, 5, 0, 0, Time(2023, 12, 31, 23, 59, 58), L"факт"));
    VUtf8Writer writer;
    list.WriteText(writer);
    // Flush comes before GetBytes so that buffered text is included.
    writer.Flush();
    // Ids print in hexadecimal, 12 as 0xc, and coordinates round to whole metres: 1234.4 to 1234,
    // 99.6 to 100.
    EXPECT_EQ(writer.GetBytes(), "км столб 0xc с координатой 1234 м 05.03.2024 09:07:03\n"
                                 "Метка RFID 0x1f с координатой 100 м 31.12.2023 23:59:58\n");
}
