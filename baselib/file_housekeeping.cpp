/*
 * Lists the files of one folder by wildcard pattern, deletes old logs and rotates a file into a
 * backup folder. The two listing functions compile the pattern first, check the folder without
 * following a link, then filter its entries by file type and name; the recent variant filters by
 * age as well. Both clean-up functions work on a finished list from FindFiles, so their removals
 * never disturb a running directory iteration. Nothing is shared between calls, and ages are
 * measured from the moment of the call or, for backups, from the file being moved.
 */
#include "baselib/file_housekeeping.h"

#include "baselib/date_time.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

// g++ 12 warns about its own <regex> internals at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace
{

constexpr int log_age_days = 30;
// Backups this much older than the file being backed up are removed.
constexpr std::int64_t backup_keep_seconds = 2600000;

// Translates character by character: "run*.log" becomes "run.*\.log". Without the escape, the dot
// would match any character, so "run1xlog" would pass too.
std::wregex PatternToExpression(const std::wstring& pattern)
{
    std::wstring expression;
    for (wchar_t c : pattern)
    {
        if (c == L'.')
            expression += L"\\.";
        else if (c == L'*')
            expression += L".*";
        else
            expression += c;
    }
    return std::wregex(expression, std::regex_constants::ECMAScript);
}

bool NameMatches(const fs::path& entry, const std::wregex& expression)
{
    // regex_match has to cover the whole name; a search would also accept "old_run.log" for the
    // pattern "run.log". The folder part of the path takes no part in the match.
    return std::regex_match(platform::FromNativePath(entry.filename()), expression);
}

// The folder's status; a failure other than "not found" raises.
fs::file_status FolderStatus(const fs::path& folder)
{
    std::error_code ec;
    fs::file_status status = fs::symlink_status(folder, ec);
    // The error code may be set for a missing folder as well, so the type decides whether to
    // raise.
    if (ec && status.type() != fs::file_type::not_found)
        throw fs::filesystem_error("status", folder, ec);
    return status;
}

std::chrono::file_clock::time_point DaysAgo(int days)
{
    // Counts days of exactly 24 hours, on the same clock as fs::last_write_time, so that the two
    // compare without conversion.
    return std::chrono::file_clock::now() - std::chrono::hours(24) * days;
}

// The zero-padded fields run from year down to second, so comparing two suffixes as text compares
// their times. Without the padding, month 9 would sort after month 10.
std::wstring BackupSuffix(const VDateTime& t)
{
    wchar_t suffix[32];
    std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%04d%02d%02d_%02d%02d%02d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    return suffix;
}

} // namespace

std::vector<VFileName> FindFiles(const std::wstring& folder, const std::wstring& pattern)
{
    std::wregex expression = PatternToExpression(pattern);
    std::vector<VFileName> found;
    fs::path native = platform::ToNativePath(folder);
    if (!fs::is_directory(FolderStatus(native)))
        return found;

    std::error_code ec;
    // A folder that cannot be opened gives the empty list here, while FindRecentFiles uses the
    // throwing iterator.
    fs::directory_iterator it(native, ec);
    if (ec)
        return found;
    for (; it != fs::directory_iterator(); it.increment(ec))
    {
        std::error_code status_ec;
        // The type test follows links, so a link to a regular file is listed. An entry whose
        // status cannot be read is skipped.
        if (it->is_regular_file(status_ec) && NameMatches(it->path(), expression))
            found.emplace_back(platform::FromNativePath(it->path()));
    }
    // A failed step ends the iteration with the error set.
    if (ec)
        throw fs::filesystem_error("directory_iterator::operator++", native, ec);
    return found;
}

std::vector<VFileName> FindRecentFiles(const std::wstring& folder, const std::wstring& pattern,
                                       int days)
{
    std::wregex expression = PatternToExpression(pattern);
    std::vector<VFileName> found;
    fs::path native = platform::ToNativePath(folder);
    if (!fs::is_directory(FolderStatus(native)))
        return found;

    auto limit = DaysAgo(days);
    fs::directory_iterator it(native);
    for (; it != fs::directory_iterator(); ++it)
    {
        std::error_code ec;
        fs::file_status status = it->status(ec);
        // An entry that vanished since the listing, or a link to nothing, is passed over by the
        // next test; another status failure ends the search.
        if (ec && status.type() != fs::file_type::not_found)
            throw fs::filesystem_error("status", it->path(), ec);
        if (!fs::is_regular_file(status))
            continue;
        if (fs::last_write_time(it->path()) > limit && NameMatches(it->path(), expression))
            found.emplace_back(platform::FromNativePath(it->path()));
    }
    return found;
}

std::vector<std::wstring> DeleteOldFiles(const VFileName& folder, const std::wstring& prefix)
{
    // The prefix becomes part of the pattern, so characters with a meaning in regular expressions
    // keep it there.
    std::vector<VFileName> files = FindFiles(folder.GetFullPath(), prefix + L"*.log");
    auto limit = DaysAgo(log_age_days);
    std::vector<std::wstring> removed;
    for (const VFileName& file : files)
    {
        if (fs::last_write_time(platform::ToNativePath(file.GetFullPath())) < limit)
        {
            file.Remove();
            removed.push_back(file.GetFullPath());
        }
    }
    return removed;
}

std::vector<std::wstring> BackupFile(const VFileName& backup_folder, const VFileName& file)
{
    // All zero: its name sorts before every real backup, so nothing goes.
    VDateTime reference;
    FileTimes times;
    if (file.Exists() && file.GetFileTimes(&times))
    {
        VDateTime written(times.last_write_time);
        VFileName target(backup_folder, file.GetName() + BackupSuffix(written));
        std::error_code ec;
        // The times were read beforehand because the old path is gone after the move. An existing
        // backup with the same stamp is replaced.
        fs::rename(platform::ToNativePath(file.GetFullPath()),
                   platform::ToNativePath(target.GetFullPath()), ec);
        // Set even if the rename failed, so old backups are still cleared.
        reference = VDateTime(times.last_write_time - backup_keep_seconds);
    }

    std::vector<VFileName> candidates =
        FindFiles(backup_folder.GetFullPath(), file.GetName() + L".*");
    std::u16string reference_name = ToUtf16(file.GetName() + BackupSuffix(reference));
    std::vector<std::wstring> removed;
    for (const VFileName& candidate : candidates)
    {
        // Both names begin with the file's own name and a dot, so the stamps decide. The backup
        // just made carries a later stamp than the reference and stays.
        if (ToUtf16(candidate.GetName()) < reference_name)
        {
            candidate.Remove();
            removed.push_back(candidate.GetFullPath());
        }
    }
    return removed;
}
