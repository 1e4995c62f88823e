// Track markers for coordinate correction: a km post, the start or end of a
// curve, an RFID tag or a GNSS position, with the coordinate where it lies
// and where its information came from; and the list of such markers that the
// a-priori information carries (insertion order, plus a loaded flag).
#pragma once

#include "baselib/date_time.h"

#include <cstdint>
#include <deque>
#include <string>

class VCoordMarker
{
public:
    // Kinds (type).
    static constexpr int32_t KM_POST = 1;
    static constexpr int32_t CURVE_START = 2;
    static constexpr int32_t CURVE_END = 3;
    static constexpr int32_t SWITCH = 4;
    static constexpr int32_t RFID = 5;
    static constexpr int32_t LATITUDE = 6;
    static constexpr int32_t LONGITUDE = 7;
    static constexpr int32_t GNSS = 8;

    int64_t index = -1; // frame index in a data set; -1 when not tied to a frame
    double abscoord = 0.0;
    int64_t id = 0; // identity within its kind
    int32_t type = 0;
    double latitude = 0.0; // radians
    double longitude = 0.0;
    VDateTime timestamp;
    // "паспорт", "факт" or "измерения".
    std::wstring source;

    VCoordMarker() = default;
    VCoordMarker(int64_t index, double abscoord, int64_t id, int32_t type, double latitude,
                 double longitude, const VDateTime& timestamp, const std::wstring& source);

    // The description of the marker for logs ("км столб 0x1f с координатой
    // 1200 м"); the id in hexadecimal (its low 32 bits), the coordinate in
    // whole metres, positions in degrees. Empty for an unknown kind.
    std::wstring GetText() const;
};

// Whether coordinate correction takes markers of the kind: km posts and
// curve ends always; RFID tags when COORDINATES_CORRECTION_RFID is not "Нет",
// the three GNSS kinds when COORDINATES_CORRECTION_GPS is not "Нет" (the
// process-wide detection options, which must be loaded for those kinds);
// switches and unknown kinds never.
bool IsMarkerTypeEnabled(int32_t type);

class VMarkerList
{
public:
    std::deque<VCoordMarker> markers;
    // True once the list was filled; false after Clear.
    bool loaded = false;

    void Clear();
    // Appends the marker as it is.
    void Append(const VCoordMarker& marker) { markers.push_back(marker); }

    size_t GetCount() const { return markers.size(); }
    bool IsLoaded() const { return loaded; }
};
