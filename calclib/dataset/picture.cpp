/*
 * Turns one picture into a tagged record of a data block and back, and fills a picture from an
 * image file. Read and Write must keep the same order of fields, and GetStoredSize must count the
 * bytes Write puts out, since Write checks the room with it. Both loading paths collect their
 * results in locals and change the picture only once everything has been read.
 */
#include "calclib/dataset/picture.h"

#include "baselib/text.h"
#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

// A 10-letter ASCII type with 1000 image bytes gives 16 + 18 + 20 + 1008 = 1062. The text is
// measured in UTF-8, whose length can differ from that of the wide string.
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
    VPicture read;
    // Stored order is frame, number, kind; the tag is the fourth word of the head.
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
    // The casts keep the bits: number -1 is stored as 0xFFFFFFFF, and Read turns it back into -1.
    const uint32_t head[3] = {frame, static_cast<uint32_t>(number), static_cast<uint32_t>(kind)};
    if (!WriteTag(TAG_PICTURE, block, at) || !block.WriteBytes(head, sizeof(head), at) ||
        !WriteTaggedString(mimeType, block, at) || !WriteTaggedTime(time, block, at) ||
        !WriteTaggedBytes(data, block, at))
        return false;
    offset = at;
    return true;
}

bool VPicture::LoadFromFile(const std::wstring& path, const std::wstring& mime, uint32_t frameIndex,
                            int32_t producerNumber, const VDateTime& stored, int32_t pictureKind)
{
    const std::filesystem::path narrow(ToNarrow(path));
    std::error_code error;
    // A directory or a device has no length to read whole.
    if (!std::filesystem::is_regular_file(narrow, error))
        return false;
    std::ifstream in(narrow, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on a failed stream, hence the test for a negative length.
    const std::streamoff length = in.tellg();
    // The stored record holds the image's length in 32 bits.
    if (length < 0 || static_cast<uint64_t>(length) > UINT32_MAX)
        return false;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // An empty file skips the read and succeeds with no data.
    if (length > 0)
        in.read(reinterpret_cast<char*>(bytes.data()), length);
    // A short read (the file shrank, or a read error) must not store zeros as
    // part of the image.
    if (!in || in.gcount() != length || in.peek() != std::ifstream::traits_type::eof())
        return false;
    data = std::move(bytes);
    kind = pictureKind;
    mimeType = mime;
    frame = frameIndex;
    number = producerNumber;
    time = stored;
    return true;
}
