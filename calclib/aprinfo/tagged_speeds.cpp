/*
 * Stores a speed set in block data as one fixed 44-byte field and reads it back. Writing packs the
 * set into 16-bit words and hands the finished bytes over in a single call; reading checks the
 * tag, then the word count, and unpacks only after the last byte has arrived. Numbers go low byte
 * first on both sides.
 */
#include "calclib/aprinfo/tagged_speeds.h"

#include "o5flib/tagged_fields.h"

bool WriteTaggedSpeeds(const VSpeeds& speeds, VDataBlock& block, uint64_t& offset)
{
    if (!block.HasRoom(offset, TAGGED_SPEEDS_SIZE))
        return false;
    // Zeroed first, so words that Pack leaves alone are stored as zero.
    uint16_t words[TAGGED_SPEEDS_WORDS] = {};
    speeds.Pack(words);
    uint8_t bytes[TAGGED_SPEEDS_SIZE] = {};
    const uint32_t head[2] = {TAG_SPEEDS, TAGGED_SPEEDS_WORDS};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(head[i] >> (8 * b));
    for (uint32_t i = 0; i < TAGGED_SPEEDS_WORDS; ++i)
    {
        bytes[8 + 2 * i] = uint8_t(words[i] & 0xFF);
        bytes[8 + 2 * i + 1] = uint8_t(words[i] >> 8);
    }
    return block.WriteBytes(bytes, sizeof(bytes), offset);
}

bool ReadTaggedSpeeds(VSpeeds& speeds, const VDataBlock& block, uint64_t& offset)
{
    if (!ReadTag(TAG_SPEEDS, block, offset))
        return false;
    uint8_t count[4];
    if (!block.ReadBytes(count, sizeof(count), offset))
        return false;
    const uint32_t n = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 |
                       uint32_t(count[3]) << 24;
    if (n != TAGGED_SPEEDS_WORDS)
        return false;
    uint8_t bytes[2 * TAGGED_SPEEDS_WORDS];
    if (!block.ReadBytes(bytes, sizeof(bytes), offset))
        return false;
    uint16_t words[TAGGED_SPEEDS_WORDS];
    for (uint32_t i = 0; i < TAGGED_SPEEDS_WORDS; ++i)
        words[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    speeds.Unpack(words);
    return true;
}
