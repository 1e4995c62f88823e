// VPicture: one image stored whole in a ride, with the frame it belongs to,
// its kind, its time and the producer's number.
//
// Stored form (little-endian): tag 0xABECAE06, frame, number, kind (32 bits
// each), the MIME type as a tagged text, the time as a tagged time, the image
// bytes as tagged bytes; the records of a block follow one another without
// gaps.
#pragma once

#include "baselib/date_time.h"

#include <cstdint>
#include <string>
#include <vector>

class VDataBlock;

class VPicture
{
public:
    // Frame index of the ride; all bits set in a new record.
    uint32_t frame = 0xFFFFFFFFu;
    int32_t kind = 0;
    VDateTime time;
    int32_t number = 0;
    // The complete image file.
    std::vector<uint8_t> data;
    std::wstring mimeType;

    const std::wstring& GetMimeType() const { return mimeType; }
    // Reads the whole image file (binary) and sets every field. False, with
    // this picture unchanged, when the file cannot be opened or read whole,
    // or is too long for the 32-bit stored length.
    bool LoadFromFile(const std::wstring& path, const std::wstring& mime, uint32_t frameIndex,
                      int32_t producerNumber, const VDateTime& stored, int32_t pictureKind);
    // Bytes of the stored record.
    uint64_t GetStoredSize() const;

    // Reads one record at the running offset and advances it. False, with
    // this picture unchanged, for another tag, a field that does not read or
    // a record that would end beyond the block's data.
    bool Read(const VDataBlock& block, uint64_t& offset);
    // Writes one record at the running offset and advances it; false, with
    // the offset unchanged, when it does not fit in the block's data.
    bool Write(VDataBlock& block, uint64_t& offset) const;

    bool operator==(const VPicture& other) const;
};
