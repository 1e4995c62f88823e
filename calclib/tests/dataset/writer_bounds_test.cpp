// The bounds of o5flib/block_bounds.h against what the program's writers
// make at their densest: the overstep list of a ride whose every stretch
// gives the most records the detectors give, each record at its longest,
// and the a-priori information of a way of the longest kms with the most
// pickets a km can have. Each is written by the writer the program uses and
// read back whole by the reader; a writer that grows past a bound fails here.
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/block_bounds.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dsfix;

namespace
{
// The widest text unit the stored forms take (three bytes in UTF-8, one
// UTF-16 unit in the ride store's fixed record).
constexpr wchar_t WIDEST = L'\u4E2D';

// A record at its longest: every text of the ride store's fixed record full
// of the widest units, as the conversion reads it from there.
VOverstepAnalysis LongestRecord(double x)
{
    VOverstepAnalysis o;
    o.absCoord = x;
    o.start = x - 1;
    o.end = x + 1;
    o.description = std::wstring(255, WIDEST);
    o.SetCommentText(std::wstring(255, WIDEST));
    o.SetPrefixText(std::wstring(31, WIDEST));
    o.Exclude(std::wstring(255, WIDEST));
    VOverstepBinaryRecord fixed;
    o.ToBinaryRecord(fixed);
    VOverstepAnalysis read;
    read.FromBinaryRecord(fixed);
    return read;
}

struct StoredBlock
{
    uint64_t stored = 0;
    uint64_t unpacked = 0;
};

StoredBlock Sizes(const VBaseDataFile& file, int32_t type)
{
    const int64_t index = const_cast<VBaseDataFile&>(file).FindBlock(type);
    if (index < 0)
        return {};
    const VBlockEntry& entry = file.GetEntry(uint64_t(index));
    return {entry.GetStoredLength(), GetHeaderU32(entry.headerCopy.data(), BH_UNPACKED_LENGTH)};
}
} // namespace

// The longest record takes no more than the list's bound gives a record.
TEST(WriterBounds, TheLongestOverstepRecordFitsItsBound)
{
    ProgramOptions();
    VMultiData tree;
    tree.SetRecordCount(1);
    // An index of 7 digits: the records of a ride of 1,000 km and more.
    LongestRecord(100).Save(tree, 9999999, L"");
    VDataBlock block;
    ASSERT_TRUE(tree.Save(block, O5F_OVERSTEP_LIST_BLOCK, 0));
    std::printf("longest record: %llu bytes\n",
                static_cast<unsigned long long>(block.GetDataLength()));
    EXPECT_LE(block.GetDataLength(), O5F_OVERSTEP_RECORD_BOUND);
}

namespace
{
// The length of the rides and ways below in km: a few km in the suite;
// LAVESTA_WRITER_BOUNDS_KM (1000 for the figures of the bounds) by hand.
uint64_t TestKm(uint64_t suite)
{
    const char* km = std::getenv("LAVESTA_WRITER_BOUNDS_KM");
    return km ? std::strtoull(km, nullptr, 10) : suite;
}

// Frames a km at the finest step the frames come at (0.25 m).
constexpr uint64_t FRAMES_PER_KM = 4000;
} // namespace

// The densest list the detectors give a ride, every record at its longest,
// written as the conversion writes it (record by record, in key order) and
// read back whole by the data set's reader.
TEST(WriterBounds, TheDensestOverstepListReadsBackWhole)
{
    ProgramOptions();
    const uint64_t frames = TestKm(2) * FRAMES_PER_KM;
    const uint64_t count = frames * O5F_OVERSTEPS_PER_1000_FRAMES / 1000;
    RideFile ride(frames, 60.0f,
                  [&](VBaseDataFile& f)
                  {
                      const std::vector<uint64_t> order = VMultiData::RecordsInKeyOrder(count);
                      VMultiData outside;
                      outside.SetRecordCount(count);
                      ASSERT_TRUE(VMultiData::SaveInPartsToFile(
                          f, O5F_OVERSTEP_LIST_BLOCK, outside, count,
                          [&](uint64_t k) { return std::to_wstring(order[k]) + L"."; },
                          [&](uint64_t k, VMultiData& tree)
                          {
                              LongestRecord(100.0 + double(order[k]) * 1000 / double(count))
                                  .Save(tree, order[k], std::wstring());
                          }));
                  });
    VBaseDataFile file;
    file.Open(ride.WPath(), 1);
    const StoredBlock sizes = Sizes(file, O5F_OVERSTEP_LIST_BLOCK);
    std::printf("%llu frames, %llu records: %llu bytes packed to %llu (%.1f:1)\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(sizes.unpacked),
                static_cast<unsigned long long>(sizes.stored),
                double(sizes.unpacked) / double(sizes.stored));
    EXPECT_LE(sizes.unpacked, OverstepListBound(frames));
    VOverstepList list;
    ASSERT_TRUE(list.Load(file, O5F_OVERSTEP_LIST_BLOCK, frames)) << ToNarrow(list.GetStatus());
    EXPECT_EQ(list.GetCount(), count);
}

// The a-priori information of a way of kms of the longest length, each with
// the most pickets a km can have, saved as a ride's save writes it and
// read back whole when the file is opened.
TEST(WriterBounds, TheLongestWayReadsBackWhole)
{
    ProgramOptions();
    const uint64_t kms = TestKm(100);
    VAprinfo way = sitfix::MakeAprinfo();
    way.kmList.Clear();
    const double length = VAprinfoKmRecord::MAX_KM_LENGTH;
    for (uint64_t i = 0; i < kms; ++i)
    {
        VAprinfoKmRecord km;
        km.km = int32_t(i + 1);
        km.base = double(i) * length;
        km.end = km.base + length;
        km.len = float(length);
        // Pieces of more than 50 m at both ends: none joins its neighbour.
        km.start_m = 49;
        km.FillPickets();
        ASSERT_LE(km.pk.size(), VAprinfoKmRecord::MAX_KM_PICKETS);
        way.kmList.Add(km);
    }
    const size_t pickets = way.kmList.GetItem(0).pk.size();
    way.absCoordEnd = double(kms) * length;
    RideFile ride(50);
    {
        VDataSet dataSet;
        dataSet.file.Open(ride.WPath(), 2);
        ASSERT_TRUE(way.SaveBlock(dataSet, O5F_APRINFO_BLOCK)) << ToNarrow(way.message);
        const StoredBlock sizes = Sizes(dataSet.file, O5F_APRINFO_BLOCK);
        std::printf("%llu kms of %zu pickets: %llu bytes packed to %llu (%.1f:1)\n",
                    static_cast<unsigned long long>(kms), pickets,
                    static_cast<unsigned long long>(sizes.unpacked),
                    static_cast<unsigned long long>(sizes.stored),
                    double(sizes.unpacked) / double(sizes.stored));
    }
    VDataSet dataSet;
    ASSERT_TRUE(dataSet.OpenFile(ride.Name(), 1)) << ToNarrow(dataSet.message);
    const VAprinfo& read = dataSet.storedAprinfo;
    ASSERT_EQ(read.kmList.GetCount(), kms);
    EXPECT_EQ(read.kmList.GetItem(kms - 1).km, int32_t(kms));
    EXPECT_EQ(read.kmList.GetItem(kms - 1).pk.size(), pickets);
}
