// The per-frame fault bits of a parameter: bit i set means frame i of the
// parameter is unusable. Held by shared pointer, because every parameter of
// one measured channel shares the same bits (the fault-flag set hands one
// vector to all of them); resetting the contents in place is seen by every
// holder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class VParameterCorrupt
{
public:
    VParameterCorrupt() = default;

    uint64_t GetSize() const { return size; }
    bool IsEmpty() const { return size == 0; }

    // n cleared bits in place of the contents. The words are allocated at
    // the first bit set: most channels of a ride never have one.
    void Reset(uint64_t n);
    // Size 0.
    void Clear();

    // Bit i; std::out_of_range ("invalid vector<bool> subscript") at or past
    // the size.
    bool Test(uint64_t i) const;
    void Set(uint64_t i, bool value = true);
    // Sets the bits of word w (frames 32w to 32w + 31) that are set in bits;
    // bits past the size are dropped. std::out_of_range past the last word.
    void SetWordBits(uint64_t w, uint32_t bits);

    // The storage: bit i in word i / 32 at bit position i mod 32; empty
    // while no bit has been set since the last Reset.
    const std::vector<uint32_t>& GetWords() const { return words; }

private:
    void Materialize() { words.assign((size + 31) / 32, 0u); }

    std::vector<uint32_t> words;
    uint64_t size = 0;
};

using VParameterCorruptPtr = std::shared_ptr<VParameterCorrupt>;
