#include "baselib/platform/file_system.h"

#include "baselib/text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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
    if (!(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<std::int64_t>(info.stx_btime.tv_sec);
}

std::wstring GetProgramPath()
{
    // The program path is at most 4095 characters long.
    std::vector<char> buffer(4096);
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
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReplaceFileWith(const std::filesystem::path& target, const std::function<bool(int)>& write,
                     mode_t mode)
{
    static std::atomic<unsigned> counter{0};
    const std::string temp = target.native() + ".tmp" + std::to_string(getpid()) + "_" +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = write(fd);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
    {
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

} // namespace platform
