/*
 * Checks how overstep lists load, sort, filter repeats, save and refuse bad input. Records built
 * by hand go into a list by three routes: an in-memory key tree, a key tree written to a ride file
 * and read back through the data set, and fixed-size binary records in a file block. The tests
 * then compare the list's records, its shown subset, its hash counts, its loaded flag and its
 * status text. Loading normalises records, so the expected values often differ from the stored
 * ones.
 */
#include "calclib/oversteps/overstep_lists.h"

#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace dsfix;

namespace
{
// The data set test writes here and then reads the records back through ds.ovrs3, so this must
// stay the block number the data set loads that list from.
constexpr int32_t kOverstepBlock = 210;

// The hash is set by hand, so a test can make records repeat one another without giving them
// matching descriptions. Start and end lie 1 either side of x: 110.6 gives 109.6 and 111.6.
VOverstepAnalysisPtr Stored(double x, uint64_t hash, int32_t numberInRow)
{
    auto o = std::make_shared<VOverstepAnalysis>();
    o->absCoord = x;
    o->start = x - 1;
    o->end = x + 1;
    o->hash = hash;
    o->number_in_row = numberInRow;
    return o;
}

// The record count is set before the records are saved by index. An empty vector still gives a
// tree with a count of 0, which loads as an empty list.
VMultiData TreeOf(const std::vector<VOverstepAnalysisPtr>& records)
{
    VMultiData tree;
    tree.SetRecordCount(records.size());
    for (uint64_t i = 0; i < records.size(); ++i)
        records[i]->Save(tree, i, L"");
    return tree;
}

// (coordinate, number_in_row, hash) of every record, in list order.
std::vector<std::tuple<double, int32_t, uint64_t>> Keys(const std::deque<VBasicOverstepPtr>& list)
{
    std::vector<std::tuple<double, int32_t, uint64_t>> keys;
    for (const VBasicOverstepPtr& r : list)
    {
        // The reference cast throws std::bad_cast if a list holds another record type, so the test
        // fails instead of reading wrong fields.
        const auto& s = dynamic_cast<const VOverstepAnalysis&>(*r);
        keys.emplace_back(s.GetAbsCoord(), s.number_in_row, s.hash);
    }
    return keys;
}

// Writes the records as fixed records into block 210 of the file.
void WriteBinaryBlock(VBaseDataFile& file, const std::vector<VOverstepAnalysisPtr>& records,
                      uint64_t recordSize = OVERSTEP_BINARY_RECORD_SIZE, uint64_t extra = 0)
{
    VDataBlock block;
    // The bytes are always laid out by the constant; recordSize changes only what the block
    // declares, and extra adds zero bytes after the last record. That lets a caller make the
    // declaration and the data disagree.
    const uint64_t length = records.size() * OVERSTEP_BINARY_RECORD_SIZE + extra;
    // ASSERT_* needs a void function and returns only from this one, so the calling test continues
    // after a failure here.
    ASSERT_TRUE(block.Allocate(kOverstepBlock, VALUE_OTHER, length, records.size(), recordSize,
                               0, false, false));
    std::fill_n(block.GetWritableData(), length, uint8_t(0));
    for (size_t i = 0; i < records.size(); ++i)
    {
        VOverstepBinaryRecord r;
        records[i]->ToBinaryRecord(r);
        std::copy(r.begin(), r.end(), block.GetWritableData() + i * OVERSTEP_BINARY_RECORD_SIZE);
    }
    ASSERT_TRUE(block.Save(file));
}
} // namespace

