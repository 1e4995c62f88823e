#include "baselib/platform/temp_spool.h"

#include "baselib/platform/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform
{
VTempSpool::VTempSpool(const std::filesystem::path& given)
{
    std::filesystem::path folder = given;
    if (folder.empty())
    {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
    }
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // File systems without unnamed files: a name for the moment it
        // takes to remove it.
        std::string pattern = (folder / ".spool.XXXXXX").string();
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(pattern.c_str());
    }
}

void VTempSpool::Close()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    size = 0;
    refused = false;
}

bool VTempSpool::Append(const void* bytes, size_t length)
{
    if (fd < 0 || refused)
    {
        errno = fd < 0 ? EBADF : EIO;
        return false;
    }
    // Appends go to the descriptor's position, the end; a refused write may
    // have left part of its bytes there, so nothing is appended after it.
    if (!WriteWhole(fd, bytes, length))
    {
        refused = true;
        return false;
    }
    size += length;
    return true;
}

bool VTempSpool::ReadAt(uint64_t offset, void* to, size_t length) const
{
    char* at = static_cast<char*>(to);
    while (length > 0)
    {
        const ssize_t r = pread(fd, at, length, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
        {
            if (r == 0)
                errno = 0;
            return false;
        }
        at += r;
        offset += static_cast<uint64_t>(r);
        length -= static_cast<size_t>(r);
    }
    return true;
}
} // namespace platform
