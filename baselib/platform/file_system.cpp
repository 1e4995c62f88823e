#include "baselib/platform/file_system.h"

#include "baselib/text.h"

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

} // namespace platform
