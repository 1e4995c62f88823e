/*
 * Checks what the panels read during a ride: the current values taken from a point, the track of
 * satellite positions and the stopwatch. Copying a point converts angles to degrees and holds some
 * earlier readings when the new point has none. The track is filled by merging batches keyed by
 * metre and forgets positions far from the latest ones. The stopwatch is driven by a clock the
 * test sets by hand, so elapsed times are exact.
 */
#include "rt/ride/status.h"

#include "calclib/live/parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Gaps, rail lengths and the satellite status start at -1 rather than 0, because 0 is a value a
// point can really carry.
TEST(CurrentValues, BeforeTheFirstPoint)
{
    const VRtCurrentValues v;
    EXPECT_EQ(v.zazorLeft, -1.0f);
    EXPECT_EQ(v.zazorRight, -1.0f);
    EXPECT_EQ(v.magZazorLeft, -1.0f);
    EXPECT_EQ(v.magZazorRight, -1.0f);
    EXPECT_EQ(v.railLenLeft, -1.0f);
    EXPECT_EQ(v.railLenRight, -1.0f);
    EXPECT_EQ(v.gpsStatus, -1);
    EXPECT_EQ(v.speeds, VSpeeds());
    EXPECT_EQ(v.tempSpeeds, VSpeeds());
    EXPECT_EQ(v.testrunSpeeds, VSpeeds());
    EXPECT_EQ(v.widthNorm, 0.0f);
    EXPECT_EQ(v.speed, 0.0f);
    EXPECT_EQ(v.wayCoord, VWayCoord(0, 0.0f));
}

TEST(CurrentValues, CopyFromAPoint)
{
    VRtParameter p;
    p.wayCoord = VWayCoord(123, 456.5f);
    p.speed = 61.5f;
    p.speeds = VSpeeds(120, 80);
    p.widthNorm = 1524;
    p.sleeperType = 3;
    p.dpp = 777;
    p.wayPassed = 1234.25;
    p.corrected = true;
    p.rideTime = 1700000000u;
    p.zazorLeft.value = 12.5f;
    // Zero is a valid gap and must be copied; only a negative value stands for none.
    p.zazorRight.value = 0;
    p.magZazorLeft.value = 7;
    p.magZazorRight.value = -1;
    p.railLenLeft.value = 25.0f;
    p.railLenRight.value = -1.0f;
    // Angles are powers of two, so the conversion from float adds no rounding of its own and the
    // products below can be compared exactly.
    p.gpsLat.value = 1.0;
    p.gpsLong.value = 0.5;
    p.gpsAlt.value = 150.0;
    p.gpsStatus = 3;
    p.gyroLat.value = 2.0f;
    p.kurs.value = 0.25f;
    p.ppr.pprWidth.value = 1521.5f;
    p.pprWearVertLeft.value = 4.5f;
    p.zvSysCoord = 99;

    VRtCurrentValues v;
    v.CopyFrom(p);
    EXPECT_EQ(v.wayCoord, VWayCoord(123, 456.5f));
    EXPECT_EQ(v.speed, 61.5f);
    EXPECT_EQ(v.speeds, VSpeeds(120, 80));
    EXPECT_EQ(v.widthNorm, 1524.0f);
    EXPECT_EQ(v.sleeperType, 3);
    EXPECT_EQ(v.dpp, 777);
    EXPECT_EQ(v.wayPassed, 1234.25);
    EXPECT_TRUE(v.corrected);
    EXPECT_EQ(v.rideTime, 1700000000u);
    EXPECT_EQ(v.zazorLeft, 12.5f);
    EXPECT_EQ(v.zazorRight, 0.0f);
    EXPECT_EQ(v.magZazorLeft, 7.0f);
    EXPECT_EQ(v.magZazorRight, -1.0f);
    EXPECT_EQ(v.railLenLeft, 25.0f);
    EXPECT_EQ(v.railLenRight, -1.0f);
    // The factor is the panels' rounded one, not 180/pi.
    EXPECT_EQ(v.gpsLat, 57.2958);
    EXPECT_EQ(v.gpsLong, 0.5 * 57.2958);
    EXPECT_EQ(v.gpsAlt, 150.0);
    EXPECT_EQ(v.gpsStatus, 3);
    EXPECT_EQ(v.gyroLat, 2.0 * 57.2958);
    // This field is a float, so the expected product is narrowed to match; the gyro angle above is
    // compared as a double.
    EXPECT_EQ(v.kurs, static_cast<float>(0.25 * 57.2958));
    EXPECT_EQ(v.pprWidth, 1521.5f);
    EXPECT_EQ(v.pprWearVertLeft, 4.5f);
    EXPECT_EQ(v.zvSysCoord, 99);

    // The next point without gaps keeps the last ones; rail lengths follow
    // the point even when it has none.
    p.zazorLeft.value = -1;
    p.zazorRight.value = -1;
    p.magZazorLeft.value = -1;
    p.magZazorRight.value = 3;
    p.railLenLeft.value = -1;
    // All sixteen bits set: the copy must turn this into -1, the same status as before the first
    // point, instead of showing 65535.
    p.gpsStatus = 65535;
    // Copying into the same object matters here, since the held gaps come from its earlier
    // contents; a fresh object would show -1 for the absent ones.
    v.CopyFrom(p);
    EXPECT_EQ(v.zazorLeft, 12.5f);
    EXPECT_EQ(v.zazorRight, 0.0f);
    EXPECT_EQ(v.magZazorLeft, 7.0f);
    EXPECT_EQ(v.magZazorRight, 3.0f);
    EXPECT_EQ(v.railLenLeft, -1.0f);
    EXPECT_EQ(v.gpsStatus, -1);
}

