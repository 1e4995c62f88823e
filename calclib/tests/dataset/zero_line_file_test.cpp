// The zero lines in files: the ride's dump form, the blocks 262 to 265 of a
// measurement file, and the data set's save and load of its four lines.
#include "baselib/log.h"
#include "calclib/calc/zero_line.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using dsfix::RideFile;

namespace
{
constexpr double ZL_LARGEST = std::numeric_limits<double>::max();

// Pairs of little-endian doubles read by python3's struct.
std::vector<std::pair<double, double>> ReadPairsWithPython(const std::string& path)
{
    // A reader outside the program checks the byte layout independently of the code that wrote it.
    // It prints the file's length first, then one pair a line; repr gives enough digits for strtod
    // to restore each double exactly.
    const std::string command =
        "python3 -c \"import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "v=struct.unpack('<%dd'%(len(b)//8),b)\n"
        "print(len(b));[print(repr(v[i]),repr(v[i+1])) for i in range(0,len(v),2)]\" '" +
        path + "'";
    std::vector<std::pair<double, double>> pairs;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return pairs;
    // Stays -1 if python prints nothing, so the size check below fails even for an empty result.
    long size = -1;
    EXPECT_EQ(fscanf(pipe, "%ld", &size), 1);
    char a[64], b[64];
    // The width 63 leaves room for the terminating zero in the 64-byte buffers.
    while (fscanf(pipe, "%63s %63s", a, b) == 2)
        pairs.emplace_back(std::strtod(a, nullptr), std::strtod(b, nullptr));
    // A nonzero exit means the script failed, for instance because the length was not a multiple
    // of 8, which unpack rejects.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(size, static_cast<long>(pairs.size() * 16));
    return pairs;
}

// A trapezoid given in coordinates, with a second list that maps each coordinate to its mark. The
// line stores marks: {150, 12.5} and {150, 1200} together become the point (1200, 12.5).
VZeroLine MarkedLine()
{
    VZeroLine line;
    line.SetCurve({{100, 0}, {150, 12.5}, {250, 12.5}, {300, 0}},
                  {{100, 1000}, {150, 1200}, {250, 1600}, {300, 1800}});
    return line;
}

// Plain pairs can be compared with ==. The sentinels are among the points and so take part in the
// comparison.
std::vector<std::pair<double, double>> PointPairs(const VZeroLine& line)
{
    std::vector<std::pair<double, double>> pairs;
    for (const point_t& p : line.GetPoints())
        pairs.emplace_back(p.x, p.y);
    return pairs;
}
} // namespace

TEST(ZeroLineFiles, DumpWritesMarkAndValuePairsWithTheSentinels)
{
    optest::TempDir dir;
    const VZeroLine line = MarkedLine();
    line.Dump(dir.WFile("zeroLinePlan"));
    const auto pairs = ReadPairsWithPython(dir.File("zeroLinePlan"));
    // The four points of the curve lie between a zero pair at each end.
    const std::vector<std::pair<double, double>> expected{
        {0, 0}, {1000, 0}, {1200, 12.5}, {1600, 12.5}, {1800, 0}, {0, 0}};
    EXPECT_EQ(pairs, expected);

    // The situation saves its lines the same way; a fresh one has only its
    // sentinels.
    VSituation& situation = VSingleton<VSituation>::Instance();
    // This instance is shared by the whole process, so the check holds only while no earlier test
    // has given its lines any points.
    situation.SaveZeroLinePlan(dir.WFile("zeroLinePlan"));
    situation.SaveZeroLineLevel(dir.WFile("zeroLineLevel"));
    EXPECT_EQ(ReadPairsWithPython(dir.File("zeroLinePlan")),
              (std::vector<std::pair<double, double>>{{0, 0}, {0, 0}}));
    EXPECT_EQ(ReadPairsWithPython(dir.File("zeroLineLevel")).size(), 2u);

    // A file that cannot be opened: logged at level 2, nothing written.
    const size_t mark = VLog::Instance().GetRecordCount();
    // The directory is absent and must not be created. The record count taken before the call is
    // also the index of the first record it logs.
    line.Dump(dir.WFile("missing/zeroLinePlan"));
    ASSERT_GT(VLog::Instance().GetRecordCount(), mark);
    EXPECT_EQ(VLog::Instance().GetRecord(mark).GetLevel(), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(ZeroLineFiles, SaveAndLoadThroughAMeasurementFile)
{
    dsfix::ProgramOptions();
    RideFile ride(50);
    const VZeroLine line = MarkedLine();
    // Counts the sentinels too, as they are stored in the block like other points.
    const uint64_t n = line.GetPoints().size();
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 2);
        ASSERT_TRUE(ds.file.IsOpen());
        const int32_t blocks[] = {262, 263, 264, 265};
        // Each line type has its own block, 39 higher: 223 goes to 262 and 226 to 265.
        for (int32_t type : {223, 224, 225, 226})
            EXPECT_TRUE(line.Save(ds, type)) << type;
        for (int32_t blockType : blocks)
        {
            SCOPED_TRACE(blockType);
            VDataBlock block;
            ASSERT_TRUE(block.Load(ds.file, blockType, true));
            EXPECT_EQ(block.GetValueType(), VALUE_OTHER);
            // One record is one point, two doubles of 8 bytes.
            EXPECT_EQ(block.GetRecordSize(), 16u);
            EXPECT_EQ(block.GetRecordCount(), n);
            EXPECT_EQ(block.GetDataLength(), 16 * n);
            EXPECT_EQ(block.GetChannel(), 2);
        }
        // A block of another channel hands its channel to the line.
        VDataBlock other;
        // Takes the place of the 265 block saved above: 32 bytes in 2 records of 16, on channel 5
        // instead of 2. Loading type 226 below must therefore give these two points and this
        // channel.
        ASSERT_TRUE(other.Allocate(265, VALUE_OTHER, 32, 2, 16, 5, false, false));
        const double values[] = {10, 1, 20, 2};
        uint64_t offset = 0;
        ASSERT_TRUE(other.WriteBytes(values, sizeof values, offset));
        ASSERT_TRUE(other.Save(ds.file));
    }
    // The writing data set has gone out of scope by now, so the lines can come only from the file.
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    VZeroLine loaded;
    ASSERT_TRUE(loaded.Load(ds, 224));
    EXPECT_EQ(PointPairs(loaded), PointPairs(line));
    EXPECT_EQ(loaded.GetChannel(), 2u);
    // A built line answers true without reading.
    EXPECT_TRUE(loaded.Load(ds, 226));
    // Block 265 carries channel 5, so a channel still at 2 shows that the second load did not
    // touch the line.
    EXPECT_EQ(loaded.GetChannel(), 2u);
    VZeroLine fromOther;
    ASSERT_TRUE(fromOther.Load(ds, 226));
    // Points are taken as stored; no sentinels are added on loading.
    EXPECT_EQ(PointPairs(fromOther), (std::vector<std::pair<double, double>>{{10, 1}, {20, 2}}));
    EXPECT_EQ(fromOther.GetChannel(), 5u);
    // No file open.
    VDataSet closed;
    VZeroLine none;
    EXPECT_FALSE(none.Load(closed, 223));
}

TEST(ZeroLineFiles, BadBlocksLeaveTheLineUnchanged)
{
    dsfix::ProgramOptions();
    // Each case breaks one rule. The first has 4 records of 8 bytes that do fill its 32 bytes, but
    // a point needs 16; the second holds bytes but counts no record; the third claims 3 * 16 = 48
    // bytes and has 32.
    const struct
    {
        const char* name;
        uint64_t dataLength, count, recordSize;
    } cases[] = {
        {"record size 8", 32, 4, 8},
        {"no record", 16, 0, 16},
        {"fewer bytes than records", 32, 3, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RideFile ride(20, 60.0f,
                      [&](VBaseDataFile& f)
                      {
                          VDataBlock block;
                          // Channel 7 differs from a new line's 2, so a load that took over the
                          // channel before rejecting the block would show below.
                          ASSERT_TRUE(block.Allocate(262, VALUE_OTHER, c.dataLength, c.count,
                                                     c.recordSize, 7, false, false));
                          std::vector<uint8_t> bytes(c.dataLength, 0);
                          uint64_t offset = 0;
                          ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), offset));
                          ASSERT_TRUE(block.Save(f));
                      });
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
        VZeroLine line;
        EXPECT_FALSE(line.Load(ds, 223));
        // Still just the two sentinels of a new line.
        EXPECT_EQ(line.GetPoints().size(), 2u);
        EXPECT_EQ(line.GetChannel(), 2u);
        // The data set's own load has to report the failure as well, not only the line's.
        EXPECT_FALSE(ds.Load(223));
    }
    // No block at all.
    RideFile plain(20);
    // A missing block is a plain false, like a bad one.
    VDataSet ds;
    ds.OpenFile(plain.Name(), 1);
    ASSERT_TRUE(ds.file.IsOpen());
    VZeroLine line;
    EXPECT_FALSE(line.Load(ds, 225));
}

