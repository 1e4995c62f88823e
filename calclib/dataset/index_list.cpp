/*
 * Reads lists of ride events from the blocks of a measurement file, writes them back and looks
 * events up by frame. The lists of 8-byte records share LoadRecords and SaveRecords and differ in
 * the small function that turns a payload into an item or back. Creep values and gaps are saved as
 * key trees, though their older forms are still read, and side ways have 12-byte records of their
 * own. Saving refuses a list whose loaded flag is not set, so a list filled by hand needs the flag
 * first. FindFrame counts on ascending frames, while the loaders here keep the stored order.
 */
#include "calclib/dataset/index_list.h"

#include "baselib/log.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
// Four bytes of frame index and four of payload. The 64-bit type makes the offset and length
// products below 64 bits wide.
constexpr uint64_t RECORD_SIZE = 8;

const std::wstring KEY_INDEX = L"index";
const std::wstring KEY_VALUE = L"value";
const std::wstring KEY_CORRUPT = L"corrupt";
const std::wstring KEY_FRAME_COUNT = L"kadrCount";

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. The casts come before the shifts because a
// plain byte would be promoted to a signed int, which a shift by 24 can overflow. The caller makes
// sure that four bytes are there.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of ReadU32: each cast keeps the low 8 bits, so 513 is written as 1, 2, 0, 0.
void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The first three steps of loading the 8-byte form: the list emptied, the
// block loaded in place and its shape checked. False with the status set.
template <class T>
bool OpenRecordBlock(VIndexList<T>& list, VDataBlock& block, VBaseDataFile& file, int32_t type)
{
    list.Unload();
    if (!block.LoadNoThrow(file, type, false))
    {
        list.SetStatus(block.GetStatus());
        return false;
    }
    // The last test catches a product that wraps around. A count of 2^61 + 1 times 8 gives 8 in 64
    // bits and would match a block of 8 bytes, but the count itself is greater than 8 and is
    // refused. After this check every record read by LoadRecords lies inside the data.
    if (block.GetRecordSize() != RECORD_SIZE ||
        block.GetDataLength() != block.GetRecordCount() * RECORD_SIZE ||
        block.GetRecordCount() > block.GetDataLength())
    {
        block.Unload(file, type);
        list.SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
        return false;
    }
    return true;
}

// Loads the 8-byte form; decode(frame, payload) gives an item.
template <class T, class Decode>
bool LoadRecords(VIndexList<T>& list, VBaseDataFile& file, int32_t type, uint64_t frames,
                 Decode decode)
{
    // A loaded list is left alone, even when another type or frame count is passed; Unload it
    // first to read again.
    if (list.IsLoaded())
        return true;
    VDataBlock block;
    if (!OpenRecordBlock(list, block, file, type))
        return false;
    const uint8_t* data = block.GetData();
    for (uint64_t r = 0; r < block.GetRecordCount(); ++r)
    {
        const uint8_t* p = data + r * RECORD_SIZE;
        const uint32_t frame = ReadU32(p);
        // A record outside the ride is dropped without failing the load: with 1000 frames, index
        // 999 stays and 1000 goes. The list can therefore be shorter than the block's record
        // count.
        if (frame >= frames)
            continue;
        list.AddItem(decode(frame, ReadU32(p + 4)));
    }
    list.SetFrameCount(frames);
    // The data pointer belongs to the block, so the block is released only after the last record
    // has been decoded.
    block.Unload(file, type);
    list.SetStatus(STATUS_OK);
    list.SetLoaded(true);
    return true;
}

// Removes the file's block of the type, if there is one.
void DeleteBlockOfType(VBaseDataFile& file, int32_t type)
{
    // A negative answer means that there is no such block, so the sign is tested before the cast
    // to an unsigned index.
    const int64_t index = file.FindBlock(type);
    if (index >= 0)
        file.DeleteBlock(uint64_t(index));
}

