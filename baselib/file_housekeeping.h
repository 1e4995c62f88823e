// Finding files in one folder by a wildcard pattern and clearing out old
// ones: the start-up removes run logs older than 30 days and moves an
// earlier fixed-name log into the log-backup folder; the log viewer collects
// files for its archives.
//
// Patterns: '*' stands for any run of characters and '.' for itself; every
// other character keeps its meaning in an ECMAScript regular expression ('?',
// '+', brackets...), and the whole file name must match, with case. A pattern
// that is no valid expression raises std::regex_error before anything is
// touched.
//
// A folder that is a symbolic link is not listed, so a log folder made a link
// is never cleaned. File-system failures other than a missing folder raise
// std::filesystem::filesystem_error; removals already done stay done.
#pragma once

#include "baselib/file_name.h"

#include <string>
#include <vector>

// Regular files directly in the folder whose names match, in the order of
// the directory listing. Empty for a missing folder, a file or a link.
std::vector<VFileName> FindFiles(const std::wstring& folder, const std::wstring& pattern);
// The same, limited to files last written within the given number of days.
std::vector<VFileName> FindRecentFiles(const std::wstring& folder, const std::wstring& pattern,
                                       int days);
// Removes the files prefix*.log of the folder last written more than 30 days
// ago; returns their full paths.
std::vector<std::wstring> DeleteOldFiles(const VFileName& folder, const std::wstring& prefix);
// Moves the file into the backup folder as "<name>.YYYYMMDD_hhmmss" (its
// last-write time) and removes the backups of the same file that are older
// than it by more than 2600000 seconds; returns their full paths. A rename
// that fails leaves the file where it is.
std::vector<std::wstring> BackupFile(const VFileName& backup_folder, const VFileName& file);
