// The tagged speed-set field of block data: tag 0xABECAE02, the number of
// 16-bit words that follow (always 18), then the packed speed set in those
// 36 bytes, zero after its last used word.
#pragma once

#include "calclib/aprinfo/speeds.h"
#include "o5flib/data_block.h"

#include <cstdint>

// Words reserved for a packed speed set in the field.
constexpr uint32_t TAGGED_SPEEDS_WORDS = 18;
// Bytes of the whole field.
constexpr uint64_t TAGGED_SPEEDS_SIZE = 8 + 2 * TAGGED_SPEEDS_WORDS;

// False, with nothing written and the offset unchanged, when the field does
// not fit in the block.
bool WriteTaggedSpeeds(const VSpeeds& speeds, VDataBlock& block, uint64_t& offset);
// False for another tag (offset past it), for a word count other than 18
// (offset 8 further) and for a field cut short by the end of the data; the
// set is replaced only when the whole field was read.
bool ReadTaggedSpeeds(VSpeeds& speeds, const VDataBlock& block, uint64_t& offset);
