// VFileName: the path value of the system, and the free path functions.
//
// A path is a list of folder parts, a file name and the separator "/". Texts
// are split at both '\' and '/', so paths read from stored files and from
// peers written with backslashes keep working. Setters make every folder
// part and the name safe for the file system (MakeValidFileName), except that
// a first part that is a drive name ("C:") keeps its colon. Empty parts are
// kept: a leading separator gives an empty first part, two adjacent ones an
// empty part between them; only one empty part at the end is dropped.
//
// The file-system queries work on the full path, converted to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File information filled by VFileName::GetFileTimes. Times are seconds
// since 1970.
struct FileTimes
{
    std::int64_t creation_time = 0;
    std::int64_t last_write_time = 0;
    std::int64_t size = 0;
};

class VFileName
{
public:
    // The user's profile folder (SetHomeFolder).
    VFileName();
    // A full path (SetPath).
    explicit VFileName(const std::wstring& full_path);
    explicit VFileName(const wchar_t* full_path);
    // The folder value is taken as the path of a folder: its name, when not
    // empty, becomes the last folder part.
    VFileName(const VFileName& folder, const std::wstring& name);
    VFileName(const std::wstring& folder, const std::wstring& name);
    VFileName(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
    VFileName(const VFileName&) = default;
    VFileName& operator=(const VFileName&) = default;

    // Folder = the user's profile folder (USERPROFILE, else HOME), name empty.
    void SetHomeFolder();
    // The text after the last separator is the name, the rest the folder.
    void SetPath(const std::wstring& path);
    // Splits the text into folder parts; the name is not touched.
    void SetFolder(const std::wstring& folder);
    void SetFolder(const wchar_t* folder);
    // Makes every folder part valid, except a first part that is a drive name.
    void ValidateFolder();
    void SetName(const std::wstring& name);
    // Replaces everything from the name's first '.' on by the extension (with
    // its dot), or appends it when the name holds no '.'.
    void SetExtension(const std::wstring& extension);

    const std::vector<std::wstring>& GetFolderParts() const { return folder_parts; }
    const std::wstring& GetName() const { return name; }
    // Every folder part followed by the separator, then the name.
    std::wstring GetFullPath() const;
    // Every folder part followed by the separator.
    std::wstring GetFolder() const;

    // Does the file system report anything at the full path?
    bool Exists() const;
    // Size of a regular file; -1 for nothing there, a status that cannot be
    // read, a folder, a symbolic link. A regular file whose size cannot be
    // read raises std::filesystem::filesystem_error.
    std::int64_t GetFileSize() const;
    // False with every field -1 when nothing is there. The creation time is 0
    // where the file system does not record one. Throws on a null record.
    bool GetFileTimes(FileTimes* times) const;
    // Creates the full path as a folder, with its parents.
    bool CreateDirectories() const;
    // True when a file or empty folder was removed, false when nothing was
    // there; other failures raise std::filesystem::filesystem_error.
    bool Remove() const;

private:
    std::vector<std::wstring> folder_parts;
    std::wstring name;
    std::wstring separator;
};

// Each of : * ? " < > | / \ becomes '_'; everything else, control
// characters included, stays.
void MakeValidFileName(std::wstring& text);
// Exactly a Latin letter and ':'.
bool IsDriveName(const std::wstring& text);
const wchar_t* GetPathSeparator();
// True when the path is a folder afterwards (existing or created); an
// existing file of that name gives false. Never throws for the file system.
bool CreateDirectories(const std::wstring& path);
// The running program file.
VFileName GetProgramFileName();
// The profile folder split as a path (folder = its parent, name = its last
// component); an empty value when neither USERPROFILE nor HOME is set.
VFileName GetUserProfilePath();
// base[YYYYMMDD.hhmmss.pid].extension at the current local time.
std::wstring MakeTimeStampedName(const std::wstring& base, const std::wstring& extension);
// "YYYY.MM.DD hh.mm.ss direction-way" at the current local time, made valid.
std::wstring MakeTimeStampedWayName(const std::wstring& direction, const std::wstring& way);
// Lower-case base 36, most significant digit first; empty for numbers that
// are 0 or negative when read as signed.
std::wstring ToBase36(std::uint64_t number);
