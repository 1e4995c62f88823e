/*
 * Checks how VCorruptSet spreads per-frame 32-bit words over one bit vector per code and packs
 * them back into words on saving. The main word is read from block 13 as recorded and from block
 * 158 as edited by hand; the extension word comes from block 216 as recorded or 217 by hand. Tests
 * that need input write small blocks to a TestFile, load a set and compare its channels with the
 * words. Saving then has to put the channels into 158 and 217, and later loads depend on which of
 * the four blocks are present.
 */
#include "calclib/tests/dataset/parameter_test_util.h"

#include "calclib/dataset/corrupt_set.h"
#include "calclib/dataset/template_parameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace paramtest;

namespace
{
// Codes of the main word's bits (bits 15 and 22 stand for groups).
const std::map<int, int> MainBitCodes = {
    {0, 4},   {1, 31},  {2, 29},   {3, 36},   {4, 37},   {5, 28},  {6, 34},  {7, 35},  {8, 33},
    {10, 38}, {11, 39}, {12, 30},  {13, 26},  {14, 32},  {16, 48}, {17, 46}, {18, 47}, {19, 241},
    {20, 42}, {21, 43}, {23, 242}, {24, 256}, {25, 257}, {30, 44}, {31, 45}};
// These codes follow bits 0-6 of the extension word. Without an extension block they take their
// value together from bit 15 of the main word.
const std::vector<int> PprCodes = {65, 66, 67, 68, 69, 70, 71};
// The order is that of extension bits 7-10, so 74 and 75 come before 72 and 73. Without an
// extension block bit 22 of the main word sets these four together.
const std::vector<int> PprWearCodes = {74, 75, 72, 73};

bool Bit(const VCorruptSet& set, int code, uint64_t frame)
{
    // Test raises std::out_of_range for a frame equal to the channel's size, so frames asked for
    // here must lie below the loaded count.
    return set.GetChannel(code)->Test(frame);
}

// The main word that the channels hold for a frame (bits 15 and 22 left out).
uint32_t MainWordOf(const VCorruptSet& set, uint64_t frame)
{
    // Bits without a code in the map, such as 9 and 26-29, stay 0 here even if the file has them
    // set, so expected words must be masked the same way.
    uint32_t w = 0;
    for (auto [bit, code] : MainBitCodes)
        if (Bit(set, code, frame))
            w |= 1u << bit;
    return w;
}

std::vector<uint32_t> Words(VBaseDataFile& file, int32_t type)
{
    VTemplateParameter<uint32_t> p;
    // A failed load is reported but does not stop the test, as EXPECT lets the helper go on and
    // return its values.
    EXPECT_TRUE(p.Load(file, type)) << type << ": " << p.GetStatus();
    return p.GetValues();
}

// Gives the block types in directory order, which lets a test tell a block left in place from one
// written again at the end.
std::vector<int32_t> BlockOrder(const VBaseDataFile& file)
{
    std::vector<int32_t> types;
    for (uint64_t i = 0; i < file.GetBlockCount(); ++i)
        types.push_back(static_cast<int32_t>(file.GetEntry(i).GetType()));
    return types;
}
} // namespace

TEST(CorruptSet, SixteenBitMainBlockOnly)
{
    TestFile f;
    // Frame 0 has every bit set: 0xFFFF loses bits 9 and 15 and reads back as 0x7DFF. Bit 15 must
    // not set the PPR codes either, since 16-bit records give no groups.
    ASSERT_TRUE(SaveRecords<uint16_t>(f.file, 13, {0xFFFF, 0x0002, 0}, VALUE_UINT16));
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file)) << set.GetStatus();
    EXPECT_EQ(set.GetStatus(), L"");
    EXPECT_EQ(set.GetFrameCount(), 3u);
    EXPECT_EQ(MainWordOf(set, 0), 0x7DFFu) << "bits 0-8 and 10-14 only";
    EXPECT_EQ(MainWordOf(set, 1), 0x2u);
    EXPECT_EQ(MainWordOf(set, 2), 0u);
    for (int code : PprCodes)
        EXPECT_FALSE(Bit(set, code, 0)) << code;
    EXPECT_TRUE(set.Load(f.file)) << "a second load does nothing";
}

