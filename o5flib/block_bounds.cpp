#include "o5flib/block_bounds.h"

#include "o5flib/data_block.h"

#include <algorithm>
#include <cstring>
#include <limits>

// The writers of the absolute coordinates (the data set's parameter save
// and the conversion's block writer) pack them only when the tuning value
// ZIPPED_PARAMETER is set, at level 3; a ride's coordinates at an exact
// step, the most regular a moving car gives, pack 8.8:1 to 9.1:1 (steps of
// 0.125 to 1 m, from 0 to 10^6 m), irregular steps far worse.
const uint64_t O5F_COORDINATE_PACK_RATIO = 12;
// Every key of a key tree carries its record's index. The writers' most
// regular trees: the densest overstep list of records alike but for their
// place (calclib/tests/dataset/writer_bounds_test.cpp) packs 61:1, a way of
// regular kms with 50 pickets each 15:1 to 18:1.
const uint64_t O5F_KEY_TREE_PACK_RATIO = 128;
// VOverstepAnalysis::Save of a record read from the ride store's fixed
// record with every text full (255 units of description, comment and
// exclusion reason, 31 of prefix) of units of three bytes, at an index of 7
// digits: 4339 bytes.
const uint64_t O5F_OVERSTEP_RECORD_BOUND = 4608;
// The detector sets (calclib/detection/detector_sets.h) at their densest
// (calclib/tests/detection/densest_oversteps_test.cpp): the gauge's
// widenings and narrowings alternating every half metre give one record a
// metre (0.25 a frame at the finest step of 0.25 m); the families of
// half-waves (pits, alignment, twists) keep the worst record of 30 m, and
// the level, wear and gap runs have lengths of their own. Twice the gauge's
// rate leaves room for those.
const uint64_t O5F_OVERSTEPS_PER_1000_FRAMES = 500;
// The records of the kms (a few a km) and the notices of switched-off
// channels (one a km and channel) of a short ride.
const uint64_t O5F_OVERSTEP_LIST_BASE = 4u << 20;

namespace
{
// Block types of pictures.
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

// The coordinates of a short ride (up to 8192 frames) are believed however
// well they pack: a Zstandard frame's own bytes weigh on a short block, and
// a car standing at the start gives equal coordinates.
constexpr uint64_t COORDINATE_FLOOR = 64u << 10;

// What a coordinates' block of the stored length can unpack to.
uint64_t CoordinateLimit(uint64_t storedLength)
{
    return std::max(COORDINATE_FLOOR, SaturatingProduct(storedLength, O5F_COORDINATE_PACK_RATIO));
}

uint64_t SaturatingSum(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

// The frames of the absolute coordinates' block (8 bytes a frame): its data
// length, a packed block's claim bounded by what its stored bytes can hold.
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
                                        CoordinateLimit(length));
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

uint64_t OverstepListBound(uint64_t frames)
{
    // Records rounded up: a ride of a few frames may still have one.
    const uint64_t records =
        SaturatingSum(SaturatingProduct(frames, O5F_OVERSTEPS_PER_1000_FRAMES), 999) / 1000;
    return SaturatingSum(O5F_OVERSTEP_LIST_BASE,
                         SaturatingProduct(records, O5F_OVERSTEP_RECORD_BOUND));
}

uint64_t BlockUnpackedBound(const VBaseDataFile& file, int32_t type, uint64_t storedLength)
{
    if (type == BLOCK_TYPE_ABS_COORD)
        return CoordinateLimit(storedLength);
    if (type == PICTURES_BLOCK || type == ZV_PICTURES_BLOCK)
        return SaturatingProduct(storedLength, O5F_DENSE_BLOCK_RATIO);
    if (IsDescriptive(type))
        return O5F_DESCRIPTIVE_BLOCK_BOUND;
    // Key trees pack no better than the writers' most regular ones.
    const uint64_t packing = SaturatingProduct(storedLength, O5F_KEY_TREE_PACK_RATIO);
    if (type == O5F_APRINFO_BLOCK || type == O5F_APRINFO_2_BLOCK)
        return std::max(O5F_APRINFO_BLOCK_BASE, packing);
    const uint64_t frames = BackedFrameCount(file);
    if (type == O5F_OVERSTEP_LIST_BLOCK)
        return std::min(std::max(O5F_OVERSTEP_LIST_BASE, packing),
                        frames == 0 ? std::numeric_limits<uint64_t>::max()
                                    : OverstepListBound(frames));
    if (frames == 0)
        return O5F_BLOCK_BASE + SaturatingProduct(file.GetFileSize(), O5F_FILE_SIZE_RATIO);
    return O5F_BLOCK_BASE + SaturatingProduct(frames, O5F_BYTES_PER_FRAME_BOUND);
}
