// The rows of the norm tables and read access to the tables themselves.
//
// Every table is a constant array, built on its first read under the
// thread-safe initialisation of statics and never changed afterwards, so it is
// read from any thread without a lock. Row order is
// part of a table's meaning: the first row that matches in a lookup's search
// order wins, and the geometry, widening and alignment tables keep their top
// bands' low speeds non-increasing so that a lookup may skip the faster rows
// by halving.
//
// Speeds are km/h; lengths and radii m; pit, twist, level, gauge and wear mm;
// unbalanced acceleration m/s², its rate of change m/s³.
#pragma once

#include "baselib/interval.h"
#include "calclib/aprinfo/speed_range.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <limits>
#include <span>

// Open upper end of a value band; a wear norm of this value means no limit.
inline constexpr double NORM_MAX = std::numeric_limits<double>::max();

// The answer of an interval lookup that finds no row: the all-zero interval,
// open at both ends, which holds no value.
const VInterval& EmptyNorm();

// The top band is matched against the highest speed of the place, the
// freight band against its freight speed (category 1); a row without a
// freight alternative carries the empty band.
struct VGeometryNormRow
{
    VInterval pit;
    VInterval distortion;
    VInterval level;
    SpeedRange freight;
    SpeedRange top;
    int64_t degree = 0;
};

struct VJointPitNormRow
{
    VInterval pit;
    SpeedRange freight;
    SpeedRange top;
    int64_t degree = 0;
};

struct VNarrowNormRow
{
    VInterval narrow;
    double gauge = 0;
    SpeedRange freight;
    SpeedRange top;
    int64_t degree = 0;

    constexpr VNarrowNormRow(int64_t degree, SpeedRange top, SpeedRange freight, double gauge,
                             VInterval narrow)
        : narrow(narrow), gauge(gauge), freight(freight), top(top), degree(degree)
    {
    }
};

struct VWidenNormRow
{
    VInterval widen;
    VInterval radius;
    double gauge = 0;
    SpeedRange freight;
    SpeedRange top;
    int64_t degree = 0;

    constexpr VWidenNormRow(int64_t degree, SpeedRange top, SpeedRange freight, double gauge,
                            VInterval radius, VInterval widen)
        : widen(widen), radius(radius), gauge(gauge), freight(freight), top(top), degree(degree)
    {
    }
};

struct VRichNormRow
{
    VInterval rich;
    VInterval length;
    SpeedRange freight;
    SpeedRange top;
    int64_t degree = 0;

    constexpr VRichNormRow(int64_t degree, SpeedRange top, SpeedRange freight, VInterval length,
                           VInterval rich)
        : rich(rich), length(length), freight(freight), top(top), degree(degree)
    {
    }
};

// One norm per band of the highest speed, no degrees (gauge taper, passport
// level).
struct VSpeedNormRow
{
    VInterval norm;
    SpeedRange top;
};

// The freight band is kept with the row but no lookup reads it.
struct VWearNormRow
{
    double norm = NORM_MAX;
    VInterval radius;
    SpeedRange freight;
    SpeedRange top;
};

struct VAnpNormRow
{
    double psi = 0;
    double closeToUnsafe = 0;
    double horizontal = 0;
    double anp = 0;
    VInterval radius;
    VTrainCategory category = 0;
};

// One speed column per group of train categories.
struct VTapNormRow
{
    int32_t speedCategory12 = 0;
    int32_t speedCategory11 = 0;
    int32_t speedOther = 0;
    int32_t speedPassenger = 0;
    double norm = 0;
};

// Thresholds of the five restricted kinds and the speed to which a value
// above them restricts traffic (0 closes the line).
struct VLimitNormRow
{
    double richLong = 0;
    double richShort = 0;
    double pit = 0;
    double distortion = 0;
    double level = 0;
    int32_t speed = 0;
};

// The tables. Those with an instruction flag come twice: the table of
// "ЦП-617" when the flag is true, the general one otherwise.
std::span<const VGeometryNormRow> GeometryNormTable(bool instruction617);
std::span<const VJointPitNormRow> JointPitNormTable();
std::span<const VNarrowNormRow> NarrowNormTable(bool instruction617);
std::span<const VWidenNormRow> WidenNormTable(bool instruction617);
std::span<const VRichNormRow> RichNormTable(bool instruction617);
std::span<const VSpeedNormRow> OtvodWidthNormTable(bool instruction617);
std::span<const VSpeedNormRow> PassportLevelNormTable();
std::span<const VWearNormRow> WearNormTable();
std::span<const VAnpNormRow> AnpNormTable();
std::span<const VTapNormRow> TapNormTable();
std::span<const VLimitNormRow> LimitNormTable();

// The passenger-type categories, whose tap speeds are read from the
// passenger column: passenger and the high-speed and special trains.
bool IsTapPassengerCategory(VTrainCategory category);
