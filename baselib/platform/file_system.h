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
#include <system_error>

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

// Makes the file's data, or the folder's entries, durable; false with errno
// set on a failure.
bool SyncPath(const std::filesystem::path& path);

// Renames from to the first of name(0), name(1), ... that nothing holds,
// never replacing an entry (on a file system that cannot rename without
// replacing, a name is looked at first, and nothing else may be creating
// entries of these names meanwhile). The name it took; nullopt with ec set
// when the rename failed for another reason than a taken name.
std::optional<std::filesystem::path> RenameToFreeName(
    const std::filesystem::path& from, const std::function<std::filesystem::path(uint64_t)>& name,
    std::error_code& ec);
// The same to "<from>.<n>" with the smallest free n from 1: a folder or
// file put aside under a name that nothing looking for its own name takes.
std::optional<std::filesystem::path> RenameAside(const std::filesystem::path& from,
                                                 std::error_code& ec);

// An exclusive advisory lock (flock) on a file, created when missing; it
// goes with the descriptor, so with the process however that ends.
class VFileLock
{
public:
    // Opens the file and tries the lock without waiting.
    explicit VFileLock(const std::filesystem::path& path);
    ~VFileLock();
    VFileLock(const VFileLock&) = delete;
    VFileLock& operator=(const VFileLock&) = delete;

    // The file could not be opened: the error (errno), 0 when it was.
    int GetOpenError() const { return openError; }
    // This object holds the lock.
    bool IsLocked() const { return locked; }
    // The lock is held by another descriptor (another process).
    bool IsHeldElsewhere() const { return heldElsewhere; }
    // Waits until the lock is this object's; false when the file is not open
    // or the wait failed.
    bool Wait();
    // The open descriptor, -1 when the file is not open.
    int GetDescriptor() const { return fd; }
    // Drops the lock and closes the file.
    void Release();

private:
    int fd = -1;
    int openError = 0;
    bool locked = false;
    bool heldElsewhere = false;
};

} // namespace platform
