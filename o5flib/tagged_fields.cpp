/*
 * Puts tagged values into a block's data and takes them out again, moving a running offset along.
 * Strings and byte buffers share WriteSized and ReadLength; a time has a fixed size and no length
 * field. A writer checks the room for the whole field before its first byte, so a refused field
 * leaves no lone tag behind. The two size functions must stay in step with their writers.
 */
#include "o5flib/tagged_fields.h"

#include "baselib/text.h"

namespace
{
bool WriteU32(uint32_t value, VDataBlock& block, uint64_t& offset)
{
    return block.WriteBytes(&value, 4, offset);
}

bool ReadU32(uint32_t& value, const VDataBlock& block, uint64_t& offset)
{
    return block.ReadBytes(&value, 4, offset);
}

// Tag, length and payload in one bounded write.
bool WriteSized(uint32_t tag, const void* payload, uint64_t length, VDataBlock& block,
                uint64_t& offset)
{
    // A length above 32 bits would be cut by the length field. The room covers 8 bytes of tag and
    // length plus the payload, so a text of 5 bytes needs 13, and the three writes below can go
    // unchecked.
    if (length > 0xFFFFFFFFull || !block.HasRoom(offset, 8 + length) || !block.GetWritableData())
        return false;
    uint64_t at = offset;
    WriteU32(tag, block, at);
    WriteU32(static_cast<uint32_t>(length), block, at);
    block.WriteBytes(payload, length, at);
    offset = at;
    return true;
}

// Reads the length after a tag already passed; checks that the payload of
// length * unit bytes follows in full. On a shortage the offset goes back to
// "start".
bool ReadLength(uint64_t& length, uint64_t unit, const VDataBlock& block, uint64_t& offset,
                uint64_t start)
{
    uint32_t n;
    uint64_t at = offset;
    // The count is widened before it is multiplied: 0x80000000 units of 2 bytes would wrap to 0 in
    // 32 bits and pass the room check.
    if (!ReadU32(n, block, at) || !block.HasRoom(at, uint64_t(n) * unit))
    {
        offset = start;
        return false;
    }
    length = n;
    offset = at;
    return true;
}
// Every unit below 0x80: the UTF-8 form has a byte for each.
bool IsAscii(const std::wstring& text)
{
    for (wchar_t c : text)
        if (static_cast<uint32_t>(c) >= 0x80)
            return false;
    return true;
}
} // namespace

bool WriteTag(uint32_t tag, VDataBlock& block, uint64_t& offset)
{
    return WriteU32(tag, block, offset);
}

bool ReadTag(uint32_t tag, const VDataBlock& block, uint64_t& offset)
{
    uint32_t found;
    if (!ReadU32(found, block, offset))
        return false;
    // ReadU32 has already moved the offset, so a different tag leaves it 4 bytes further on.
    return found == tag;
}

bool WriteTaggedString(const std::wstring& text, VDataBlock& block, uint64_t& offset)
{
    // A short ASCII text (every key of a tree, most values) is its own UTF-8
    // form, narrowed on the stack rather than converted into a new string.
    char ascii[64];
    // Exactly 64 characters still fit, since the length is stored and no terminator is needed.
    if (text.size() <= sizeof(ascii) && IsAscii(text))
    {
        for (size_t i = 0; i < text.size(); ++i)
            ascii[i] = static_cast<char>(text[i]);
        return WriteSized(TAG_STRING_UTF8, ascii, text.size(), block, offset);
    }
    std::string utf8 = ToUtf8(text);
    return WriteSized(TAG_STRING_UTF8, utf8.data(), utf8.size(), block, offset);
}

uint64_t GetTaggedStringSize(const std::wstring& text)
{
    // The 8 bytes are tag and length. For ASCII the character count is the byte count, which saves
    // the conversion.
    return 8 + (IsAscii(text) ? text.size() : ToUtf8(text).size());
}

bool ReadTaggedString(std::wstring& text, const VDataBlock& block, uint64_t& offset)
{
    const uint64_t start = offset;
    uint32_t tag;
    if (!ReadU32(tag, block, offset))
        return false;
    if (tag != TAG_STRING_UTF8 && tag != TAG_STRING_UTF16)
        return false;
    const uint64_t unit = tag == TAG_STRING_UTF16 ? 2 : 1;
    uint64_t length;
    if (!ReadLength(length, unit, block, offset, start))
        return false;
    // The pointer is taken after ReadLength has confirmed that length * unit bytes lie behind it;
    // the copies below rely on that.
    const uint8_t* p = block.GetData() + offset;
    if (tag == TAG_STRING_UTF8)
        text = Utf8ToWide(std::string(reinterpret_cast<const char*>(p), length));
    else
    {
        std::u16string units(length, u'\0');
        if (length)
            std::memcpy(units.data(), p, length * 2);
        text = Utf16ToWide(units);
    }
    offset += length * unit;
    return true;
}

bool WriteTaggedTime(const VDateTime& time, VDataBlock& block, uint64_t& offset)
{
    static_assert(sizeof(VDateTime) == 16);
    // The check spans tag and time together, 4 + 16 = 20 bytes. Checking them one by one could
    // leave a tag without its time.
    if (!block.HasRoom(offset, 4 + sizeof(time)) || !block.GetWritableData())
        return false;
    WriteU32(TAG_TIME, block, offset);
    return block.WriteBytes(&time, sizeof(time), offset);
}

bool ReadTaggedTime(VDateTime& time, const VDataBlock& block, uint64_t& offset)
{
    const uint64_t start = offset;
    if (!ReadTag(TAG_TIME, block, offset))
        return false;
    if (!block.ReadBytes(&time, sizeof(time), offset))
    {
        // A time cut short returns the offset to before the tag, unlike a foreign tag, which
        // ReadTag leaves passed.
        offset = start;
        return false;
    }
    return true;
}

bool WriteTaggedBytes(const std::vector<uint8_t>& bytes, VDataBlock& block, uint64_t& offset)
{
    return WriteSized(TAG_BYTES, bytes.data(), bytes.size(), block, offset);
}

bool ReadTaggedBytes(std::vector<uint8_t>& bytes, const VDataBlock& block, uint64_t& offset)
{
    const uint64_t start = offset;
    if (!ReadTag(TAG_BYTES, block, offset))
        return false;
    uint64_t length;
    if (!ReadLength(length, 1, block, offset, start))
        return false;
    const uint8_t* p = block.GetData() + offset;
    bytes.assign(p, p + length);
    offset += length;
    return true;
}

uint64_t GetTaggedBytesSize(const std::vector<uint8_t>& bytes)
{
    return 8 + bytes.size();
}
