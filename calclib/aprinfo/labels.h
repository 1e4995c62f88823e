// Point labels of the a-priori track information: temperature labels of a
// long welded rail, level crossings, RFID tags and GNSS reference points.
// Curvature and profile labels live with the curves.
#pragma once

#include "calclib/aprinfo/record_basis.h"

#include <string>

// Fixing, minimum and maximum temperature and start shift of a welded rail.
class VAprinfoWobLabel : public VAprinfoBasicLabel
{
public:
    int32_t fixTemp = 0;
    int32_t minTemp = 0;
    int32_t maxTemp = 0;
    int32_t startShift = 0;

    V_APRINFO_SIGNATURE(0xABECFC02)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoWobLabel&) const = default;
};

class VAprinfoCrossing : public VAprinfoBasicLabel
{
public:
    std::wstring name;
    int32_t side = 0;
    double len = 20.0;

    V_APRINFO_SIGNATURE(0xABECFC05)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoCrossing&) const = default;
};

class VAprinfoRFID : public VAprinfoBasicLabel
{
public:
    std::wstring name;

    V_APRINFO_SIGNATURE(0xABECFC06)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoRFID&) const = default;
};

class VAprinfoGNSSLabel : public VAprinfoBasicLabel
{
public:
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;

    V_APRINFO_SIGNATURE(0xABECFC07)
    V_APRINFO_BINARY_FORM
    V_APRINFO_KEYED_FORM
    bool operator==(const VAprinfoGNSSLabel&) const = default;

    // The whole arc-minute nearest to degrees: floor(60x)/60, or ceil(60x)/60
    // only when x lies strictly nearer to it.
    static double NearestMinute(double degrees);
};
