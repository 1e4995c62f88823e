/*
 * Checks how history records and text blocks are stored in a data file and read back. Some blocks
 * are written by VHistory and VTextData themselves; others are put together byte by byte with
 * RawRecord and SaveRaw, so that a load meets code page 1251 text, a cut record or a false record
 * count. Within a test, later steps often save into the same file, so their order matters.
 */
#include "calclib/dataset/history.h"

#include "calclib/tests/dataset/parameter_test_util.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using paramtest::TestFile;

namespace
{
// The text in code page 1251, made by the iconv program.
std::string ToCp1251(const std::string& utf8)
{
    // The text stands between single quotes in the shell command and so must not contain one.
    // Passing it as an argument of '%s' keeps percent signs in it as plain text.
    const std::string cmd = "printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t CP1251";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    // Waits for the command to end; the status is that of iconv, the last program in the pipe, so
    // a failed conversion fails the test.
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

// Lowest byte first, whatever the byte order of the machine: 7 becomes 07 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// One stored history record with the given raw text bytes.
std::vector<uint8_t> RawRecord(const std::string& text, int32_t code)
{
    // The layout is 16 bytes of time that begin with the year (0x07E9, low byte first), the code,
    // the text length in bytes, the text and a zero word. That makes 28 bytes plus the text.
    std::vector<uint8_t> out(16, 0);
    out[0] = 0xE9; // year 2025
    out[1] = 0x07;
    PutU32(out, uint32_t(code));
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    PutU32(out, 0);
    return out;
}

// The record count is stored as given and is not checked against the bytes, which lets a test
// claim more records than it supplies.
bool SaveRaw(VBaseDataFile& file, int32_t type, const std::vector<uint8_t>& bytes, uint64_t count,
             int32_t valueType = VALUE_OTHER, uint64_t recordSize = 0)
{
    VDataBlock block;
    if (!block.Allocate(type, valueType, bytes.size(), count, recordSize, 1, false, false))
        return false;
    std::memcpy(block.GetWritableData(), bytes.data(), bytes.size());
    return block.Save(file);
}
} // namespace

TEST(History, RecordsRoundTripWithTextsCodesTimesAndData)
{
    TestFile t;
    VHistory h;
    h.Add(L"Создание файла");
    h.Add(7, L"Пересчёт параметров");
    // Holds a zero and 0xFF, so the data survives only if its length is stored and no byte is
    // taken as an end mark.
    const uint8_t attached[] = {1, 0, 2, 0xFF, 3};
    h.GetItem(1).SetData(attached, sizeof attached);
    EXPECT_EQ(h.GetItem(0).code, 0);
    EXPECT_TRUE(h.GetItem(0).data.empty());
    EXPECT_FALSE(h.GetItem(0).time.IsEmpty());
    ASSERT_TRUE(h.Save(t.file));

    VHistory back;
    ASSERT_TRUE(back.Load(t.file));
    ASSERT_EQ(back.GetCount(), 2u);
    for (uint64_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(back.GetItem(i).text, h.GetItem(i).text);
        EXPECT_EQ(back.GetItem(i).code, h.GetItem(i).code);
        EXPECT_EQ(back.GetItem(i).time, h.GetItem(i).time);
        EXPECT_EQ(back.GetItem(i).data, h.GetItem(i).data);
    }
    EXPECT_TRUE(back.GetStatus().empty());
    // Index 2 equals the count, the first one out of range.
    EXPECT_THROW(back.GetItem(2), std::out_of_range);

    VHistory empty;
    EXPECT_FALSE(empty.Save(t.file));
    EXPECT_GE(t.file.FindBlock(BLOCK_TYPE_HISTORY), 0) << "the old block stays";
}

TEST(History, Cp1251TextAndCutBlocks)
{
    TestFile t;
    // The length counts stored bytes: the six letters are 6 bytes in code page 1251, though 12 in
    // UTF-8.
    std::vector<uint8_t> bytes = RawRecord(ToCp1251("Запись"), 3);
    const std::vector<uint8_t> second = RawRecord("second", 4);
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Cut inside the second record's text.
    bytes.resize(bytes.size() - 8);
    // The second record ends in a four-byte zero word, so dropping 8 bytes also takes "cond" and
    // leaves "se" where six bytes are declared. The block still claims two records.
    ASSERT_TRUE(SaveRaw(t.file, BLOCK_TYPE_HISTORY, bytes, 2));
    VHistory h;
    EXPECT_FALSE(h.Load(t.file));
    EXPECT_EQ(h.GetStatus(), L"Неожиданный конец блока");
    // The load reports failure but keeps the record read whole before the cut.
    ASSERT_EQ(h.GetCount(), 1u);
    EXPECT_EQ(h.GetItem(0).text, L"Запись");
    EXPECT_EQ(h.GetItem(0).code, 3);
    EXPECT_EQ(h.GetItem(0).time.year, 2025);
    h.Load(t.file);
    EXPECT_EQ(h.GetCount(), 1u) << "a second load adds nothing";

    // A record count far beyond the records present.
    ASSERT_TRUE(SaveRaw(t.file, BLOCK_TYPE_HISTORY, RawRecord("x", 1), 1000000000));
    VHistory inflated;
    // Reading stops where the bytes end, so the claimed thousand million records yield the one
    // present and a false result.
    EXPECT_FALSE(inflated.Load(t.file));
    EXPECT_EQ(inflated.GetCount(), 1u);

    VHistory none;
    TestFile other;
    EXPECT_FALSE(none.Load(other.file));
    EXPECT_FALSE(none.IsLoaded());
}

TEST(TextData, StoredFormsAndDecoding)
{
    TestFile t;
    VTextData empty;
    ASSERT_TRUE(empty.Save(t.file, 133));
    {
        VDataBlock block;
        ASSERT_TRUE(block.Load(t.file, 133, true));
        // An empty text is still stored, as a single zero byte, so the block exists.
        ASSERT_EQ(block.GetDataLength(), 1u);
        EXPECT_EQ(block.GetData()[0], 0);
        EXPECT_EQ(block.GetValueType(), VALUE_CHAR);
    }
    VTextData e;
    // True means that the block was read, not that there is text: IsLoaded stays false for an
    // empty one.
    EXPECT_TRUE(e.Load(t.file, 133));
    EXPECT_FALSE(e.IsLoaded());

    VTextData comment;
    comment.SetText(L"Комментарий оператора");
    // Saved under the type that already holds the empty text; the load that follows must find the
    // new one.
    ASSERT_TRUE(comment.Save(t.file, 133));
    VTextData back;
    ASSERT_TRUE(back.Load(t.file, 133));
    EXPECT_EQ(back.GetText(), L"Комментарий оператора");
    EXPECT_TRUE(back.GetStatus().empty());
    // A loaded text does not read again: the block is gone, still true.
    t.file.DeleteBlock(uint64_t(t.file.FindBlock(133)));
    EXPECT_TRUE(back.Load(t.file, 133));
    EXPECT_EQ(back.GetText(), L"Комментарий оператора");

    std::string cp = ToCp1251("Настройки");
    std::vector<uint8_t> bytes(cp.begin(), cp.end());
    bytes.push_back(0);
    bytes.push_back('z'); // past the first zero byte
    // The block holds 11 bytes: nine letters, the zero and 'z'. The letters are not valid UTF-8,
    // so they are decoded as code page 1251, and the text ends at the zero.
    ASSERT_TRUE(SaveRaw(t.file, 221, bytes, bytes.size(), VALUE_CHAR, 1));
    VTextData options;
    ASSERT_TRUE(options.Load(t.file, 221));
    EXPECT_EQ(options.GetText(), L"Настройки");

    // Neither UTF-8 nor code page 1251 (0x98 is undefined there): the load
    // keeps the text with a replacement character instead of failing.
    const std::vector<uint8_t> odd = {'A', 0x98, 'B', 0};
    ASSERT_TRUE(SaveRaw(t.file, 221, odd, odd.size(), VALUE_CHAR, 1));
    VTextData undecodable;
    ASSERT_TRUE(undecodable.Load(t.file, 221));
    EXPECT_EQ(undecodable.GetText(), L"A\uFFFDB");

    VTextData missing;
    // No block of type 500 was saved. Unlike the empty text above, this gives false and a status
    // message.
    EXPECT_FALSE(missing.Load(t.file, 500));
    EXPECT_EQ(missing.GetStatus(), L"Отсутствует блок данных в файле");
}
