// The element of the signal-processing chains and the plain plane point.
#pragma once

#include <cstdint>

// One measured value of one channel at one frame, with the frame's coordinate,
// its quality flags and the identification of the frame. A plain value.
struct VPoint
{
    double coordinate = 0;   // absolute coordinate of the frame, metres
    double value = 0;        // the channel's value at the frame
    bool corrupt = false;    // the value is unusable
    bool sideway = false;    // the frame lies on a side track
    int32_t dpp = 0;         // odometer pulse count ("DPP")
    int32_t pprKadrCode = 0; // rail-profile system frame code ("PPR_KADR_CODE")
    int32_t pprFileCode = 0; // rail-profile system file code ("PPR_FILE_CODE")
    double latitude = 0;     // "GPS_LATITUDE"
    double longitude = 0;    // "GPS_LONGITUDE"
    double altitude = 0;     // "GPS_ALTITUDE"
    // Seconds since 1970 for live frames; "TIMESTAMP" for points of a data set.
    double time = 0;

    VPoint() = default;
    VPoint(double coordinate, double value) : coordinate(coordinate), value(value) {}
    VPoint(double coordinate, double value, bool corrupt)
        : coordinate(coordinate), value(value), corrupt(corrupt)
    {
    }
    VPoint(double coordinate, double value, bool corrupt, bool sideway, int32_t dpp,
           int32_t pprKadrCode, int32_t pprFileCode, double latitude, double longitude,
           double altitude, double time)
        : coordinate(coordinate), value(value), corrupt(corrupt), sideway(sideway), dpp(dpp),
          pprKadrCode(pprKadrCode), pprFileCode(pprFileCode), latitude(latitude),
          longitude(longitude), altitude(altitude), time(time)
    {
    }

    bool& Corrupt() { return corrupt; }
    const bool& Corrupt() const { return corrupt; }
    bool& Sideway() { return sideway; }
    const bool& Sideway() const { return sideway; }
    int32_t GetDpp() const { return dpp; }
    int32_t GetPprKadrCode() const { return pprKadrCode; }
    int32_t GetPprFileCode() const { return pprFileCode; }
    double GetLatitude() const { return latitude; }
    double GetLongitude() const { return longitude; }
    double GetAltitude() const { return altitude; }
    double GetTime() const { return time; }

    // Neither corrupt nor on a side track.
    bool IsValid() const { return !corrupt && !sideway; }
};

// A point of the plane, as the geometry code uses it.
struct point_t
{
    double x = 0;
    double y = 0;
};

// |a.coordinate - b.coordinate|
double CoordDistance(const VPoint& a, const VPoint& b);

// False when both x and both y are equal within one representable step.
bool PointsDiffer(const point_t& a, const point_t& b);
