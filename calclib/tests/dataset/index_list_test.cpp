/*
 * Exercises the lists that tie a value or a set of flags to a frame index, mostly by writing a
 * block into a temporary ride file, loading it into a list, saving the list and reading the stored
 * bytes or keys back. Two stored forms appear: fixed 8-byte records of a frame and a payload, and
 * a keyed tree with a record count. A list has to be loaded, or marked as loaded, before it can be
 * saved. Gap lists can also be built from a per-frame parameter.
 */
#include "calclib/dataset/index_list.h"

#include "baselib/log.h"
#include "calclib/tests/dataset/parameter_test_util.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstring>

using paramtest::TestFile;

namespace
{
// Mirrors one stored 8-byte record. Two 32-bit fields leave no padding, so whole vectors of it can
// be copied to and from block data.
struct Rec
{
    uint32_t frame;
    uint32_t payload;
};

// Reads a block back without going through the list classes, so that a saved list is judged by its
// stored bytes. The shape checks are non-fatal: a wrong record size is reported and the copied
// records are still returned.
std::vector<Rec> StoredRecords(VBaseDataFile& file, int32_t type)
{
    VDataBlock block;
    EXPECT_TRUE(block.Load(file, type, true));
    // The count comes from the data length, not from the block's own record count; a remainder
    // shorter than 8 bytes would be dropped.
    std::vector<Rec> out(block.GetDataLength() / 8);
    std::memcpy(out.data(), block.GetData(), out.size() * 8);
    EXPECT_EQ(block.GetRecordSize(), 8u);
    EXPECT_EQ(block.GetValueType(), VALUE_OTHER);
    EXPECT_EQ(block.GetChannel(), 1);
    EXPECT_FALSE(block.HasAuxValue());
    return out;
}

// Needed for comparing vectors of records; it sits in the namespace of the struct so that
// argument-dependent lookup finds it.
bool operator==(const Rec& a, const Rec& b)
{
    return a.frame == b.frame && a.payload == b.payload;
}

// Copies the bit pattern instead of converting the number, because the legacy records keep a float
// in the 32-bit payload.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
} // namespace

TEST(ButtonFlags, Packings)
{
    VButtonFlags all;
    for (int i = 0; i < VButtonFlags::Count; ++i)
        all.Set(i, true);
    // With all flags set, the frame word lacks 0x2000 and 0x4000, and the data-set word lacks
    // 0x0002. Those bits belong to no flag in the respective packing.
    EXPECT_EQ(all.PackFrameWord(), 0x9FFF);
    EXPECT_EQ(all.Pack(), 0xFFFD);

    // The two packings place some flags differently: flag 11 is 0x0800 in the frame word but
    // 0x1000 in the data set. Flag 0 has no frame-word bit and does not make Any() true, yet the
    // data-set word stores it as 0x0001.
    struct Case
    {
        int flag;
        uint16_t frame, dataSet;
        bool any, group;
    } cases[] = {{0, 0x0000, 0x0001, false, false}, {5, 0x0080, 0x0080, true, false},
                 {6, 0x0040, 0x0040, true, false},  {11, 0x0800, 0x1000, true, true},
                 {12, 0x0400, 0x2000, true, true},  {13, 0x8000, 0x4000, true, false}};
    for (const Case& c : cases)
    {
        VButtonFlags f;
        f.Set(c.flag, true);
        EXPECT_EQ(f.PackFrameWord(), c.frame) << c.flag;
        EXPECT_EQ(f.Pack(), c.dataSet) << c.flag;
        EXPECT_EQ(f.Any(), c.any) << c.flag;
        EXPECT_EQ(f.AnyOfMarkGroup(), c.group) << c.flag;
        VButtonFlags back;
        back.Unpack(c.dataSet);
        EXPECT_EQ(back, f) << c.flag;
    }

    // These two frame-word bits carry no flag, so unpacking them must not produce one, although
    // the same values mean flags 12 and 13 in the data-set packing.
    for (uint16_t unused : {uint16_t(0x2000), uint16_t(0x4000)})
    {
        VButtonFlags f;
        f.UnpackFrameWord(unused);
        EXPECT_FALSE(f.Any());
        EXPECT_EQ(f.Pack(), 0);
    }
    VButtonFlags f;
    // Set beforehand to show that unpacking a frame word leaves alone the flag that the word
    // cannot express.
    f.Set(0, true);
    f.UnpackFrameWord(0xFFFF);
    EXPECT_TRUE(f.Get(0)) << "flag 0 is not in the frame word";
    EXPECT_EQ(f.PackFrameWord(), 0x9FFF);
}

