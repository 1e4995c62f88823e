// Track markers for coordinate correction: a km post, the start or end of a
// curve, an RFID tag or a GNSS position, with the coordinate where it lies
// and where its information came from; and the lists of such markers: the
// a-priori information carries two (built from its own records, read from
// the database of measured rides), a data set builds one from its ride.
//
// Markers are identified per kind (VCoordMarker::IsSame); a list keeps one
// marker per identity, the first added. The lists are sorted by coordinate
// once when built, so that the correction model searches them in order.
#pragma once

#include "baselib/date_time.h"

#include <cstdint>
#include <deque>
#include <string>

class VAprinfo;
class VDataSet;
class VIBDatabase;
class VMultiData;
class VUtf8Writer;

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

    // Whether the detected marker is the known one: same kind, and then km
    // posts and RFID tags by id alone; curve ends by an angle id within
    // MARKER_ANGLE_DIFFERENCE percent (relative), of the same sign and closer
    // than MARKER_IDENTIFICATION_DISTANCE; the GNSS kinds by id and a
    // great-circle distance below 30 m. Switches and unknown kinds never.
    static bool IsSame(const VCoordMarker& known, const VCoordMarker& detected);

    // The keyed form: the fields under prefix + "." + name. Reading takes 0
    // or an empty value for a missing key.
    void WriteKeys(VMultiData& data, const std::wstring& prefix) const;
    void ReadKeys(const VMultiData& data, const std::wstring& prefix);

    bool operator==(const VCoordMarker& other) const;
};

// The id of a curve end: the nearest integer of the angle (radians) × 10000.
int64_t CurveMarkerId(double angle);
// The id of a geographic position (radians): the whole seconds of arc of
// |latitude| in the upper 32 bits, those of |longitude| in the lower. 0 for a
// position that is not a finite angle of at most a full turn.
int64_t GeoMarkerId(double latitude, double longitude);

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
    // Appends the marker unless its kind is not enabled (IsMarkerTypeEnabled)
    // or a listed marker is the same (VCoordMarker::IsSame); true when added.
    bool Add(const VCoordMarker& marker);
    // Sorts by coordinate, ascending (stable).
    void Sort();

    size_t GetCount() const { return markers.size(); }
    bool IsLoaded() const { return loaded; }

    // From the a-priori records, source "паспорт", index -1 (a GNSS label
    // its position in the label list), timestamp now: the km starts, both
    // ends of every plan curve of the passport set, the RFID labels (id the
    // label's name in hexadecimal) and the GNSS labels; sorted, loaded.
    void BuildPassport(const VAprinfo& aprinfo);
    // The markers of the measured rides of the way from the database, source
    // "факт", newest ride first, so that the newest marker of an identity
    // stays; sorted, loaded. The codes are bound as statement parameters.
    // Errors of the database layer pass through, the list then not loaded.
    void LoadDbMarkers(VIBDatabase& database, const std::wstring& directionCode,
                       const std::wstring& wayCode);
    // The markers that a recorded ride shows: curve ends found in its
    // curvature, km posts marked by the operator, RFID tags read and
    // positions of the GPS receiver or the inertial system (as
    // COORDINATES_CORRECTION_SOURCE chooses), source "измерения", timestamp
    // the ride's date; sorted, loaded. A list already loaded stays as it is.
    // False, list untouched and reason set, when curves are to be searched
    // and no curve search is registered (find_curve.h).
    bool BuildFromDataSet(VDataSet& dataSet, std::wstring* reason = nullptr);

    // The keyed form: prefix + ".recCount", then every marker under
    // prefix + "." + its position. Reading replaces the list and marks it
    // loaded; a missing count reads as 0.
    void WriteKeys(VMultiData& data, const std::wstring& prefix) const;
    void ReadKeys(const VMultiData& data, const std::wstring& prefix);
    // One line per marker: its text, a blank and its timestamp
    // "dd.mm.yyyy hh:mm:ss".
    void WriteText(VUtf8Writer& writer) const;
};