// Saves the 8-byte form; encode(item) gives the payload.
template <class T, class Encode>
bool SaveRecords(VIndexList<T>& list, VBaseDataFile& file, int32_t type, Encode encode)
{
    // AddItem does not set the loaded flag. Without this test, a list that was never read would
    // count as empty and its block would be deleted below.
    if (!list.IsLoaded())
    {
        list.SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    const std::vector<T>& items = list.GetItems();
    if (items.empty())
    {
        DeleteBlockOfType(file, type);
        list.SetStatus(STATUS_OK);
        return true;
    }
    VDataBlock block;
    if (!block.Allocate(type, VALUE_OTHER, items.size() * RECORD_SIZE, items.size(), RECORD_SIZE, 1,
                        false, false))
    {
        list.SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    uint8_t* data = block.GetWritableData();
    for (size_t i = 0; i < items.size(); ++i)
    {
        // The stored frame index is 32 bits wide.
        WriteU32(data + i * RECORD_SIZE, uint32_t(items[i].index));
        WriteU32(data + i * RECORD_SIZE + 4, encode(items[i]));
    }
    // A failure here changes only the status: the items and the loaded flag stay, so the save can
    // be tried again.
    if (!block.Save(file))
    {
        list.SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    list.SetStatus(STATUS_OK);
    return true;
}

// Every item of a keyed tree takes at least one key, "recCount" one more:
// a count beyond that cannot be honest and is refused before allocating.
bool RecordCountFits(const VMultiData& tree, uint64_t count)
{
    return count <= tree.GetCount();
}

// A missing key gives 0. A negative count is also taken as 0, since the cast would turn -1 into
// 2^64 - 1.
uint64_t ReadCount(const VMultiData& tree, const std::wstring& key)
{
    const int64_t v = tree.GetInt(key, 0);
    return v < 0 ? 0 : uint64_t(v);
}

// Binary search for the first item at or after the frame, then a walk forward to an exact match.
// With frames 10, 20, 20, 30, a search for 20 lands on item 1 and returns it, the first of the
// duplicates; a search for 25 lands on item 3, finds no match up to the end and returns -1. The
// binary search needs ascending frames.
template <class T> int64_t FindFrame(const std::vector<T>& items, uint64_t frame)
{
    auto it = std::lower_bound(items.begin(), items.end(), frame,
                               [](const T& item, uint64_t f) { return item.index < f; });
    for (; it != items.end(); ++it)
        if (it->index == frame)
            return it - items.begin();
    return -1;
}
} // namespace

// ---------------------------------------------------------------- items

bool VOpMark::SetFromRaw(uint16_t buttons, uint64_t frame)
{
    index = frame;
    flags.UnpackFrameWord(buttons);
    return flags.Any();
}

// The bound itself is accepted: -1 passes and -1.5 throws. VZazorList::ReadKeys catches the
// exception for each item.
void CheckZazorValue(double value)
{
    if (value < -1)
        throw std::runtime_error(std::string("Некорректная величина зазора.") + " " + "VZazor" +
                                 ":" + std::to_string(25));
}

// The keys carry the item's number in the list, not its frame: item 3 reads "3.index", "3.value"
// and "3.corrupt". A missing key gives 0, or not corrupt. Unlike VZazor::ReadKeys, this accepts
// any value.
void VUgon::ReadKeys(const VMultiData& tree, uint64_t i)
{
    index = uint64_t(tree.GetInt(MakeRecordKey(L"", i, KEY_INDEX), 0));
    value = float(tree.GetDouble(MakeRecordKey(L"", i, KEY_VALUE), 0));
    corrupt = tree.GetInt(MakeRecordKey(L"", i, KEY_CORRUPT), 0) != 0;
}

void VUgon::WriteKeys(VMultiData& tree, uint64_t i) const
{
    tree.SetInt(MakeRecordKey(L"", i, KEY_INDEX), int64_t(index));
    tree.SetDouble(MakeRecordKey(L"", i, KEY_VALUE), value);
    tree.SetInt(MakeRecordKey(L"", i, KEY_CORRUPT), corrupt ? 1 : 0);
}

void VZazor::ReadKeys(const VMultiData& tree, uint64_t i)
{
    const uint64_t newIndex = uint64_t(tree.GetInt(MakeRecordKey(L"", i, KEY_INDEX), 0));
    const double newValue = tree.GetDouble(MakeRecordKey(L"", i, KEY_VALUE), 0);
    // Checked before any field is assigned, so a refused record leaves the item as it was. The
    // test also runs on the double: -1.00000001 is refused here, but would round to exactly -1 as
    // a float and pass.
    CheckZazorValue(newValue);
    index = newIndex;
    value = float(newValue);
    corrupt = tree.GetInt(MakeRecordKey(L"", i, KEY_CORRUPT), 0) != 0;
}

void VZazor::WriteKeys(VMultiData& tree, uint64_t i) const
{
    tree.SetInt(MakeRecordKey(L"", i, KEY_INDEX), int64_t(index));
    tree.SetDouble(MakeRecordKey(L"", i, KEY_VALUE), value);
    tree.SetInt(MakeRecordKey(L"", i, KEY_CORRUPT), corrupt ? 1 : 0);
}

// ---------------------------------------------------------------- 8-byte lists

bool VOpMarkList::Load(VBaseDataFile& file, int32_t type, uint64_t frames)
{
    return LoadRecords(*this, file, type, frames,
                       [](uint32_t frame, uint32_t payload)
                       {
                           VOpMark mark;
                           mark.index = frame;
                           // Only the low 16 bits of the payload hold flags; the upper half is
                           // ignored.
                           mark.flags.Unpack(uint16_t(payload));
                           return mark;
                       });
}

bool VOpMarkList::Save(VBaseDataFile& file, int32_t type)
{
    return SaveRecords(*this, file, type,
                       [](const VOpMark& m) { return uint32_t(m.flags.Pack()); });
}

int64_t VOpMarkList::FindIndex(uint64_t frame) const
{
    return FindFrame(items, frame);
}

bool VMagZazorList::Load(VBaseDataFile& file, int32_t type, uint64_t frames)
{
    return LoadRecords(*this, file, type, frames,
                       [](uint32_t frame, uint32_t payload)
                       {
                           VMagZazor mark;
                           mark.index = frame;
                           // Bit 0 is the first mark and bit 1 the second, so payload 3 sets both.
                           // Other bits are not kept: a stored 7 loads as both marks and is saved
                           // as 3.
                           mark.first = (payload & 1) != 0;
                           mark.second = (payload & 2) != 0;
                           return mark;
                       });
}

bool VMagZazorList::Save(VBaseDataFile& file, int32_t type)
{
    return SaveRecords(*this, file, type,
                       [](const VMagZazor& m)
                       { return uint32_t(m.first ? 1 : 0) | uint32_t(m.second ? 2 : 0); });
}

bool VSpalaMarkerList::Load(VBaseDataFile& file, int32_t type, uint64_t frames)
{
    return LoadRecords(*this, file, type, frames,
                       [](uint32_t frame, uint32_t payload)
                       {
                           VSpalaMarker mark;
                           mark.index = frame;
                           // The payload is the signed value in two's complement, so 0xFFFFFFFF
                           // reads as -1; Save casts it back to the same bits.
                           mark.value = int32_t(payload);
                           return mark;
                       });
}

bool VSpalaMarkerList::Save(VBaseDataFile& file, int32_t type)
{
    return SaveRecords(*this, file, type, [](const VSpalaMarker& m) { return uint32_t(m.value); });
}

// ---------------------------------------------------------------- creep

bool VUgonList::Load(VBaseDataFile& file, int32_t type, uint64_t frames)
{
    if (loaded)
        return true;
    Unload();
    VDataBlock block;
    if (!block.LoadNoThrow(file, type, false))
    {
        SetStatus(block.GetStatus());
        return false;
    }
    if (!block.HasAuxValue())
    {
        // LoadRecords opens the block by itself, so this one is released first. It goes on to read
        // because the loaded flag is still false here.
        block.Unload(file, type);
        return LoadRecords(*this, file, type, frames,
                           [](uint32_t frame, uint32_t payload)
                           {
                               VUgon item;
                               item.index = frame;
                               // The payload holds the bits of a float, not an integer to convert:
                               // 0x3F800000 becomes 1.0. Copying the bytes avoids reading an
                               // integer through a float pointer. This form has no corrupt mark,
                               // so the field keeps its default false.
                               std::memcpy(&item.value, &payload, sizeof(float));
                               return item;
                           });
    }
    // The keyed form; its items are not filtered by the frame count.
    VMultiData tree;
    const bool read = tree.Load(block);
    block.Unload(file, type);
    if (!read)
    {
        SetStatus(STATUS_BAD_RECORD);
        return false;
    }
    if (!ReadKeys(tree))
        return false;
    frameCount = frames;
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}

// Writes the keyed form whichever form was loaded, so a list read from 8-byte records changes its
// stored form on the first save.
bool VUgonList::Save(VBaseDataFile& file, int32_t type)
{
    if (!loaded)
    {
        SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    if (items.empty())
    {
        DeleteBlockOfType(file, type);
        SetStatus(STATUS_OK);
        return true;
    }
    VMultiData tree;
    WriteKeys(tree);
    if (!tree.SaveToFile(file, type))
    {
        SetStatus(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    SetStatus(STATUS_OK);
    return true;
}

void VUgonList::WriteKeys(VMultiData& tree) const
{
    for (uint64_t i = 0; i < items.size(); ++i)
        items[i].WriteKeys(tree, i);
    tree.SetRecordCount(items.size());
}

// Replaces the items only. The loaded flag and the frame count are left to Load, unlike in
// VZazorList::ReadKeys, which sets both itself.
bool VUgonList::ReadKeys(const VMultiData& tree)
{
    const uint64_t count = ReadCount(tree, MULTIDATA_REC_COUNT);
    // Tested before the old items are cleared, so a refused tree leaves them in place, and reserve
    // is not called with a count the tree cannot back.
    if (!RecordCountFits(tree, count))
    {
        SetStatus(STATUS_BAD_RECORD);
        return false;
    }
    items.clear();
    items.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
    {
        VUgon item;
        item.ReadKeys(tree, i);
        items.push_back(item);
    }
    return true;
}

// ---------------------------------------------------------------- gaps

bool VZazorList::Load(VBaseDataFile& file, int32_t type)
{
    return LoadImpl(file, type, nullptr);
}

bool VZazorList::Load(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr& channel)
{
    return LoadImpl(file, type, &channel);
}

// A null channel means that the caller named none, and the parameter's own corrupt bits are used.
// The auxiliary value decides between the key tree and the old form with one value per frame.
bool VZazorList::LoadImpl(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr* channel)
{
    if (loaded)
        return true;
    {
        VDataBlock block;
        if (!block.LoadNoThrow(file, type, false))
            return false;
        if (block.HasAuxValue())
        {
            VMultiData tree;
            const bool read = tree.Load(block);
            block.Unload(file, type);
            // A tree that does not read whole is a block that cannot be read.
            return read && ReadKeys(tree);
        }
        // The inner scope ends the block's life here, before the parameter loads the same block
        // type again.
        block.Unload(file, type);
    }
    VParameter p;
    if (!p.Load(file, type))
    {
        SetStatus(p.GetStatus());
        return false;
    }
    return FromParameterImpl(p, channel);
}

bool VZazorList::FromParameter(const VParameter& p)
{
    return FromParameterImpl(p, nullptr);
}

bool VZazorList::FromParameter(const VParameter& p, const VParameterCorruptPtr& channel)
{
    return FromParameterImpl(p, &channel);
}

// Turns one value per frame into one item per change. Values -1, 5, 5, 7, -1, 5 give items at
// frames 1, 3 and 5 with values 5, 7 and 5. Items come out in ascending frame order, as FindIndex
// needs.
bool VZazorList::FromParameterImpl(const VParameter& p, const VParameterCorruptPtr* channel)
{
    items.clear();
    // A channel that is given but empty falls back to the parameter's own bits, and these may be
    // null too; the loop then marks nothing corrupt.
    const VParameterCorrupt* bits =
        (channel != nullptr && *channel) ? channel->get() : p.GetCorrupt().get();
    const std::vector<float>& values = p.GetValues();
    float previous = -1;
    for (uint64_t i = 0; i < values.size(); ++i)
    {
        const float v = values[i];
        if (v >= 0 && v != previous)
        {
            VZazor item;
            item.index = i;
            item.value = v;
            // Bits shorter than the values mark nothing past their end.
            item.corrupt = bits != nullptr && i < bits->GetSize() && bits->Test(i);
            items.push_back(item);
        }
        // Remembered for negative values too, so the same gap coming back after a break starts a
        // new item. Starting from -1 lets the first value of 0 or more always count as a change.
        previous = v;
    }
    frameCount = values.size();
    loaded = true;
    SetStatus(STATUS_OK);
    return true;
}

bool VZazorList::ReadKeys(const VMultiData& tree)
{
    const uint64_t count = ReadCount(tree, MULTIDATA_REC_COUNT);
    if (!RecordCountFits(tree, count))
    {
        SetStatus(STATUS_BAD_RECORD);
        return false;
    }
    items.clear();
    items.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
    {
        // The try block is inside the loop, so a refused value costs only its own record and the
        // rest are still read. The list may end up shorter than "recCount", with later items moved
        // down in number.
        try
        {
            VZazor item;
            item.ReadKeys(tree, i);
            items.push_back(item);
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << std::string(e.what());
        }
    }
    frameCount = ReadCount(tree, KEY_FRAME_COUNT);
    loaded = true;
    return true;
}

// The record count is the number of items held now, not the one once read, and the keys are
// numbered afresh from 0. Records skipped on reading thus leave no holes in the numbering.
void VZazorList::WriteKeys(VMultiData& tree) const
{
    tree.SetInt(KEY_FRAME_COUNT, int64_t(frameCount));
    for (uint64_t i = 0; i < items.size(); ++i)
        items[i].WriteKeys(tree, i);
    tree.SetRecordCount(items.size());
}

bool VZazorList::Save(VBaseDataFile& file, int32_t type)
{
    if (!loaded)
        return false;
    // A long ride's gaps run to hundreds of thousands of keys: they are
    // written a window at a time.
    return VMultiData::SaveInWindowsToFile(
        file, type, [this](VMultiData& tree) { WriteKeys(tree); }, VMultiData::LONG_TREE_WINDOW);
}

int64_t VZazorList::FindIndex(uint64_t frame) const
{
    return FindFrame(items, frame);
}

// ---------------------------------------------------------------- side ways

bool VSidewayList::IsOnSideway(uint64_t frame) const
{
    for (const VSideway& s : items)
        if (s.kind == 1 && s.first <= frame && frame <= s.last)
            return true;
    return false;
}

namespace
{
constexpr uint64_t SIDEWAY_RECORD_SIZE = 12;
} // namespace

bool VSidewayList::ReadBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames)
{
    if (loaded)
        return true;
    items.clear();
    frameCount = 0;
    SetStatus(STATUS_NOT_LOADED);
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, blockType, false))
    {
        SetStatus(block.GetStatus());
        return false;
    }
    const uint64_t count = block.GetRecordCount();
    // Dividing first bounds the count, so the product in the last test cannot wrap. A length of 30
    // with 2 records passes the division, as 30 / 12 is 2, but fails because 2 * 12 is 24.
    if (block.GetRecordSize() != SIDEWAY_RECORD_SIZE ||
        count > block.GetDataLength() / SIDEWAY_RECORD_SIZE ||
        block.GetDataLength() != count * SIDEWAY_RECORD_SIZE)
    {
        block.Unload(dataSet.file, blockType);
        SetStatus(STATUS_BAD_VERSION_OR_RECORD_SIZE);
        return false;
    }
    const uint8_t* data = block.GetData();
    for (uint64_t r = 0; r < count; ++r)
    {
        const uint8_t* p = data + r * SIDEWAY_RECORD_SIZE;
        const uint32_t first = ReadU32(p);
        const uint32_t last = ReadU32(p + 4);
        // The last frame belongs to the item, so it must be below frames as well: with 1000
        // frames, 990 to 999 stays and 990 to 1000 goes. An item whose two ends are equal is also
        // skipped.
        if (first >= frames || last >= frames || first >= last)
            continue;
        items.push_back(VSideway{first, last, static_cast<int32_t>(ReadU32(p + 8))});
    }
    frameCount = frames;
    block.Unload(dataSet.file, blockType);
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}

bool VSidewayList::SaveToFile(VDataSet& dataSet, int32_t blockType)
{
    if (!loaded)
    {
        SetStatus(STATUS_NOT_LOADED);
        return false;
    }
    if (items.empty())
    {
        DeleteBlockOfType(dataSet.file, blockType);
        SetStatus(STATUS_OK);
        return true;
    }
    VDataBlock block;
    bool written = block.Allocate(blockType, VALUE_OTHER, items.size() * SIDEWAY_RECORD_SIZE,
                                  items.size(), SIDEWAY_RECORD_SIZE, 1, false, false);
    // A failed allocation skips the filling and shares its status with a failed save, both through
    // the one flag.
    if (written)
    {
        uint8_t* data = block.GetWritableData();
        for (size_t i = 0; i < items.size(); ++i)
        {
            // The stored frames are 32 bits wide.
            uint8_t* p = data + i * SIDEWAY_RECORD_SIZE;
            WriteU32(p, static_cast<uint32_t>(items[i].first));
            WriteU32(p + 4, static_cast<uint32_t>(items[i].last));
            WriteU32(p + 8, static_cast<uint32_t>(items[i].kind));
        }
        written = block.Save(dataSet.file);
    }
    SetStatus(written ? STATUS_OK : STATUS_BLOCK_WRITE_FAILED);
    return written;
}

void VSidewayList::CopyFrom(const VSidewayList& source, const VAbsCoordData& sourceCoords,
                            const VAbsCoordData& coords)
{
    // Copying a list into itself reads the items before they go.
    const std::vector<VSideway> from = source.items;
    items.clear();
    for (VSideway s : from)
    {
        // Both ends must map for the item to stay, and the second is not tried once the first has
        // failed. The kind is carried over unchanged.
        if (!coords.MapFrame(s.first, sourceCoords) || !coords.MapFrame(s.last, sourceCoords))
            continue;
        items.push_back(s);
    }
    loaded = true;
    SetStatus(STATUS_OK);
}