// The ride has 10 frames, so valid indexes are 0 to 9 and the record of frame 10 is dropped on
// load. Saving then writes the two remaining records, so the drop becomes permanent in the file.
TEST(IndexList, OpMarkRecordsRoundTripAndDropFramesPastTheEnd)
{
    TestFile t;
    // Button words in the data-set packing, stored as 32 bits.
    const std::vector<Rec> stored = {{7, 0x0081}, {3, 0x4000}, {10, 0x0004}};
    ASSERT_TRUE(paramtest::SaveRecords(t.file, 21, stored, VALUE_OTHER, 1, 8));
    VOpMarkList list;
    ASSERT_TRUE(list.Load(t.file, 21, 10));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetFrameCount(), 10u);
    EXPECT_EQ(list.GetItem(0).index, 7u) << "stored order is kept";
    // 0x0081 is 0x0001 for flag 0 plus 0x0080 for flag 5, and 0x4000 is flag 13 in the data-set
    // packing.
    EXPECT_TRUE(list.GetItem(0).flags.Get(0));
    EXPECT_TRUE(list.GetItem(0).flags.Get(5));
    EXPECT_TRUE(list.GetItem(1).flags.Get(13));
    EXPECT_THROW(list.GetItem(2), std::out_of_range);
    EXPECT_TRUE(list.GetStatus().empty());

    ASSERT_TRUE(list.Save(t.file, 21));
    EXPECT_EQ(StoredRecords(t.file, 21), (std::vector<Rec>{{7, 0x0081}, {3, 0x4000}}));
}

TEST(IndexList, MagZazorAndSpalaRecordsRoundTrip)
{
    TestFile t;
    // The payload is a pair of bits: 1 sets first, 2 sets second, 3 sets both and 0 neither. A
    // record with neither bit is still kept as an item.
    const std::vector<Rec> mag = {{1, 3}, {2, 1}, {4, 2}, {5, 0}};
    // The payload is read as a signed number, so the stored pattern of -5 must come back as -5.
    // The frames are out of order on purpose: the round trip must not sort them.
    const std::vector<Rec> spala = {{9, uint32_t(-5)}, {2, 17}};
    ASSERT_TRUE(paramtest::SaveRecords(t.file, 130, mag, VALUE_OTHER, 1, 8));
    ASSERT_TRUE(paramtest::SaveRecords(t.file, 159, spala, VALUE_OTHER, 1, 8));
    VMagZazorList m;
    ASSERT_TRUE(m.Load(t.file, 130, 100));
    ASSERT_EQ(m.GetCount(), 4u);
    EXPECT_TRUE(m.GetItem(0).first && m.GetItem(0).second);
    EXPECT_TRUE(m.GetItem(1).first && !m.GetItem(1).second);
    EXPECT_TRUE(!m.GetItem(2).first && m.GetItem(2).second);
    VSpalaMarkerList s;
    ASSERT_TRUE(s.Load(t.file, 159, 100));
    ASSERT_EQ(s.GetCount(), 2u);
    EXPECT_EQ(s.GetItem(0).value, -5);

    ASSERT_TRUE(m.Save(t.file, 130));
    ASSERT_TRUE(s.Save(t.file, 159));
    EXPECT_EQ(StoredRecords(t.file, 130), mag);
    EXPECT_EQ(StoredRecords(t.file, 159), spala);
}

