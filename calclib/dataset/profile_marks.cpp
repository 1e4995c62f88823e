// The profile marks of a ride in block 17 of the measurement file.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/mark_lists.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <cstring>

namespace
{
// The way record is km (4 bytes), metres (4) and height (8). Of the 64 bytes of the frame record
// only the first 12 are used: frame, kind and height.
constexpr uint64_t ProfileMarkWayRecord = 16;
constexpr uint64_t ProfileMarkFrameRecord = 64;
constexpr int32_t ProfileMarkOrdinary = 1;
constexpr int32_t ProfileMarkCurveStart = 2;
} // namespace

// The channel number serves as the format version, and it must agree with the record size. A block
// of neither form skips the loop and leaves an empty list that counts as loaded.
bool VProfileMarkList::Parse(const VDataBlock& block, const VAbsCoordData& absCoord,
                             const VAprinfo& storedAprinfo)
{
    items.clear();
    const int32_t version = block.GetChannel();
    const uint64_t size = block.GetRecordSize();
    const uint64_t count = block.GetRecordCount();
    const bool wayForm = (version == 0 || version == 1) && size == ProfileMarkWayRecord;
    const bool frameForm = version == 2 && size == ProfileMarkFrameRecord;
    // Dividing avoids the overflow that count * size could give, and size is 16 or 64 by the time
    // it divides. With 640 bytes of 64-byte records, a count of 11 is refused because only 10 fit.
    if ((wayForm || frameForm) && count > block.GetDataLength() / size)
    {
        loaded = false;
        SetStatus(STATUS_UNEXPECTED_END);
        return false;
    }
    const std::vector<double>& x = absCoord.GetValues();
    uint64_t offset = 0;
    for (uint64_t n = 0; (wayForm || frameForm) && n < count; ++n)
    {
        VProfileMark mark;
        if (wayForm)
        {
            int32_t km = 0;
            float m = 0;
            double height = 0;
            block.ReadBytes(&km, 4, offset);
            block.ReadBytes(&m, 4, offset);
            block.ReadBytes(&height, 8, offset);
            // The stored way coordinate becomes an absolute one first, because the frame is looked
            // up by it. A negative answer of the lookup becomes frame 0, as the index is unsigned.
            mark.absCoord = storedAprinfo.GetAbsCoord(VWayCoord(km, m));
            mark.index = static_cast<uint64_t>(std::max<int64_t>(0, absCoord.FindIndex(mark.absCoord, true)));
            mark.value = height;
        }
        else
        {
            uint8_t record[ProfileMarkFrameRecord];
            block.ReadBytes(record, sizeof(record), offset);
            uint32_t frame = 0;
            int32_t kind = 0;
            float height = 0;
            std::memcpy(&frame, record, 4);
            std::memcpy(&kind, record + 4, 4);
            std::memcpy(&height, record + 8, 4);
            // The frame is checked before it indexes the coordinates. One bad record empties the
            // whole list, so no partial set of marks is left.
            if ((kind != ProfileMarkOrdinary && kind != ProfileMarkCurveStart) || frame >= x.size())
            {
                items.clear();
                loaded = false;
                SetStatus(STATUS_BAD_RECORD);
                return false;
            }
            mark.index = frame;
            // The position comes from the coordinates of the ride; the frame record supplies only
            // the frame number.
            mark.absCoord = x[frame];
            mark.value = height;
            mark.isCurve = kind == ProfileMarkCurveStart;
        }
        items.push_back(mark);
    }
    loaded = true;
    SetStatus(STATUS_OK);
    return true;
}

bool VProfileMarkList::LoadFromFile(VDataSet& dataSet, int32_t blockType,
                                    const VAbsCoordData& absCoord, const VAprinfo& storedAprinfo)
{
    if (loaded)
        return true;
    if (!absCoord.IsLoaded() || !storedAprinfo.isLoaded)
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, blockType, true))
    {
        SetStatus(block.GetStatus());
        return false;
    }
    // Kept in a local so that the block is unloaded whether or not it parsed.
    const bool parsed = Parse(block, absCoord, storedAprinfo);
    block.Unload(dataSet.file, blockType);
    return parsed;
}

bool VProfileMarkList::SaveToFile(VDataSet& dataSet, int32_t blockType,
                                  const VAbsCoordData& absCoord)
{
    if (!absCoord.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    // An empty list is saved by removing the block, and that counts as success.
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
    // Channel 2 with 64-byte records is the frame form that Parse expects. Marks read in the way
    // form are therefore saved in the frame form, with the height narrowed to float.
    if (!block.Allocate(blockType, VALUE_OTHER, n * ProfileMarkFrameRecord, n,
                        ProfileMarkFrameRecord, 2, false, false))
    {
        SetStatus(STATUS_BLOCK_CREATE_FAILED);
        return false;
    }
    uint64_t offset = 0;
    for (const VProfileMark& mark : items)
    {
        // Zeroed for each mark, so bytes 12 to 63 are stored as zeros and not as leftovers of the
        // stack.
        uint8_t record[ProfileMarkFrameRecord] = {};
        const uint32_t frame = static_cast<uint32_t>(mark.index);
        const int32_t kind = mark.isCurve ? ProfileMarkCurveStart : ProfileMarkOrdinary;
        const float height = static_cast<float>(mark.value);
        std::memcpy(record, &frame, 4);
        std::memcpy(record + 4, &kind, 4);
        std::memcpy(record + 8, &height, 4);
        block.WriteBytes(record, sizeof(record), offset);
    }
    if (!block.Save(dataSet.file))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}
