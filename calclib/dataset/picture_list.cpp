/*
 * Moves a list of pictures between memory and one block of the measurement file. Load fetches the
 * block and passes it to ReadFromBlock; Save passes a new block to WriteToBlock and then stores
 * it. GetDataSize, the record count and the writing loop must skip the same pictures, those
 * without data, or the block would not match its contents.
 */
#include "calclib/dataset/picture_list.h"

#include "o5flib/data_block.h"

bool VPictureList::Load(VBaseDataFile& file, int32_t type)
{
    if (loaded)
        return true;
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false))
    {
        SetStatus(STATUS_NO_BLOCK);
        return false;
    }
    // The result is kept so that the block is unloaded after a bad record too.
    const bool read = ReadFromBlock(block);
    block.Unload(file, type);
    return read;
}

bool VPictureList::ReadFromBlock(const VDataBlock& block)
{
    if (!block.IsLoaded() || block.GetData() == nullptr)
        return false;
    // Every read is bounded by the block's data: a count that promises more
    // records than the data hold ends at the first record that is not there.
    uint64_t offset = 0;
    // Records differ in length, so the running offset is the only way to the next one.
    for (uint64_t i = 0; i < block.GetRecordCount(); ++i)
    {
        VPicture picture;
        if (!picture.Read(block, offset))
        {
            SetStatus(STATUS_BAD_RECORD);
            return false;
        }
        // Marked inside the loop: a list cut short by a bad record still counts as loaded, while a
        // block of no records leaves the flag as it was.
        items.push_back(std::move(picture));
        loaded = true;
    }
    return true;
}

uint64_t VPictureList::GetDataSize() const
{
    uint64_t size = 0;
    for (const VPicture& p : items)
        if (!p.data.empty())
            size += p.GetStoredSize();
    return size;
}

bool VPictureList::WriteToBlock(VDataBlock& block, int32_t type)
{
    const uint64_t size = GetDataSize();
    if (size == 0)
    {
        SetStatus(STATUS_EMPTY_DATA_SET);
        return false;
    }
    uint64_t count = 0;
    for (const VPicture& p : items)
        if (!p.data.empty())
            ++count;
    if (!block.Allocate(type, VALUE_OTHER, size, count, 0, 1, false, false))
    {
        SetStatus(STATUS_BLOCK_CREATE_FAILED);
        return false;
    }
    uint64_t offset = 0;
    for (const VPicture& p : items)
    {
        if (p.data.empty())
            continue;
        if (!p.Write(block, offset))
        {
            // The sizes and the writer disagree: never store such a block.
            block.Clear();
            SetStatus(STATUS_BLOCK_CREATE_FAILED);
            return false;
        }
    }
    SetStatus(STATUS_OK);
    return true;
}

bool VPictureList::Save(VBaseDataFile& file, int32_t type)
{
    // Tested before WriteToBlock, which treats a list without data as a failure; here it means
    // that the old block has to go.
    if (GetDataSize() == 0)
    {
        const int64_t index = file.FindBlock(type);
        if (index >= 0)
            file.DeleteBlock(uint64_t(index));
        SetStatus(STATUS_OK);
        return true;
    }
    VDataBlock block;
    if (!WriteToBlock(block, type))
        return false;
    if (!block.Save(file))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}

int64_t VPictureList::Find(uint32_t frame, int32_t kind) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].frame == frame && items[i].kind == kind)
            return int64_t(i);
    return -1;
}
