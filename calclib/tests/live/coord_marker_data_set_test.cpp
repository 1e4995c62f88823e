// The markers a recorded ride shows (km posts, RFID tags, curve ends found
// by the curve search or a scripted one, positions) and the data set's rows that build
// and fit them.
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/live/test_kit.h"

#include "calclib/live/coord_marker.h"
#include "calclib/dataset/data_set.h"
#include "calclib/calc/find_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr double Deg = std::numbers::pi / 180.0;

// Answers the curves it was given once the points end; counts the points.
class ScriptedSearch : public VFindCurveProcessor
{
public:
    ScriptedSearch(std::vector<VFoundCurve> curves, size_t* points)
        : curves(std::move(curves)), points(points)
    {
    }
    void Put(const VPoint&) override { ++*points; }
    bool Ready() const override { return flushed && !curves.empty(); }
    bool Empty() const override { return !flushed || curves.empty(); }
    const VFoundCurve& Front() override { return curves.front(); }
    void Pop() override { curves.erase(curves.begin()); }
    void Flush() override { flushed = true; }

private:
    std::vector<VFoundCurve> curves;
    size_t* points;
    bool flushed = false;
};

class DataSetMarkers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rtkit::Detect({{L"COORDINATES_CORRECTION_RFID", L"Да"},
                       {L"COORDINATES_CORRECTION_GPS", L"Да"},
                       {L"COORDINATES_CORRECTION_SOURCE", L"GPS"}});
        rtkit::Calc();
        // Km 11, 12 (1000 m), 13 (1200 m), 14 (0 m), 15 (1000 m).
        ds.aprinfo.kmList.Add(sitfix::Km(11, 0, 1000));
        ds.aprinfo.kmList.Add(sitfix::Km(12, 1000, 2000));
        ds.aprinfo.kmList.Add(sitfix::Km(13, 2000, 3200));
        ds.aprinfo.kmList.Add(sitfix::Km(14, 3200, 3200));
        ds.aprinfo.kmList.Add(sitfix::Km(15, 3200, 4200));
        ds.aprinfo.absCoordBase = 0;
        ds.aprinfo.absCoordEnd = 4200;
        // One frame a metre over 4200 m.
        frames = 4201;
        ds.absCoord.Create(frames, 0, 0.0);
        for (uint64_t i = 0; i < frames; ++i)
            ds.absCoord.GetItem(i) = static_cast<double>(i);
        Have(4);
    }
    void TearDown() override { RegisterFindCurve({}); }

    void Have(int32_t code) { ds.loadedTypes[code] = false; }

    void KmMark(uint64_t frame)
    {
        VOpMark mark;
        mark.index = frame;
        mark.flags.Set(6, true);
        ds.opMarks.AddItem(mark);
    }

    // The curve search answers these curves.
    void Script(std::vector<VFoundCurve> curves)
    {
        RegisterFindCurve(
            [curves, this](double parameter)
            {
                EXPECT_EQ(parameter, 1.0);
                return std::make_unique<ScriptedSearch>(curves, &points);
            });
    }

    std::vector<std::pair<int32_t, int64_t>> Kinds(const VMarkerList& list) const
    {
        std::vector<std::pair<int32_t, int64_t>> out;
        for (const VCoordMarker& m : list.markers)
            out.emplace_back(m.type, m.id);
        return out;
    }

    VDataSet ds;
    uint64_t frames = 0;
    size_t points = 0;
};
} // namespace

TEST_F(DataSetMarkers, KmPostsByTheNearerKmStart)
{
    for (uint64_t frame : {1480, 1520, 2600, 2700, 0})
        KmMark(frame);
    VOpMark other; // a mark that is no km post
    other.index = 1490;
    other.flags.Set(4, true);
    ds.opMarks.AddItem(other);
    Have(14);

    VMarkerList list;
    ASSERT_TRUE(list.BuildFromDataSet(ds));
    EXPECT_TRUE(list.IsLoaded());
    // 480 m into km 12 gives 12, 520 m gives 13; 600 m from both ends of
    // the 1200 m km 13 gives none; 700 m into km 13 looks past the empty
    // km 14 to km 15.
    EXPECT_EQ(Kinds(list),
              (std::vector<std::pair<int32_t, int64_t>>{{1, 11}, {1, 12}, {1, 13}, {1, 15}}));
    const VCoordMarker& m = list.markers[1];
    EXPECT_EQ(m.index, 1480);
    EXPECT_EQ(m.abscoord, 1480);
    EXPECT_EQ(m.source, L"измерения");
    EXPECT_TRUE(m.timestamp == ds.GetRideDate());
    EXPECT_EQ(points, 0u) << "no curve search without CURV and KURS";

    // A loaded list stays as it is.
    ds.opMarks.GetItems().clear();
    EXPECT_TRUE(list.BuildFromDataSet(ds));
    EXPECT_EQ(list.GetCount(), 4u);
}