TEST(CorruptSet, HandBlockOfChannelZeroGivesTheUpperBits)
{
    TestFile f;
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {0xFFFFFFFFu, 0}, VALUE_UINT32));
    // The argument after the value type is the block's channel. With channel 0 the two sources are
    // combined by bit position, and the complementary words show which source each bit came from.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 158, {0, 0xFFFFFFFFu}, VALUE_ULONG, 0));
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file));
    EXPECT_EQ(MainWordOf(set, 0), 0x0001'7DFFu) << "bits 0-16 from the recorded block";
    EXPECT_EQ(MainWordOf(set, 1), 0xC3BE'0000u) << "bits 17-31 from the hand block";
    // Without extension blocks bits 15 and 22 of the second source stand for the PPR groups.
    for (int code : PprCodes)
        EXPECT_TRUE(Bit(set, code, 1) && !Bit(set, code, 0)) << code;
    for (int code : PprWearCodes)
        EXPECT_TRUE(Bit(set, code, 1) && !Bit(set, code, 0)) << code;
}

TEST(CorruptSet, AfterASaveTheHandBlockDecidesAlone)
{
    TestFile f;
    // With no hand block yet, the upper bits come from the recorded block too: bit 17 of frame 1
    // has to survive the load and save.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {0x0000'0003u, 0x0002'0000u}, VALUE_UINT32));
    {
        VCorruptSet set;
        ASSERT_TRUE(set.Load(f.file));
        // Code 29 is bit 2, so frame 1 goes from 0x00020000 to 0x00020004. Code 31 is bit 1, so
        // clearing it takes frame 0 from 3 to 1.
        set.GetChannel(29)->Set(1); // LEVEL, edited by hand
        set.GetChannel(31)->Set(0, false);
        ASSERT_TRUE(set.Save(f.file));
    }
    f.Reopen();
    // Channel 1 marks the hand block as complete: on the next load its low bits count as well,
    // unlike those of a channel 0 block.
    EXPECT_EQ(ShapeOf(f.file, 158).channel, 1);
    EXPECT_EQ(ShapeOf(f.file, 158).valueType, VALUE_ULONG);
    EXPECT_EQ(Words(f.file, 158), (std::vector<uint32_t>{0x1u, 0x0002'0004u}));
    // The recorded block changes afterwards; it no longer matters.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {0xFFFFFFFFu, 0xFFFFFFFFu}, VALUE_UINT32));
    VCorruptSet again;
    ASSERT_TRUE(again.Load(f.file));
    EXPECT_EQ(MainWordOf(again, 0), 0x1u);
    EXPECT_EQ(MainWordOf(again, 1), 0x0002'0004u);
}

TEST(CorruptSet, OldPprBitsMoveIntoTheExtensionWord)
{
    TestFile f;
    ASSERT_TRUE(
        SaveRecords<uint32_t>(f.file, 13, {(1u << 15) | (1u << 22) | 1u, 1u << 22}, VALUE_UINT32));
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file));
    ASSERT_TRUE(set.Save(f.file));
    // Frame 0 has both group bits, giving 0x7F | 0x780 = 0x7FF; frame 1 has bit 22 alone, giving
    // 0x780. After this the codes in a group can differ from one another.
    EXPECT_EQ(Words(f.file, 217), (std::vector<uint32_t>{0x7FFu, 0x780u})) << "bits 0-6 and 7-10";
    EXPECT_EQ(Words(f.file, 158), (std::vector<uint32_t>{1u, 0u}))
        << "bits 15 and 22 never written";
    EXPECT_EQ(Words(f.file, 13), (std::vector<uint32_t>{(1u << 15) | (1u << 22) | 1u, 1u << 22}))
        << "the recorded block written back unchanged";
}

TEST(CorruptSet, ExtensionSourcesAndTheirOrder)
{
    TestFile f;
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {1u << 15, 0}, VALUE_UINT32));
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 216, {1u << 29, 1u << 31}, VALUE_UINT32));
    VCorruptSet recorded;
    ASSERT_TRUE(recorded.Load(f.file));
    EXPECT_TRUE(Bit(recorded, 243, 0)) << "EQUIVALENT_CONICITY, bit 29";
    EXPECT_TRUE(Bit(recorded, 172, 1)) << "RAIL_LEN_RIGHT, bit 31";
    EXPECT_FALSE(Bit(recorded, 65, 0)) << "with an extension block bit 15 is not read";

    // The hand block replaces the recorded extension as a whole; the two are not merged. Bit 29 of
    // block 216 is still in the file, yet code 243 reads false.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 217, {1u << 15, 0}, VALUE_ULONG, 1));
    VCorruptSet hand;
    ASSERT_TRUE(hand.Load(f.file));
    EXPECT_TRUE(Bit(hand, 209, 0)) << "the hand extension block wins";
    EXPECT_FALSE(Bit(hand, 243, 0));
}

