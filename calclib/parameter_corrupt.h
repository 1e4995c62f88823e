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

    // n cleared bits in place of the contents.
    void Reset(uint64_t n);
    // Size 0.
    void Clear();

    // Bit i; std::out_of_range ("invalid vector<bool> subscript") at or past
    // the size.
    bool Test(uint64_t i) const;
    void Set(uint64_t i, bool value = true);

    // The storage: bit i in word i / 32 at bit position i mod 32.
    const std::vector<uint32_t>& GetWords() const { return words; }

private:
    std::vector<uint32_t> words;
    uint64_t size = 0;
};

using VParameterCorruptPtr = std::shared_ptr<VParameterCorrupt>;