TEST(ZeroLineFiles, DataSetSavesChangedLinesAndLoadsThemBack)
{
    dsfix::ProgramOptions();
    RideFile ride(50);
    std::vector<std::pair<double, double>> expected[4];
    {
        VDataSet ds;
        ds.OpenFile(ride.Name(), 2);
        ASSERT_TRUE(ds.file.IsOpen());
        for (int k = 0; k < 4; ++k)
        {
            // The numbers depend on k, so two lines swapped in saving or loading would be noticed:
            // k = 2 gives a start at 112 and a height of 5.
            VZeroLine::VPointSequence points{{0, 0}, {110.0 + k, 0}, {120, 3.0 + k}, {130, 3.0 + k},
                                             {140, 0}, {0, 0}};
            ds.GetZeroLine(223 + k) = VZeroLine(points);
            // The line is assigned through a reference, so the change is reported separately, and
            // before Save.
            ds.MarkChanged(223 + k);
            // Taken from the built line and not from the literal, so the comparison covers the
            // points as the constructor left them.
            expected[k] = PointPairs(ds.GetZeroLine(223 + k));
        }
        ASSERT_TRUE(ds.Save(L"")) << ds.message;
        EXPECT_EQ(ds.message, L"");
    }
    // A new data set has none of the lines in memory, so what it returns was read from the file.
    VDataSet fresh;
    fresh.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(fresh.file.IsOpen());
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(fresh.Load(223 + k)) << 223 + k;
        EXPECT_EQ(PointPairs(fresh.GetZeroLine(223 + k)), expected[k]) << 223 + k;
    }
    // Up from 110 to 120, level to 130 and down to 140 is a single curve; the sentinels must not
    // count as further ones.
    EXPECT_EQ(fresh.zerolinePlan.SplitIntoCurves().size(), 1u);
}
