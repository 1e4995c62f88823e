/*
 * Keeps a list of overstep records and moves it between memory and a block of the measurement
 * file. Loading accepts a key tree or fixed binary records, and both paths meet in TakeLoaded,
 * which settles repeated hashes, sorts, and rebuilds the derived members. Saving writes just the
 * tree form. The shown list and the hash counts derive from the records, so a change to the
 * records must be followed by CountIn or RebuildShown.
 */
#include "calclib/oversteps/overstep_lists.h"

#include "calclib/dataset/data_set.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "o5flib/data_block.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace
{
// Null for an empty pointer as well as for a record of another kind; the two helpers below then
// take hash 0 and treat the record as shown.
const VOverstepAnalysis* AsStoredOverstep(const VBasicOverstepPtr& record)
{
    return dynamic_cast<const VOverstepAnalysis*>(record.get());
}

uint64_t StoredOverstepHash(const VBasicOverstepPtr& record)
{
    const VOverstepAnalysis* stored = AsStoredOverstep(record);
    return stored ? stored->hash : 0;
}

bool IsShownOverstep(const VBasicOverstepPtr& record)
{
    const VOverstepAnalysis* stored = AsStoredOverstep(record);
    return !stored || stored->number_in_row == 0;
}
} // namespace

void VOverstepList::Unload()
{
    records.clear();
    shown.clear();
    hashCounts.clear();
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

bool VOverstepList::Load(VDataSet&)
{
    return false;
}

bool VOverstepList::LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frames)
{
    return Load(dataSet.file, blockType, frames);
}

bool VOverstepList::SaveToFile(VDataSet& dataSet, int32_t blockType)
{
    return Save(dataSet.file, blockType);
}

bool VOverstepList::Load(VBaseDataFile& file, int32_t blockType, uint64_t frames)
{
    // A loaded list is kept as it is, even if another block type or frame count is asked for;
    // Unload must come first to read again.
    if (loaded)
        return true;
    // The data set's unload keeps the records; a load must not add to them.
    Unload();
    VDataBlock block;
    if (!block.LoadNoThrow(file, blockType, false))
    {
        status = block.GetStatus();
        return false;
    }
    if (block.HasAuxValue())
    {
        VMultiData tree;
        const bool parsed = tree.Load(block);
        // The block is released before the result is tested, so a failed parse gives it back too.
        block.Unload(file, blockType);
        if (!parsed)
        {
            status = StatusText(STATUS_BAD_RECORD);
            return false;
        }
        if (!LoadFromTree(tree))
            return false;
    }
    else
    {
        const uint64_t count = block.GetRecordCount();
        // The division bounds the count before the multiplication, which therefore cannot
        // overflow. With 4096 bytes of data, only a count of 2 passes.
        if (block.GetRecordSize() != OVERSTEP_BINARY_RECORD_SIZE ||
            count > block.GetDataLength() / OVERSTEP_BINARY_RECORD_SIZE ||
            block.GetDataLength() != count * OVERSTEP_BINARY_RECORD_SIZE)
        {
            block.Unload(file, blockType);
            status = StatusText(STATUS_BAD_VERSION_OR_RECORD_SIZE);
            return false;
        }
        std::deque<VBasicOverstepPtr> read;
        VOverstepBinaryRecord bytes;
        for (uint64_t i = 0; i < count; ++i)
        {
            std::copy_n(block.GetData() + i * OVERSTEP_BINARY_RECORD_SIZE, bytes.size(),
                        bytes.begin());
            // A new record for each pass, because FromBinaryRecord expects one that still has its
            // defaults.
            auto record = std::make_shared<VOverstepAnalysis>();
            record->FromBinaryRecord(bytes);
            read.push_back(std::move(record));
        }
        block.Unload(file, blockType);
        TakeLoaded(std::move(read));
    }
    frameCount = frames;
    status = StatusText(STATUS_OK);
    loaded = true;
    return true;
}

// Replaces the contents even of a loaded list, and empties it when the count is refused. The frame
// count is left to the caller.
bool VOverstepList::LoadFromTree(const VMultiData& tree)
{
    // Each record takes dozens of keys and "recCount" one more: a count the
    // tree cannot hold is refused before any record is made.
    const int64_t count = tree.GetInt(L"recCount", 0);
    if (count < 0 || static_cast<uint64_t>(count) > tree.GetCount())
    {
        Unload();
        status = StatusText(STATUS_BAD_VERSION_OR_RECORD_SIZE);
        return false;
    }
    std::deque<VBasicOverstepPtr> read;
    for (int64_t i = 0; i < count; ++i)
    {
        auto record = std::make_shared<VOverstepAnalysis>();
        record->Load(tree, static_cast<uint64_t>(i), std::wstring());
        read.push_back(std::move(record));
    }
    TakeLoaded(std::move(read));
    status = StatusText(STATUS_OK);
    loaded = true;
    return true;
}

