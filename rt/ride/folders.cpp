/*
 * Manages ride folders as wholes: finds those of the running process in the temporary folder,
 * deletes them or renames them aside, and keeps a small text file in them naming a target folder.
 * File system calls use error codes rather than exceptions, so one bad entry is logged or skipped
 * and the work goes on. Removal by index and by path share one routine, which returns nothing and
 * reports failures only in the log.
 */
#include "rt/ride/folders.h"

#include "rt/ride/store.h"

#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/parameter_corrupt.h"
#include "calclib/options/rt_debug_values.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// The index of a name "lavesta.<pid>.<decimal index>" of this process.
bool ParseRideFolderName(const std::string& name, const std::string& prefix, uint64_t* index)
{
    // For process 42, "lavesta.42.7" gives 7, while "lavesta.42.07" fails the round trip through
    // to_string. So does "lavesta.42.7.kept", which keeps folders set aside by KeepRideFolderAside
    // out of the search. The index is written only on success.
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string digits = name.substr(prefix.size());
    uint64_t value = 0;
    // Only the form this process writes: no leading zeros.
    if (!ParseDecimal<char>(digits, UINT64_MAX, value) || std::to_string(value) != digits)
        return false;
    *index = value;
    return true;
}
} // namespace

std::vector<uint64_t> FindRideFolders(bool finishedOnly)
{
    std::vector<uint64_t> out;
    const fs::path temp = platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    // The closing dot matters: without it process 42 would also match the folders of process 421.
    const std::string prefix = "lavesta." + std::to_string(platform::GetProcessId()) + ".";
    std::error_code ec;
    fs::directory_iterator it(temp, ec), end;
    // An error ends the listing quietly, and the result holds what was found until then; an
    // unreadable temporary folder gives an empty list.
    for (; !ec && it != end; it.increment(ec))
    {
        uint64_t index = 0;
        if (!ParseRideFolderName(it->path().filename().string(), prefix, &index))
            continue;
        std::error_code sec;
        // The status is taken without following links, so a link to a folder is skipped.
        if (!fs::is_directory(fs::symlink_status(it->path(), sec)))
            continue;
        if (finishedOnly && !GetRideFilePath(index, L"flag_finalized").Exists())
            continue;
        out.push_back(index);
    }
    // Directory order is unspecified; sorting the numbers puts 2 before 10, which sorting the
    // names would not.
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveRideFolder(uint64_t index)
{
    RemoveRideFolderAt(GetRideFolderPath(index));
}

void RemoveRideFolderAt(const std::wstring& folder)
{
    const fs::path native = platform::ToNativePath(folder);
    // The system's texts of the failures, logged together at the end.
    std::wostringstream systemText;

    // Every non-folder entry under the folder, symbolic links included as
    // links; links to folders are never entered.
    std::vector<fs::path> files;
    // The paths are collected first and deleted afterwards, because changing a tree during its
    // iteration may or may not show in the iterator.
    std::error_code ec;
    fs::recursive_directory_iterator it(native, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        std::error_code sec;
        if (!fs::is_directory(it->symlink_status(sec)))
            files.push_back(it->path());
    }
    std::error_code sec;
    // A folder that is already gone also sets ec, but that is the wanted result and is not logged.
    if (ec && fs::exists(fs::symlink_status(native, sec)))
    {
        VLogMessage(1) << L"Ошибка чтения списка файлов в папке " << folder;
        systemText << ToWide(ec.message()) << L"\n";
    }

    for (const fs::path& file : files)
    {
        std::error_code rec;
        // A false result without an error means the file had already vanished, so only a real
        // error is logged, and the remaining files are still tried.
        if (!fs::remove(file, rec) && rec)
        {
            VLogMessage(1) << L"Ошибка удаления файла " << platform::FromNativePath(file);
            systemText << platform::FromNativePath(file) << L": " << ToWide(rec.message()) << L"\n";
        }
    }
    const std::wstring separator = L"/";
    // Subfolders come before their parent because fs::remove takes only empty folders. Another
    // subfolder would make the last removal fail, so a new one must be added to this list.
    for (const std::wstring& path :
         {folder + separator + L"graph", folder + separator + L"ppr", folder})
    {
        const fs::path p = platform::ToNativePath(path);
        std::error_code sec;
        const fs::file_status status = fs::symlink_status(p, sec);
        if (!fs::exists(status))
            continue;
        std::error_code rec;
        if (!fs::remove(p, rec) && rec)
        {
            VLogMessage(1) << L"Ошибка удаления папки " << path;
            systemText << path << L": " << ToWide(rec.message()) << L"\n";
        }
    }
    const std::wstring text = systemText.str();
    if (!text.empty())
        VLogMessage(1) << text.substr(0, text.size() - 1);
}

std::wstring KeepRideFolderAside(const std::wstring& folder)
{
    fs::path native = platform::ToNativePath(folder);
    // A path ending in a separator has an empty file name, and the suffix would land inside the
    // folder as "ride/.kept". Trimming stops at the root, whose parent is itself.
    while (native.has_relative_path() && !native.has_filename())
        native = native.parent_path();
    std::error_code ec;
    const std::optional<fs::path> target = platform::RenameToFreeName(
        native,
        [&native](uint64_t n)
        {
            fs::path name = native;
            // The += joins text without a separator. Attempt 0 gives "ride.kept", attempt 1
            // "ride.kept.2", attempt 2 "ride.kept.3".
            name += n == 0 ? std::string(".kept") : ".kept." + std::to_string(n + 1);
            return name;
        },
        ec);
    if (!target)
    {
        VLogMessage(1) << L"Не удалось переименовать папку поездки " << folder << L": "
                       << ToWide(ec.message());
        return {};
    }
    return platform::FromNativePath(*target);
}

bool SaveRideTargetFolder(const std::wstring& folder, const std::wstring& ridesFolder)
{
    const VFileName path = GetRideFileIn(folder, L"ridesFolder");
    // Stored as bare UTF-8 without a line end, since LoadRideTargetFolder takes the whole content
    // as the path.
    const std::string text = ToUtf8(ridesFolder);
    if (platform::ReplaceFile(platform::ToNativePath(path.GetFullPath()), {text}))
        return true;
    VLogMessage(1) << L"Ошибка записи файла " << path.GetFullPath() << L": "
                   << ToWide(std::error_code(errno, std::generic_category()).message());
    return false;
}

std::wstring LoadRideTargetFolder(const std::wstring& folder)
{
    std::ifstream in(platform::ToNativePath(GetRideFileIn(folder, L"ridesFolder").GetFullPath()),
                     std::ios::binary);
    // A file that cannot be opened yields no characters, so the result is an empty text, the same
    // as for an empty file.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Utf8ToWide(text);
}

std::deque<std::pair<double, double>> ReadRecordPairs(const VFileName& path)
{
    std::deque<std::pair<double, double>> out;
    VMemoryMappedContainer<double> file;
    if (!file.Open(path))
        return out;
    // The bound tests the second value of a pair, so an odd last value is dropped: five values
    // give two pairs. Written this way it also holds for a count of 0, where subtracting would
    // wrap.
    for (uint64_t k = 0; 2 * k + 1 < file.GetCount(); ++k)
        out.emplace_back(file[2 * k], file[2 * k + 1]);
    file.Close();
    return out;
}

void LogParameterLoad(const std::wstring& name)
{
    VLogMessage(4) << L"Записывается параметр: " << name;
}
