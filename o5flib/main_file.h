// The measurement file of a ride as the data set uses it.
//
// It holds at most one block of each block type: a plain AppendBlock or
// InsertBlock of a type the file already holds writes nothing and raises
// nothing (callers do not look at the result). Replacing a block goes through
// ReplaceBlock (what VDataBlock::Save uses), which the rule leaves alone, so
// a save always writes.
//
// An existing file is accepted only when it is the recording of a ride:
//  - it holds a block of type 11 (absolute coordinates);
//  - when the direction code is set (number at file offset 92 or text at
//    1009), the second identification (number at 949 or text at 1025) is not
//    set and the file holds a block of type 10 (a-priori information);
//  - when the direction code is not set, the second identification is set.
// A refused file makes Open throw "Неверный тип файла".
#pragma once

#include "o5flib/base_data_file.h"

#include <cstdint>

// File offsets of the header fields the type check reads.
constexpr uint64_t MAIN_FILE_DIRECTION_CODE = 92;
constexpr uint64_t MAIN_FILE_DIRECTION_TEXT = 1009;
constexpr uint64_t MAIN_FILE_SECOND_ID = 949;
constexpr uint64_t MAIN_FILE_SECOND_ID_TEXT = 1025;

// Block types the type check looks for.
constexpr int32_t MAIN_FILE_ABS_COORD_BLOCK = 11;
constexpr int32_t MAIN_FILE_APRINFO_BLOCK = 10;

class VMainFile : public VBaseDataFile
{
public:
    bool CheckType() override;
    // False, with nothing written, when the file already holds the type.
    bool AppendBlock(const uint8_t* header, const uint8_t* data) override;
    bool InsertBlock(const uint8_t* header, const uint8_t* data, uint64_t index) override;

private:
    bool HoldsType(const uint8_t* header);
};