// Elements must be VOverstepAnalysis records, since the cast below is unchecked; both loaders
// create just that type.
void VOverstepList::TakeLoaded(std::deque<VBasicOverstepPtr>&& read)
{
    // Counted over everything read before any record is dropped, because the rules below depend on
    // the full size n of each hash group.
    std::unordered_map<uint64_t, uint64_t> counts;
    for (const VBasicOverstepPtr& r : read)
        ++counts[StoredOverstepHash(r)];
    records.clear();
    for (VBasicOverstepPtr& r : read)
    {
        auto* stored = static_cast<VOverstepAnalysis*>(r.get());
        const uint64_t n = counts[stored->hash];
        // Stored row numbers are reduced to 0 or -1 by group size. A single record becomes shown;
        // in a pair, a negative number becomes -1 and any other 0. In a group of three, 0 stays,
        // -2 (1 - n) becomes -1, and a record with any other number, such as 1 or -1, is dropped.
        if (n == 1)
            stored->number_in_row = 0;
        else if (n == 2)
            stored->number_in_row = stored->number_in_row < 0 ? -1 : 0;
        else if (stored->number_in_row == 0)
        {
        }
        else if (static_cast<int64_t>(stored->number_in_row) == 1 - static_cast<int64_t>(n))
            stored->number_in_row = -1;
        else
            continue;
        records.push_back(std::move(r));
    }
    // Sorting waits until the row numbers are final, as they are part of the order; the shown list
    // is rebuilt afterwards so that it follows the same order.
    std::sort(records.begin(), records.end(), CompareStoredOverstepOrder);
    RebuildShown();
}

bool VOverstepList::Save(VBaseDataFile& file, int32_t blockType)
{
    // Without this test an unloaded list, being empty, would reach the next branch and delete the
    // stored block.
    if (!loaded)
    {
        status = StatusText(STATUS_NOT_LOADED);
        return false;
    }
    if (records.empty())
    {
        // An empty list is stored as the absence of the block; a negative index means there is
        // none to delete, which also succeeds.
        const int64_t index = file.FindBlock(blockType);
        if (index >= 0)
            file.DeleteBlock(static_cast<uint64_t>(index));
        status = StatusText(STATUS_OK);
        return true;
    }
    VMultiData tree;
    SaveToTree(tree);
    bool written = false;
    try
    {
        written = tree.SaveToFile(file, blockType);
    }
    catch (const std::exception&)
    {
        // A file that refuses the block (read-only, full) is a failed write.
    }
    if (!written)
    {
        status = StatusText(STATUS_BLOCK_WRITE_FAILED);
        return false;
    }
    status = StatusText(STATUS_OK);
    return true;
}

void VOverstepList::SaveToTree(VMultiData& tree) const
{
    // Clearing first keeps keys of an earlier, longer list from surviving beyond the new record
    // count.
    tree.Clear();
    tree.SetRecordCount(records.size());
    for (uint64_t i = 0; i < records.size(); ++i)
    {
        // A record of another kind is frozen into a temporary for writing, which needs the
        // detection options loaded; the list keeps the original. Entries must not be empty
        // pointers.
        if (const VOverstepAnalysis* stored = AsStoredOverstep(records[i]))
            stored->Save(tree, i, std::wstring());
        else
            VOverstepAnalysis(*records[i]).Save(tree, i, std::wstring());
    }
}

uint64_t VOverstepList::CountHash(uint64_t hash) const
{
    // Uses find because operator[] would insert a zero entry and cannot be called on a const map.
    auto found = hashCounts.find(hash);
    return found == hashCounts.end() ? 0 : found->second;
}

void VOverstepList::CountIn(const VBasicOverstepPtr& record)
{
    // Hidden repeats are counted too, so CountHash can exceed the number of shown records with
    // that hash.
    ++hashCounts[StoredOverstepHash(record)];
    if (IsShownOverstep(record))
        shown.push_back(record);
}

void VOverstepList::RebuildShown()
{
    // Both are cleared first because CountIn only adds; otherwise each rebuild would double the
    // counts.
    shown.clear();
    hashCounts.clear();
    for (const VBasicOverstepPtr& record : records)
        CountIn(record);
}

void VOverstepList::Add(const VBasicOverstepPtr& record)
{
    // No sorting happens here, so the order is that of the calls. The row number is read at this
    // moment; changing it later needs RebuildShown.
    records.push_back(record);
    // Appending at the end keeps the shown list in list order without a
    // rebuild, so that filling a list record by record stays linear.
    CountIn(record);
    // Lets a list filled by hand be saved, and makes a later Load from a file return without
    // reading.
    loaded = true;
    status = StatusText(STATUS_OK);
}
