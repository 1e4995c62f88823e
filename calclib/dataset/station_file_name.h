// The name of a station-track recording file:
// "St" + station code + "_" + track + "_" + the time in base 36 + ".s5f",
// made unique in its folder by counting the time up one second at a time.
//
// The caller fills the texts from the track database (the station, park and
// track the operator chose) and reads the result from GetFileName. The time
// is a signed 64-bit number of seconds since 1970, so names stay distinct
// after 2038.
#pragma once

#include "baselib/file_name.h"

#include <cstdint>
#include <functional>
#include <string>

class VStationFileName
{
public:
    // Seconds since 1970-01-01.
    using Clock = std::function<int64_t()>;

    // The system clock; the file name points at the home folder.
    VStationFileName();
    explicit VStationFileName(Clock clock);

    // Empties the five texts; the file name becomes the home folder with an
    // empty name.
    void Reset();
    // Builds the name in the folder. Leaves everything unchanged when the
    // road code, the station code or the track is empty.
    void MakeUnique(const std::wstring& folder);

    void SetRoadCode(const std::wstring& value) { roadCode = value; }
    void SetStationCode(const std::wstring& value) { stationCode = value; }
    void SetStationName(const std::wstring& value) { stationName = value; }
    void SetPark(const std::wstring& value) { park = value; }
    void SetTrack(const std::wstring& value) { track = value; }
    const std::wstring& GetRoadCode() const { return roadCode; }
    const std::wstring& GetStationCode() const { return stationCode; }
    const std::wstring& GetStationName() const { return stationName; }
    const std::wstring& GetPark() const { return park; }
    const std::wstring& GetTrack() const { return track; }

    const VFileName& GetFileName() const { return fileName; }

private:
    VFileName fileName;
    std::wstring roadCode;
    std::wstring stationCode;
    std::wstring stationName;
    std::wstring park;
    std::wstring track;
    Clock clock;
};