// A refused block must leave the list unloaded, and an unloaded list must refuse to save.
// Otherwise a failed load followed by a save could replace or remove stored data.
TEST(IndexList, BadShapesEmptySavesAndUnloadedSaves)
{
    TestFile t;
    // A record size of 4, and a data length that is not count × 8.
    ASSERT_TRUE(
        paramtest::SaveRecords(t.file, 21, std::vector<uint32_t>{1, 2, 3, 4}, VALUE_OTHER, 1, 4));
    ASSERT_TRUE(
        paramtest::SaveRecords(t.file, 130, std::vector<uint32_t>{1, 2, 3}, VALUE_OTHER, 1, 8));
    VOpMarkList a;
    EXPECT_FALSE(a.Load(t.file, 21, 10));
    EXPECT_EQ(a.GetStatus(), L"Некорректная версия или размер записи");
    EXPECT_FALSE(a.IsLoaded());
    VMagZazorList b;
    EXPECT_FALSE(b.Load(t.file, 130, 10));
    EXPECT_EQ(b.GetStatus(), L"Некорректная версия или размер записи");

    VSpalaMarkerList missing;
    EXPECT_FALSE(missing.Load(t.file, 159, 10));
    EXPECT_EQ(missing.GetStatus(), L"Отсутствует блок данных в файле");
    // The refused save puts its own text in place of the status left by the failed load.
    EXPECT_FALSE(missing.Save(t.file, 159));
    EXPECT_EQ(missing.GetStatus(), L"Загрузка не производилась");

    // A loaded list emptied and saved removes its block.
    ASSERT_TRUE(paramtest::SaveRecords(t.file, 159, std::vector<Rec>{{1, 1}}, VALUE_OTHER, 1, 8));
    VSpalaMarkerList s;
    ASSERT_TRUE(s.Load(t.file, 159, 10));
    s.GetItems().clear();
    ASSERT_TRUE(s.Save(t.file, 159));
    EXPECT_EQ(t.file.FindBlock(159), -1);
}

// Loading again must not append the stored records a second time; the count would then be 2.
TEST(IndexList, SecondLoadKeepsTheItems)
{
    TestFile t;
    ASSERT_TRUE(paramtest::SaveRecords(t.file, 21, std::vector<Rec>{{1, 4}}, VALUE_OTHER, 1, 8));
    VOpMarkList list;
    ASSERT_TRUE(list.Load(t.file, 21, 5));
    ASSERT_TRUE(list.Load(t.file, 21, 5));
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST(IndexList, OpMarkFromRawWordAndFind)
{
    VOpMark mark;
    // The raw word uses the frame-word packing, where 0x2000 is no flag, so the call returns
    // false. In the data-set packing the same value would be flag 12.
    EXPECT_FALSE(mark.SetFromRaw(0x2000, 4));
    EXPECT_TRUE(mark.SetFromRaw(0x0080, 4));
    EXPECT_EQ(mark.index, 4u);
    EXPECT_TRUE(mark.flags.Get(5));
    VOpMarkList list;
    // Frame 4 occurs twice, at positions 1 and 2. The lookup must return the first of them, and -1
    // for a frame that has no item.
    for (uint64_t f : {2, 4, 4, 9})
    {
        mark.index = f;
        list.AddItem(mark);
    }
    EXPECT_EQ(list.FindIndex(4), 1);
    EXPECT_EQ(list.FindIndex(9), 3);
    EXPECT_EQ(list.FindIndex(5), -1);
}

// Legacy records hold just a frame and float bits, so loaded items have no fault mark. The record
// of frame 50 lies past the 10 frames of the ride and is dropped, which moves frame 8 to position
// 1.
TEST(IndexList, UgonLegacyRecordsReadAsFloats)
{
    TestFile t;
    ASSERT_TRUE(paramtest::SaveRecords(
        t.file, 19, std::vector<Rec>{{3, FloatBits(1.5f)}, {50, FloatBits(2)}, {8, FloatBits(-4)}},
        VALUE_OTHER, 1, 8));
    VUgonList list;
    ASSERT_TRUE(list.Load(t.file, 19, 10));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetItem(0).value, 1.5f);
    EXPECT_EQ(list.GetItem(1).index, 8u);
    EXPECT_EQ(list.GetItem(1).value, -4.0f);
    EXPECT_FALSE(list.GetItem(1).corrupt);
}

