#include "o5flib/checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// Eight tables for slicing by 8 bytes: the blocks are tens of megabytes.
struct VCrcTables
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    VCrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const VCrcTables& Tables()
{
    static const VCrcTables tables;
    return tables;
}

uint32_t TableChecksum(uint32_t crc, const uint8_t* p, uint64_t length)
{
    const auto& t = Tables().t;
    while (length >= 8)
    {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if defined(__x86_64__)
// a folded forward over 128 bits by the constants k, plus b.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold16(__m128i a, __m128i b, __m128i k)
{
    __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, b), lo);
}

// Folds the four 16-byte lanes x1..x4 (x1 the earliest) into one, folds in
// the remaining 16-byte steps and reduces to 32 bits (Barrett). The length
// is a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t
FinishFold(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const uint8_t* p, uint64_t length)
{
    alignas(16) static const uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[2] = {0x01db710641, 0x01f7011641};
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = Fold16(x1, x2, x0);
    x1 = Fold16(x1, x3, x0);
    x1 = Fold16(x1, x4, x0);
    while (length >= 16)
    {
        x1 = Fold16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), x0);
        p += 16;
        length -= 16;
    }
    // 128 bits to 64.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, x3);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Folds 64 bytes a step with carry-less multiplication, then reduces to 32
// bits. The length is a multiple of 16 and at least 64; crc is the register
// before the bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldChecksum(uint32_t crc, const uint8_t* p,
                                                               uint64_t length)
{
    // x^(512+32) and x^(512-32) mod P, reflected: a 16-byte lane folded
    // forward over 64 bytes.
    alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
    auto load = [](const uint8_t* q)
    { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };

    __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    length -= 64;
    while (length >= 64)
    {
        x1 = Fold16(x1, load(p), x0);
        x2 = Fold16(x2, load(p + 16), x0);
        x3 = Fold16(x3, load(p + 32), x0);
        x4 = Fold16(x4, load(p + 48), x0);
        p += 64;
        length -= 64;
    }
    return FinishFold(x1, x2, x3, x4, p, length);
}

// The same folding on 512-bit registers: sixteen 16-byte lanes, 256 bytes a
// step, about four times the speed of the 128-bit loop where the processor
// has the wide carry-less multiplication. The length is a multiple of 16 and
// at least 256.
__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"))) inline __m512i
Fold64(__m512i a, __m512i b, __m512i k)
{
    __m512i lo = _mm512_clmulepi64_epi128(a, k, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(a, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, b, 0x96);
}

__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"))) uint32_t
WideFoldChecksum(uint32_t crc, const uint8_t* p, uint64_t length)
{
    // Folding distances of 256 bytes (one step) and 64 bytes (between the
    // four registers at the end), as x^(d+32) and x^(d-32) mod P, reflected.
    const __m512i k256 = _mm512_set_epi64(0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a,
                                          0x01322d1430, 0x011542778a, 0x01322d1430, 0x011542778a);
    const __m512i k64 = _mm512_set_epi64(0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4,
                                         0x01c6e41596, 0x0154442bd4, 0x01c6e41596, 0x0154442bd4);
    __m512i z0 = _mm512_loadu_si512(p), z1 = _mm512_loadu_si512(p + 64);
    __m512i z2 = _mm512_loadu_si512(p + 128), z3 = _mm512_loadu_si512(p + 192);
    z0 = _mm512_xor_si512(z0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    p += 256;
    length -= 256;
    while (length >= 256)
    {
        z0 = Fold64(z0, _mm512_loadu_si512(p), k256);
        z1 = Fold64(z1, _mm512_loadu_si512(p + 64), k256);
        z2 = Fold64(z2, _mm512_loadu_si512(p + 128), k256);
        z3 = Fold64(z3, _mm512_loadu_si512(p + 192), k256);
        p += 256;
        length -= 256;
    }
    z1 = Fold64(z0, z1, k64);
    z2 = Fold64(z1, z2, k64);
    z3 = Fold64(z2, z3, k64);
    // The last 64 bytes' four lanes, earliest first.
    __m128i x1 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 0);
    __m128i x2 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 1);
    __m128i x3 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 2);
    __m128i x4 = _mm512_maskz_extracti32x4_epi32(0xF, z3, 3);
    // At most 240 bytes are left: the 128-bit loop takes them 64 at a time.
    alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    while (length >= 64)
    {
        x1 = Fold16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k);
        x2 = Fold16(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), k);
        x3 = Fold16(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), k);
        x4 = Fold16(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), k);
        p += 64;
        length -= 64;
    }
    return FinishFold(x1, x2, x3, x4, p, length);
}

bool HasWideFold()
{
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("vpclmulqdq") &&
                            __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

bool HasFold()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif
} // namespace

uint32_t BlockChecksum(const void* source, uint64_t length)
{
    return ContinueBlockChecksum(0, source, length);
}

uint32_t ContinueBlockChecksum(uint32_t crc, const void* source, uint64_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(source);
#if defined(__x86_64__)
    if (length >= 512 && HasWideFold())
    {
        uint64_t folded = length & ~uint64_t(15);
        crc = WideFoldChecksum(crc, p, folded);
        p += folded;
        length -= folded;
    }
    else if (length >= 64 && HasFold())
    {
        uint64_t folded = length & ~uint64_t(15);
        crc = FoldChecksum(crc, p, folded);
        p += folded;
        length -= folded;
    }
#endif
    return TableChecksum(crc, p, length);
}
