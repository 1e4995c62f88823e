// The a-priori file of a ride directory: the key count (unsigned 32 bits,
// little-endian) followed by the key tree's records exactly as a data block
// holds them, never packed.
#include "baselib/file_name.h"
#include "baselib/platform/file_system.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

bool VAprinfo::SaveFile(const VFileName& path) const
{
    // A long way's keys run to hundreds of thousands: they are written a
    // window at a time, never all held at once (the whole tree of a
    // 1,000-km way took some 45 MB at the opening of every ride section).
    // The count goes first, so it is written last.
    const auto write = [this](int fd)
    {
        const uint8_t unknown[4] = {};
        if (!platform::WriteWhole(fd, unknown, sizeof(unknown)))
            return false;
        uint64_t count = 0;
        const auto put = [fd](const uint8_t* bytes, uint64_t length)
        { return platform::WriteWhole(fd, bytes, size_t(length)); };
        if (!VMultiData::WriteInWindows([this](VMultiData& data) { WriteKeys(data); },
                                        VMultiData::LONG_TREE_WINDOW, put, count))
            return false;
        const auto head = uint32_t(count);
        const ssize_t n = ::pwrite(fd, &head, sizeof(head), 0);
        if (n == ssize_t(sizeof(head)))
            return true;
        if (n >= 0)
            errno = EIO;
        return false;
    };
    // Owner-only: the file is the ride's own working copy.
    return platform::ReplaceFileWith(platform::ToNativePath(path.GetFullPath()), write, 0600);
}

bool VAprinfo::LoadFile(const VFileName& path)
{
    std::string bytes;
    try
    {
        std::ifstream file(platform::ToNativePath(path.GetFullPath()), std::ios::binary);
        if (!file.is_open())
            return false;
        // Whole pieces at a time, not a character at a time.
        char piece[16384];
        while (file.read(piece, sizeof(piece)) || file.gcount() > 0)
            bytes.append(piece, size_t(file.gcount()));
        if (file.bad())
            return false;
    }
    catch (const std::exception&)
    {
        // A folder opens and then fails to read.
        return false;
    }
    uint32_t count = 0;
    if (bytes.size() < sizeof(count))
        return false;
    std::memcpy(&count, bytes.data(), sizeof(count));

    VDataBlock block;
    const uint64_t size = bytes.size() - sizeof(count);
    Clear();
    VMultiData data;
    // A damaged or cut file gives the records before the damage.
    if (size > 0 && block.Borrow(-1, VALUE_OTHER, bytes.data() + sizeof(count), size, count, 0, 0,
                                 true, false))
        data.Load(block);
    return ReadKeys(data);
}
