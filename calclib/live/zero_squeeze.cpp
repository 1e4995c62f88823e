/*
 * Drops the zero bytes of eight-byte groups in place, noting in a bitmap which positions were
 * kept, and later puts the groups back together from both. The public pair picks an implementation
 * at run time: a table-driven SSSE3 shuffle where compiler and processor have it, otherwise plain
 * byte loops. Squeezing overwrites its input, so the caller keeps only the returned count of bytes
 * and the bitmap. Expanding walks both in the same group order, so they must stay together.
 */
#include "calclib/live/zero_squeeze.h"

#include <array>
#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute and the processor query are GNU extensions, so the tables, the shuffle
// functions and the run-time choice all depend on this macro.
#define V_ZERO_SQUEEZE_SHUFFLE 1
#endif

// Byte j of memory must be bits 8j to 8j+7 of the word; otherwise the bitmap bits and the shifts
// would name the wrong bytes.
static_assert(std::endian::native == std::endian::little,
              "the byte groups are read as little-endian words");

namespace
{
// Bit j set when byte j of the group is not zero.
inline uint8_t NonZeroBytes(VZeroGroup group)
{
    constexpr VZeroGroup LOW7 = 0x7F7F7F7F7F7F7F7FULL;
    // Adding 0x7F to the low seven bits sets a byte's top bit if any of them is set, and at most
    // 0xFE results, so nothing carries into the next byte. The OR covers bytes with only the top
    // bit set: 0x00 gives 0x7F, 0x01 gives 0x80, 0x80 gives 0xFF.
    const VZeroGroup high = (((group & LOW7) + LOW7) | group) & ~LOW7;
    // The product moves the flag at bit 8j to bit 56+j; no two partial products meet, so no carry
    // disturbs the top byte.
    return static_cast<uint8_t>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

#ifdef V_ZERO_SQUEEZE_SHUFFLE
// For each bitmap byte, the byte shuffles that move a group's kept bytes to
// its start and back (an index with its high bit set gives a zero byte),
// and how many bytes it keeps.
struct VShuffles
{
    // Rows are 16 bytes long, so aligning the array aligns each row, as _mm_load_si128 requires.
    alignas(16) std::array<std::array<uint8_t, 16>, 256> squeeze{};
    alignas(16) std::array<std::array<uint8_t, 16>, 256> expand{};
    std::array<uint8_t, 256> count{};
};

// For bits 5 (bytes 0 and 2 kept) squeeze starts 0, 2, expand starts 0, 0x80, 1, and count is 2;
// the other places hold 0x80.
constexpr VShuffles MakeShuffles()
{
    VShuffles s;
    for (unsigned bits = 0; bits < 256; ++bits)
    {
        uint8_t n = 0;
        for (uint8_t j = 0; j < ZERO_GROUP_SIZE; ++j)
            if (bits & (1u << j))
            {
                s.squeeze[bits][n] = j;
                s.expand[bits][j] = n++;
            }
            else
                s.expand[bits][j] = 0x80;
        for (size_t k = n; k < 16; ++k)
            s.squeeze[bits][k] = 0x80;
        for (size_t k = ZERO_GROUP_SIZE; k < 16; ++k)
            s.expand[bits][k] = 0x80;
        s.count[bits] = n;
    }
    return s;
}

constexpr VShuffles SHUFFLES = MakeShuffles();

__attribute__((target("ssse3"))) size_t SqueezeZerosShuffle(uint8_t* raw, size_t groups,
                                                             uint8_t* bitmap)
{
    const __m128i zero = _mm_setzero_si128();
    size_t kept = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        // The load clears the upper eight bytes, which then compare as zero; the mask 0xFF limits
        // the inverted result to the group's own bytes.
        const __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + g * 8));
        const unsigned bits =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, zero))) & 0xFFu;
        bitmap[g] = static_cast<uint8_t>(bits);
        const __m128i order =
            _mm_load_si128(reinterpret_cast<const __m128i*>(SHUFFLES.squeeze[bits].data()));
        // Eight bytes written at or before the group just read: the groups
        // still to come are not reached.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(raw + kept), _mm_shuffle_epi8(group, order));
        // Eight bytes were stored, but the position moves only past the kept ones, so the next
        // group overwrites the zero padding.
        kept += SHUFFLES.count[bits];
    }
    return kept;
}

