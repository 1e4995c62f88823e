// Tagged fields: self-describing values in block data, each a 32-bit tag of
// the family 0xABECAE01..0xABECAE13 followed by its value.
//
// Each function takes the block and a running offset into its data and
// advances the offset past what it wrote or read. Every write and read is
// bounded by the block's data length: one that does not fit answers false
// with nothing copied and the offset where it was. A reader that meets
// another tag answers false with the offset already past that tag; a caller
// that tries another reader steps back itself.
#pragma once

#include "baselib/date_time.h"
#include "o5flib/data_block.h"

#include <cstdint>
#include <string>
#include <vector>

enum VFieldTag : uint32_t
{
    TAG_STRING_UTF16 = 0xABECAE01,
    TAG_SPEEDS = 0xABECAE02,
    TAG_LIST = 0xABECAE03,
    TAG_TIME = 0xABECAE04,
    TAG_BYTES = 0xABECAE05,
    TAG_PICTURE = 0xABECAE06,
    TAG_SIGNATURE_1 = 0xABECAE08,
    TAG_SIGNATURE_2 = 0xABECAE09,
    TAG_INT64 = 0xABECAE10,
    TAG_DOUBLE = 0xABECAE11,
    TAG_WAY_COORD = 0xABECAE12,
    TAG_STRING_UTF8 = 0xABECAE13,
};

// Text as 0xABECAE13: the UTF-8 length and the UTF-8 bytes (a lone
// surrogate becomes U+FFFD).
bool WriteTaggedString(const std::wstring& text, VDataBlock& block, uint64_t& offset);
// Accepts 0xABECAE13 (UTF-8, invalid sequences become U+FFFD) and
// 0xABECAE01 (UTF-16 code units, surrogate pairs combined).
bool ReadTaggedString(std::wstring& text, const VDataBlock& block, uint64_t& offset);
// The bytes WriteTaggedString uses: 8 + the UTF-8 length.
uint64_t GetTaggedStringSize(const std::wstring& text);

// Time as 0xABECAE04 and the eight 16-bit fields.
bool WriteTaggedTime(const VDateTime& time, VDataBlock& block, uint64_t& offset);
bool ReadTaggedTime(VDateTime& time, const VDataBlock& block, uint64_t& offset);

// Byte buffer as 0xABECAE05, its length and its bytes.
bool WriteTaggedBytes(const std::vector<uint8_t>& bytes, VDataBlock& block, uint64_t& offset);
// Replaces what the buffer held by the stored bytes.
bool ReadTaggedBytes(std::vector<uint8_t>& bytes, const VDataBlock& block, uint64_t& offset);
uint64_t GetTaggedBytesSize(const std::vector<uint8_t>& bytes);

// The 32-bit tag and 32-bit numbers of the fields, for codecs that write
// their own tagged values.
bool WriteTag(uint32_t tag, VDataBlock& block, uint64_t& offset);
// False when the bytes are missing (offset unchanged) or the tag is another
// (offset past it).
bool ReadTag(uint32_t tag, const VDataBlock& block, uint64_t& offset);
