// The stored forms of the a-priori information in a measurement file: the
// keyed form that the program writes as block 10, and the entry to the
// binary forms of versions 1 and 2 that older files carry in block 10 or
// block 229.
#include "baselib/exception.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/multi_data.h"
#include "o5flib/data_block.h"

#include <cstring>

namespace
{
const char BINARY_TAG[8] = {'A', 'P', 'R', 'I', 'N', 'F', 'O', ' '};
const wchar_t* const BAD_VERSION = L"Некорректная версия или размер записи";
const wchar_t* const WRITE_FAILED = L"Не удалось записать блок в файл";
constexpr int32_t OLD_BLOCK_TYPE = 229;
} // namespace

bool VAprinfo::ReadBlock(VDataBlock& block, const VDateTime& rideDate)
{
    if (isLoaded)
        return true;
    if (block.HasAuxValue())
    {
        VMultiData data;
        if (!data.Load(block))
            return false;
        return ReadKeys(data);
    }

    uint64_t offset = 0;
    char tag[8];
    uint32_t version = 0;
    if (!block.ReadBytes(tag, sizeof(tag), offset) || std::memcmp(tag, BINARY_TAG, 8) != 0 ||
        !block.ReadBytes(&version, sizeof(version), offset))
    {
        message = BAD_VERSION;
        return false;
    }
    bool read = false;
    if (version == 1)
        read = ReadBlockV1(block, offset);
    else if (version == 2)
        read = ReadBlockV2(block, offset);
    if (!read)
        return false;
    RefuseImplausibleKms();
    if (!RefuseUnorderedKms())
        return false;
    dateRide = rideDate;
    FillDefaults();
    isLoaded = true;
    message.clear();
    // The binary forms carry speeds by order only.
    speedStatus = 3;
    return true;
}

bool VAprinfo::SaveBlock(VDataSet& dataSet, int32_t blockType)
{
    bool written = false;
    // The new block goes in first and replaces the old one of its type; the
    // old-format block goes only once that has succeeded, so that a failed
    // write leaves the file's a-priori information as it was.
    try
    {
        // A long way's keys run to hundreds of thousands: they are written a
        // window at a time, never all held at once.
        written = VMultiData::SaveInWindowsToFile(
            dataSet.file, blockType, [this](VMultiData& data) { WriteKeys(data); },
            VMultiData::LONG_TREE_WINDOW);
        if (written && blockType != OLD_BLOCK_TYPE)
        {
            const int64_t old = dataSet.file.FindBlock(OLD_BLOCK_TYPE, 0);
            if (old >= 0)
                dataSet.file.DeleteBlock(uint64_t(old));
        }
    }
    catch (const VException&)
    {
        written = false;
    }
    message = written ? std::wstring() : std::wstring(WRITE_FAILED);
    return written;
}