__attribute__((target("ssse3"))) void ExpandZerosShuffle(const uint8_t* kept,
                                                         const uint8_t* bitmap, size_t groups,
                                                         uint8_t* raw)
{
    for (size_t g = 0; g < groups; ++g, raw += ZERO_GROUP_SIZE)
    {
        const unsigned bits = bitmap[g];
        // Reads eight bytes however few belong to this group, hence the slack required after the
        // last kept byte.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kept));
        const __m128i order =
            _mm_load_si128(reinterpret_cast<const __m128i*>(SHUFFLES.expand[bits].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(raw), _mm_shuffle_epi8(bytes, order));
        kept += SHUFFLES.count[bits];
    }
}

bool HasShuffle()
{
    // Asked once and remembered, so later calls test only a stored flag.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif
} // namespace

size_t SqueezeZerosPortable(uint8_t* raw, size_t groups, uint8_t* bitmap)
{
    size_t kept = 0;
    for (size_t g = 0; g < groups; ++g)
    {
        VZeroGroup group = 0;
        std::memcpy(&group, raw + g * ZERO_GROUP_SIZE, ZERO_GROUP_SIZE);
        const uint8_t bits = NonZeroBytes(group);
        bitmap[g] = bits;
        if (bits == 0)
            continue;
        // Written at or before the group just read: the rest is not reached.
        if (bits == 0xFF)
        {
            std::memcpy(raw + kept, &group, ZERO_GROUP_SIZE);
            kept += ZERO_GROUP_SIZE;
            continue;
        }
        // Writes every byte but moves on only after a non-zero one: 5, 0, 7 puts 5 at 0, 0 at 1,
        // then 7 over that zero. This avoids a branch per byte.
        for (size_t j = 0; j < ZERO_GROUP_SIZE; ++j)
        {
            raw[kept] = static_cast<uint8_t>(group >> (8 * j));
            kept += (bits >> j) & 1u;
        }
    }
    return kept;
}

void ExpandZerosPortable(const uint8_t* kept, const uint8_t* bitmap, size_t groups, uint8_t* raw)
{
    for (size_t g = 0; g < groups; ++g, raw += ZERO_GROUP_SIZE)
    {
        const uint8_t bits = bitmap[g];
        if (bits == 0)
        {
            std::memset(raw, 0, ZERO_GROUP_SIZE);
            continue;
        }
        if (bits == 0xFF)
        {
            std::memcpy(raw, kept, ZERO_GROUP_SIZE);
            kept += ZERO_GROUP_SIZE;
            continue;
        }
        for (size_t j = 0; j < ZERO_GROUP_SIZE; ++j)
        {
            const unsigned bit = (bits >> j) & 1u;
            // 0u - bit is all ones or zero, so a cleared bit gives a zero byte. *kept is read even
            // then, which can touch one byte past the kept ones.
            raw[j] = static_cast<uint8_t>(*kept & (0u - bit));
            kept += bit;
        }
    }
}

size_t SqueezeZeros(uint8_t* raw, size_t groups, uint8_t* bitmap)
{
#ifdef V_ZERO_SQUEEZE_SHUFFLE
    if (HasShuffle())
        return SqueezeZerosShuffle(raw, groups, bitmap);
#endif
    return SqueezeZerosPortable(raw, groups, bitmap);
}

void ExpandZeros(const uint8_t* kept, const uint8_t* bitmap, size_t groups, uint8_t* raw)
{
#ifdef V_ZERO_SQUEEZE_SHUFFLE
    if (HasShuffle())
    {
        ExpandZerosShuffle(kept, bitmap, groups, raw);
        return;
    }
#endif
    ExpandZerosPortable(kept, bitmap, groups, raw);
}
