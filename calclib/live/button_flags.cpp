/*
 * Converts the flags to 16-bit words and back through two tables indexed by flag number; packing
 * and unpacking share a table, so they stay inverse. The two words are not interchangeable: 0x0001
 * is flag 7 in the frame word but flag 0 in the data-set word.
 */
#include "calclib/live/button_flags.h"

namespace
{
// Bit of each flag; 0 where a packing has none.
constexpr uint16_t FRAME_BITS[VButtonFlags::Count] = {0x0000, 0x0004, 0x0008, 0x0010, 0x0020,
                                                      0x0080, 0x0040, 0x0001, 0x0002, 0x0100,
                                                      0x0200, 0x0800, 0x0400, 0x8000, 0x1000};
constexpr uint16_t DATA_SET_BITS[VButtonFlags::Count] = {0x0001, 0x0004, 0x0008, 0x0010, 0x0020,
                                                         0x0080, 0x0040, 0x0100, 0x0200, 0x0400,
                                                         0x0800, 0x1000, 0x2000, 0x4000, 0x8000};
} // namespace

uint16_t VButtonFlags::PackFrameWord() const
{
    uint16_t word = 0;
    for (int i = 1; i < Count; ++i)
        if (flags[i])
            word |= FRAME_BITS[i];
    return word;
}

void VButtonFlags::UnpackFrameWord(uint16_t word)
{
    // Starts at 1 because the table holds 0 for flag 0: masking with it would clear that flag on
    // every unpack.
    for (int i = 1; i < Count; ++i)
        flags[i] = (word & FRAME_BITS[i]) != 0;
}

uint16_t VButtonFlags::Pack() const
{
    uint16_t word = 0;
    for (int i = 0; i < Count; ++i)
        if (flags[i])
            word |= DATA_SET_BITS[i];
    return word;
}

void VButtonFlags::Unpack(uint16_t word)
{
    // Bit 0x0002 belongs to no flag here and is ignored.
    for (int i = 0; i < Count; ++i)
        flags[i] = (word & DATA_SET_BITS[i]) != 0;
}

bool VButtonFlags::Any() const
{
    for (int i = 1; i < Count; ++i)
        if (flags[i])
            return true;
    return false;
}

bool VButtonFlags::AnyOfMarkGroup() const
{
    for (int i : {4, 7, 8, 9, 10, 11, 12})
        if (flags[i])
            return true;
    return false;
}