// Unlike the legacy records, the keyed form stores the fault mark with each item and is not
// filtered by the frame count on load.
TEST(IndexList, UgonKeyedBlockRoundTripsUnfilteredAndRefusesAnInflatedCount)
{
    TestFile t;
    VUgonList list;
    // A list filled by hand has to be marked as loaded, because saving an unloaded one is refused,
    // as the end of this test shows.
    list.SetLoaded(true);
    list.AddItem({5, 1.25f, true});
    list.AddItem({900, -3.0f, false});
    ASSERT_TRUE(list.Save(t.file, 275));
    {
        VDataBlock block;
        ASSERT_TRUE(block.Load(t.file, 275, true));
        EXPECT_TRUE(block.HasAuxValue()) << "the keyed form";
        EXPECT_EQ(block.GetAuxValue(), 2);
        VMultiData tree;
        ASSERT_TRUE(tree.Load(block));
        EXPECT_EQ(tree.GetRecordCount(), 2u);
        EXPECT_EQ(tree.GetInt(L"1.index", 0), 900);
        EXPECT_EQ(tree.GetDouble(L"0.value", 0), 1.25);
        EXPECT_EQ(tree.GetInt(L"0.corrupt", 0), 1);
    }
    t.Reopen();
    VUgonList back;
    ASSERT_TRUE(back.Load(t.file, 275, 10)) << back.GetStatus();
    ASSERT_EQ(back.GetCount(), 2u) << "frame 900 is kept although the ride has 10 frames";
    EXPECT_EQ(back.GetItem(1).index, 900u);
    EXPECT_EQ(back.GetItem(1).value, -3.0f);
    EXPECT_TRUE(back.GetItem(0).corrupt);
    EXPECT_FALSE(back.GetItem(1).corrupt);
    EXPECT_EQ(back.GetFrameCount(), 10u);
    EXPECT_TRUE(back.GetStatus().empty());

    // A count far beyond the keys of the tree: refused before any item is made.
    VMultiData inflated;
    list.WriteKeys(inflated);
    // The tree still holds keys for two records only. Trusting the count would mean trying to make
    // 2^60 items, so the load has to compare it with what the tree contains.
    inflated.SetRecordCount(uint64_t(1) << 60);
    ASSERT_TRUE(inflated.SaveToFile(t.file, 276));
    VUgonList huge;
    EXPECT_FALSE(huge.Load(t.file, 276, 10));
    EXPECT_EQ(huge.GetCount(), 0u);
    EXPECT_FALSE(huge.IsLoaded());
    EXPECT_EQ(huge.GetStatus(), L"Некорректная запись в файле");

    // Emptied and saved, the list removes its block; unloaded, it saves nothing.
    back.GetItems().clear();
    ASSERT_TRUE(back.Save(t.file, 275));
    EXPECT_EQ(t.file.FindBlock(275), -1);
    VUgonList unloaded;
    EXPECT_FALSE(unloaded.Save(t.file, 277));
    EXPECT_EQ(unloaded.GetStatus(), L"Загрузка не производилась");
    EXPECT_EQ(t.file.FindBlock(277), -1);
}

namespace
{
// Creates the parameter at the final length first and then replaces its values, so that the frame
// count and the number of values agree.
VParameter GapParameter(const std::vector<float>& values)
{
    VParameter p;
    p.Create(values.size(), 0, 0.0f);
    p.GetValues() = values;
    return p;
}
} // namespace

