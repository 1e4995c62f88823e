// Readers that fill a member of a data set from a block of its file, where
// the member's own reader needs more than the block (the ride date, the
// absolute coordinate) or the items want sorting after the read.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/data_block.h"

#include <algorithm>

bool VAprinfo::LoadFromBlock(VDataSet& dataSet, const VDateTime& rideDate, int32_t blockType)
{
    if (isLoaded)
        return true;
    // Clearing before the read means a block that cannot be loaded leaves no old entries behind.
    Clear();
    VDataBlock block;
    if (!block.LoadNoThrow(dataSet.file, blockType, false))
    {
        message = block.GetStatus();
        return false;
    }
    const bool read = ReadBlock(block, rideDate);
    // The block is released whether or not ReadBlock succeeded, and the data type is set in both
    // cases.
    block.Unload(dataSet.file, blockType);
    dataType = GetDataTypeByBlockType(blockType);
    return read;
}

bool VCurveList::LoadFromBlock(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord)
{
    if (loaded)
        return true;
    // The marks are read against the coordinate, so it must be loaded first; this is reported
    // ahead of a closed file.
    if (!absCoord.IsLoaded())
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
    if (!block.LoadNoThrow(dataSet.file, blockType, false))
    {
        SetStatus(block.GetStatus());
        return false;
    }
    const bool read = ReadBlock(block, absCoord);
    block.Unload(dataSet.file, blockType);
    return read;
}

bool VSidewayList::LoadFromBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames)
{
    if (loaded)
        return true;
    if (!ReadBlock(dataSet, blockType, frames))
        return false;
    // Orders sideways by first frame; the stable sort keeps file order for equal frames. A list
    // already loaded returned above and is not sorted again.
    std::stable_sort(items.begin(), items.end(),
                     [](const VSideway& a, const VSideway& b) { return a.first < b.first; });
    return true;
}

bool VUgonList::LoadFromBlock(VDataSet& dataSet, int32_t blockType, uint64_t frames)
{
    if (loaded)
        return true;
    if (!Load(dataSet.file, blockType, frames))
        return false;
    // Same scheme as the sideways, ordered by the single frame index.
    std::stable_sort(items.begin(), items.end(),
                     [](const VUgon& a, const VUgon& b) { return a.index < b.index; });
    return true;
}

double GetLastValue(const VTemplateParameter<double>& parameter)
{
    // The parameter must hold at least one value: with 5 values this reads item 4, but with none
    // the index wraps.
    return parameter.GetItem(parameter.GetCount() - 1);
}
