/*
 * Gives track markers their ids, identity test, log text and keyed storage, and fills a marker
 * list from the a-priori records or from stored keys. Where a kind has no number of its own,
 * CurveMarkerId or GeoMarkerId first makes an id from angles in radians. Add then asks the
 * detection options whether the kind is taken and IsSame whether the marker is already listed, so
 * those options must be loaded before RFID or position markers are added. Sorting comes last, once
 * every source has been appended. Reading stored keys goes past these checks and restores a list
 * as it was written.
 */
#include "calclib/live/coord_marker.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "baselib/utf8_writer.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <numbers>

VCoordMarker::VCoordMarker(int64_t index, double abscoord, int64_t id, int32_t type,
                           double latitude, double longitude, const VDateTime& timestamp,
                           const std::wstring& source)
    : index(index), abscoord(abscoord), id(id), type(type), latitude(latitude),
      longitude(longitude), timestamp(timestamp), source(source)
{
}

std::wstring VCoordMarker::GetText() const
{
    const wchar_t* format = nullptr;
    // Set together with the formats that hold two %f. It chooses the swprintf call below, and a
    // format with four conversions given only two arguments would be undefined behaviour.
    bool position = false;
    switch (type)
    {
    case KM_POST:
        format = L"км столб 0x%x с координатой %0.0f м";
        break;
    case CURVE_START:
        format = L"начало кривой 0x%x с координатой %0.0f м";
        break;
    case CURVE_END:
        format = L"конец кривой 0x%x с координатой %0.0f м";
        break;
    case SWITCH:
        return L"стрелка";
    case RFID:
        format = L"Метка RFID 0x%x с координатой %0.0f м";
        break;
    case LATITUDE:
        format = L"Широта 0x%x с координатой %0.0f м [%f %f]";
        position = true;
        break;
    case LONGITUDE:
        format = L"Долгота 0x%x с координатой %0.0f м [%f %f]";
        position = true;
        break;
    case GNSS:
        format = L"ГНСС 0x%x с координатой %0.0f м [%f %f]";
        position = true;
        break;
    // Returning here keeps a null format from reaching swprintf.
    default:
        return std::wstring();
    }
    // The text shows the id as a 32-bit hexadecimal number.
    unsigned int shownId = static_cast<uint32_t>(id);
    wchar_t buffer[512];
    // swprintf returns a negative number when the text does not fit, not the length needed as
    // snprintf does, so there would be no size to retry with.
    int n;
    if (position)
        n = std::swprintf(buffer, std::size(buffer), format, shownId, abscoord,
                          latitude * 180.0 / std::numbers::pi,
                          longitude * 180.0 / std::numbers::pi);
    else
        n = std::swprintf(buffer, std::size(buffer), format, shownId, abscoord);
    // A coordinate too large for the buffer cannot come from a real way.
    return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

void VMarkerList::Clear()
{
    markers.clear();
    // Must go with the markers: BuildFromDataSet returns success at once while this is true, so an
    // emptied list would stay empty.
    loaded = false;
}

bool IsMarkerTypeEnabled(int32_t type)
{
    switch (type)
    {
    // Answered without touching the options, so km posts and curve ends work before any detection
    // options are loaded.
    case VCoordMarker::KM_POST:
    case VCoordMarker::CURVE_START:
    case VCoordMarker::CURVE_END:
        return true;
    case VCoordMarker::RFID:
        return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .UseCoordinatesCorrectionRfid();
    case VCoordMarker::LATITUDE:
    case VCoordMarker::LONGITUDE:
    case VCoordMarker::GNSS:
        return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
            .UseCoordinatesCorrectionGps();
    default:
        return false;
    }
}

bool VCoordMarker::IsSame(const VCoordMarker& known, const VCoordMarker& detected)
{
    // Ids are unique only within a kind: km 5 and RFID tag 5 are different things.
    if (known.type != detected.type)
        return false;
    switch (known.type)
    {
    case KM_POST:
    case RFID:
        return known.id == detected.id;
    case CURVE_START:
    case CURVE_END:
    {
        // The id of a curve end is only its angle, which several curves may share, so nearness
        // along the way must hold as well.
        const double a = static_cast<double>(known.id);
        const double b = static_cast<double>(detected.id);
        // The sign tells the side to which the curve turns: 5236 and -5236 are different curves.
        // An id of 0 matches nothing, not even another 0.
        const bool sameSign = (a > 0 && b > 0) || (a < 0 && b < 0);
        // Ids of opposite sign or zero never meet here, so a + b is not 0.
        return sameSign && RelativeDifference(a, b) < MARKER_ANGLE_DIFFERENCE::Instance().value &&
               std::fabs(known.abscoord - detected.abscoord) <
                   MARKER_IDENTIFICATION_DISTANCE::Instance().value;
    }
    case LATITUDE:
    case LONGITUDE:
    case GNSS:
        // A second of latitude spans about 31 m and the id drops the signs of the angles, so equal
        // ids alone do not prove one place. Points a metre apart on two sides of a whole second
        // have different ids and are not the same.
        return known.id == detected.id && GeoDistance(known.latitude, known.longitude,
                                                      detected.latitude, detected.longitude) < 30.0;
    default:
        return false;
    }
}

bool VCoordMarker::operator==(const VCoordMarker& other) const
{
    // Exact comparison of every field, unlike IsSame: two sightings of one post differ here, and a
    // marker with a NaN coordinate does not even equal itself.
    return index == other.index && abscoord == other.abscoord && id == other.id &&
           type == other.type && latitude == other.latitude && longitude == other.longitude &&
           timestamp == other.timestamp && source == other.source;
}

namespace
{
std::wstring Key(const std::wstring& prefix, const wchar_t* name)
{
    // An empty prefix gives the bare name, without a leading dot.
    return prefix.empty() ? std::wstring(name) : prefix + L"." + name;
}

// Whole seconds of arc of |a| (radians), from whole degrees, minutes and
// seconds, each truncated.
int64_t WholeSeconds(double a)
{
    // 55.7558 degrees is 55° 45' 20" and gives 198000 + 2700 + 20 = 200720. The sign is lost, so
    // south and north share a value.
    const double degrees = std::fabs(a) * 180.0 / std::numbers::pi;
    const double d = std::floor(degrees);
    const double minutes = (degrees - d) * 60.0;
    const double m = std::floor(minutes);
    const double s = std::floor((minutes - m) * 60.0);
    return static_cast<int64_t>(d) * 3600 + static_cast<int64_t>(m) * 60 + static_cast<int64_t>(s);
}

bool IsAngle(double a)
{
    // Guards the integer casts in WholeSeconds: a full turn is 360 * 3600 = 1296000 seconds, which
    // fits the 32 bits of each id half, while casting NaN or infinity would be undefined.
    return std::isfinite(a) && std::fabs(a) <= 2 * std::numbers::pi;
}
} // namespace

int64_t CurveMarkerId(double angle)
{
    // A turn of 30 degrees is 0.5236 rad and gives 5236, or -5236 to the other side. Angles below
    // 0.00005 rad round to 0.
    const double scaled = std::round(angle * 10000.0);
    // A curve turns by less than a full circle; anything else has no id.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15)
        return 0;
    return static_cast<int64_t>(scaled);
}

int64_t GeoMarkerId(double latitude, double longitude)
{
    // A valid position less than a second from latitude 0 and longitude 0 gets 0 too, so the id
    // alone does not prove a bad position.
    if (!IsAngle(latitude) || !IsAngle(longitude))
        return 0;
    // Latitude 55° 45' 20" and longitude 37° 37' 4" give 200720 in the upper half and 135424 in
    // the lower. GetText prints the low 32 bits, hence only the longitude half.
    const uint64_t upper = static_cast<uint64_t>(WholeSeconds(latitude)) << 32;
    const uint64_t lower = static_cast<uint64_t>(WholeSeconds(longitude)) & 0xffffffffu;
    return static_cast<int64_t>(upper | lower);
}

void VCoordMarker::WriteKeys(VMultiData& data, const std::wstring& prefix) const
{
    // These names are the stored format and must match ReadKeys: a renamed key would silently read
    // as 0 or empty from blocks already written.
    data.SetInt(Key(prefix, L"index"), index);
    data.SetDouble(Key(prefix, L"abscoord"), abscoord);
    data.SetInt(Key(prefix, L"id"), id);
    data.SetInt(Key(prefix, L"type"), type);
    data.SetDouble(Key(prefix, L"latitude"), latitude);
    data.SetDouble(Key(prefix, L"longitude"), longitude);
    data.SetTime(Key(prefix, L"timestamp"), timestamp);
    data.SetString(Key(prefix, L"source"), source);
}

void VCoordMarker::ReadKeys(const VMultiData& data, const std::wstring& prefix)
{
    index = data.GetInt(Key(prefix, L"index"), 0);
    abscoord = data.GetDouble(Key(prefix, L"abscoord"), 0.0);
    id = data.GetInt(Key(prefix, L"id"), 0);
    // Any number is accepted; for an unknown kind GetText is empty and IsSame false.
    type = static_cast<int32_t>(data.GetInt(Key(prefix, L"type"), 0));
    latitude = data.GetDouble(Key(prefix, L"latitude"), 0.0);
    longitude = data.GetDouble(Key(prefix, L"longitude"), 0.0);
    timestamp = data.GetTime(Key(prefix, L"timestamp"));
    source = data.GetString(Key(prefix, L"source"), std::wstring());
}

bool VMarkerList::Add(const VCoordMarker& marker)
{
    if (!IsMarkerTypeEnabled(marker.type))
        return false;
    // Scans the whole list for each marker, so the list need not be sorted yet, but the cost of a
    // build grows with the square of its length.
    for (const VCoordMarker& listed : markers)
        if (VCoordMarker::IsSame(listed, marker))
            return false;
    markers.push_back(marker);
    return true;
}

void VMarkerList::Sort()
{
    // Markers with equal coordinates keep the order they were added in. The comparison is a valid
    // ordering only while no coordinate is NaN.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const VCoordMarker& a, const VCoordMarker& b)
                     { return a.abscoord < b.abscoord; });
}