namespace
{
// A batch with a position at each metre, its latitude the metre.
VRtGpsTrack::Batch LatitudeBatch(const std::vector<int32_t>& metres)
{
    // The latitude repeats the key, so a lookup that lands on a wrong metre is seen by its value.
    VRtGpsTrack::Batch batch;
    for (int32_t m : metres)
    {
        VRtGpsPoint p;
        p.latitude = m;
        p.hasLatitude = true;
        batch[m] = p;
    }
    return batch;
}
} // namespace

TEST(GpsTrack, LookupByTruncatedMetre)
{
    VRtGpsTrack track;
    VRtGpsPoint p12;
    p12.latitude = 55.1;
    p12.hasLatitude = true;
    VRtGpsPoint p0;
    p0.altitude = 140;
    p0.hasAltitude = true;
    track.Merge({{12, p12}, {0, p0}});
    VRtGpsPoint replaced = p12;
    replaced.longitude = 37.5;
    replaced.hasLongitude = true;
    // Merging a metre already present replaces its point, so the size stays at two.
    track.Merge({{12, replaced}});
    EXPECT_EQ(track.Size(), 2u);

    const VRtGpsPoint at12 = track.GetGpsPoint(12.9);
    EXPECT_TRUE(at12.hasLatitude);
    EXPECT_TRUE(at12.hasLongitude);
    EXPECT_EQ(at12.longitude, 37.5);
    // Each value and flag comes back as its own.
    EXPECT_EQ(at12.latitude, 55.1);
    EXPECT_FALSE(at12.hasAltitude);
    EXPECT_FALSE(track.GetGpsPoint(0).hasLatitude || track.GetGpsPoint(0).hasLongitude);
    // Cutting goes toward zero, so -0.5 finds metre 0 while -1.0 below finds nothing.
    EXPECT_TRUE(track.GetGpsPoint(-0.5).hasAltitude);
    EXPECT_EQ(track.GetGpsPoint(-0.5).altitude, 140);
    // 11.99 must not round up to 12. The huge value and the NaN have no integer counterpart, and
    // converting them would be undefined in C++, so they must be answered with an empty point
    // without that step.
    for (double x : {13.0, 11.99, -1.0, 1e300, std::nan("")})
    {
        const VRtGpsPoint none = track.GetGpsPoint(x);
        EXPECT_FALSE(none.hasLatitude || none.hasLongitude || none.hasAltitude) << x;
    }
}

