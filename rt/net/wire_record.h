// Fixed-layout byte records that other programs of the car read: the
// answers of the coordinate server and the coordinate packet. Numbers are
// little-endian and packed at the offsets the peers know, so a double may
// start at an odd offset; every write is a byte copy. A text field of N
// bytes holds the text in code page 1251, at most N - 1 bytes, and zeros up
// to N. Eight-byte tags carry no terminating zero.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the wire records are written as the host lays out its numbers");

constexpr size_t CX_ANSWER_SIZE = 313;
constexpr size_t CX_ANSWER_X_SIZE = 1024;
constexpr size_t EXCHANGE_SIZE = 157;
// The standard packet: the first bytes of the record, up to the bound flag.
constexpr size_t EXCHANGE_STANDARD_SIZE = 149;

using VCxAnswer = std::array<uint8_t, CX_ANSWER_SIZE>;
using VCxAnswerX = std::array<uint8_t, CX_ANSWER_X_SIZE>;
using VExchangePacket = std::array<uint8_t, EXCHANGE_SIZE>;

// The text in code page 1251; a character the code page lacks becomes '?'.
// The table comes from iconv's own mapping of the code page.
std::string ToCp1251(const std::wstring& text);

// A number written as text in a record field (a direction or distance
// code): blanks skipped, an optional sign, then decimal, octal after a
// leading 0 or hexadecimal after "0x"; reading stops at the first other
// character; 0 without digits; clamped to the range of int32.
int32_t TextToInt32(const std::wstring& text);

// x truncated toward zero, clamped to the range of int32; 0 for NaN.
int32_t TruncToInt32(double x);

namespace wire
{
inline void CheckRange(size_t size, size_t offset, size_t length)
{
    if (offset > size || length > size - offset)
        throw std::out_of_range("wire record field outside the record");
}

template <class T, size_t N> void Put(std::array<uint8_t, N>& record, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    CheckRange(N, offset, sizeof(T));
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

template <class T, size_t N> T Get(const std::array<uint8_t, N>& record, size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>);
    CheckRange(N, offset, sizeof(T));
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// The 8 bytes of a tag such as "CXANSWER".
template <size_t N> void PutTag(std::array<uint8_t, N>& record, size_t offset, const char (&tag)[9])
{
    CheckRange(N, offset, 8);
    std::memcpy(record.data() + offset, tag, 8);
}

// A text field of 'length' bytes: at most length - 1 bytes of the CP1251
// text, then zeros.
void PutTextBytes(uint8_t* field, size_t length, const std::string& cp1251);

template <size_t N>
void PutText(std::array<uint8_t, N>& record, size_t offset, size_t length, const std::wstring& text)
{
    CheckRange(N, offset, length);
    PutTextBytes(record.data() + offset, length, ToCp1251(text));
}

// The narrow text of a field up to its first zero (for tests and logs).
template <size_t N>
std::string GetText(const std::array<uint8_t, N>& record, size_t offset, size_t length)
{
    CheckRange(N, offset, length);
    const char* p = reinterpret_cast<const char*>(record.data() + offset);
    return std::string(p, strnlen(p, length));
}
} // namespace wire
