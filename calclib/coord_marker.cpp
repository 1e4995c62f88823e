/*
 * Turns a track marker into a line of log text, empties a marker list, and decides by kind whether
 * a marker takes part in coordinate correction. The text depends only on the marker's own fields.
 * The decision for RFID and GNSS kinds reads the shared detection options on each call, so a
 * changed option takes effect at the next call.
 */
#include "calclib/coord_marker.h"

#include "calclib/detect_options.h"

#include "baselib/singleton.h"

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
    // Stays null only on the paths that return from inside the switch, so swprintf below is never
    // given a null format.
    const wchar_t* format = nullptr;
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
        // The two extra %f need two more arguments, so a format with them must set position too.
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
    default:
        return std::wstring();
    }
    // The text shows the id as a 32-bit hexadecimal number.
    unsigned int shownId = static_cast<uint32_t>(id);
    wchar_t buffer[512];
    int n;
    // Latitude and longitude are held in radians: pi/4 prints as 45.000000.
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
    // Append does not touch this flag, so whoever refills the list has to set it again.
    loaded = false;
}

bool IsMarkerTypeEnabled(int32_t type)
{
    switch (type)
    {
    // Answered without the options, so these kinds work before the options are loaded.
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