TEST(ZazorList, FromParameterStartsItemsWhereTheValueChanges)
{
    // An item starts where a value differs from the previous frame and is not -1. Here 5 starts at
    // frame 1 and goes on through frame 2, starts again at frame 4 after the gap, and 7 starts at
    // frame 5.
    VParameter p = GapParameter({-1, 5, 5, -1, 5, 7});
    p.GetCorrupt()->Set(4);
    VZazorList list;
    ASSERT_TRUE(list.FromParameter(p));
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetItem(0).index, 1u);
    EXPECT_EQ(list.GetItem(1).index, 4u);
    EXPECT_EQ(list.GetItem(2).index, 5u);
    EXPECT_EQ(list.GetItem(2).value, 7.0f);
    // The argument is a position in the list, not a frame: the fault bit was set on frame 4, which
    // is where item 1 starts.
    EXPECT_TRUE(list.IsCorrupt(1)) << "own fault bits";
    EXPECT_FALSE(list.IsCorrupt(0));
    EXPECT_FALSE(list.IsCorrupt(3)) << "past the end";
    EXPECT_EQ(list.GetFrameCount(), 6u);
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(list.FindIndex(4), 1);
    EXPECT_EQ(list.FindIndex(3), -1);

    auto channel = std::make_shared<VParameterCorrupt>();
    channel->Reset(6);
    // Frame 1 is the start of item 0, so the fault moves from item 1 to item 0 when this channel
    // is given.
    channel->Set(1);
    VZazorList withChannel;
    ASSERT_TRUE(withChannel.FromParameter(p, channel));
    EXPECT_TRUE(withChannel.IsCorrupt(0));
    EXPECT_FALSE(withChannel.IsCorrupt(1)) << "the channel replaces the own bits";

    VZazorList zero;
    // Zero is a real value and starts an item at frame 0, even without a previous frame to differ
    // from; -1 alone stands for no value.
    ASSERT_TRUE(zero.FromParameter(GapParameter({0, 0, -1})));
    ASSERT_EQ(zero.GetCount(), 1u);
    EXPECT_EQ(zero.GetItem(0).index, 0u);
}

// The same Load call accepts a block with one value per frame and reduces it to items: frames 1
// and 2 both hold 3 and give one item at frame 1.
TEST(ZazorList, LoadsAnOldPerFrameParameterBlock)
{
    TestFile t;
    ASSERT_TRUE(GapParameter({-1, 3, 3, -1}).Save(t.file, 113));
    VZazorList list;
    ASSERT_TRUE(list.Load(t.file, 113));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetItem(0).index, 1u);

    VZazorList missing;
    missing.SetStatus(L"before");
    // A gap list leaves its status untouched when the block is missing, unlike the record lists
    // above, which set a text.
    EXPECT_FALSE(missing.Load(t.file, 117));
    EXPECT_EQ(missing.GetStatus(), L"before");
}

