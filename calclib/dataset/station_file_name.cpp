/*
 * Builds a recording file's name from texts set beforehand and a replaceable clock, trying
 * successive times until the folder has no file of that name.
 */
#include "calclib/dataset/station_file_name.h"

#include <chrono>

namespace
{

int64_t SystemSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

VStationFileName::VStationFileName() : VStationFileName(SystemSeconds) {}

// The parameter hides the member here and has been moved from, so the body must not call it.
VStationFileName::VStationFileName(Clock clock) : clock(std::move(clock))
{
    Reset();
}

void VStationFileName::Reset()
{
    roadCode.clear();
    stationCode.clear();
    stationName.clear();
    park.clear();
    track.clear();
    fileName.SetHomeFolder();
}

void VStationFileName::MakeUnique(const std::wstring& folder)
{
    // The road code is required although it does not appear in the name.
    if (roadCode.empty() || stationCode.empty() || track.empty())
        return;
    fileName.SetFolder(folder);
    // 64 bits: held in 32 the time turns negative in 2038, gives no base-36
    // digits, and every name would be the same.
    int64_t time = clock();
    for (;;)
    {
        fileName.SetName(L"St" + stationCode + L"_" + track + L"_" +
                         ToBase36(static_cast<uint64_t>(time)) + L".s5f");
        if (!fileName.Exists())
            return;
        ++time;
    }
}