TEST(OverstepList, RepeatsAndOrder)
{
    ProgramOptions();
    struct Case
    {
        const char* name;
        std::vector<VOverstepAnalysisPtr> stored;
        std::vector<std::tuple<double, int32_t, uint64_t>> loaded; // as a set
        size_t shown;
    };
    // In "three of a hash" the record at 30 is dropped, and the -2 of the record at 20 loads as
    // -1. Positive numbers load as 0, as 4 and 3 do in the last two cases. Only records left with
    // 0 count as shown, hence 1 of 2 in the first two cases and 2 of 2 in the last.
    const Case cases[] = {
        {"two of a hash", {Stored(10, 7, 0), Stored(20, 7, -3)}, {{10, 0, 7}, {20, -1, 7}}, 1},
        {"three of a hash",
         {Stored(10, 7, 0), Stored(20, 7, -2), Stored(30, 7, 5)},
         {{10, 0, 7}, {20, -1, 7}},
         1},
        {"a single hash is listed", {Stored(10, 9, 4)}, {{10, 0, 9}}, 1},
        {"two marked repeats", {Stored(10, 9, 3), Stored(10, 9, 0)}, {{10, 0, 9}, {10, 0, 9}}, 2},
    };
    for (const Case& c : cases)
    {
        VOverstepList list;
        ASSERT_TRUE(list.LoadFromTree(TreeOf(c.stored))) << c.name;
        EXPECT_TRUE(list.IsLoaded());
        auto keys = Keys(list.GetRecords());
        // Must run before keys is sorted below, while it still has the list's own order. Tuple
        // comparison follows the same coordinate, number, hash order.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << c.name;
        auto expected = c.loaded;
        // Sorting both sides keeps duplicates, so the last case needs both of its equal records; a
        // std::set would merge them.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << c.name;
        EXPECT_EQ(list.GetShown().size(), c.shown) << c.name;
    }

    // Order: coordinate, then number_in_row, then hash; the sort is
    // unstable, so ties are compared as sets.
    VOverstepList list;
    // Coordinates are rounded on load: 10.4 and 9.6 both become 10, so number_in_row and then hash
    // decide among four records.
    ASSERT_TRUE(list.LoadFromTree(TreeOf({Stored(30, 1, 0), Stored(10.4, 5, 0), Stored(10, 3, -1),
                                          Stored(10, 3, 0), Stored(9.6, 2, 0), Stored(30, 1, 0)})));
    using K = std::tuple<double, int32_t, uint64_t>;
    EXPECT_EQ(Keys(list.GetRecords()),
              (std::vector<K>{{10, -1, 3}, {10, 0, 2}, {10, 0, 3}, {10, 0, 5}, {30, 0, 1}, {30, 0, 1}}));
    EXPECT_EQ(list.CountHash(3), 2u);
    EXPECT_EQ(list.CountHash(1), 2u);
    EXPECT_EQ(list.CountHash(4), 0u);
    // Six records less the one with number_in_row -1.
    EXPECT_EQ(list.GetShown().size(), 5u);

    // A damaged coordinate sorts first instead of breaking the sort.
    VOverstepList damaged;
    ASSERT_TRUE(damaged.LoadFromTree(TreeOf(
        {Stored(30, 1, 0), Stored(std::nan(""), 2, 0), Stored(10, 3, 0), Stored(20, 4, 0)})));
    ASSERT_EQ(damaged.GetCount(), 4u);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(damaged.GetRecords()[0]->GetAbsCoord()));
    EXPECT_EQ(damaged.GetRecords()[3]->GetAbsCoord(), 30);

    // Add keeps the shown list.
    list.Add(Stored(50, 8, -1));
    list.Add(Stored(60, 8, 0));
    EXPECT_EQ(list.GetShown().size(), 6u);
    EXPECT_EQ(list.GetShown().back()->GetAbsCoord(), 60);
    EXPECT_EQ(list.CountHash(8), 2u);

    // "recCount" 0: an empty, loaded list; a count the tree cannot hold, or
    // a negative one, is refused before any record is made.
    VOverstepList empty;
    EXPECT_TRUE(empty.LoadFromTree(TreeOf({})));
    EXPECT_TRUE(empty.IsLoaded());
    EXPECT_EQ(empty.GetCount(), 0u);
    // The tree really holds one record. A count of 2^62 would also wrap a 64-bit size once
    // multiplied by 4 or more.
    for (int64_t count : {int64_t(-1), int64_t(1000), int64_t(1) << 62})
    {
        VMultiData tree = TreeOf({Stored(10, 1, 0)});
        tree.SetInt(L"recCount", count);
        VOverstepList refused;
        EXPECT_FALSE(refused.LoadFromTree(tree)) << count;
        EXPECT_FALSE(refused.IsLoaded());
        EXPECT_EQ(refused.GetCount(), 0u);
        EXPECT_EQ(refused.GetStatus(), L"Некорректная версия или размер записи");
    }
}

