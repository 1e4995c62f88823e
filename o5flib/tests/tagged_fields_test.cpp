/*
 * Checks texts, times and byte arrays stored in a data block as tagged fields: a 4-byte tag, then
 * for texts and bytes a 4-byte length, then the content. Writers and readers move a shared offset
 * past each field, so fields are read back in the order they were written. Two failures are told
 * apart: a different tag leaves the offset just past that tag, while a field that does not fit
 * leaves the offset and the output as they were.
 */
#include "o5f_test_util.h"

#include "o5flib/data_block.h"
#include "o5flib/tagged_fields.h"

using namespace o5ftest;

namespace
{
// A block of n bytes filled with 0xCC.
void Make(VDataBlock& block, uint64_t n)
{
    ASSERT_TRUE(block.Allocate(100, VALUE_OTHER, n, 0, 0, 0, false, false));
    // The fill is not zero, so a test can see that refused writes left the bytes alone.
    std::memset(block.GetWritableData(), 0xCC, n);
}

// Writes four raw bytes and moves the offset past them, to build fields by hand that the writers
// would not produce.
void Put(VDataBlock& block, uint64_t& offset, uint32_t value)
{
    ASSERT_TRUE(block.WriteBytes(&value, 4, offset));
}
} // namespace

TEST(TaggedFields, TextTimeAndBytesRoundTrip)
{
    const std::wstring text = L"Путь 1 \U0001F600 км";
    VDateTime time;
    time.year = 2026;
    time.month = 2;
    time.day = 2;
    time.hour = 8;
    time.minute = 5;
    time.second = 3;
    time.millisecond = 7;
    const std::vector<uint8_t> bytes = {0, 1, 2, 255, 254};
    const std::vector<uint8_t> none;

    // The block is exactly as long as its fields, so the last one must end on the last byte. The
    // 20 is the whole time field with its tag.
    const uint64_t size = GetTaggedStringSize(text) + 20 + GetTaggedBytesSize(bytes) +
                          GetTaggedBytesSize(none) + GetTaggedStringSize(L"");
    // UTF-8: 6 two-byte letters, 4 one-byte characters, one four-byte one.
    EXPECT_EQ(GetTaggedStringSize(text), 8u + 12 + 4 + 4);
    VDataBlock block;
    Make(block, size);
    uint64_t offset = 0;
    ASSERT_TRUE(WriteTaggedString(text, block, offset));
    ASSERT_TRUE(WriteTaggedTime(time, block, offset));
    ASSERT_TRUE(WriteTaggedBytes(bytes, block, offset));
    ASSERT_TRUE(WriteTaggedBytes(none, block, offset));
    ASSERT_TRUE(WriteTaggedString(L"", block, offset));
    EXPECT_EQ(offset, size);
    // Texts are written under the UTF-8 tag; the UTF-16 tag 0xABECAE01 is used below for reading.
    EXPECT_EQ(U32At(Bytes(block.GetData(), block.GetData() + 4), 0), 0xABECAE13u);

    offset = 0;
    std::wstring textIn;
    VDateTime timeIn;
    // The outputs start with content, to show that a reader replaces it and that an empty field
    // clears it.
    std::vector<uint8_t> bytesIn = {9, 9, 9}, noneIn = {9};
    std::wstring emptyIn = L"x";
    ASSERT_TRUE(ReadTaggedString(textIn, block, offset));
    EXPECT_EQ(offset, GetTaggedStringSize(text));
    ASSERT_TRUE(ReadTaggedTime(timeIn, block, offset));
    ASSERT_TRUE(ReadTaggedBytes(bytesIn, block, offset));
    ASSERT_TRUE(ReadTaggedBytes(noneIn, block, offset));
    ASSERT_TRUE(ReadTaggedString(emptyIn, block, offset));
    EXPECT_EQ(offset, size);
    EXPECT_EQ(textIn, text);
    // Compares the whole struct byte by byte, not just the members set above.
    EXPECT_EQ(std::memcmp(&timeIn, &time, sizeof(time)), 0);
    EXPECT_EQ(bytesIn, bytes);
    EXPECT_TRUE(noneIn.empty());
    EXPECT_TRUE(emptyIn.empty());
}

TEST(TaggedFields, Utf16TextsAreRead)
{
    // "Ж", U+1F600 as a surrogate pair, "a", a lone high surrogate.
    const uint16_t units[] = {0x0416, 0xD83D, 0xDE00, 0x0061, 0xD800};
    // The length of a UTF-16 text counts code units, not bytes: 5 units take 10 bytes, so the
    // first field ends at 18.
    const uint32_t n = 5;
    VDataBlock block;
    // 18 bytes for the text, 8 for an empty one and 4 for a lone tag, 30 in all.
    Make(block, 8 + 2 * n + 8 + 4);
    uint64_t offset = 0;
    Put(block, offset, 0xABECAE01);
    Put(block, offset, n);
    ASSERT_TRUE(block.WriteBytes(units, 2 * n, offset));
    Put(block, offset, 0xABECAE01);
    Put(block, offset, 0);
    Put(block, offset, 0xABECAE04);

    offset = 0;
    std::wstring text;
    ASSERT_TRUE(ReadTaggedString(text, block, offset));
    EXPECT_EQ(offset, 8u + 2 * n);
    // The surrogate pair becomes one character, and the high surrogate without a partner becomes
    // U+FFFD.
    EXPECT_EQ(text, L"Ж\U0001F600a\uFFFD");
    ASSERT_TRUE(ReadTaggedString(text, block, offset));
    EXPECT_EQ(text, L"");
    EXPECT_EQ(offset, 8u + 2 * n + 8);
    // Another tag: false, the offset past it.
    EXPECT_FALSE(ReadTaggedString(text, block, offset));
    EXPECT_EQ(offset, 8u + 2 * n + 12);
}

