// A data block written while its data are made, for data too large to hold
// at once (a long ride's rows and lists): the data go to the end of the file
// as they come, packed on the way when the block is packed, and the header
// follows once they are all there. Memory stays bounded whatever the
// block's length, and the bytes are those of VDataBlock::Save for the same
// data: the packing sees them as one contiguous piece, of which only the
// part it may still refer to stays in memory.
//
// Like VDataBlock, a writer never throws: it answers false and leaves a
// status text; a failed or unfinished block leaves the file as it was.
#pragma once

#include "baselib/date_time.h"
#include "o5flib/base_data_file.h"
#include "o5flib/status_texts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The fields of a block header that its writer chooses.
struct VBlockHeaderFields
{
    int32_t type = -1;
    int32_t valueType = -1;
    // The data's length before any packing.
    uint64_t dataLength = 0;
    uint64_t recordCount = 0;
    uint64_t recordSize = 0;
    int32_t channel = 0;
    bool hasAuxValue = false;
    int64_t auxValue = 0;
    VDateTime time1;
    VDateTime time2;
};

// Fills the 128-byte header of a block of those fields whose data are
// stored unpacked, with the data's checksum.
void MakeBlockHeader(uint8_t* header, const VBlockHeaderFields& fields, uint32_t checksum);
// Marks the header's data as packed into storedLength bytes.
void SetPackedLength(uint8_t* header, uint64_t storedLength);

class VBlockWriter
{
public:
    explicit VBlockWriter(VBaseDataFile& file);
    // An unfinished block is given up.
    ~VBlockWriter();
    VBlockWriter(const VBlockWriter&) = delete;
    VBlockWriter& operator=(const VBlockWriter&) = delete;

    // Starts the block; its data will be exactly fields.dataLength bytes
    // (at least one, below the container's largest block).
    bool Begin(const VBlockHeaderFields& fields, bool packed);
    // The next bytes of the data.
    bool Write(const void* bytes, uint64_t length);
    // Writes the header: the block replaces every older block of its type.
    // False when fewer or more bytes came than Begin announced.
    bool Finish();
    const std::wstring& GetStatus() const { return status; }

private:
    bool Fail(VStatusCode code);
    // Hands the unpacked bytes gathered so far to the file.
    bool FlushPlain();
    // Packs the gathered bytes up to "upTo" and hands them to the file; the
    // end of the data when last.
    bool Pack(uint64_t upTo, bool last);
    void Release();

    VBaseDataFile& file;
    VBlockHeaderFields fields;
    bool packed = false;
    bool active = false;
    uint64_t received = 0;
    uint64_t storedLength = 0;
    uint32_t checksum = 0;
    // Unpacked data gathered before they go to the file.
    std::vector<uint8_t> pending;
    // Packed data: the whole data's address range, of which only the part
    // the packing may still look back at stays in memory.
    uint8_t* region = nullptr;
    uint64_t packedUpTo = 0;
    uint64_t dropped = 0;
    uint64_t window = 0;
    struct VPacker;
    std::unique_ptr<VPacker> packer;
    std::wstring status;
};