TEST_F(DataSetMarkers, RfidTagsAndPositions)
{
    ds.rfid.AddItem(VSpalaMarker{300, 0x2a});
    ds.rfid.AddItem(VSpalaMarker{99999, 0x2b}); // past the ride
    Have(18);
    // Latitude crosses 56° at frame 1000 and longitude 38° at frame 3000;
    // a stretch without a position between.
    ds.gpsLatitude.Create(frames, 0, 55.99 * Deg);
    ds.gpsLongitude.Create(frames, 0, 37.99 * Deg);
    for (uint64_t i = 1000; i < frames; ++i)
        ds.gpsLatitude.GetItem(i) = 56.01 * Deg;
    for (uint64_t i = 3000; i < frames; ++i)
        ds.gpsLongitude.GetItem(i) = 38.01 * Deg;
    for (uint64_t i = 2000; i < 2100; ++i)
        ds.gpsLatitude.GetItem(i) = std::nan("");
    Have(58);
    Have(59);
    ds.speed.Create(frames, 0, 50.0f);
    for (uint64_t i = 2500; i < frames; ++i)
        ds.speed.GetItem(i) = 70.0f;
    ds.SetMoveDirection(1);

    VMarkerList gps;
    ASSERT_TRUE(gps.BuildFromDataSet(ds));
    ASSERT_EQ(gps.GetCount(), 3u);
    EXPECT_EQ(gps.markers[0].type, 5);
    EXPECT_EQ(gps.markers[0].id, 0x2a);
    EXPECT_EQ(gps.markers[0].abscoord, 300);
    EXPECT_DOUBLE_EQ(gps.markers[0].latitude, 55.99 * Deg) << "the source's position at the frame";
    EXPECT_EQ(gps.markers[1].type, 8);
    EXPECT_EQ(gps.markers[1].index, 1000);
    EXPECT_DOUBLE_EQ(gps.markers[1].abscoord, 1000 - 1.5);
    EXPECT_EQ(gps.markers[1].id, GeoMarkerId(56.01 * Deg, 37.99 * Deg));
    EXPECT_EQ(gps.markers[2].index, 3000);
    EXPECT_DOUBLE_EQ(gps.markers[2].abscoord, 3000 - 1.8);

    // The inertial system's positions are not shifted.
    ds.GetParameter(52).Create(frames, 0, static_cast<float>(55.99 * Deg));
    ds.GetParameter(53).Create(frames, 0, static_cast<float>(37.99 * Deg));
    for (uint64_t i = 1000; i < frames; ++i)
        ds.GetParameter(52).GetItem(i) = static_cast<float>(56.01 * Deg);
    Have(52);
    Have(53);
    VSingleton<VDetectOptions>::Instance().SetValue(L"COORDINATES_CORRECTION_SOURCE", L"БИНС");
    VMarkerList inertial;
    ASSERT_TRUE(inertial.BuildFromDataSet(ds));
    ASSERT_EQ(inertial.GetCount(), 2u);
    EXPECT_EQ(inertial.markers[1].abscoord, 1000);

    // The chosen source without its channels: no position markers, no
    // positions.
    VSingleton<VDetectOptions>::Instance().SetValue(L"COORDINATES_CORRECTION_SOURCE", L"GPS");
    ds.loadedTypes.erase(58);
    VMarkerList none;
    ASSERT_TRUE(none.BuildFromDataSet(ds));
    ASSERT_EQ(none.GetCount(), 1u);
    EXPECT_EQ(none.markers[0].latitude, 0);
    EXPECT_EQ(none.markers[0].longitude, 0);
}

