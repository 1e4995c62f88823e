/*
 * Moves two lists between memory and blocks of a ride's data file. Control areas are fixed
 * 128-byte records, copied field by field at explicit offsets, while camera joints pass through a
 * key tree that Fill splits into records and SaveToFile builds again. Failures of the final write
 * come back as false with a message, because the small save helpers turn a VException into false.
 * Control areas must be loaded before they can be saved.
 */
#include "calclib/dataset/mark_lists.h"

#include "baselib/exception.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/debug_values.h"
#include "o5flib/data_block.h"

#include <cstring>


namespace
{
constexpr int32_t CAMERA_JOINT_BLOCK = 300;
// Goes only to the HTML page; the stored block is found by CAMERA_JOINT_BLOCK.
constexpr int32_t CAMERA_JOINT_DATA_TYPE = 263;
// Fill reads this key and SaveToFile writes it, so changing it would cut the link to frames in
// blocks already stored.
const std::wstring CAMERA_JOINT_INDEX = L"index";

// Offsets of the fields of a stored control area.
enum : uint64_t
{
    AREA_INT1 = 0,
    AREA_DOUBLE1 = 4,
    AREA_INT2 = 12,
    AREA_DOUBLE2 = 16,
    AREA_INT3 = 24,
    AREA_SHORT1 = 28,
    AREA_FLOAT1 = 30,
    AREA_SHORT2 = 34,
    AREA_FLOAT2 = 36,
};

// Reads one field at the record's offset; the block's own bounds check
// keeps every read inside its data.
template <class T> bool ReadAreaField(const VDataBlock& block, uint64_t record, uint64_t field,
                                      T& out)
{
    // The width read is the size of the member passed in, so the types in VControlArea are part of
    // the stored layout: a 2-byte short at 28 ends where the float at 30 begins.
    uint64_t offset = record + field;
    return block.ReadBytes(&out, sizeof out, offset);
}

// A file that refuses the write (opened for reading, out of room) answers
// false rather than raising.
bool SaveAreaBlock(VDataBlock& block, VDataSet& dataSet)
{
    try
    {
        return block.Save(dataSet.file);
    }
    catch (const VException&)
    {
        return false;
    }
}

// A closed file and a raised VException both end as false, so the caller has a single failure case
// to report.
bool SaveCameraJointTree(const VMultiData& tree, VDataSet& dataSet)
{
    try
    {
        return dataSet.file.IsOpen() && tree.SaveToFile(dataSet.file, CAMERA_JOINT_BLOCK);
    }
    catch (const VException&)
    {
        return false;
    }
}

template <class T> void WriteAreaField(uint8_t* record, uint64_t field, const T& value)
{
    // Fields such as the double at offset 4 are not aligned, so the bytes are copied instead of
    // being written through a typed pointer.
    std::memcpy(record + field, &value, sizeof value);
}
} // namespace

bool VControlAreaList::LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frames)
{
    if (loaded)
        return true;
    // Old records go before the read starts, so each failure below leaves the list empty and not
    // loaded.
    Unload();
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, blockType, true))
    {
        SetStatus(block.GetStatus());
        return false;
    }
    const uint64_t count = block.GetRecordCount();
    // The division comes first so that a damaged, huge count cannot overflow the multiplication
    // after it. With 400 bytes and a count of 3, 400 / 128 gives 3 and passes, but 3 * 128 = 384
    // differs from 400 and the block is refused.
    if (block.GetRecordSize() != CONTROL_AREA_RECORD_SIZE ||
        count > block.GetDataLength() / CONTROL_AREA_RECORD_SIZE ||
        block.GetDataLength() != count * CONTROL_AREA_RECORD_SIZE)
    {
        SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
        return false;
    }
    // Records collect in a local vector and move into the list only when every field was read, so
    // a failure halfway leaves no partial list.
    std::vector<VControlArea> read(count);
    for (uint64_t r = 0; r < count; ++r)
    {
        const uint64_t at = r * CONTROL_AREA_RECORD_SIZE;
        VControlArea& a = read[r];
        if (!ReadAreaField(block, at, AREA_INT1, a.int1) ||
            !ReadAreaField(block, at, AREA_DOUBLE1, a.double1) ||
            !ReadAreaField(block, at, AREA_INT2, a.int2) ||
            !ReadAreaField(block, at, AREA_DOUBLE2, a.double2) ||
            !ReadAreaField(block, at, AREA_INT3, a.int3) ||
            !ReadAreaField(block, at, AREA_SHORT1, a.short1) ||
            !ReadAreaField(block, at, AREA_FLOAT1, a.float1) ||
            !ReadAreaField(block, at, AREA_SHORT2, a.short2) ||
            !ReadAreaField(block, at, AREA_FLOAT2, a.float2))
        {
            SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
            return false;
        }
        a.reserved = 20;
    }
    items = std::move(read);
    frameCount = frames;
    loaded = true;
    SetStatus(STATUS_OK);
    return true;
}

