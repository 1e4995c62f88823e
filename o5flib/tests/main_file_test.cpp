/*
 * Checks what VMainFile adds to the plain container: which mixes of header ids and blocks it
 * accepts on opening, and what it does with a second block of a type it already holds. For the
 * opening test a file is made with VBaseDataFile, header fields first and blocks after, then
 * closed and opened again as a VMainFile. The block tests instead create a VMainFile in mode 3 and
 * write straight into it.
 */
#include "o5flib/main_file.h"

#include "o5flib/data_block.h"
#include "o5flib/tests/o5f_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace o5ftest;

namespace
{

// Saves a small block of the type into the open file.
void SaveBlock(VBaseDataFile& file, int32_t type, uint8_t fill)
{
    VDataBlock block;
    // ASSERT_TRUE leaves only this helper, so after a failure here the caller still runs on.
    ASSERT_TRUE(block.Allocate(type, VALUE_OTHER, 8, 1, 8, 0, false, false));
    uint8_t bytes[8];
    std::memset(bytes, fill, sizeof bytes);
    uint64_t offset = 0;
    ASSERT_TRUE(block.WriteBytes(bytes, sizeof bytes, offset));
    ASSERT_TRUE(block.Save(file));
}

// Zero and the empty text mean that a field is not set. Each id can be given as a number or as a
// text.
struct HeaderFields
{
    uint32_t directionCode = 0;
    const char* directionText = "";
    uint32_t secondId = 0;
    const char* secondIdText = "";
};

// A file made with the container: the header fields written through the
// header record, then the blocks.
void MakeFile(const std::wstring& path, const HeaderFields& fields, std::vector<int32_t> blocks)
{
    // The base class is used because the table also needs files that VMainFile refuses to open.
    VBaseDataFile file;
    file.Open(path, 3);
    uint8_t* record = file.GetHeaderRecord();
    ASSERT_NE(record, nullptr);
    // Offsets are given as positions in the file, while the record starts at file offset 68: the
    // number at 92 lands on record byte 24.
    auto at = [&](uint64_t fileOffset) { return record + (fileOffset - 68); };
    std::memcpy(at(92), &fields.directionCode, 4);
    // The two texts start 16 bytes apart, at 1009 and 1025, so this one may have at most 15
    // characters before its terminator.
    std::strcpy(reinterpret_cast<char*>(at(1009)), fields.directionText);
    std::memcpy(at(949), &fields.secondId, 4);
    std::strcpy(reinterpret_cast<char*>(at(1025)), fields.secondIdText);
    for (int32_t type : blocks)
        SaveBlock(file, type, 0x5A);
    file.Close();
}

struct TypeCheckCase
{
    const char* name;
    HeaderFields fields;
    std::vector<int32_t> blocks;
    // Whether opening the file in mode 1 must succeed.
    bool accepted;
};

// The rule behind the table: block 11 is required, and exactly one of the two ids must be set. A
// direction needs block 10 as well; for the second id that block makes no difference.
TEST(MainFile, TypeCheck)
{
    const std::vector<TypeCheckCase> cases = {
        {"direction number, a-priori block", {17, "", 0, ""}, {11, 10}, true},
        {"direction text, a-priori block", {0, "12345", 0, ""}, {11, 10}, true},
        {"direction without a-priori block", {17, "", 0, ""}, {11}, false},
        {"direction text without a-priori block", {0, "12345", 0, ""}, {11}, false},
        {"direction and second id number", {17, "", 5, ""}, {11, 10}, false},
        {"direction and second id text", {0, "12345", 0, "St7"}, {11, 10}, false},
        {"second id number only", {0, "", 5, ""}, {11}, true},
        {"second id text only", {0, "", 0, "St7"}, {11}, true},
        {"second id with a-priori block", {0, "", 5, ""}, {11, 10}, true},
        {"neither set", {0, "", 0, ""}, {11}, false},
        {"neither set, a-priori block", {0, "", 0, ""}, {11, 10}, false},
        {"no coordinates, direction", {17, "", 0, ""}, {10}, false},
        {"no coordinates, second id", {0, "", 5, ""}, {10}, false},
        {"no coordinates, both texts", {0, "12345", 0, "St7"}, {10}, false},
        {"no blocks at all", {0, "", 5, ""}, {}, false},
    };
    TempDir dir;
    for (const TypeCheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The path is the same for each case, so mode 3 has to start a new file; blocks left from
        // the case before would change the result.
        const std::wstring path = dir.WFile("ride.o5f");
        MakeFile(path, c.fields, c.blocks);
        VMainFile file;
        if (c.accepted)
        {
            EXPECT_NO_THROW(file.Open(path, 1));
            EXPECT_TRUE(file.IsOpen());
        }
        else
        {
            // Caught by hand because both the message and the details are compared.
            try
            {
                file.Open(path, 1);
                ADD_FAILURE() << "accepted";
            }
            catch (const VException& e)
            {
                EXPECT_EQ(e.GetMessage(), L"Неверный тип файла");
                EXPECT_EQ(e.GetDetails(), path);
            }
            EXPECT_FALSE(file.IsOpen());
        }
    }
}

// A new file has neither ids nor blocks, which the check refuses in mode 1, so creating must not
// run it.
TEST(MainFile, CreatingNeedsNoTypeCheck)
{
    TempDir dir;
    VMainFile file;
    EXPECT_NO_THROW(file.Open(dir.WFile("new.o5f"), 3));
    EXPECT_EQ(file.GetBlockCount(), 0u);
}

TEST(MainFile, SecondPlainBlockOfATypeIsSilentlyRefused)
{
    TempDir dir;
    const std::string path = dir.File("ride.o5f");
    VMainFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    SaveBlock(file, 11, 0x11);
    SaveBlock(file, 5, 0x55);

    const Bytes header = RawHeader(5, 8);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes before = ReadAll(path);
    // Starts as true, so that only a returned false can satisfy the check below.
    bool appended = true;
    EXPECT_NO_THROW(appended = file.AppendBlock(header.data(), data));
    EXPECT_FALSE(appended);
    bool inserted = true;
    EXPECT_NO_THROW(inserted = file.InsertBlock(header.data(), data, 0));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(file.GetBlockCount(), 2u);

    // A type the file does not hold yet is written as usual.
    EXPECT_TRUE(file.InsertBlock(RawHeader(7, 8).data(), data, 0));
    EXPECT_EQ(file.GetBlockCount(), 3u);
    // Inserted at position 0, the new block stands before the two saved earlier.
    EXPECT_EQ(file.FindBlock(7, 0), 0);
}

TEST(MainFile, SaveStillReplacesTheBlock)
{
    TempDir dir;
    VMainFile file;
    file.Open(dir.WFile("ride.o5f"), 3);
    SaveBlock(file, 11, 0x11);
    SaveBlock(file, 5, 0x55);
    SaveBlock(file, 5, 0x66);

    EXPECT_EQ(file.GetBlockCount(), 2u);
    // No second block of type 5 may remain beside the replaced one.
    EXPECT_EQ(file.FindBlock(5, 1), -1);
    VDataBlock block;
    ASSERT_TRUE(block.Load(file, 5, true));
    uint8_t first = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(block.ReadBytes(&first, 1, offset));
    // 0x66 comes from the last save; 0x55 would mean that the old content stayed.
    EXPECT_EQ(first, 0x66);
}

} // namespace
