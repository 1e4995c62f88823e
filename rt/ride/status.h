// What the ride thread publishes for the user interface: the measured values
// of the latest point, satellite positions by metre and the ride's
// stopwatch. Each record is guarded by its own lock; the user interface only
// copies out (see guarded_value.h for a single published value with its
// changed event).
#pragma once

#include "calclib/aprinfo/speeds.h"

#include "baselib/way_coord.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class VRtParameter;

// Radians to degrees as the panels have always shown them (not 180/pi).
constexpr double RT_DEGREES_PER_RADIAN = 57.2958;

// The measured values of the latest point. Before the first point the speed
// sets are empty, the rail gaps and rail lengths -1, gpsStatus -1 and
// everything else 0.
class VRtCurrentValues
{
public:
    VWayCoord wayCoord;
    float speed = 0;
    VSpeeds speeds;
    VSpeeds tempSpeeds;
    VSpeeds testrunSpeeds;
    float widthNorm = 0;
    float levelNorm = 0;
    int32_t sleeperType = 0;
    int32_t dpp = 0;
    double wayPassed = 0;
    bool corrected = false;
    uint32_t rideTime = 0;
    float pitLeft = 0, pitRight = 0, richLeft = 0, richRight = 0;
    float tempLeft = 0, tempRight = 0, wearLeft = 0, wearRight = 0;
    float zazorLeft = -1, zazorRight = -1, magZazorLeft = -1, magZazorRight = -1;
    double gpsLat = 0, gpsLong = 0; // degrees
    double gpsAlt = 0;
    int16_t gpsStatus = -1;
    float uskVert = 0, usrHor = 0, uskLinear = 0, widthFront = 0, width = 0, widthBack = 0;
    double gyroLat = 0, gyroLong = 0; // degrees
    float level = 0, gradient = 0, curv = 0;
    float kurs = 0; // degrees
    float kren = 0, tangage = 0;
    float pprWidth = 0, pprWearLeft = 0, pprWearRight = 0, pprWearIntLeft = 0,
          pprWearIntRight = 0, pprWearExtLeft = 0, pprWearExtRight = 0, pprWearVertLeft = 0,
          pprWearVertRight = 0, pprPodLeft = 0, pprPodRight = 0, pprNakLeft = 0,
          pprNakRight = 0;
    float shnLeft02 = 0, shnRight02 = 0, shnLeft07 = 0, shnRight07 = 0, shnLeft15 = 0,
          shnRight15 = 0;
    float railLenLeft = -1, railLenRight = -1;
    float uskBuksXLeft = 0, uskBuksYLeft = 0, uskBuksZLeft = 0, uskBuksXRight = 0,
          uskBuksYRight = 0, uskBuksZRight = 0;
    int32_t zvSysCoord = 0;

    // Takes the point's values. A rail gap below 0 (not measured at this
    // point) keeps the previous one; angles are turned into degrees.
    void CopyFrom(const VRtParameter& point);
};

// A satellite position as the frame carries it, with what of it is present.
struct VRtGpsPoint
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    bool hasLatitude = false;
    bool hasLongitude = false;
    bool hasAltitude = false;
};

// Satellite positions of the ride by whole metre of absolute coordinate,
// within TRACK_WINDOW metres of the latest positions: an overstep's position
// is looked up when the main window takes the overstep, a few km behind the
// car (a km's records wait for its end, a curve's for 10 km at most), and a
// whole day's ride of positions would take 33 kB a km.
class VRtGpsTrack
{
public:
    using Batch = std::map<int32_t, VRtGpsPoint>;
    static constexpr int32_t TRACK_WINDOW = 100000;

    // Adds or replaces the batch's entries in one locked step, then drops
    // the positions farther than TRACK_WINDOW from the batch's metres.
    void Merge(const Batch& batch);
    // The entry of the coordinate truncated toward zero (12.9 reads 12,
    // -0.5 reads 0); a point with every flag clear when there is none.
    VRtGpsPoint GetGpsPoint(double coord) const;
    size_t Size() const;
    void Clear();

private:
    // A ride has a position for nearly every metre: they are kept in runs of
    // consecutive metres, each slot with a flag of its own, since a map node
    // per metre took 80 bytes, 8 MB every 100 km of the ride. The values and
    // the flags are kept apart, 24 bytes a metre rather than a whole point's
    // padded 32.
    static constexpr int RUN_SHIFT = 6;
    static constexpr int32_t RUN_METRES = 1 << RUN_SHIFT;
    struct Run
    {
        std::array<double, RUN_METRES> latitude;
        std::array<double, RUN_METRES> longitude;
        std::array<double, RUN_METRES> altitude;
        std::bitset<RUN_METRES> present;
        std::bitset<RUN_METRES> hasLatitude;
        std::bitset<RUN_METRES> hasLongitude;
        std::bitset<RUN_METRES> hasAltitude;
    };

    // Guards runs and count; the ride thread merges, the user-interface
    // thread reads.
    mutable std::mutex lock;
    // By the run's first metre divided by RUN_METRES (rounded down).
    std::map<int32_t, std::unique_ptr<Run>> runs;
    size_t count = 0;
};

// The ride time: seconds counted while running, pauses left out.
class VRtStopwatch
{
public:
    // Calendar seconds since 1970; tests give a clock of their own.
    using Clock = std::function<time_t()>;

    explicit VRtStopwatch(Clock clock = nullptr);

    void Reset();
    // Starts counting; a running stopwatch keeps its start.
    void Run();
    // Adds the running time to the sum and stops.
    void Stop();
    bool IsRunning() const;
    // The sum plus, while running, the seconds since the start.
    int64_t GetSeconds() const;

private:
    const Clock clock;
    // Guards accumulated and startTime together; the ride thread runs and
    // stops, the user-interface thread reads.
    mutable std::mutex lock;
    int64_t accumulated = 0;
    time_t startTime = 0;
};
