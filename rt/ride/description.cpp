/*
 * Writes and reads the two small key-value files of a ride folder. Both savers fill a VMultiData
 * and hand it to ExportWhole, which does the writing and logs a failure. The loaders that take an
 * index only work out the folder path and pass on to those that take a path. The key texts are the
 * whole contract between a saver and its loader, so a key has to change on both sides together.
 */
#include "rt/ride/description.h"

#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "calclib/options/multi_data.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{
// Export under a temporary name beside the file, then rename over it: the
// file is whole or the old one stays.
bool ExportWhole(const VMultiData& data, const VFileName& path)
{
    // The temporary name only adds a suffix to the full path, so both names lie in one folder and
    // the rename need not cross file systems.
    const std::wstring full = path.GetFullPath();
    const VFileName part(full + L".part");
    // Cleared so that a value left by some earlier call is not reported as the reason when Export
    // fails without setting errno; EIO then stands in.
    errno = 0;
    std::error_code ec;
    if (data.Export(part))
    {
        std::filesystem::rename(platform::ToNativePath(part.GetFullPath()),
                                platform::ToNativePath(full), ec);
        if (!ec)
            return true;
    }
    // A set ec means the rename failed; a clear one means the export did, so errno is consulted.
    // The text is taken before the removal below, which may change errno.
    const std::string reason = ec ? ec.message() : std::strerror(errno ? errno : EIO);
    std::error_code ignored;
    std::filesystem::remove(platform::ToNativePath(part.GetFullPath()), ignored);
    VLogMessage(1) << L"Ошибка записи файла " << full << L": " << ToWide(reason);
    return false;
}
} // namespace

bool SaveRideDescription(int64_t fileTime, int64_t rideTime, const std::wstring& source,
                         const std::wstring& routePath, const std::wstring& chief,
                         const std::wstring& road, int32_t dirType, int32_t rideKind,
                         uint64_t index)
{
    VMultiData data;
    data.SetTime(L"fileTime", VDateTime(fileTime));
    data.SetTime(L"rideTime", VDateTime(rideTime));
    data.SetString(L"src", source);
    data.SetString(L"dfxPath", routePath);
    data.SetString(L"chief", chief);
    data.SetString(L"road", road);
    data.SetInt(L"dirType", dirType);
    data.SetInt(L"typeOfTrail", rideKind);
    data.SetInt(L"rideIndex", static_cast<int64_t>(index));
    return ExportWhole(data, GetRideFilePath(index, L"descr"));
}

void LoadRideDescription(uint64_t& index, int64_t& fileTime, int64_t& rideTime,
                         std::wstring& source, std::wstring& routePath, std::wstring& chief,
                         std::wstring& road, int32_t& dirType, int32_t& rideKind)
{
    // The path is worked out from the incoming index before the callee runs, so overwriting the
    // same variable there does not affect which folder is read.
    LoadRideDescription(GetRideFolderPath(index), index, fileTime, rideTime, source, routePath,
                        chief, road, dirType, rideKind);
}

void LoadRideDescription(const std::wstring& folder, uint64_t& index, int64_t& fileTime,
                         int64_t& rideTime, std::wstring& source, std::wstring& routePath,
                         std::wstring& chief, std::wstring& road, int32_t& dirType,
                         int32_t& rideKind)
{
    VMultiData data;
    data.Import(GetRideFileIn(folder, L"descr"));
    fileTime = data.GetTime(L"fileTime").GetTime();
    rideTime = data.GetTime(L"rideTime").GetTime();
    source = data.GetString(L"src", L"");
    routePath = data.GetString(L"dfxPath", L"");
    chief = data.GetString(L"chief", L"");
    road = data.GetString(L"road", L"");
    dirType = static_cast<int32_t>(data.GetInt(L"dirType", 0));
    rideKind = static_cast<int32_t>(data.GetInt(L"typeOfTrail", 0));
    index = static_cast<uint64_t>(data.GetInt(L"rideIndex", 0));
}

bool VRtRideId::SaveToRideFolder(uint64_t index) const
{
    VMultiData data;
    data.SetString(L"machine", machineId);
    data.SetString(L"guid", guid);
    data.SetString(L"fragment", fragmentId);
    // No log line here, since ExportWhole has already written one.
    if (!ExportWhole(data, GetRideFilePath(index, L"ids")))
        return false;
    VLogMessage(4) << L"Сохранён ID: " << ToString() << L"; ride_index = " << index;
    return true;
}

void VRtRideId::LoadFromRideFolder(uint64_t index)
{
    LoadFromRideFolder(GetRideFolderPath(index));
}

void VRtRideId::LoadFromRideFolder(const std::wstring& folder)
{
    VMultiData data;
    // All three fields are assigned afterwards, so a missing file clears an identifier the object
    // held before.
    data.Import(GetRideFileIn(folder, L"ids"));
    machineId = data.GetString(L"machine", L"");
    guid = data.GetString(L"guid", L"");
    fragmentId = data.GetString(L"fragment", L"");
}
