/*
 * Bounds-checked access to bits packed 32 to a word; an empty word vector stands for all bits
 * clear, so reads test for it first and writes allocate only when a bit really has to be set.
 */
#include "calclib/dataset/parameter_corrupt.h"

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
    words.clear();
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
    return !words.empty() && ((words[i / 32] >> (i % 32)) & 1u);
}

void VParameterCorrupt::Set(uint64_t i, bool value)
{
    if (i >= size)
        ThrowBitSubscript();
    const uint32_t mask = 1u << (i % 32);
    if (value)
    {
        if (words.empty())
            Materialize();
        words[i / 32] |= mask;
    }
    else if (!words.empty())
        words[i / 32] &= ~mask;
}

void VParameterCorrupt::SetWordBits(uint64_t w, uint32_t bits)
{
    if (w >= (size + 31) / 32)
        ThrowBitSubscript();
    // With size 40, word 1 keeps its low 8 bits (mask 0xFF); with size 64, size / 32 is 2, which
    // no accepted w reaches.
    if (w == size / 32) // the last, partial word
        bits &= (1u << (size % 32)) - 1;
    if (bits == 0)
        return;
    if (words.empty())
        Materialize();
    words[w] |= bits;
}
