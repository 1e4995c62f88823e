/*
 * Decides whether an opened container is the recording of a ride and keeps its block types unique.
 * The type check weighs header record fields against the blocks listed, and both writing overrides
 * ask HoldsType before they hand over to the base class.
 */
#include "o5flib/main_file.h"

namespace
{

// The header record starts at file offset 68.
uint32_t RecordU32(const uint8_t* record, uint64_t fileOffset)
{
    // Callers give offsets from the start of the file, so the start of the record comes off first:
    // 92 - 68 reads byte 24 of the record.
    return GetHeaderU32(record, static_cast<uint32_t>(fileOffset - O5F_HEADER_RECORD_OFFSET));
}

bool RecordTextSet(const uint8_t* record, uint64_t fileOffset)
{
    return record[fileOffset - O5F_HEADER_RECORD_OFFSET] != 0;
}

} // namespace

bool VMainFile::CheckType()
{
    if (FindBlock(MAIN_FILE_ABS_COORD_BLOCK, 0) < 0)
        return false;
    const uint8_t* record = GetHeaderRecord();
    if (!record)
        return false;
    const bool directionSet = RecordU32(record, MAIN_FILE_DIRECTION_CODE) != 0 ||
                              RecordTextSet(record, MAIN_FILE_DIRECTION_TEXT);
    const bool secondIdSet = RecordU32(record, MAIN_FILE_SECOND_ID) != 0 ||
                             RecordTextSet(record, MAIN_FILE_SECOND_ID_TEXT);
    if (directionSet)
        return !secondIdSet && FindBlock(MAIN_FILE_APRINFO_BLOCK, 0) >= 0;
    return secondIdSet;
}

bool VMainFile::HoldsType(const uint8_t* header)
{
    // A null header is the base's to refuse, with its own error.
    if (!header)
        return false;
    const int64_t index = FindBlock(static_cast<int32_t>(GetHeaderU32(header, BH_TYPE)), 0);
    // The sign is tested before the cast, because -1 for an absent type would turn into a huge
    // unsigned index.
    return index >= 0 && static_cast<uint64_t>(index) < GetBlockCount();
}

bool VMainFile::AppendBlock(const uint8_t* header, const uint8_t* data)
{
    if (HoldsType(header))
        return false;
    return VBaseDataFile::AppendBlock(header, data);
}

bool VMainFile::InsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index)
{
    if (HoldsType(header))
        return false;
    return VBaseDataFile::InsertBlock(header, data, index);
}
