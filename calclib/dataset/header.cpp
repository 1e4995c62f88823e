// The data set's copy of the header information, its setters and queries,
// the start-position check and the creation of a new measurement file.
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/header_fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace
{
// Put and Get copy the structure's raw bytes, so its size is part of the file format: the ride
// date at offset 72 has to end at 88, where the road number begins.
static_assert(sizeof(VDateTime) == 16);

// The UTF-8 form of the text in a field of the given width: at most
// width - 1 bytes, never ending inside a character, the rest of the field
// zeroed (so the text is NUL-terminated).
void PutHeaderText(std::array<uint8_t, DATA_SET_HEADER_SIZE>& header, size_t offset, size_t width,
                   const std::wstring& text)
{
    const std::string utf8 = ToUtf8(text);
    size_t n = std::min(utf8.size(), width - 1);
    // A text cut short backs up to a character boundary. With width 4, "12П" is 4 bytes in UTF-8
    // and n starts at 3; byte 3 is the second half of the letter, so n drops to 2 and the field
    // holds "12" and two zeros.
    if (n < utf8.size())
        while (n > 0 && (static_cast<uint8_t>(utf8[n]) & 0xC0) == 0x80)
            --n;
    uint8_t* field = header_field::Field(header, offset);
    std::memset(field, 0, width);
    std::memcpy(field, utf8.data(), n);
}

// The first value of the scan that is not 0 (a NaN included), at most 1000
// values from the first frame forwards or from the last backwards.
template <class T> bool ScanStart(const std::vector<T>& values, bool forward, double& found)
{
    const size_t n = std::min<size_t>(values.size(), header_field::START_POSITION_FRAMES);
    for (size_t k = 0; k < n; ++k)
    {
        // Backwards, k = 0 is the last value; with 5000 values the scan ends at index 4000.
        const T v = forward ? values[k] : values[values.size() - 1 - k];
        if (!(v == 0))
        {
            found = static_cast<double>(v);
            return true;
        }
    }
    return false;
}

// 1 from the GNSS, 2 from the gyroscope, 0 when neither has a value.
int FindStartValue(const VTemplateParameter<double>& gnss, const VParameter& gyro, bool forward,
                   double& value)
{
    // A GNSS value wins wherever in its scan it lies, even if the gyroscope has one nearer the
    // ride's start.
    if (ScanStart(gnss.GetValues(), forward, value))
        return 1;
    if (gyro.GetCount() > 0 && ScanStart(gyro.GetValues(), forward, value))
        return 2;
    return 0;
}

// Any source but 1 reads as the gyroscope, so the caller must rule out 0 first.
std::wstring SourceName(int source)
{
    return source == 1 ? L"GPS" : L"гироскоп";
}

// Example: 0.5 radians gives 28.648.
std::wstring Degrees(double radians)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%.3f", radians * 180.0 / std::numbers::pi);
    return text;
}
} // namespace

// CheckStartGeoPosition chooses the end of the data to scan by the sign of this value, so the
// direction has to be set before that check.
void VDataSet::SetMoveDirection(int8_t direction)
{
    header_field::Put<int8_t>(header, header_field::MOVE_DIRECTION, direction);
}

void VDataSet::SetRideDate(const VDateTime& time)
{
    header_field::Put<VDateTime>(header, header_field::RIDE_DATE, time);
}

void VDataSet::SetVps(const std::wstring& text)
{
    PutHeaderText(header, header_field::VPS_TEXT, 16, text);
}

void VDataSet::SetSource(const std::wstring& text)
{
    PutHeaderText(header, header_field::SOURCE_TEXT, 256, text);
}

// The direction code and the way name are both required; without either one the header stays as it
// was. An empty direction name or stretch leaves the stored text in place instead of clearing it.
bool VDataSet::SetWayInfo(const std::wstring& dirCode, const std::wstring& wayName,
                          const std::wstring& dirName, const std::wstring& stretch)
{
    if (dirCode.empty() || wayName.empty())
        return false;
    // The way is identified by texts from here on, so the numeric identifiers and the second text
    // identifier are zeroed; otherwise they would go on describing the earlier way.
    header_field::Put<int32_t>(header, header_field::DIRECTION_NUMBER, 0);
    header_field::Put<int32_t>(header, header_field::SECOND_ID, 0);
    std::memset(header_field::Field(header, header_field::SECOND_ID_TEXT), 0, 16);
    PutHeaderText(header, header_field::DIRECTION_CODE, 16, dirCode);
    // The same name goes into two widths: at most 3 bytes here and 31 in the next field. A
    // Cyrillic letter takes 2 bytes, so the short field has room for just one.
    PutHeaderText(header, header_field::SHORT_WAY_NAME, 4, wayName);
    PutHeaderText(header, header_field::WAY_NAME, 32, wayName);
    if (!dirName.empty())
        PutHeaderText(header, header_field::DIRECTION_NAME, 256, dirName);
    if (!stretch.empty())
        PutHeaderText(header, header_field::STRETCH_TEXT, 256, stretch);
    return true;
}