bool VControlAreaList::SaveToFile(VDataSet& dataSet, int32_t blockType)
{
    // Must come before the empty check: a list that was never loaded is empty too, and would
    // otherwise delete the stored block.
    if (!loaded)
    {
        SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    if (items.empty())
    {
        // A negative index means there is no such block; nothing needs removing then, and the save
        // still succeeds.
        const int64_t index = dataSet.file.FindBlock(blockType);
        if (index >= 0)
            dataSet.file.DeleteBlock(static_cast<uint64_t>(index));
        SetStatus(STATUS_OK);
        return true;
    }
    VDataBlock block;
    bool written = block.Allocate(blockType, VALUE_OTHER, items.size() * CONTROL_AREA_RECORD_SIZE,
                                  items.size(), CONTROL_AREA_RECORD_SIZE, 1, false, false);
    if (written)
    {
        uint8_t* data = block.GetWritableData();
        // The fields end at byte 40 of each record; this makes the remaining 88 bytes zero instead
        // of whatever the buffer held.
        std::memset(data, 0, items.size() * CONTROL_AREA_RECORD_SIZE);
        for (size_t i = 0; i < items.size(); ++i)
        {
            uint8_t* p = data + i * CONTROL_AREA_RECORD_SIZE;
            const VControlArea& a = items[i];
            WriteAreaField(p, AREA_INT1, a.int1);
            WriteAreaField(p, AREA_DOUBLE1, a.double1);
            WriteAreaField(p, AREA_INT2, a.int2);
            WriteAreaField(p, AREA_DOUBLE2, a.double2);
            WriteAreaField(p, AREA_INT3, a.int3);
            WriteAreaField(p, AREA_SHORT1, a.short1);
            WriteAreaField(p, AREA_FLOAT1, a.float1);
            WriteAreaField(p, AREA_SHORT2, a.short2);
            WriteAreaField(p, AREA_FLOAT2, a.float2);
        }
        written = SaveAreaBlock(block, dataSet);
    }
    SetStatus(written ? STATUS_OK : STATUS_BLOCK_WRITE_FAILED);
    return written;
}

void VZvRailgapList::Clear()
{
    Unload();
    counter = 0;
}

bool VZvRailgapList::Fill(const VMultiData& tree)
{
    // Each record holds at least its index key: a count beyond the keys
    // is a damaged tree, not a reason to make empty records.
    const uint64_t count = tree.GetRecordCount();
    if (count > tree.GetCount())
    {
        text = StatusText(STATUS_BAD_VERSION_OR_RECORD_SIZE);
        return false;
    }
    // Cleared only after the count check, so a refused tree leaves the present records in place.
    Clear();
    for (uint64_t i = 0; i < count; ++i)
    {
        VZvRailgap record;
        record.data = tree.ExtractRecord(i);
        record.index = record.data.GetInt(CAMERA_JOINT_INDEX, 0);
        items.push_back(std::move(record));
    }
    loaded = true;
    SetStatus(STATUS_OK);
    text.clear();
    return true;
}

bool VZvRailgapList::LoadFromFile(VDataSet& dataSet)
{
    // Reads the file on each call, even when the list is loaded. If Fill refuses the tree, its own
    // message stays in text.
    VMultiData tree;
    if (!dataSet.file.IsOpen() || !tree.LoadFromFile(dataSet.file, CAMERA_JOINT_BLOCK))
    {
        text = GetNoBlockMessage();
        return false;
    }
    return Fill(tree);
}

bool VZvRailgapList::SaveToFile(VDataSet& dataSet)
{
    VMultiData tree;
    for (size_t i = 0; i < items.size(); ++i)
    {
        tree.AddRecord(i, items[i].data);
        // Set after AddRecord because the record's tags may still carry the index they were loaded
        // with; the member's value has to win. Records are numbered by position, so after the
        // second of three is removed, the former record 2 is stored as 1.
        tree.SetInt(MakeRecordKey(L"", i, CAMERA_JOINT_INDEX), items[i].index);
    }
    tree.SetRecordCount(items.size());
    // The page is written before the block is saved, so it shows the tree even when the save then
    // fails.
    if (CAMERA_JOINTS_DEBUG_HTML::Instance().value)
    {
        const VFileName page(VFolders::Instance().GetDebugFolder(), L"rrl.html");
        if (!tree.WriteHtml(page, L"Стыки", CAMERA_JOINT_DATA_TYPE))
            VLogMessage(2) << L"Не удалось записать файл " << page.GetFullPath();
    }
    if (!SaveCameraJointTree(tree, dataSet))
    {
        text = GetNoBlockMessage();
        return false;
    }
    text.clear();
    return true;
}
