// The way and point records of a route: the way of the track database a
// route section runs on, and the points that open and close the section.
#pragma once

#include "baselib/way_coord.h"

#include <cstdint>
#include <string>

// A way of the track database.
class VRtWayRecord
{
public:
    std::wstring directionCode;
    std::wstring wayCode;
    std::wstring directionName;
    // The railway's number (site id of the control system).
    std::wstring siteId;
    int64_t wayId = -1;
    // The km range of the way.
    VWaySection range;
    // 0, 1 or 2 as the database stores it; -1 for any other value.
    int32_t directionType = -1;

    // "code-way (direction name)".
    std::wstring GetName() const;
    // GetName, a blank and the km range ("12 км 0 м - 30 км 500 м").
    std::wstring GetDescription() const;
    // "\"siteid\": \"…\", \"upnom\": \"…\", \"putnom\": \"…\"" (no braces), the
    // values escaped for JSON.
    std::wstring GetJsonFields() const;
};

// Point kinds of a route.
enum VWayPointKind : int32_t
{
    POINT_WAY_BEGIN = 0,
    POINT_STATION_START = 1,
    POINT_STATION_AXIS = 2,
    POINT_STATION_END = 3,
    POINT_SWITCH = 4,
    POINT_WAY_END = 5,
    POINT_USER = 6,
    POINT_NOT_GIVEN = 7,
};

// The kind's text; empty for a value outside 0..7.
std::wstring PointKindToString(int32_t kind);

// A point that opens or closes a route section.
class VWayPoint
{
public:
    int32_t kind = POINT_NOT_GIVEN;
    // Station name.
    std::wstring name;
    // Station code or switch number.
    std::wstring shortName;
    // Full text of a switch.
    std::wstring fullText;
    VWayCoord coord;
    // 0 binds at the start of the section, anything else at an operator mark.
    int32_t binding = 0;

    // The coordinate, ": " and what the point is; with the flag the binding
    // (" [метка оп.]" or " [нач.уч.]") follows.
    std::wstring GetText(bool withBinding) const;
    std::wstring GetShortText() const;
};

// Way coordinates compared by km, then by metre: -1, 0 or 1.
int CompareWayCoord(const VWayCoord& a, const VWayCoord& b);
