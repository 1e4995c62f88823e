/*
 * Wraps Linux file calls and reports failures through return values, with errno or an error_code
 * where the caller needs the reason. ReplaceFile passes its pieces through WriteWhole inside
 * ReplaceFileWith, which syncs, closes and renames the temporary file in that order. RenameAside
 * supplies numbered names to the search loop of RenameToFreeName. In VFileLock the open descriptor
 * carries the lock, so Wait needs it open and Release gives up both together.
 */
#include "baselib/platform/file_system.h"

#include "baselib/text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{


std::filesystem::path ToNativePath(const std::wstring& path)
{
    return std::filesystem::path(ToNarrow(path));
}

std::wstring FromNativePath(const std::filesystem::path& path)
{
    return ToWide(path.native());
}

std::optional<std::int64_t> GetCreationTime(const std::filesystem::path& path)
{
    struct statx info = {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0)
        return std::nullopt;
    // statx can succeed without a birth time; only the returned mask tells whether stx_btime was
    // filled in.
    if (!(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(info.stx_btime.tv_sec);
}

std::wstring GetProgramPath()
{
    // The program path is at most 4095 characters long.
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the text is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::wstring();
    return ToWide(std::string(buffer.data(), static_cast<size_t>(length)));
}

int GetProcessId()
{
    return static_cast<int>(getpid());
}

std::optional<std::wstring> GetProfileFolder()
{
    for (const char* name : {"USERPROFILE", "HOME"})
        if (const char* value = std::getenv(name))
            return ToWide(value);
    return std::nullopt;
}

bool WriteWhole(int fd, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A zero return sets no errno, so EIO is put there for the caller.
            if (n == 0)
                errno = EIO;
            return false;
        }
        // If 3000 of 10000 bytes were taken, the next round starts at byte 3000 with 7000 left.
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(int)>& write,
                     mode_t mode)
{
    static std::atomic<unsigned> counter{0};
    // Staying beside the target keeps the rename within one folder. The process id separates
    // processes, the atomic counter separates calls and threads of one process.
    const std::string temp = target.native() + ".tmp" + std::to_string(getpid()) + "_" +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = write(fd);
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the expression so that it also runs after a failed write or sync.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        // unlink may change errno, so the value is kept across it.
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

bool ReplaceFile(const std::filesystem::path& target,
                 std::initializer_list<std::string_view> pieces, mode_t mode)
{
    return ReplaceFileWith(
        target,
        [&pieces](int fd)
        {
            for (std::string_view piece : pieces)
                if (!WriteWhole(fd, piece.data(), piece.size()))
                    return false;
            return true;
        },
        mode);
}

bool SyncPath(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

std::optional<std::filesystem::path> RenameToFreeName(
    const std::filesystem::path& from, const std::function<std::filesystem::path(uint64_t)>& name,
    std::error_code& ec)
{
    ec.clear();
    for (uint64_t n = 0;; ++n)
    {
        const std::filesystem::path target = name(n);
        // A plain rename replaces a file, or an empty folder, of that name.
        int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        // These errors mean that renaming without replacement is not supported here, so the name
        // is checked separately.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        {
            struct stat st{};
            // lstat does not follow links, so a dangling symbolic link also counts as a taken
            // name.
            if (::lstat(target.c_str(), &st) == 0)
                continue;
            result = ::rename(from.c_str(), target.c_str());
        }
        if (result == 0)
            return target;
        if (errno == EEXIST || errno == ENOTEMPTY)
            continue;
        ec = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> RenameAside(const std::filesystem::path& from,
                                                 std::error_code& ec)
{
    return RenameToFreeName(
        from,
        [&from](uint64_t n)
        {
            std::filesystem::path target = from;
            // n starts at 0, so "data" is tried as "data.1", then "data.2".
            target += "." + std::to_string(n + 1);
            return target;
        },
        ec);
}

VFileLock::VFileLock(const std::filesystem::path& path)
{
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        openError = errno;
        return;
    }
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    locked = result == 0;
    // Any other flock error leaves both flags false, which tells a failed attempt from a lock held
    // by someone else.
    heldElsewhere = !locked && errno == EWOULDBLOCK;
}

VFileLock::~VFileLock()
{
    Release();
}

bool VFileLock::Wait()
{
    if (fd < 0)
        return false;
    while (!locked)
    {
        if (::flock(fd, LOCK_EX) == 0)
            locked = true;
        else if (errno != EINTR)
            return false;
    }
    heldElsewhere = false;
    return true;
}

void VFileLock::Release()
{
    // Closing the descriptor drops the lock; the file stays, so that a
    // process locking it meanwhile never locks a file about to be removed.
    if (fd >= 0)
        ::close(fd);
    // With -1 here a second Release, such as the destructor's after an explicit one, closes
    // nothing.
    fd = -1;
    locked = false;
}

} // namespace platform
