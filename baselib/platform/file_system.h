// What the path functions need of the operating system: the native form of
// a path, creation times, the program's own path, the process id and the
// user's profile folder.
//
// Paths are wide texts inside the program; the file system takes bytes, and
// those bytes are UTF-8 here, whatever the process's C locale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform
{

// Wide text to the file system's bytes (ToNarrow).
std::filesystem::path ToNativePath(const std::wstring& path);
// The file system's bytes to a wide text (ToWide).
std::wstring FromNativePath(const std::filesystem::path& path);

// Birth time in seconds since 1970, or nullopt when the file system does not
// record one (or it cannot be read).
std::optional<std::int64_t> GetCreationTime(const std::filesystem::path& path);

// Full path of the running program file; empty when it cannot be read.
std::wstring GetProgramPath();

int GetProcessId();

// USERPROFILE when it is set, else HOME; nullopt when neither is.
std::optional<std::wstring> GetProfileFolder();

// Writes the pieces one after another into a new temporary file beside the
// target (with that mode before the umask), syncs and closes it, and renames
// it over the target: the target then holds all of them, or stays as it was.
// False with errno set on a failure; the temporary file is gone then.
bool ReplaceFile(const std::filesystem::path& target,
                 std::initializer_list<std::string_view> pieces, mode_t mode = 0644);
// The same with the bytes that write puts into the open temporary file (its
// descriptor): write answers false, errno set, when it could not.
bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(int)>& write,
                     mode_t mode = 0644);
// Writes the bytes whole into the descriptor, whatever the pieces the
// system takes; false with errno set when it fails.
bool WriteWhole(int fd, const void* bytes, size_t size);

} // namespace platform