TEST(TaggedFields, InvalidUtf8BecomesReplacementCharacters)
{
    VDataBlock block;
    Make(block, 8 + 3);
    uint64_t offset = 0;
    Put(block, offset, 0xABECAE13);
    Put(block, offset, 3);
    // 0xFF never occurs in valid UTF-8. It alone is replaced, decoding goes on with the next byte,
    // and the read still succeeds.
    const uint8_t bad[] = {'a', 0xFF, 'b'};
    ASSERT_TRUE(block.WriteBytes(bad, 3, offset));
    offset = 0;
    std::wstring text;
    ASSERT_TRUE(ReadTaggedString(text, block, offset));
    EXPECT_EQ(text, L"a\uFFFDb");
}

TEST(TaggedFields, AnotherTagLeavesTheOffsetPastIt)
{
    VDataBlock block;
    Make(block, 64);
    uint64_t offset = 0;
    ASSERT_TRUE(WriteTaggedTime(VDateTime(), block, offset));
    std::wstring text;
    std::vector<uint8_t> bytes;
    offset = 0;
    EXPECT_FALSE(ReadTaggedString(text, block, offset));
    EXPECT_EQ(offset, 4u);
    offset = 0;
    EXPECT_FALSE(ReadTaggedBytes(bytes, block, offset));
    EXPECT_EQ(offset, 4u);
    // Offset 4 is inside the time's content, so its first four bytes are taken for a tag and do
    // not match.
    offset = 4;
    VDateTime time;
    EXPECT_FALSE(ReadTaggedTime(time, block, offset));
    EXPECT_EQ(offset, 8u);
}

// Lengths that pass the end of the data: false, nothing read past it and
// the offset where it was; writes that do not fit change nothing.
TEST(TaggedFields, EveryAccessStaysInsideTheData)
{
    struct Case
    {
        const char* name;
        uint32_t tag;
        uint32_t length;
        uint64_t dataLength;
    };
    // Each length just misses: 8 + 5 is 13 of 12 bytes, and 3 units need 8 + 6, 14 of 13. 8 +
    // 0xFFFFFFFF would wrap to 7 in 32 bits, so the sum needs a wider type. The last block ends in
    // the middle of the length field.
    const Case cases[] = {
        {"utf8 length past the end", 0xABECAE13, 5, 12},
        {"utf16 length past the end", 0xABECAE01, 3, 13},
        {"bytes length past the end", 0xABECAE05, 0xFFFFFFFF, 16},
        {"length field missing", 0xABECAE13, 0, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VDataBlock block;
        Make(block, c.dataLength);
        uint64_t offset = 0;
        Put(block, offset, c.tag);
        // The 6-byte block has no room for the length, and Put would fail the test there.
        if (c.dataLength >= 8)
            Put(block, offset, c.length);
        offset = 0;
        std::wstring text = L"keep";
        std::vector<uint8_t> bytes = {1};
        if (c.tag == 0xABECAE05)
            EXPECT_FALSE(ReadTaggedBytes(bytes, block, offset));
        else
            EXPECT_FALSE(ReadTaggedString(text, block, offset));
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(text, L"keep");
        EXPECT_EQ(bytes, std::vector<uint8_t>{1});
    }

    VDataBlock block;
    // Ten bytes are too few for a time of 20 and for three characters or bytes, 8 + 3. Two
    // characters fit exactly.
    Make(block, 10);
    uint64_t offset = 0;
    VDateTime time;
    EXPECT_FALSE(WriteTaggedTime(time, block, offset));
    EXPECT_FALSE(WriteTaggedString(L"abc", block, offset));
    EXPECT_FALSE(WriteTaggedBytes({1, 2, 3}, block, offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(Bytes(block.GetData(), block.GetData() + 10), Bytes(10, 0xCC));
    ASSERT_TRUE(WriteTaggedString(L"ab", block, offset));
    EXPECT_EQ(offset, 10u);

    // Raw copies: an offset beyond the end, or one that wraps.
    uint8_t buffer[16] = {};
    // One past the end of ten bytes: even a read of no bytes is refused.
    offset = 11;
    EXPECT_FALSE(block.ReadBytes(buffer, 0, offset));
    offset = 2;
    // 2 + (UINT64_MAX - 1) wraps to 0, so a check that only compares the sum with the size would
    // let it pass.
    EXPECT_FALSE(block.ReadBytes(buffer, UINT64_MAX - 1, offset));
    EXPECT_FALSE(block.WriteBytes(buffer, 9, offset));
    EXPECT_EQ(offset, 2u);
    double d;
    // A double takes 8 bytes: from 3 it would end at 11, from 2 it ends at 10.
    offset = 3;
    EXPECT_FALSE(block.ReadDouble(&d, offset));
    offset = 2;
    EXPECT_TRUE(block.ReadDouble(&d, offset));
    EXPECT_EQ(offset, 10u);
}