void VMarkerList::BuildPassport(const VAprinfo& aprinfo)
{
    // Taken once, so that all markers of one build carry the same timestamp. The list is not
    // cleared first: markers already in it stay and win over equal passport ones.
    VDateTime now;
    now.SetCurrentTime();
    const std::wstring source = L"паспорт";
    for (size_t i = 0; i < aprinfo.kmList.GetCount(); ++i)
    {
        const VAprinfoKmRecord& km = aprinfo.kmList.GetItem(i);
        Add(VCoordMarker(-1, km.base, km.km, VCoordMarker::KM_POST, 0, 0, now, source));
    }
    const auto& curves = aprinfo.crvPassport.curvePlanList;
    for (size_t i = 0; i < curves.GetCount(); ++i)
    {
        const VAprinfoPlanCurve& curve = curves.GetItem(i);
        // The records that fill the gaps between curves are straight track.
        if (!curve.isThere)
            continue;
        const int64_t id = CurveMarkerId(curve.GetAngle() * std::numbers::pi / 180.0);
        // Both ends share the id, and the kind tells them apart.
        Add(VCoordMarker(-1, curve.base, id, VCoordMarker::CURVE_START, 0, 0, now, source));
        Add(VCoordMarker(-1, curve.end, id, VCoordMarker::CURVE_END, 0, 0, now, source));
    }
    for (size_t i = 0; i < aprinfo.rfidList.GetCount(); ++i)
    {
        // wcstoull also accepts a 0x prefix, so "1F" and "0x1F" both give 31. A name that starts
        // with no hexadecimal digit gives 0, and more than 64 bits gives the largest value, stored
        // as -1.
        const VAprinfoRFID& label = aprinfo.rfidList.GetItem(i);
        // A name that is no hexadecimal number reads as far as it is one.
        const int64_t id = static_cast<int64_t>(std::wcstoull(label.name.c_str(), nullptr, 16));
        Add(VCoordMarker(-1, label.coord, id, VCoordMarker::RFID, 0, 0, now, source));
    }
    for (size_t k = 0; k < aprinfo.gnssList.GetCount(); ++k)
    {
        const VAprinfoGNSSLabel& label = aprinfo.gnssList.GetItem(k);
        const double latitude = label.latitude * std::numbers::pi / 180.0;
        const double longitude = label.longitude * std::numbers::pi / 180.0;
        if (!IsAngle(latitude) || !IsAngle(longitude))
            continue;
        // k counts the skipped labels too, so that the index still finds the label in gnssList.
        Add(VCoordMarker(static_cast<int64_t>(k), label.coord, GeoMarkerId(latitude, longitude),
                         VCoordMarker::GNSS, latitude, longitude, now, source));
    }
    // The four sources were appended one after another, so only now can the list be put in order.
    Sort();
    loaded = true;
}

