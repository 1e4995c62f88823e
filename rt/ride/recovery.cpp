/*
 * Turns ride folders left in the temp folder by ended processes into measurement files and words
 * the result for the operator. RecoverOrphanedRides takes the lock, lets FindOrphanedRideFolders
 * scan the temp folder, and gives the folders found to WriteFile one at a time. What one start
 * tells the next about a folder lies in its name: a name that ParseOrphanFolderName accepts is
 * tried again, any other is left alone. A folder is therefore removed, renamed, or left as it is
 * according to how its conversion ended, and the returned records feed DescribeRecoveredRides.
 */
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
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>


namespace
{
// A decimal number as the store writes it: digits only, no leading zero.
bool ParseRecoveryNumber(std::string_view text, uint64_t& value)
{
    // The size test lets a plain "0" through while "07" is refused, so each number has just one
    // accepted spelling.
    return ParseDecimal<char>(text, UINT64_MAX, value) && (text.size() == 1 || text[0] != '0');
}

// "lavesta.<pid>.<index>" or "lavesta.<pid>.<index>.<n>" with n from 1.
bool ParseOrphanFolderName(std::string_view name, VOrphanedRideFolder& folder)
{
    // The lock file "lavesta.recovery.lock" passes this prefix too; it is refused later because
    // "recovery" is not a number.
    const std::string_view prefix = "lavesta.";
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    std::vector<std::string_view> parts;
    // Cuts at each dot; the piece after the last dot is added below the loop. "412.0.2" gives
    // "412", "0" and "2", while "412.0.kept" gives three parts of which the last fails as a
    // number, which keeps set-aside folders out of the conversion.
    for (size_t dot; (dot = name.find('.')) != std::string_view::npos;)
    {
        parts.push_back(name.substr(0, dot));
        name.remove_prefix(dot + 1);
    }
    parts.push_back(name);
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    // A refusal may leave folder partly filled, so the caller must drop it when the result is
    // false.
    if (!ParseRecoveryNumber(parts[0], folder.processId) ||
        !ParseRecoveryNumber(parts[1], folder.index))
        return false;
    // Zero means "not moved aside", which is why a written ".0" is refused below: it would look
    // the same as the plain folder.
    folder.aside = 0;
    if (parts.size() == 3 && (!ParseRecoveryNumber(parts[2], folder.aside) || folder.aside == 0))
        return false;
    return true;
}

// Renames a folder of this process's id that stays for the next start to
// "lavesta.<pid>.<index>.<n>", a name the next start converts and this
// process's rides never take; the path it is at afterwards.
std::wstring MoveOwnFolderAside(const VOrphanedRideFolder& orphan)
{
    std::error_code ec;
    const std::optional<std::filesystem::path> target =
        platform::RenameAside(platform::ToNativePath(orphan.path), ec);
    if (!target)
    {
        VLogMessage(1) << L"Не удалось переименовать папку поездки " << orphan.path << L": "
                       << ToWide(ec.message());
        // The folder is still at its old path, so the caller gets a valid location in either case.
        return orphan.path;
    }
    return platform::FromNativePath(*target);
}

// The exclusive lock of the conversion of orphans, held while it lives.
class VRecoveryLock
{
public:
    VRecoveryLock()
        : path(VFileName(VFolders::Instance().GetTempFolder(), L"lavesta.recovery.lock")
                   .GetFullPath()),
          lock(platform::ToNativePath(path))
    {
        // An open error is logged and the constructor returns normally, so the start goes on
        // without the lock instead of failing.
        if (lock.GetOpenError() != 0)
        {
            VLogMessage(1) << L"Не удалось открыть файл блокировки " << path << L": "
                           << ToWide(std::error_code(lock.GetOpenError(), std::generic_category())
                                         .message());
            return;
        }
        if (lock.IsLocked())
            return;
        // Logged before Wait, which may block for as long as the other process is converting.
        VLogMessage(2) << L"Временные папки поездок обрабатывает другой экземпляр программы; "
                          L"ожидание";
        lock.Wait();
    }

private:
    // Must stay declared before lock: members are initialised in this order, and lock is opened
    // from path.
    std::wstring path;
    platform::VFileLock lock;
};

bool IsRideFolderOwnerRunning(uint64_t processId)
{
    // This process does run this program, so without this early answer a leftover bearing its id
    // would count as owned and never be converted.
    if (processId == static_cast<uint64_t>(platform::GetProcessId()))
        return false;
    // The id was parsed as 64 bits. One beyond LONG_MAX would change in the cast and could name
    // some other process; it is taken to have no owner instead.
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
    // Errors go to ec rather than being thrown: a temp folder that cannot be opened gives an empty
    // list, and a failure midway ends the scan with the folders found so far.
    for (; !ec && it != end; it.increment(ec))
    {
        VOrphanedRideFolder folder;
        if (!ParseOrphanFolderName(it->path().filename().string(), folder))
            continue;
        std::error_code sec;
        // symlink_status does not follow links, so a link to a folder is skipped, as is an entry
        // whose status cannot be read.
        if (!fs::is_directory(fs::symlink_status(it->path(), sec)))
            continue;
        if (IsRideFolderOwnerRunning(folder.processId))
            continue;
        folder.path = platform::FromNativePath(it->path());
        out.push_back(folder);
    }
    // Directory order is unspecified. The numbers are compared as numbers, so index 2 comes before
    // index 10.
    std::sort(out.begin(), out.end(),
              [](const VOrphanedRideFolder& a, const VOrphanedRideFolder& b) {
                  return std::tie(a.processId, a.index, a.aside) <
                         std::tie(b.processId, b.index, b.aside);
              });
    return out;
}

std::vector<VRecoveredRide> RecoverOrphanedRides(const std::wstring& targetFolder,
                                                 const std::wstring& fallbackFolder,
                                                 const VRecoveryStep& step)
{
    std::vector<VRecoveredRide> out;
    // The temp folder may not exist yet: the lock file lives in it.
    {
        std::error_code ec;
        std::filesystem::create_directories(
            platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()), ec);
    }
    // Taken before the search and held until the function returns. A list made before the wait
    // could name folders that the other process has since removed or renamed.
    const VRecoveryLock lock;
    const std::vector<VOrphanedRideFolder> orphans = FindOrphanedRideFolders();
    for (size_t number = 0; number < orphans.size(); ++number)
    {
        const VOrphanedRideFolder& orphan = orphans[number];
        // An empty step is never called, and all folders are then converted.
        if (step && !step(number, orphans.size(), orphan.path))
        {
            VLogMessage(2) << L"Восстановление поездок прервано; необработанные папки сохранены "
                              L"до следующего запуска";
            // Those of this process's id go where its rides never look.
            for (size_t rest = number; rest < orphans.size(); ++rest)
                if (orphans[rest].aside == 0 &&
                    orphans[rest].processId == static_cast<uint64_t>(platform::GetProcessId()))
                    MoveOwnFolderAside(orphans[rest]);
            break;
        }
        // Chooses only the wording of the log; both kinds are converted alike.
        const bool finished = GetRideFileIn(orphan.path, L"flag_finalized").Exists();
        VLogMessage(2) << (finished ? L"Найдена временная папка несохранённой поездки: "
                                    : L"Найдена временная папка прерванной поездки: ")
                       << orphan.path;
        VRecoveredRide ride;
        ride.folder = orphan.path;
        // The rides folder of the database the ride was recorded on, when
        // it is still there; else that of the current database.
        std::wstring target = LoadRideTargetFolder(orphan.path);
        {
            std::error_code ec;
            // With ec given, a folder that cannot be reached counts as missing and does not throw.
            if (target.empty() || !std::filesystem::is_directory(platform::ToNativePath(target), ec))
            {
                VLogMessage(2) << L"Папка поездок базы данных, на которой записана поездка "
                               << orphan.path << L", "
                               << (target.empty() ? std::wstring(L"не указана")
                                                  : L"недоступна (" + target + L")")
                               << L"; файл записывается в " << targetFolder;
                target = targetFolder;
            }
        }
        VFileName file;
        std::wstring text;
        // Declared outside the try so that a value set before an exception still decides below
        // what becomes of the folder; ride.written then stays false.
        bool fileWritten = false;
        // A fault in one folder keeps that folder and never stops the start.
        try
        {
            ride.written = WriteFile(orphan.path, file, target, fallbackFolder, ride.frames,
                                     text, nullptr, &fileWritten);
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
            // ride.kept is left empty here, which marks the raw folder as removed.
            RemoveRideFolderAt(orphan.path);
        }
        else
        {
            ride.partial = fileWritten;
            ride.message = text;
            if (fileWritten)
                VLogMessage(1) << L"Записан не полностью файл: " << ride.file << L" ["
                               << ride.frames << L" кадров]"
                               << (text.empty() ? L"" : L" (" + text + L")");
            else
                VLogMessage(1) << L"Сбой при записи файла: " << ride.file
                               << (text.empty() ? L"" : L" (" + text + L")");
            // A folder whose file was written is not converted again; one
            // of this process's id never stays under a name its rides take.
            if (fileWritten)
                ride.kept = KeepRideFolderAside(orphan.path);
            else if (orphan.aside == 0 &&
                     orphan.processId == static_cast<uint64_t>(platform::GetProcessId()))
                ride.kept = MoveOwnFolderAside(orphan);
            // Still empty when a folder of another process's id had no file written, since it
            // keeps its name for the next start, or when setting it aside gave no path.
            if (ride.kept.empty())
                ride.kept = orphan.path;
            VLogMessage(1) << L"Временная папка поездки сохранена: " << ride.kept;
        }
        // Failed rides are listed too; only folders after an interruption are left out.
        out.push_back(ride);
    }
    return out;
}

// Gives an empty text for an empty list. The branches follow the record's flags: written, then
// partial, then neither, and only the last one promises another attempt.
std::wstring DescribeRecoveredRides(const std::vector<VRecoveredRide>& rides)
{
    std::wstring text;
    for (const VRecoveredRide& ride : rides)
    {
        if (!text.empty())
            text += L"\n\n";
        text += L"Поездка из папки " + ride.folder + L":\n";
        if (ride.written)
            text += L"записан файл " + ride.file + L" (" + std::to_wstring(ride.frames) +
                    L" кадров); временная папка удалена.";
        else if (ride.partial)
            text += L"записан не полностью файл " + ride.file + L" (" +
                    std::to_wstring(ride.frames) + L" кадров). " + ride.message +
                    L".\nИсходные данные поездки сохранены в папке " + ride.kept + L".";
        else
            text += L"файл не записан" + (ride.message.empty() ? L"" : L" (" + ride.message + L")") +
                    L".\nИсходные данные поездки сохранены в папке " + ride.kept +
                    L"; преобразование будет повторено при следующем запуске.";
    }
    return text;
}
