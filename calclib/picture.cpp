/*
 * Stores a picture in a data block and reads it back, field by field in one fixed order. Both
 * directions advance a private copy of the offset and hand it back only on full success, so a
 * caller can try something else at the same place after a failure.
 */
#include "calclib/picture.h"

#include "baselib/text.h"
#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

#include <utility>

// Must agree with what Write stores, since Write reserves room by it. An empty text and no data
// give 16 + 8 + 20 + 8 = 52 bytes.
uint64_t VPicture::GetStoredSize() const
{
    // Head of four 32-bit words, tagged text, tagged time, tagged bytes.
    return 16 + (8 + ToUtf8(mimeType).size()) + 20 + (8 + data.size());
}

bool VPicture::operator==(const VPicture& other) const
{
    return frame == other.frame && kind == other.kind && number == other.number &&
           time == other.time && data == other.data && mimeType == other.mimeType;
}

bool VPicture::Read(const VDataBlock& block, uint64_t& offset)
{
    uint64_t at = offset;
    // Filled aside, so a failed read leaves this picture as it was.
    VPicture read;
    uint32_t head[3];
    if (!ReadTag(TAG_PICTURE, block, at) || !block.ReadBytes(head, sizeof(head), at) ||
        !ReadTaggedString(read.mimeType, block, at) || !ReadTaggedTime(read.time, block, at) ||
        !ReadTaggedBytes(read.data, block, at))
        return false;
    read.frame = head[0];
    read.number = static_cast<int32_t>(head[1]);
    read.kind = static_cast<int32_t>(head[2]);
    *this = std::move(read);
    offset = at;
    return true;
}

bool VPicture::Write(VDataBlock& block, uint64_t& offset) const
{
    if (!block.HasRoom(offset, GetStoredSize()))
        return false;
    uint64_t at = offset;
    // Read takes the words back in this order: frame, number, kind.
    const uint32_t head[3] = {frame, static_cast<uint32_t>(number), static_cast<uint32_t>(kind)};
    if (!WriteTag(TAG_PICTURE, block, at) || !block.WriteBytes(head, sizeof(head), at) ||
        !WriteTaggedString(mimeType, block, at) || !WriteTaggedTime(time, block, at) ||
        !WriteTaggedBytes(data, block, at))
        return false;
    offset = at;
    return true;
}