void VMarkerList::WriteKeys(VMultiData& data, const std::wstring& prefix) const
{
    data.SetInt(Key(prefix, L"recCount"), static_cast<int64_t>(markers.size()));
    for (size_t i = 0; i < markers.size(); ++i)
        markers[i].WriteKeys(data, MakeRecordKey(prefix, i, L""));
}

void VMarkerList::ReadKeys(const VMultiData& data, const std::wstring& prefix)
{
    markers.clear();
    // Every marker written has keys of its own: a count beyond the tree's
    // size comes from a damaged block and is cut to it.
    const int64_t count = std::min<int64_t>(data.GetInt(Key(prefix, L"recCount"), 0),
                                            static_cast<int64_t>(data.GetCount()));
    // A negative count runs no pass and leaves an empty list that still counts as loaded.
    for (int64_t i = 0; i < count; ++i)
    {
        const std::wstring markerPrefix = MakeRecordKey(prefix, static_cast<uint64_t>(i), L"");
        VCoordMarker marker;
        marker.ReadKeys(data, markerPrefix);
        // Neither Add nor Sort runs here: markers return in the order written, whatever kinds the
        // present options enable.
        markers.push_back(marker);
    }
    loaded = true;
}

void VMarkerList::WriteText(VUtf8Writer& writer) const
{
    for (const VCoordMarker& marker : markers)
        writer << marker.GetText() << L" " << marker.timestamp.RuDateTimeW(2) << VNewLines();
}
