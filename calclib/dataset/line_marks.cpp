// The marks on straight sections of a ride in block 22 of the measurement
// file.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/mark_lists.h"
#include "o5flib/data_block.h"

#include <cstring>

namespace
{
// Reads, writes and queries a list of ride marks, each held as a frame index. LoadFromFile fetches
// the block and hands it to Parse, which turns either stored layout into frame indices and sets
// the loaded flag; SaveToFile writes the 64-byte layout only. Loading needs the ride's coordinates
// and the stored aprinfo to be in memory first, and saving refuses a list that is not loaded.
constexpr uint64_t LineMarkRecord = 64;
constexpr int32_t LineMarkKind = 3;
constexpr uint64_t LineMarkGroupHead = 44;
constexpr uint64_t LineMarkGroupCount = 32;
constexpr uint64_t LineMarkWayEntry = 12;
} // namespace

bool VLineMarkList::Parse(const VDataBlock& block, const VAbsCoordData& absCoord,
                          const VAprinfo& storedAprinfo)
{
    // The list is emptied and marked not loaded first, so a return through bad() leaves loaded
    // false whatever was pushed before it.
    items.clear();
    loaded = false;
    SetStatus(STATUS_NOT_LOADED);
    const int32_t version = block.GetChannel();
    const uint64_t size = block.GetRecordSize();
    const uint64_t count = block.GetRecordCount();
    const uint64_t length = block.GetDataLength();
    const uint64_t frames = absCoord.GetCount();
    auto bad = [&]
    {
        SetStatus(STATUS_BAD_RECORD);
        return false;
    };
    if (version < 2 && size <= LineMarkWayEntry)
    {
        uint64_t offset = 0;
        for (uint64_t g = 0; g < count; ++g)
        {
            if (length - offset < LineMarkGroupHead)
                return bad();
            uint8_t head[LineMarkGroupHead];
            block.ReadBytes(head, sizeof head, offset);
            int32_t entries = 0;
            std::memcpy(&entries, head + LineMarkGroupCount, 4);
            // Dividing the bytes left bounds the count without a product that could overflow: with
            // 100 bytes left, 100 / 12 allows at most 8 entries. The sign is tested first because
            // a negative count would become a huge unsigned one.
            if (entries < 0 ||
                static_cast<uint64_t>(entries) > (length - offset) / LineMarkWayEntry)
                return bad();
            for (int32_t e = 0; e < entries; ++e)
            {
                uint8_t entry[LineMarkWayEntry];
                block.ReadBytes(entry, sizeof entry, offset);
                int32_t km = 0;
                float m = 0;
                std::memcpy(&km, entry + 4, 4);
                std::memcpy(&m, entry + 8, 4);
                // These entries hold a km and metre position, so it is converted to an absolute
                // coordinate through the stored aprinfo and then looked up among the ride's
                // frames; a negative index rejects the whole block.
                const int64_t frame =
                    absCoord.FindIndex(storedAprinfo.GetAbsCoord(VWayCoord(km, m)), true);
                if (frame < 0)
                    return bad();
                items.push_back(VLineMark{static_cast<uint64_t>(frame)});
            }
        }
    }
    else if (version == 2 && size == LineMarkRecord)
    {
        if (count > length / LineMarkRecord)
            return bad();
        uint64_t offset = 0;
        for (uint64_t n = 0; n < count; ++n)
        {
            uint8_t record[LineMarkRecord];
            block.ReadBytes(record, sizeof record, offset);
            uint32_t frame = 0;
            int32_t kind = 0;
            std::memcpy(&frame, record, 4);
            std::memcpy(&kind, record + 4, 4);
            // One record of another kind, or with a frame past the last one, rejects the block;
            // with 500 frames the highest index accepted is 499.
            if (kind != LineMarkKind || frame >= frames)
                return bad();
            items.push_back(VLineMark{frame});
        }
    }
    loaded = true;
    SetStatus(STATUS_OK);
    return true;
}

bool VLineMarkList::LoadFromFile(VDataSet& dataSet, int32_t blockType,
                                 const VAbsCoordData& absCoord, const VAprinfo& storedAprinfo)
{
    if (loaded)
        return true;
    if (!absCoord.IsLoaded() || !storedAprinfo.isLoaded)
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    if (!dataSet.file.IsOpen())
    {
        SetStatus(STATUS_FILE_NOT_OPEN);
        return false;
    }
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, blockType, true))
    {
        SetStatus(block.GetStatus());
        loaded = false;
        return false;
    }
    const bool parsed = Parse(block, absCoord, storedAprinfo);
    block.Unload(dataSet.file, blockType);
    return parsed;
}

bool VLineMarkList::SaveToFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData&)
{
    // Without this check a list that was not read, being empty, would go on to delete the block
    // from the file.
    if (!loaded)
    {
        SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    // An empty list is stored as no block at all, and having no block to delete counts as success
    // too.
    if (items.empty())
    {
        const int64_t index = dataSet.file.FindBlock(blockType);
        if (index >= 0)
            dataSet.file.DeleteBlock(static_cast<uint64_t>(index));
        SetStatus(STATUS_OK);
        return true;
    }
    VDataBlock block;
    const uint64_t n = items.size();
    if (!block.Allocate(blockType, VALUE_OTHER, n * LineMarkRecord, n, LineMarkRecord, 2, false,
                        false))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    uint64_t offset = 0;
    for (const VLineMark& mark : items)
    {
        // Zero-filled, so the bytes after the first 8 are written as 0; frame at 0 and kind at 4
        // are where Parse reads them back.
        uint8_t record[LineMarkRecord] = {};
        const uint32_t frame = static_cast<uint32_t>(mark.index);
        std::memcpy(record, &frame, 4);
        std::memcpy(record + 4, &LineMarkKind, 4);
        block.WriteBytes(record, sizeof record, offset);
    }
    if (!block.Save(dataSet.file))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}

// Both ends are excluded: for 10 to 20, marks at 10 and 20 are left out and 15 is kept. The result
// follows list order.
std::vector<uint64_t> VLineMarkList::GetMarksInRange(uint64_t from, uint64_t to) const
{
    std::vector<uint64_t> out;
    for (const VLineMark& m : items)
        if (m.index > from && m.index < to)
            out.push_back(m.index);
    return out;
}
