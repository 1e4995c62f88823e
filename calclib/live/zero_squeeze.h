// Zero squeezing: the stored form of a packed frame's bytes.
//
// Most bytes of a packed frame are zero (channels at zero, flags without a
// mark, high bytes of small numbers). The stored form keeps the non-zero
// bytes, in order, and a bitmap with one byte per group of eight bytes, bit
// j set when byte j of the group is not zero.
//
// SqueezeZeros and ExpandZeros take the fastest form the processor offers
// (a byte shuffle where there is one); the portable forms give the same
// bytes and stand for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

using VZeroGroup = uint64_t;
constexpr size_t ZERO_GROUP_SIZE = sizeof(VZeroGroup);
// Bytes past the kept ones that ExpandZeros may read (never uses).
constexpr size_t ZERO_EXPAND_SLACK = ZERO_GROUP_SIZE;

constexpr size_t ZeroGroupCount(size_t rawSize)
{
    return (rawSize + ZERO_GROUP_SIZE - 1) / ZERO_GROUP_SIZE;
}

// Keeps the non-zero bytes of raw (a whole number of groups) at its start,
// in order, and writes one bitmap byte per group; returns how many bytes
// were kept. Only bytes of raw are written.
size_t SqueezeZeros(uint8_t* raw, size_t groups, uint8_t* bitmap);
size_t SqueezeZerosPortable(uint8_t* raw, size_t groups, uint8_t* bitmap);

// Writes the groups back into raw (groups * ZERO_GROUP_SIZE bytes). Reads up
// to ZERO_EXPAND_SLACK bytes past the kept bytes, which must exist.
void ExpandZeros(const uint8_t* kept, const uint8_t* bitmap, size_t groups, uint8_t* raw);
void ExpandZerosPortable(const uint8_t* kept, const uint8_t* bitmap, size_t groups,
                         uint8_t* raw);