void VDataSet::SetRoadCode(const std::wstring& text)
{
    header_field::Put<int32_t>(header, header_field::ROAD_NUMBER, 0);
    PutHeaderText(header, header_field::ROAD_CODE, 16, text);
}

void VDataSet::SetDirType(int8_t value)
{
    header_field::Put<uint8_t>(header, header_field::DIR_TYPE_SET, 1);
    header_field::Put<int8_t>(header, header_field::DIR_TYPE, value);
}

void VDataSet::SetTrailType(int8_t value)
{
    header_field::Put<int8_t>(header, header_field::TRAIL_TYPE, value);
}

// The structure is copied as it lies in memory and has to fit the 20 bytes between offset 929 and
// the next field at 949.
void VDataSet::SetWayCoordRange(const VWaySection& range)
{
    header_field::Put<VWaySection>(header, header_field::WAY_RANGE, range);
}

void VDataSet::SetCarInfo(const std::wstring& vps, const std::wstring& vpsNumber,
                          const std::wstring& vpsForsat, const std::wstring& vpsVendor,
                          const std::wstring& vpsModel, const std::wstring& chief,
                          const std::wstring& accompanied)
{
    fileInfo.SetVps(vps);
    fileInfo.SetVpsNumber(vpsNumber);
    fileInfo.SetVpsForsat(vpsForsat);
    fileInfo.SetVpsVendor(vpsVendor);
    fileInfo.SetVpsModel(vpsModel);
    fileInfo.SetChief(chief);
    fileInfo.SetAccompanied(accompanied);
    MarkChanged(190);
}

void VDataSet::SetProgVersion()
{
    fileInfo.SetProgVersion(GetVersionString());
    MarkChanged(190);
}

void VDataSet::SetIds(const std::wstring& machineId, const std::wstring& sessionId,
                      const std::wstring& rideId)
{
    fileInfo.SetMachineId(machineId);
    fileInfo.SetSessionId(sessionId);
    fileInfo.SetRideId(rideId);
}

void VDataSet::SetDfxPath(const std::wstring& path)
{
    fileInfo.Set(VHeaderAddon::KEY_DFX_PATH, path);
}

// Looks for latitude and longitude separately, so they may come from different sources, and the
// text names the source of each. The header changes only when both are found; otherwise the
// earlier start position stays and the text says what is missing. A direction of 0 scans from the
// end, like a negative one.
bool VDataSet::CheckStartGeoPosition(std::wstring& text)
{
    const bool forward = GetMoveDirection() > 0;
    double latitude = 0, longitude = 0;
    const int latitudeSource = FindStartValue(gpsLatitude, GetParameter(52), forward, latitude);
    const int longitudeSource = FindStartValue(gpsLongitude, GetParameter(53), forward, longitude);
    if (latitudeSource && longitudeSource)
    {
        // The position is stored in both precisions, and the two forms have to be updated together
        // because GetStartLongitude can read either. Between 0.5 and 1 radian a float moves in
        // steps of about 6e-8, roughly 0.4 m along a meridian, which the double avoids.
        header_field::Put<float>(header, header_field::START_LATITUDE_FLOAT,
                                 static_cast<float>(latitude));
        header_field::Put<float>(header, header_field::START_LONGITUDE_FLOAT,
                                 static_cast<float>(longitude));
        header_field::Put<double>(header, header_field::START_LATITUDE, latitude);
        header_field::Put<double>(header, header_field::START_LONGITUDE, longitude);
        text = L"Источник данных географических к-т начала поездки: широта - " +
               SourceName(latitudeSource) + L" (" + Degrees(latitude) + L"); долгота - " +
               SourceName(longitudeSource) + L" (" + Degrees(longitude) + L")";
        return true;
    }
    if (latitudeSource)
        text = L"В файле отсутствуют измерения долготы";
    else if (longitudeSource)
        text = L"В файле отсутствуют измерения широты";
    else
        text = L"В файле отсутствуют измерения широты и долготы";
    return false;
}

int VDataSet::GetMoveDirection() const
{
    return header_field::Get<int8_t>(header, header_field::MOVE_DIRECTION);
}

// The double has priority; the float serves headers where the double is 0. A result of 0 means
// that neither field holds a longitude.
double VDataSet::GetStartLongitude() const
{
    const double value = header_field::Get<double>(header, header_field::START_LONGITUDE);
    if (value != 0)
        return value;
    return header_field::Get<float>(header, header_field::START_LONGITUDE_FLOAT);
}

VDateTime VDataSet::GetRideDate() const
{
    return header_field::Get<VDateTime>(header, header_field::RIDE_DATE);
}

// Success is judged by whether the file is open after the call. On failure the message names the
// path and the creation time in the header is left alone; on success the time is set in the header
// copy only, and nothing is written to the file here.
bool VDataSet::CreateFile(const VFileName& name)
{
    const std::wstring path = name.GetFullPath();
    file.Open(path, 3);
    if (!file.IsOpen())
    {
        message = L"Не удалось создать файл (" + path + L")";
        return false;
    }
    VDateTime now;
    now.SetCurrentTime();
    header_field::Put<VDateTime>(header, header_field::CREATION_TIME, now);
    message.clear();
    return true;
}