TEST(OverstepList, KeyTreeThroughARealFile)
{
    ProgramOptions();
    auto a = Stored(110.6, 0, 0);
    a->type = 5;
    a->SetDegree(2);
    a->value = 21;
    a->AddComment(L"ис");
    a->pprCode1 = 3;
    // Taken after the other fields are set, so the hash belongs to the description that is
    // compared after loading.
    a->hash = HashOverstepDescription(a->GetDescription());
    auto b = Stored(105.2, 0, 0);
    b->type = 0x1000006;
    b->Exclude(L"причина");
    b->hash = HashOverstepDescription(b->GetDescription());

    VOverstepList written;
    written.Add(a);
    written.Add(b);
    // The data set opens a file only with its a-priori block.
    RideFile ride(50, 60.0f, [&](VBaseDataFile& f)
    {
        VMultiData keys;
        EXPECT_TRUE(sitfix::MakeAprinfo().WriteKeys(keys));
        VDataBlock block;
        EXPECT_TRUE(keys.Save(block, 10, 0));
        EXPECT_TRUE(block.Save(f));
        // Adding records is enough to make a fresh list count as loaded, which Save requires.
        EXPECT_TRUE(written.Save(f, kOverstepBlock));
        EXPECT_EQ(written.GetStatus(), L"");
    });

    VDataSet ds;
    ASSERT_TRUE(ds.OpenFile(ride.Name(), 1)) << ToNarrow(ds.message);
    ASSERT_TRUE(ds.Load(13));
    const auto& records = ds.ovrs3.GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ds.ovrs3.GetFrameCount(), ride.frames);
    // These references point into the data set's list, so they are read before the reloads further
    // down. The record added second comes first, since 105 sorts before 111.
    const auto& first = dynamic_cast<const VOverstepAnalysis&>(*records[0]);
    const auto& second = dynamic_cast<const VOverstepAnalysis&>(*records[1]);
    EXPECT_EQ(first.GetExactAbsCoord(), 105);
    EXPECT_EQ(first.type, 0x1000006u);
    EXPECT_TRUE(first.IsExcluded());
    EXPECT_EQ(first.GetExclusionReason(), L"причина");
    EXPECT_EQ(second.GetExactAbsCoord(), 111);
    // Start is rounded as well: 110.6 - 1 = 109.6 becomes 110.
    EXPECT_EQ(second.start, 110);
    EXPECT_EQ(second.GetDegree(), 2u);
    EXPECT_EQ(second.GetComment(), L"ис");
    // Was 3 before saving; the key tree does not carry this field.
    EXPECT_EQ(second.pprCode1, 0);
    EXPECT_EQ(second.description, a->GetDescription());
    EXPECT_EQ(second.hash, a->hash);

    // A second load, and an unload followed by a load, change nothing.
    ASSERT_TRUE(ds.Load(13));
    EXPECT_EQ(ds.ovrs3.GetCount(), 2u);
    ds.Unload(13);
    ASSERT_TRUE(ds.Load(13));
    EXPECT_EQ(ds.ovrs3.GetCount(), 2u);
    EXPECT_EQ(ds.ovrs3.GetShown().size(), 2u);
}

TEST(OverstepList, BinaryBlocksAndBadInput)
{
    ProgramOptions();
    auto a = Stored(120, 0, 0);
    a->type = 13;
    auto b = Stored(110, 0, 0);
    b->type = 11;
    RideFile ride(50, 60.0f, [&](VBaseDataFile& f) { WriteBinaryBlock(f, {a, b}); });
    VBaseDataFile file;
    file.Open(ride.WPath(), 2);
    VOverstepList list;
    ASSERT_TRUE(list.Load(file, kOverstepBlock, 50));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetRecords()[0]->GetType(), 11u);
    EXPECT_EQ(list.GetRecords()[1]->GetType(), 13u);

    // Saving an empty list removes the block.
    list.GetRecords().clear();
    // Clearing the records directly bypasses the shown list, so it is rebuilt to match before
    // saving.
    list.RebuildShown();
    ASSERT_TRUE(list.Save(file, kOverstepBlock));
    EXPECT_LT(file.FindBlock(kOverstepBlock), 0);
    VOverstepList missing;
    EXPECT_FALSE(missing.Load(file, kOverstepBlock, 50));
    EXPECT_EQ(missing.GetStatus(), NoBlock);
    EXPECT_FALSE(missing.IsLoaded());

    // Not loaded: nothing saved.
    EXPECT_FALSE(missing.Save(file, kOverstepBlock));
    EXPECT_EQ(missing.GetStatus(), NotLoaded);

    struct Bad
    {
        uint64_t recordSize;
        uint64_t extra;
    };
    // The first and last cases declare a wrong record size; the middle one leaves 100 bytes that
    // belong to no record.
    for (const Bad& bad : {Bad{2047, 0}, Bad{2048, 100}, Bad{4096, 0}})
    {
        WriteBinaryBlock(file, {a, b}, bad.recordSize, bad.extra);
        VOverstepList refused;
        EXPECT_FALSE(refused.Load(file, kOverstepBlock, 50)) << bad.recordSize;
        EXPECT_EQ(refused.GetStatus(), L"Некорректная версия или размер записи");
        EXPECT_EQ(refused.GetCount(), 0u);
        EXPECT_FALSE(refused.IsLoaded());
    }
    // The writable handle is closed before the same path is opened in mode 1, where Save is
    // expected to fail.
    file.Close();

    // A failed write leaves the list as it was.
    VBaseDataFile readOnly;
    readOnly.Open(ride.WPath(), 1);
    VOverstepList kept;
    kept.Add(a);
    EXPECT_FALSE(kept.Save(readOnly, kOverstepBlock));
    EXPECT_EQ(kept.GetStatus(), L"Не удалось записать блок в файл");
    EXPECT_EQ(kept.GetCount(), 1u);
    EXPECT_TRUE(kept.IsLoaded());
}
