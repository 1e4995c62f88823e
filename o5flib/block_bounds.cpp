#include "o5flib/block_bounds.h"

#include "o5flib/data_block.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Block types of the a-priori information (the keyed form and the binary
// form) and of pictures.
constexpr int32_t APRINFO_BLOCK = 10;
constexpr int32_t APRINFO_2_BLOCK = 229;
constexpr int32_t PICTURES_BLOCK = 228;
constexpr int32_t ZV_PICTURES_BLOCK = 299;

bool IsDescriptive(int32_t type)
{
    switch (type)
    {
    case 132: // history of operations
    case 133: // comment
    case 221: // options
    case 239: // file information
    case 266: // repair estimation
        return true;
    default:
        return false;
    }
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
        return std::numeric_limits<uint64_t>::max();
    return a * b;
}

// The frames of the absolute coordinates' block (8 bytes a frame): its data
// length, a packed block's claim bounded by its stored bytes.
bool CoordinateFrames(const VBaseDataFile& file, uint64_t& frames)
{
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
    {
        const VBlockEntry& entry = file.GetEntry(i);
        if (static_cast<int32_t>(entry.GetType()) != BLOCK_TYPE_ABS_COORD)
            continue;
        const uint8_t* h = entry.headerCopy.data();
        uint64_t length = entry.GetStoredLength();
        if (GetHeaderU32(h, BH_FLAGS) & BLOCK_FLAG_PACKED)
            length = std::min<uint64_t>(GetHeaderU32(h, BH_UNPACKED_LENGTH),
                                        length * O5F_DENSE_BLOCK_RATIO);
        frames = length / 8;
        return true;
    }
    return false;
}
} // namespace

uint64_t BackedFrameCount(const VBaseDataFile& file)
{
    uint64_t headerFrames = 0;
    if (const uint8_t* record = file.GetHeaderRecord())
    {
        int32_t stored = 0;
        std::memcpy(&stored, record, sizeof(stored));
        headerFrames = stored > 0 ? static_cast<uint64_t>(stored) : 0;
    }
    uint64_t coordinateFrames = 0;
    if (!CoordinateFrames(file, coordinateFrames))
        return 0;
    return headerFrames != 0 ? std::min(headerFrames, coordinateFrames) : coordinateFrames;
}

uint64_t BlockUnpackedBound(const VBaseDataFile& file, int32_t type, uint64_t storedLength)
{
    if (type == BLOCK_TYPE_ABS_COORD || type == PICTURES_BLOCK || type == ZV_PICTURES_BLOCK)
        return SaturatingProduct(storedLength, O5F_DENSE_BLOCK_RATIO);
    if (IsDescriptive(type))
        return O5F_DESCRIPTIVE_BLOCK_BOUND;
    const uint64_t frames = BackedFrameCount(file);
    const uint64_t base =
        (type == APRINFO_BLOCK || type == APRINFO_2_BLOCK) ? O5F_APRINFO_BLOCK_BASE : O5F_BLOCK_BASE;
    if (frames == 0)
        return base + SaturatingProduct(file.GetFileSize(), O5F_FILE_SIZE_RATIO);
    return base + SaturatingProduct(frames, O5F_BYTES_PER_FRAME_BOUND);
}
