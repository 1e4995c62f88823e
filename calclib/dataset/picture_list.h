// VPictureList: the images of one source of a ride (camera frames, rail
// cross-section diagrams, pages of the measuring tape), stored together as
// one block of picture records: value type 10, record size 0, channel 1,
// unpacked, the record count the number of pictures written.
//
// Pictures with no data are kept in the list but never written. A list
// whose pictures carry no data removes its block on saving, so the file
// holds no empty picture block.
#pragma once

#include "calclib/dataset/index_list.h"
#include "calclib/dataset/picture.h"
#include "o5flib/base_data_file.h"

#include <cstdint>

class VDataBlock;

class VPictureList : public VIndexList<VPicture>
{
public:
    // Appends the pictures of the block of the type. A list already loaded
    // answers true and reads nothing: appending the same block again would
    // hold every picture twice and double the block at the next save.
    bool Load(VBaseDataFile& file, int32_t type);
    // Appends the block's pictures (the list is not emptied first); each
    // picture read marks the list loaded. A record that does not read whole
    // gives false and "Некорректная запись в файле", the pictures before it
    // kept. The status is not changed on success.
    bool ReadFromBlock(const VDataBlock& block);

    bool Save(VBaseDataFile& file, int32_t type);
    // Allocates the block and writes every picture that has data.
    bool WriteToBlock(VDataBlock& block, int32_t type);
    // Stored bytes of the pictures that have data.
    uint64_t GetDataSize() const;

    // The number of the first picture of the frame and kind, or -1.
    int64_t Find(uint32_t frame, int32_t kind) const;
};
