/*
 * Packs one flag per bit into 32-bit words and checks each tested or set index against the bit
 * count, so the spare bits of the last word stay out of reach.
 */
#include "calclib/parameter_corrupt.h"

#include <stdexcept>

namespace
{
[[noreturn]] void ThrowBitSubscript()
{
    throw std::out_of_range("invalid vector<bool> subscript");
}
} // namespace

void VParameterCorrupt::Reset(uint64_t n)
{
    // Rounds up to whole words: 33 bits take 2 words, 0 bits take none.
    words.assign((n + 31) / 32, 0u);
    size = n;
}

void VParameterCorrupt::Clear()
{
    words.clear();
    size = 0;
}

bool VParameterCorrupt::Test(uint64_t i) const
{
    if (i >= size)
        ThrowBitSubscript();
    return (words[i / 32] >> (i % 32)) & 1u;
}

void VParameterCorrupt::Set(uint64_t i, bool value)
{
    if (i >= size)
        ThrowBitSubscript();
    const uint32_t mask = 1u << (i % 32);
    if (value)
        words[i / 32] |= mask;
    else
        words[i / 32] &= ~mask;
}
