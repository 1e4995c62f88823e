// 64-bit FNV-1a over the UTF-16 code units of a wide text.
//
// Option names and the fixed texts that option values are compared with are
// hashed this way; a character above U+FFFF counts as its surrogate pair, so
// the hash of a text is the same whichever way the text reached us.
// constexpr, so readers can hash their literals at compile time.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint64_t FNV1A_OFFSET_BASIS = 0xcbf29ce484222325ULL;
constexpr uint64_t FNV1A_PRIME = 0x100000001b3ULL;

constexpr uint64_t Fnv1aStep(uint64_t hash, uint32_t unit)
{
    return (hash ^ unit) * FNV1A_PRIME;
}

constexpr uint64_t Fnv1aHash(std::wstring_view text)
{
    uint64_t hash = FNV1A_OFFSET_BASIS;
    for (wchar_t c : text)
    {
        const uint32_t cp = static_cast<uint32_t>(c);
        if (cp > 0xFFFF && cp <= 0x10FFFF)
        {
            const uint32_t v = cp - 0x10000;
            hash = Fnv1aStep(hash, 0xD800 + (v >> 10));
            hash = Fnv1aStep(hash, 0xDC00 + (v & 0x3FF));
        }
        else
        {
            // Values above U+10FFFF cannot be written in UTF-16; they are
            // hashed as the replacement character, as ToUtf16 writes them.
            hash = Fnv1aStep(hash, cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return hash;
}
