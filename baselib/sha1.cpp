/*
 * Hashes a byte stream block by block: Update gathers bytes in buffer and, at 64, has ProcessBlock
 * mix them into the five state words. Final pads the remainder, appends the message length in bits
 * and prints the state as text. ProcessBlock reads exactly 64 bytes and leaves the buffer as it
 * is, so its callers fill the buffer first and clear it afterwards.
 */
#include "baselib/sha1.h"

#include <cstdio>

namespace
{
inline std::uint32_t Rotl(std::uint32_t x, int n)
{
    return x << n | x >> (32 - n);
}
} // namespace

SHA1::SHA1() : state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}
{
    buffer.reserve(64);
}

void SHA1::Update(std::uint8_t byte)
{
    buffer.push_back(static_cast<char>(byte));
    if (buffer.size() == 64)
    {
        bitCount += 512;
        ProcessBlock();
        buffer.clear();
    }
}

void SHA1::ProcessBlock()
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
    {
        // The inner cast to uint8_t matters where plain char is signed: a byte of 0x80 or more
        // would otherwise spread its sign over the higher bits.
        w[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[4 * i])) << 24 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[4 * i + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[4 * i + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[4 * i + 3]));
    }
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        std::uint32_t f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    ++blocks;
}

std::string SHA1::Final()
{
    // Counted before padding, which is not part of the message: 3 bytes left add 24 bits.
    bitCount += 8 * static_cast<std::uint64_t>(buffer.size());

    buffer.push_back(static_cast<char>(0x80));
    // The length needs the last 8 bytes of a block. With 55 bytes left the marker makes 56 and all
    // fits; with 56 it makes 57 and a further block is needed.
    if (buffer.size() > 56)
    {
        buffer.resize(64, '\0');
        ProcessBlock();
        buffer.clear();
    }
    buffer.resize(56, '\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        buffer.push_back(static_cast<char>(bitCount >> shift & 0xFF));
    ProcessBlock();
    buffer.clear();

    std::string text;
    char word[9];
    for (std::uint32_t s : state)
    {
        std::snprintf(word, sizeof word, "%x", static_cast<unsigned>(s));
        text += word;
    }
    return text;
}
