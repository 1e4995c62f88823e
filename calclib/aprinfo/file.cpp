// The a-priori file of a ride directory: the key count (unsigned 32 bits,
// little-endian) followed by the key tree's records exactly as a data block
// holds them, never packed.
#include "baselib/file_name.h"
#include "baselib/platform/file_system.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

bool VAprinfo::SaveFile(const VFileName& path) const
{
    VMultiData data;
    WriteKeys(data);
    VDataBlock block;
    // The tree always has keys, so the block is never empty.
    if (!data.Save(block, -1, 0))
        return false;
    const uint32_t count = uint32_t(block.GetRecordCount());
    uint8_t head[4];
    std::memcpy(head, &count, 4);
    // Owner-only: the file is the ride's own working copy.
    return platform::ReplaceFile(
        platform::ToNativePath(path.GetFullPath()),
        {std::string_view(reinterpret_cast<const char*>(head), sizeof(head)),
         std::string_view(reinterpret_cast<const char*>(block.GetData()),
                          size_t(block.GetDataLength()))},
        0600);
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