TEST(GpsTrack, MetresEitherSideOfZeroAndOfRunEdgesStayApart)
{
    // Positions are kept in runs of metres: the ones at a run's edges and
    // below zero must each find their own, and a metre between them none.
    VRtGpsTrack track;
    // The values lie on both sides of multiples of 64 and of zero. A division that rounds toward
    // zero would put -1 and 1 into the same run, which this set would reveal.
    const std::vector<int32_t> metres{-129, -65, -64, -1, 0, 63, 64, 127, 128, 100000};
    track.Merge(LatitudeBatch(metres));
    // The size counts positions, not runs.
    EXPECT_EQ(track.Size(), metres.size());
    for (int32_t m : metres)
    {
        const VRtGpsPoint p = track.GetGpsPoint(m);
        EXPECT_TRUE(p.hasLatitude) << m;
        EXPECT_EQ(p.latitude, m);
    }
    // Neighbours of stored metres: a run that exists must still answer "none" for the metres in it
    // that were not given.
    for (int32_t m : {-128, -66, -63, -2, 1, 62, 65, 126, 129, 99999})
        EXPECT_FALSE(track.GetGpsPoint(m).hasLatitude) << m;
    track.Clear();
    EXPECT_EQ(track.Size(), 0u);
    EXPECT_FALSE(track.GetGpsPoint(64).hasLatitude);
}

TEST(GpsTrack, KeepsTheWindowAroundTheLatestPositionsWhicheverWayTheRideGoes)
{
    auto has = [](const VRtGpsTrack& track, int32_t m) { return track.GetGpsPoint(m).hasLatitude; };
    // Positions are written relative to the window, so the test holds its meaning if the constant
    // is changed moderately.
    constexpr int32_t W = VRtGpsTrack::TRACK_WINDOW;
    VRtGpsTrack track;
    track.Merge(LatitudeBatch({0, 1000, 60000}));
    // Forward: the positions more than the window behind go, in whole runs:
    // the one at 60000 shares its run with the window's edge and stays.
    track.Merge(LatitudeBatch({W + 60010}));
    // With the latest position at W + 60010 the window begins at 60010. Metres 0 and 1000 lie far
    // before it, 60000 only ten metres before.
    EXPECT_FALSE(has(track, 0));
    EXPECT_FALSE(has(track, 1000));
    EXPECT_TRUE(has(track, 60000));
    EXPECT_EQ(track.Size(), 2u);
    track.Merge(LatitudeBatch({W + 61000}));
    track.Merge(LatitudeBatch({90000}));
    // The merge at W + 61000 moved the edge to 61000 and past the whole run holding 60000. Going
    // back to 90000 drops nothing, since W + 61000 is less than W ahead of it.
    EXPECT_FALSE(has(track, 60000));
    EXPECT_TRUE(has(track, W + 60010));
    EXPECT_EQ(track.Size(), 3u);
    // Backward: what lies more than the window ahead goes.
    track.Merge(LatitudeBatch({-5}));
    EXPECT_TRUE(has(track, -5));
    EXPECT_TRUE(has(track, 90000));
    // Seen from -5 the window ends at W - 5, so both positions beyond W + 60000 go while 90000
    // stays.
    EXPECT_FALSE(has(track, W + 60010));
    EXPECT_FALSE(has(track, W + 61000));
    EXPECT_EQ(track.Size(), 2u);
}

TEST(Stopwatch, PausesAreNotCounted)
{
    time_t now = 1000;
    // The clock is captured by reference: changing the variable is all it takes to let time pass.
    VRtStopwatch watch([&now] { return now; });
    EXPECT_EQ(watch.GetSeconds(), 0);
    watch.Run();
    now = 1010;
    // A second Run keeps the first start.
    watch.Run();
    // 1010 - 1000: had the second start been taken, this would be 0.
    EXPECT_EQ(watch.GetSeconds(), 10);
    now = 1030;
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    now = 1100; // paused for 70 s
    // 1030 - 1000 = 30; the time since the stop is left out.
    EXPECT_EQ(watch.GetSeconds(), 30);
    // A repeated stop must not add the 70 seconds of the pause.
    watch.Stop();
    EXPECT_EQ(watch.GetSeconds(), 30);
    watch.Run();
    now = 1105;
    EXPECT_TRUE(watch.IsRunning());
    // The 30 seconds kept from the first stretch plus 1105 - 1100 from the second.
    EXPECT_EQ(watch.GetSeconds(), 35);
    watch.Reset();
    // Resetting a running watch clears the sum and stops it as well.
    EXPECT_EQ(watch.GetSeconds(), 0);
    EXPECT_FALSE(watch.IsRunning());
}
