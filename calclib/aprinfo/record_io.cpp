/*
 * Wraps the tagged-field helpers so that record readers get one convention: false plus a status
 * that tells data cut short from data of the wrong kind. To keep the two apart, the readers test
 * the available length or the tag before handing over to the helper. The writers pass on the
 * helper's answer and set no status themselves. List heads are also checked against the remaining
 * data, because GetList reserves memory from the count.
 */
#include "calclib/aprinfo/record_io.h"

#include "calclib/aprinfo/tagged_speeds.h"
#include "o5flib/tagged_fields.h"

namespace aprio
{

bool Fail(VDataBlock& block, VStatusCode code)
{
    block.SetStatus(code);
    return false;
}

bool PutFlag(VDataBlock& block, uint64_t& offset, bool value)
{
    return Put<uint8_t>(block, offset, value ? 1 : 0);
}

bool GetFlag(VDataBlock& block, uint64_t& offset, bool& value)
{
    uint8_t b = 0;
    if (!Get(block, offset, b))
        return false;
    value = b != 0;
    return true;
}

bool PutText(VDataBlock& block, uint64_t& offset, const std::wstring& text)
{
    return WriteTaggedString(text, block, offset);
}

bool GetText(VDataBlock& block, uint64_t& offset, std::wstring& text)
{
    // The tag is looked at first so that a wrong tag and a cut field leave
    // different statuses.
    uint32_t tag = 0;
    // The tag is read through a copy, so offset still points at it when ReadTaggedString reads the
    // whole field.
    uint64_t at = offset;
    if (!block.ReadBytes(&tag, 4, at))
        return Fail(block, STATUS_UNEXPECTED_END);
    if (tag != TAG_STRING_UTF8 && tag != TAG_STRING_UTF16)
    {
        // On a wrong tag the offset moves past its 4 bytes, to where the read stopped.
        offset = at;
        return Fail(block, STATUS_BAD_RECORD);
    }
    // The tag is already known to be accepted, so a failure here is reported as data ending early.
    if (!ReadTaggedString(text, block, offset))
        return Fail(block, STATUS_UNEXPECTED_END);
    return true;
}

uint64_t TextSize(const std::wstring& text)
{
    return GetTaggedStringSize(text);
}

bool PutTime(VDataBlock& block, uint64_t& offset, const VDateTime& time)
{
    return WriteTaggedTime(time, block, offset);
}

bool GetTime(VDataBlock& block, uint64_t& offset, VDateTime& time)
{
    // With the full fixed length present, a later failure is put down to content, not length.
    if (!block.HasRoom(offset, TIME_SIZE))
        return Fail(block, STATUS_UNEXPECTED_END);
    if (!ReadTaggedTime(time, block, offset))
        return Fail(block, STATUS_BAD_RECORD);
    return true;
}

bool PutSpeeds(VDataBlock& block, uint64_t& offset, const VSpeeds& speeds)
{
    return WriteTaggedSpeeds(speeds, block, offset);
}

bool GetSpeeds(VDataBlock& block, uint64_t& offset, VSpeeds& speeds)
{
    if (!block.HasRoom(offset, SPEEDS_SIZE))
        return Fail(block, STATUS_UNEXPECTED_END);
    if (!ReadTaggedSpeeds(speeds, block, offset))
        return Fail(block, STATUS_BAD_RECORD);
    return true;
}

bool PutListHead(VDataBlock& block, uint64_t& offset, uint64_t count)
{
    // Refused before any byte is written, as the cast below would silently cut the count to 32
    // bits.
    if (count > 0xFFFFFFFFull)
        return false;
    return Put<uint32_t>(block, offset, TAG_LIST) && Put<uint32_t>(block, offset, uint32_t(count));
}

bool GetListHead(VDataBlock& block, uint64_t& offset, uint64_t minElementSize, uint32_t& count)
{
    uint32_t tag = 0;
    if (!Get(block, offset, tag))
        return false;
    if (tag != TAG_LIST)
        return Fail(block, STATUS_BAD_RECORD);
    uint32_t n = 0;
    if (!Get(block, offset, n))
        return false;
    // An offset beyond the data gives 0 here, where the unsigned subtraction would wrap to a huge
    // value. With 100 bytes left and 20-byte elements, a count of 5 passes and 6 fails; dividing
    // avoids the overflow a product could have.
    const uint64_t left = block.HasRoom(offset, 0) ? block.GetDataLength() - offset : 0;
    // The elements cannot all fit in what is left of the data.
    if (minElementSize > 0 && n > left / minElementSize)
        return Fail(block, STATUS_UNEXPECTED_END);
    count = n;
    return true;
}

} // namespace aprio