TEST(CorruptSet, WordsOfManyFramesReachTheirChannels)
{
    // 70 frames: two whole groups of 32 and a partial one; the hand block
    // ends inside the second group.
    constexpr uint64_t Frames = 70;
    // Frames 50-69 have no hand word. Their upper bits must read 0 and not fall back to the
    // recorded block, which still has words there.
    constexpr uint64_t HandFrames = 50;
    std::vector<uint32_t> recorded(Frames);
    std::vector<uint32_t> hand(HandFrames);
    std::vector<uint32_t> extension(Frames);
    uint32_t r = 12345;
    auto next = [&r]
    {
        // A fixed seed and unsigned wraparound give the same words on every run, so a failing
        // frame can be reproduced.
        r = r * 1664525u + 1013904223u;
        return r ^ (r >> 13);
    };
    for (auto& w : recorded)
        w = next();
    for (auto& w : hand)
        w = next();
    for (auto& w : extension)
        w = next();
    // Codes of the extension word's bits.
    std::map<int, int> extBitCodes;
    // Bits 13 and 14 have no code, so the table skips them: bits 0-12 index it directly and bits
    // 15-28 use bit - 2, which takes bit 15 to entry 13, code 209.
    const int extCodes[] = {65,  66,  67,  68,  69,  70,  71,  74,  75,  72,  73,  76,  77, 209,
                            210, 211, 212, 213, 214, 215, 216, 217, 218, 228, 229, 230, 231};
    for (int bit = 0; bit <= 12; ++bit)
        extBitCodes[bit] = extCodes[bit];
    for (int bit = 15; bit <= 28; ++bit)
        extBitCodes[bit] = extCodes[bit - 2];
    extBitCodes[29] = 243;
    extBitCodes[30] = 171;
    extBitCodes[31] = 172;

    for (bool withExtension : {false, true})
    {
        TestFile f;
        ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, recorded, VALUE_UINT32));
        ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 158, hand, VALUE_ULONG, 0));
        if (withExtension)
        {
            ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 216, extension, VALUE_UINT32));
        }
        VCorruptSet set;
        ASSERT_TRUE(set.Load(f.file));
        for (uint64_t i = 0; i < Frames; ++i)
        {
            const uint32_t second = i < HandFrames ? hand[i] : 0;
            EXPECT_EQ(MainWordOf(set, i), (recorded[i] & 0x0001'7DFFu) | (second & 0xC3BE'0000u))
                << i;
            for (const auto& bitCode : extBitCodes)
            {
                const int bit = bitCode.first;
                const int code = bitCode.second;
                auto in = [code](const std::vector<int>& codes)
                { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
                // Codes outside both groups, such as 76 or 209, have no source in the main word
                // and stay false when there is no extension block.
                bool expected = false;
                if (withExtension)
                    expected = (extension[i] >> bit) & 1u;
                else if (in(PprCodes))
                    expected = (second >> 15) & 1u;
                else if (in(PprWearCodes))
                    expected = (second >> 22) & 1u;
                EXPECT_EQ(Bit(set, code, i), expected) << i << " code " << code;
            }
        }
        // Frames is one past the last valid index, so the channel has exactly as many bits as the
        // recorded block has frames.
        EXPECT_THROW(Bit(set, 31, Frames), std::out_of_range);
    }

    // 16-bit records: bits 0-8 and 10-14 only, none of the PPR groups.
    std::vector<uint16_t> narrow(Frames);
    for (auto& w : narrow)
        w = static_cast<uint16_t>(next());
    TestFile f;
    ASSERT_TRUE(SaveRecords<uint16_t>(f.file, 13, narrow, VALUE_UINT16));
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file));
    for (uint64_t i = 0; i < Frames; ++i)
    {
        EXPECT_EQ(MainWordOf(set, i), narrow[i] & 0x7DFFu) << i;
        EXPECT_FALSE(Bit(set, 65, i) || Bit(set, 74, i)) << i;
    }
}

TEST(CorruptSet, ChannelsAreSharedAndResizedInPlace)
{
    VCorruptSet set;
    // Known codes hand out a shared pointer to the set's own vector, so the set must resize and
    // clear it in place; a replaced vector would leave earlier holders with stale bits.
    VParameterCorruptPtr width = set.GetChannel(31);
    EXPECT_EQ(width, set.GetChannel(31));
    VParameterCorruptPtr a = set.GetChannel(999);
    VParameterCorruptPtr b = set.GetChannel(999);
    EXPECT_NE(a, b) << "an unknown code gets a fresh vector every time";
    EXPECT_TRUE(a->IsEmpty());

    set.Resize(10);
    width->Set(4);
    VParameterCorruptPtr holder = width;
    // Resizing to the same length still has to clear the bits.
    set.Resize(10);
    EXPECT_FALSE(holder->Test(4)) << "every holder sees the cleared bits";
    EXPECT_EQ(set.GetChannel(243)->GetSize(), 10u);
    set.Clear();
    EXPECT_TRUE(holder->IsEmpty());
    EXPECT_EQ(set.GetStatus(), L"Загрузка не производилась");
}