TEST(ZazorList, KeyedBlockRoundTripSkipsABadValueAndKeepsAnEmptyCount)
{
    TestFile t;
    VZazorList list;
    list.SetLoaded(true);
    list.SetFrameCount(40);
    list.AddItem({2, 4.5f, false});
    list.AddItem({7, -1.0f, true});
    list.AddItem({9, 8.0f, false});
    list.AddItem({60, 3.0f, false});
    ASSERT_TRUE(list.Save(t.file, 113));
    VMultiData tree;
    ASSERT_TRUE(tree.LoadFromFile(t.file, 113));
    EXPECT_EQ(tree.GetInt(L"kadrCount", 0), 40);
    EXPECT_EQ(tree.GetRecordCount(), 4u);

    t.Reopen();
    auto channel = std::make_shared<VParameterCorrupt>();
    // The bit is set on frame 2, where item 0 starts. If the channel were applied to a keyed
    // block, item 0 would wrongly read as faulty.
    channel->Reset(100);
    channel->Set(2);
    VZazorList back;
    ASSERT_TRUE(back.Load(t.file, 113, channel));
    ASSERT_EQ(back.GetCount(), 4u);
    EXPECT_EQ(back.GetItem(1).value, -1.0f) << "-1 passes";
    EXPECT_TRUE(back.IsCorrupt(1));
    EXPECT_FALSE(back.IsCorrupt(0)) << "the keyed form carries its own flags";
    EXPECT_EQ(back.GetItem(3).index, 60u) << "not filtered by the frame count";
    EXPECT_EQ(back.GetFrameCount(), 40u);

    // Record 1 of value -3: skipped, one error line.
    VLog& log = VLog::Instance();
    log.SetLevel(4);
    // Record 1 is the one of frame 7. Once it is skipped, frame 9 moves up to position 1, and the
    // load as a whole still succeeds.
    tree.SetDouble(L"1.value", -3);
    ASSERT_TRUE(tree.SaveToFile(t.file, 117));
    // The log is a shared singleton that may already hold lines, so the check counts from here and
    // not from zero.
    const size_t before = log.GetRecordCount();
    VZazorList skipped;
    skipped.SetStatus(L"before");
    ASSERT_TRUE(skipped.Load(t.file, 117));
    ASSERT_EQ(log.GetRecordCount(), before + 1);
    EXPECT_NE(log.GetRecord(before).GetText().find(L"Некорректная величина зазора."),
              std::wstring::npos);
    ASSERT_EQ(skipped.GetCount(), 3u);
    EXPECT_EQ(skipped.GetItem(1).index, 9u);
    EXPECT_EQ(skipped.GetStatus(), L"before");

    // "recCount" 0: a loaded empty list with its frame count, saved back as
    // a tree that still holds that frame count.
    VMultiData empty;
    empty.SetRecordCount(0);
    empty.SetInt(L"kadrCount", 12);
    ASSERT_TRUE(empty.SaveToFile(t.file, 205));
    VZazorList none;
    ASSERT_TRUE(none.Load(t.file, 205));
    EXPECT_TRUE(none.IsLoaded());
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.GetFrameCount(), 12u);
    // Removes the block written from the tree, so that the comparison below can succeed only with
    // what the list itself has saved.
    t.file.DeleteBlock(uint64_t(t.file.FindBlock(205)));
    ASSERT_TRUE(none.Save(t.file, 205));
    VMultiData written;
    ASSERT_TRUE(written.LoadFromFile(t.file, 205));
    EXPECT_EQ(written, empty);

    // An inflated count is refused; an unloaded list saves nothing.
    empty.SetRecordCount(1000000);
    ASSERT_TRUE(empty.SaveToFile(t.file, 206));
    VZazorList huge;
    EXPECT_FALSE(huge.Load(t.file, 206));
    EXPECT_EQ(huge.GetCount(), 0u);
    EXPECT_EQ(huge.GetStatus(), L"Некорректная запись в файле");
    VZazorList unloaded;
    EXPECT_FALSE(unloaded.Save(t.file, 233));
    EXPECT_EQ(t.file.FindBlock(233), -1);

    // The lower limit is -1 inclusive, as that value means no gap; anything below it is rejected
    // by an exception.
    EXPECT_THROW(CheckZazorValue(-1.5), std::runtime_error);
    EXPECT_NO_THROW(CheckZazorValue(-1));
}

// The items hold a first frame, a last frame and a kind. Frame 15 lies inside an item of kind 2
// and is not counted, while 30 and 40, the ends of the kind 1 item, are.
TEST(SidewayList, OnlyKindOneCountsAndBothEndsAreInside)
{
    VSidewayList list;
    EXPECT_FALSE(list.IsOnSideway(0));
    list.AddItem({10, 20, 2});
    list.AddItem({30, 40, 1});
    EXPECT_FALSE(list.IsOnSideway(15));
    EXPECT_TRUE(list.IsOnSideway(30));
    EXPECT_TRUE(list.IsOnSideway(40));
    EXPECT_FALSE(list.IsOnSideway(41));
}
