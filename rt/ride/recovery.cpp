#include "rt/ride/recovery.h"

#include "rt/ride/convert.h"
#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/platform/process.h"
#include "baselib/text.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{
// A decimal number as the store writes it: digits only, no leading zero.
bool ParseRecoveryNumber(std::string_view text, uint64_t& value)
{
    return ParseDecimal<char>(text, UINT64_MAX, value) && (text.size() == 1 || text[0] != '0');
}

// "lavesta.<pid>.<index>" or "lavesta.<pid>.<index>.<n>" with n from 1.
bool ParseOrphanFolderName(std::string_view name, VOrphanedRideFolder& folder)
{
    const std::string_view prefix = "lavesta.";
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    std::vector<std::string_view> parts;
    for (size_t dot; (dot = name.find('.')) != std::string_view::npos;)
    {
        parts.push_back(name.substr(0, dot));
        name.remove_prefix(dot + 1);
    }
    parts.push_back(name);
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    if (!ParseRecoveryNumber(parts[0], folder.processId) ||
        !ParseRecoveryNumber(parts[1], folder.index))
        return false;
    folder.aside = 0;
    if (parts.size() == 3 && (!ParseRecoveryNumber(parts[2], folder.aside) || folder.aside == 0))
        return false;
    return true;
}

bool IsRideFolderOwnerRunning(uint64_t processId)
{
    if (processId == static_cast<uint64_t>(platform::GetProcessId()))
        return false;
    return processId <= static_cast<uint64_t>(LONG_MAX) &&
           IsRunningThisProgram(static_cast<long>(processId));
}
} // namespace

std::vector<VOrphanedRideFolder> FindOrphanedRideFolders()
{
    namespace fs = std::filesystem;
    std::vector<VOrphanedRideFolder> out;
    const fs::path temp =
        platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    std::error_code ec;
    fs::directory_iterator it(temp, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        VOrphanedRideFolder folder;
        if (!ParseOrphanFolderName(it->path().filename().string(), folder))
            continue;
        std::error_code sec;
        if (!fs::is_directory(fs::symlink_status(it->path(), sec)))
            continue;
        if (IsRideFolderOwnerRunning(folder.processId))
            continue;
        folder.path = platform::FromNativePath(it->path());
        out.push_back(folder);
    }
    std::sort(out.begin(), out.end(),
              [](const VOrphanedRideFolder& a, const VOrphanedRideFolder& b) {
                  return std::tie(a.processId, a.index, a.aside) <
                         std::tie(b.processId, b.index, b.aside);
              });
    return out;
}

std::vector<VRecoveredRide> RecoverOrphanedRides(const std::wstring& targetFolder,
                                                 const std::wstring& fallbackFolder)
{
    std::vector<VRecoveredRide> out;
    for (const VOrphanedRideFolder& orphan : FindOrphanedRideFolders())
    {
        const bool finished = GetRideFileIn(orphan.path, L"flag_finalized").Exists();
        VLogMessage(2) << (finished ? L"Найдена временная папка несохранённой поездки: "
                                    : L"Найдена временная папка прерванной поездки: ")
                       << orphan.path;
        VRecoveredRide ride;
        ride.folder = orphan.path;
        VFileName file;
        std::wstring text;
        // A fault in one folder keeps that folder and never stops the start.
        try
        {
            ride.written = WriteFile(orphan.path, file, targetFolder, fallbackFolder, ride.frames,
                                     text, nullptr);
        }
        catch (const VException& e)
        {
            text = e.GetFullText();
        }
        catch (const std::exception& e)
        {
            text = ToWide(e.what());
        }
        ride.file = file.GetFullPath();
        if (ride.written)
        {
            VLogMessage(3) << L"Записан файл: " << ride.file << L" [" << ride.frames << L" кадров]";
            RemoveRideFolderAt(orphan.path);
        }
        else
        {
            VLogMessage(1) << L"Сбой при записи файла: " << ride.file
                           << (text.empty() ? L"" : L" (" + text + L")");
            VLogMessage(1) << L"Временная папка поездки сохранена: " << orphan.path;
        }
        out.push_back(ride);
    }
    return out;
}