TEST(CorruptSet, NeverLoadedSetSavesNothing)
{
    TestFile f;
    VCorruptSet set;
    // Saving a set that was never loaded succeeds but must add no empty hand blocks to the file.
    EXPECT_TRUE(set.Save(f.file));
    EXPECT_EQ(f.file.GetBlockCount(), 0u);
}

TEST(CorruptSet, ModifiedFlagWritesTheRecordedBlockOnceMore)
{
    TestFile f;
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {2, 0}, VALUE_UINT32));
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 216, {0, 1}, VALUE_UINT32));
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file));
    ASSERT_TRUE(set.Save(f.file));
    // Block 13 keeps its place at the front while the hand blocks are appended after it.
    EXPECT_EQ(BlockOrder(f.file), (std::vector<int32_t>{13, 216, 158, 217}));

    set.SetModified(true);
    ASSERT_TRUE(set.Save(f.file));
    // With the flag set, block 13 is written after the hand blocks and so moves to the end; 216
    // stays where it was. The save also takes the flag down.
    EXPECT_EQ(BlockOrder(f.file), (std::vector<int32_t>{216, 158, 217, 13}));
    EXPECT_FALSE(set.IsModified());
}

TEST(CorruptSet, BadMainBlocks)
{
    TestFile f;
    VCorruptSet missing;
    EXPECT_FALSE(missing.Load(f.file));
    EXPECT_EQ(missing.GetStatus(), L"Отсутствует блок данных в файле");

    // Nine bytes in records of 3 make three frames, but a 3-byte record is neither a 16-bit nor a
    // 32-bit word. The refused load must leave the channels empty.
    ASSERT_TRUE(SaveRecords<uint8_t>(f.file, 13, std::vector<uint8_t>(9, 0xFF), VALUE_OTHER, 0, 3));
    VCorruptSet set;
    EXPECT_FALSE(set.Load(f.file));
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_EQ(set.GetStatus(), L"Некорректный блок данных");
    EXPECT_TRUE(set.GetChannel(31)->IsEmpty());
    EXPECT_TRUE(set.GetChannel(65)->IsEmpty());
}

TEST(CorruptSet, SourcesAreReadWithinTheirOwnRecords)
{
    TestFile f;
    // Four recorded frames meet a hand block of two. Bit 17 in frame 3 tests that a recorded upper
    // bit is ignored even past the end of the hand block.
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 13, {0, 0, 1, 1u << 17}, VALUE_UINT32));
    ASSERT_TRUE(SaveRecords<uint32_t>(f.file, 158, {1u << 18, 1u << 18}, VALUE_ULONG, 0));
    // An extension block of 16-bit records counts as absent.
    ASSERT_TRUE(SaveRecords<uint16_t>(f.file, 216, {1, 1, 1, 1}, VALUE_UINT16));
    const size_t mark = o5ftest::LogMark();
    VCorruptSet set;
    ASSERT_TRUE(set.Load(f.file));
    EXPECT_EQ(o5ftest::LogSince(mark).size(), 1u) << "one warning line";
    EXPECT_EQ(set.GetFrameCount(), 4u);
    EXPECT_EQ(MainWordOf(set, 0), 1u << 18);
    EXPECT_EQ(MainWordOf(set, 2), 1u) << "past the hand block's records its words are 0";
    EXPECT_EQ(MainWordOf(set, 3), 0u);
    EXPECT_FALSE(Bit(set, 65, 0));

    // The hand blocks are sized by the recorded block; bits past a channel's size are 0.
    set.GetChannel(31)->Reset(2);
    set.GetChannel(31)->Set(1);
    ASSERT_TRUE(set.Save(f.file));
    // Code 31 is bit 1, so its shortened channel adds 2 to frame 1. Frames 2 and 3 lie past that
    // channel's two bits and read 0 for it, while frame 2 keeps bit 0 from another channel.
    EXPECT_EQ(Words(f.file, 158), (std::vector<uint32_t>{1u << 18, (1u << 18) | 2u, 1u, 0u}));
    EXPECT_EQ(Words(f.file, 217).size(), 4u);
}
