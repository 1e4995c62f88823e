/*
 * Splits path texts into folder parts and a name, joins them again with "/", and asks the file
 * system about the result. Constructors pass their text to the setters, which replace forbidden
 * characters after splitting; the queries rebuild the full path and convert it to native form at
 * every call, so no file state is cached. The free functions build on the same rules to create
 * folders, locate the program and profile, and make time-stamped names.
 */
#include "baselib/file_name.h"

#include "baselib/date_time.h"
#include "baselib/exception.h"
#include "baselib/platform/file_system.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

const wchar_t separator_text[] = L"/";

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Takes a copy, so the caller's text stays as it was.
std::wstring MadeValid(std::wstring text)
{
    MakeValidFileName(text);
    return text;
}

} // namespace

VFileName::VFileName() : separator(separator_text)
{
    SetHomeFolder();
}

VFileName::VFileName(const std::wstring& full_path) : separator(separator_text)
{
    SetPath(full_path);
}

VFileName::VFileName(const wchar_t* full_path) : separator(separator_text)
{
    SetPath(full_path ? std::wstring(full_path) : std::wstring());
}

// With folder "/data" (one empty part, name "data") and file name "x.log", the parts become "" and
// "data" and the full path "/data/x.log". A folder value with an empty name adds no part.
VFileName::VFileName(const VFileName& folder, const std::wstring& file_name)
    : folder_parts(folder.folder_parts), separator(separator_text)
{
    if (!folder.name.empty())
        folder_parts.push_back(folder.name);
    SetName(file_name);
}

VFileName::VFileName(const std::wstring& folder, const std::wstring& file_name)
    : separator(separator_text)
{
    SetFolder(folder);
    SetName(file_name);
}

VFileName::VFileName(const std::wstring& folder, const std::wstring& file_name,
                     const std::wstring& extension)
    : VFileName(folder, file_name)
{
    SetExtension(extension);
}

void VFileName::SetHomeFolder()
{
    // Must use the constructor that takes a text: the default constructor calls this method and
    // would recurse without end. Going through the full path turns the profile's last component,
    // held as the name, into a folder part.
    VFileName profile(platform::GetProfileFolder().value_or(std::wstring()));
    SetFolder(profile.GetFullPath());
    name.clear();
}

// "C:\logs\run.log" has its last separator at index 7, which gives the name "run.log" and the
// folder text "C:\logs\", split into "C:" and "logs". A text without a separator is a bare name
// and clears the folder.
void VFileName::SetPath(const std::wstring& path)
{
    size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos)
    {
        folder_parts.clear();
        SetName(path);
        return;
    }
    SetName(path.substr(last + 1));
    // The folder text keeps its last separator, so that "/f" stays under the
    // root instead of becoming the relative "f".
    SetFolder(path.substr(0, last + 1));
}

void VFileName::SetFolder(const std::wstring& folder)
{
    folder_parts.clear();
    if (folder.empty())
        return;
    std::wstring part;
    for (wchar_t c : folder)
    {
        if (IsSeparator(c))
        {
            folder_parts.push_back(part);
            part.clear();
        }
        else
            part += c;
    }
    // The text after the last separator is a part too. For "/", this leaves two empty parts;
    // dropping one keeps a single empty part, which GetFolder turns back into "/". For "a/", only
    // "a" remains.
    folder_parts.push_back(part);
    if (folder_parts.back().empty())
        folder_parts.pop_back();
    ValidateFolder();
}

void VFileName::SetFolder(const wchar_t* folder)
{
    SetFolder(folder ? std::wstring(folder) : std::wstring());
}

void VFileName::ValidateFolder()
{
    for (size_t i = 0; i < folder_parts.size(); ++i)
        if (i != 0 || !IsDriveName(folder_parts[i]))
            MakeValidFileName(folder_parts[i]);
}

// A drive name has no exemption here, so the path "C:" without a separator becomes the name "C_".
void VFileName::SetName(const std::wstring& new_name)
{
    name = MadeValid(new_name);
}