TEST_F(DataSetMarkers, NoPositionNoMarkerAndNoException)
{
    ds.gpsLatitude.Create(frames, 0, std::nan(""));
    ds.gpsLongitude.Create(frames, 0, INFINITY);
    Have(58);
    Have(59);
    for (uint64_t i = 0; i < frames; i += 500)
        ds.absCoord.GetItem(i) = std::nan("");
    KmMark(500);
    Have(14);
    ds.speed.Create(frames, 0, std::nan(""));
    VMarkerList list;
    EXPECT_NO_THROW(EXPECT_TRUE(list.BuildFromDataSet(ds)));
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(DataSetMarkers, ScriptedCurvesAboveTheMinimumAngleAndLength)
{
    VParameter& curv = ds.GetParameter(30);
    VParameter& kurs = ds.GetParameter(26);
    curv.Create(frames, 0, 0.0f);
    kurs.Create(frames, 0, 0.0f);
    // Heading rises 0.02 rad (68.75') over [100, 200], 0.01 rad (34.4')
    // over [1100, 1200], 0.02 rad over [2100, 2120] (20 m) and falls 0.02
    // rad over [3100, 3200].
    auto turn = [&](uint64_t, uint64_t b, float by)
    {
        for (uint64_t i = b; i < frames; ++i)
            kurs.GetItem(i) += by;
    };
    turn(100, 200, 0.02f);
    turn(1100, 1200, 0.01f);
    turn(2100, 2120, 0.02f);
    turn(3100, 3200, -0.02f);
    Have(30);
    Have(26);

    // With nothing registered the curve search itself runs over CURV: a
    // curvature beyond 1 over [100, 200] (right) and [3100, 3200] (left).
    for (uint64_t i = 100; i <= 200; ++i)
        curv.GetItem(i) = 3.0f;
    for (uint64_t i = 3100; i <= 3200; ++i)
        curv.GetItem(i) = -3.0f;
    VMarkerList searched;
    ASSERT_TRUE(searched.BuildFromDataSet(ds));
    const int64_t turned = CurveMarkerId(0.02f);
    EXPECT_EQ(Kinds(searched), (std::vector<std::pair<int32_t, int64_t>>{
                                   {2, turned}, {3, turned}, {2, -turned}, {3, -turned}}));
    EXPECT_EQ(searched.markers[0].index, 100);
    EXPECT_EQ(searched.markers[1].index, 200);
    EXPECT_EQ(searched.markers[2].index, 3100);
    EXPECT_EQ(searched.markers[3].index, 3200);

    Script({{100, 200, 100, 2.0},
            {1100, 1200, 100, 2.0},
            {2100, 2120, 20, 2.0},
            {3100, 3200, 100, -2.0},
            {5000, 5100, 100, 2.0}}); // outside the ride
    VMarkerList list;
    ASSERT_TRUE(list.BuildFromDataSet(ds));
    EXPECT_EQ(points, frames);
    const int64_t id = CurveMarkerId(0.02f);
    EXPECT_EQ(Kinds(list),
              (std::vector<std::pair<int32_t, int64_t>>{{2, id}, {3, id}, {2, -id}, {3, -id}}));
    EXPECT_EQ(list.markers[0].index, 100);
    EXPECT_EQ(list.markers[1].index, 200);
    EXPECT_EQ(list.markers[1].abscoord, 200);

    // Where speeds are set the angle may be 10' lower: 34.4' then counts.
    ds.aprinfo.speedList.Add(sitfix::Speed(1000, 1300, VSpeeds(120, 80, 70)));
    VMarkerList lower;
    ASSERT_TRUE(lower.BuildFromDataSet(ds));
    EXPECT_EQ(lower.GetCount(), 6u);
}

TEST(DataSetMarkerRows, WayMarkersAndTheirDeviationFromAFile)
{
    dsfix::ProgramOptions();
    // No curvature: the list is built from what the ride has (nothing here).
    {
        dsfix::RideFile ride(20);
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1); // no a-priori block: false, the file open
        EXPECT_TRUE(ds.Load(147)) << ds.message;
        EXPECT_TRUE(ds.wayMarkers.markers.IsLoaded());
        EXPECT_EQ(ds.wayMarkers.markers.GetCount(), 0u);
    }
    // Curvature and heading: the curve search runs and finds no curve in a
    // straight.
    dsfix::RideFile ride(20, 60.0f,
                         [](VBaseDataFile& f)
                         {
                             EXPECT_TRUE(dsfix::SaveType<float>(f, 30, std::vector<float>(20, 0)));
                             EXPECT_TRUE(dsfix::SaveType<float>(f, 26, std::vector<float>(20, 0)));
                         });
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1); // no a-priori block: false, the file open
    EXPECT_TRUE(ds.Load(147)) << ds.message;
    EXPECT_TRUE(ds.wayMarkers.markers.IsLoaded());
    EXPECT_EQ(ds.wayMarkers.markers.GetCount(), 0u);
}

TEST_F(DataSetMarkers, DeviationFitsOneLineOverAllPoints)
{
    rtkit::Detect({{L"NO_CORRECTION_DELAY", L"Нет"}});
    // Km posts marked every km of a 20-km way, each 2 m + 1 m per km late.
    VDataSet big;
    const uint64_t n = 20501;
    big.absCoord.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        big.absCoord.GetItem(i) = static_cast<double>(i);
    for (int k = 0; k < 20; ++k)
    {
        big.aprinfo.kmList.Add(sitfix::Km(k, k * 1000.0, (k + 1) * 1000.0));
        big.aprinfo.markers_passport.Append(
            VCoordMarker(-1, k * 1000.0, k, 1, 0, 0, VDateTime(), L"паспорт"));
        VOpMark mark;
        mark.index = static_cast<uint64_t>(k * 1001 + 2);
        mark.flags.Set(6, true);
        big.opMarks.AddItem(mark);
    }
    big.loadedTypes[4] = false;
    big.loadedTypes[14] = false;

    VMarkerList list;
    ASSERT_TRUE(big.coordCorrection.Init(list, big));
    ASSERT_EQ(list.GetCount(), 20u);
    big.coordCorrection.Reset(big.aprinfo);
    for (const VCoordMarker& m : list.markers)
        big.coordCorrection.Bind(m);
    EXPECT_FALSE(big.coordCorrection.HasBindings()) << "no line before the fit";
    big.coordCorrection.Finish();
    ASSERT_EQ(big.coordCorrection.GetLines().size(), 1u);
    EXPECT_NEAR(big.coordCorrection.GetCorrection(5007), 7, 1e-9);
}
