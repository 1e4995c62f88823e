/*
 * Checks how a speed set is stored in a data block as a tag, a word count and a fixed-size packed
 * record, and how it is read back. Blocks are pre-filled with a marker byte so that stray writes
 * show, and the offset is checked after successes and refusals. Damaged headers are made by
 * overwriting bytes of a valid field.
 */
#include "calclib/aprinfo/tagged_speeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// A failed ASSERT leaves this helper but not the calling test, which then carries on with an
// unprepared block.
void Fill(VDataBlock& block, uint64_t length, uint8_t value = 0xEE)
{
    ASSERT_TRUE(block.Allocate(300, VALUE_OTHER, length, 1, length, 0, false, false));
    std::vector<uint8_t> bytes(length, value);
    uint64_t at = 0;
    ASSERT_TRUE(block.WriteBytes(bytes.data(), length, at));
}

} // namespace

TEST(TaggedSpeeds, WritesTagCountAndZeroPaddedRecord)
{
    VSpeeds s;
    s.SetSpeed(0, 140);
    s.SetSpeed(1, 90);
    s.SetSpeed(10, 160);
    VDataBlock block;
    Fill(block, 50);
    uint64_t offset = 3;
    ASSERT_TRUE(WriteTaggedSpeeds(s, block, offset));
    // 4 tag bytes, 4 count bytes and 18 words of 2 bytes make 44. The size stays the same although
    // this set needs just 5 words.
    EXPECT_EQ(offset, 3u + 44u);

    std::vector<uint8_t> expected = {0x02, 0xAE, 0xEC, 0xAB, 18,   0,    0,    0,    0x03,
                                     0x20, 0x00, 0x00, 0x8C, 0x00, 0x5A, 0x00, 0xA0, 0x00};
    expected.resize(44, 0); // zero after the last word
    EXPECT_EQ(std::memcmp(block.GetData() + 3, expected.data(), 44), 0);
    EXPECT_EQ(block.GetData()[2], 0xEE);
    EXPECT_EQ(block.GetData()[47], 0xEE);

    VSpeeds back;
    // The old category 5 must be gone after reading, since a read replaces the content.
    back.SetSpeed(5, 1);
    uint64_t read = 3;
    ASSERT_TRUE(ReadTaggedSpeeds(back, block, read));
    EXPECT_EQ(read, 47u);
    EXPECT_EQ(back, s);

    // The largest set still fits the reserved words.
    VSpeeds full(150, 90, 80, 200);
    // Adding category 3 fills the fourteen categories: 2 mask words and 14 speeds use 16 of the 18
    // words.
    full.SetSpeed(3, 70);
    uint64_t at = 0;
    ASSERT_TRUE(WriteTaggedSpeeds(full, block, at));
    at = 0;
    ASSERT_TRUE(ReadTaggedSpeeds(back, block, at));
    EXPECT_EQ(back, full);
}

TEST(TaggedSpeeds, RejectsOtherTagsCountsAndShortData)
{
    VDataBlock block;
    Fill(block, 44);
    uint64_t offset = 0;
    ASSERT_TRUE(WriteTaggedSpeeds(VSpeeds(60, 40), block, offset));

    // A count other than 18: false, offset 8 further, set untouched.
    uint64_t at = 4;
    const uint8_t seventeen[4] = {17, 0, 0, 0};
    ASSERT_TRUE(block.WriteBytes(seventeen, 4, at));
    VSpeeds s(10, 10);
    offset = 0;
    EXPECT_FALSE(ReadTaggedSpeeds(s, block, offset));
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(s, VSpeeds(10, 10));

    // Another tag: false with the offset past it.
    at = 0;
    const uint8_t other[4] = {0x13, 0xAE, 0xEC, 0xAB};
    ASSERT_TRUE(block.WriteBytes(other, 4, at));
    offset = 0;
    EXPECT_FALSE(ReadTaggedSpeeds(s, block, offset));
    EXPECT_EQ(offset, 4u);

    // A field cut by the end of the data is not read past it.
    VDataBlock shortBlock;
    // One byte short of the 44 needed, so the write must refuse and leave the offset at 0.
    Fill(shortBlock, 43);
    offset = 0;
    EXPECT_FALSE(WriteTaggedSpeeds(VSpeeds(60, 40), shortBlock, offset));
    EXPECT_EQ(offset, 0u);
    at = 0;
    const uint8_t head[8] = {0x02, 0xAE, 0xEC, 0xAB, 18, 0, 0, 0};
    ASSERT_TRUE(shortBlock.WriteBytes(head, 8, at));
    offset = 0;
    // Tag and count are valid here, so the refusal comes from the missing last byte of the record.
    EXPECT_FALSE(ReadTaggedSpeeds(s, shortBlock, offset));
    EXPECT_EQ(s, VSpeeds(10, 10));
}