void VFileName::SetExtension(const std::wstring& extension)
{
    // Searches from the front, so "a.tar.gz" with ".log" becomes "a.log", not "a.tar.log".
    size_t dot = name.find(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    name += extension;
}

std::wstring VFileName::GetFullPath() const
{
    return GetFolder() + name;
}

// Without folder parts the text is empty, which makes the full path a bare name relative to the
// current folder.
std::wstring VFileName::GetFolder() const
{
    std::wstring text;
    for (const auto& part : folder_parts)
        text += part + separator;
    return text;
}

bool VFileName::Exists() const
{
    std::error_code ec;
    fs::file_status status = fs::status(platform::ToNativePath(GetFullPath()), ec);
    // The status follows links, so a link to nothing counts as absent. The type "none" means that
    // the status could not be determined.
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

std::int64_t VFileName::GetFileSize() const
{
    fs::path path = platform::ToNativePath(GetFullPath());
    std::error_code ec;
    // Looks at the link itself, unlike GetFileTimes, which reports the link's target.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() != fs::file_type::regular)
        return -1;
    return static_cast<std::int64_t>(fs::file_size(path));
}

bool VFileName::GetFileTimes(FileTimes* times) const
{
    if (!times)
        ThrowNullPointer(__FILE__, __LINE__);
    fs::path path = platform::ToNativePath(GetFullPath());
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none)
    {
        times->creation_time = times->last_write_time = times->size = -1;
        return false;
    }
    // A folder has times but no size, hence -1 together with a true result.
    times->size = fs::is_regular_file(status) ? static_cast<std::int64_t>(fs::file_size(path)) : -1;
    // The file clock may have another epoch than the system clock, so the value is converted
    // before its seconds are counted. Rounding down also holds before 1970: -0.5 becomes -1.
    auto written = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    times->last_write_time =
        std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count();
    times->creation_time = platform::GetCreationTime(path).value_or(0);
    return true;
}

bool VFileName::CreateDirectories() const
{
    // The "::" reaches the free function; the bare name would find this method, which takes no
    // argument.
    return ::CreateDirectories(GetFullPath());
}

bool VFileName::Remove() const
{
    return fs::remove(platform::ToNativePath(GetFullPath()));
}

// Replaces in place, so the length stays. It also replaces separators and must therefore run on
// single parts, never on a whole path.
void MakeValidFileName(std::wstring& text)
{
    for (wchar_t& c : text)
        if (std::wstring_view(L":*?\"<>|/\\").find(c) != std::wstring_view::npos)
            c = L'_';
}

bool IsDriveName(const std::wstring& text)
{
    return text.size() == 2 &&
           ((text[0] >= L'a' && text[0] <= L'z') || (text[0] >= L'A' && text[0] <= L'Z')) &&
           text[1] == L':';
}

const wchar_t* GetPathSeparator()
{
    return separator_text;
}

bool CreateDirectories(const std::wstring& path)
{
    fs::path native = platform::ToNativePath(path);
    std::error_code ec;
    if (fs::is_directory(native, ec))
        return true;
    fs::create_directories(native, ec);
    // Asks for the final state instead of using the result of create_directories, which is also
    // false when the folder already exists, for instance because another process made it
    // meanwhile.
    return !ec && fs::is_directory(native, ec);
}

VFileName GetProgramFileName()
{
    return VFileName(platform::GetProgramPath());
}

VFileName GetUserProfilePath()
{
    return VFileName(platform::GetProfileFolder().value_or(std::wstring()));
}

std::wstring MakeTimeStampedName(const std::wstring& base, const std::wstring& extension)
{
    VDateTime t;
    t.SetCurrentTime();
    wchar_t stamp[64];
    // The stamp ends with the dot, so the extension is passed without one, unlike for
    // SetExtension. Two calls within one second in the same process give the same name for equal
    // arguments.
    std::swprintf(stamp, sizeof stamp / sizeof stamp[0], L"[%04d%02d%02d.%02d%02d%02d.%d].", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, platform::GetProcessId());
    return base + stamp + extension;
}

std::wstring MakeTimeStampedWayName(const std::wstring& direction, const std::wstring& way)
{
    VDateTime t;
    t.SetCurrentTime();
    wchar_t stamp[64];
    std::swprintf(stamp, sizeof stamp / sizeof stamp[0], L"%04i.%02i.%02i %02i.%02i.%02i ", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    // Cleans the joined text, so a separator in the direction or the way becomes "_" and cannot
    // open a folder level.
    return MadeValid(stamp + direction + L"-" + way);
}

std::wstring ToBase36(std::uint64_t number)
{
    static const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring text;
    // The signed reading rejects values from 2^63 upwards as well as 0.
    if (static_cast<std::int64_t>(number) <= 0)
        return text;
    for (; number != 0; number /= 36)
        text.insert(text.begin(), digits[number % 36]);
    return text;
}
