// Helpers of the parameter tests: a measurement file in a temporary folder
// and raw blocks written into it.
#pragma once

#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"
#include "o5flib/tests/o5f_test_util.h"

#include <cstring>
#include <vector>

namespace paramtest
{
// A new measurement file, open for writing.
struct TestFile
{
    o5ftest::TempDir dir;
    VBaseDataFile file;
    TestFile() { file.Open(Path(), 3); }
    std::wstring Path() const { return dir.WFile("p.o5f"); }
    void Reopen(int mode = 2)
    {
        file.Close();
        file.Open(Path(), mode);
    }
};

// Saves a block of raw records.
template <class T>
bool SaveRecords(VBaseDataFile& file, int32_t type, const std::vector<T>& records,
                 int32_t valueType, int32_t channel = 0, uint64_t recordSize = sizeof(T))
{
    VDataBlock block;
    const uint64_t length = records.size() * sizeof(T);
    if (!block.Allocate(type, valueType, length, length / recordSize, recordSize, channel, false,
                        false))
        return false;
    std::memcpy(block.GetWritableData(), records.data(), length);
    return block.Save(file);
}

// The header fields of the first block of the type.
struct BlockShape
{
    int32_t valueType;
    uint64_t recordSize;
    uint64_t recordCount;
    int32_t channel;
    bool packed;
};
inline BlockShape ShapeOf(VBaseDataFile& file, int32_t type)
{
    VDataBlock block;
    EXPECT_TRUE(block.Load(file, type, true)) << "block " << type;
    return {block.GetValueType(), block.GetRecordSize(), block.GetRecordCount(), block.GetChannel(),
            block.IsPacked()};
}
} // namespace paramtest
