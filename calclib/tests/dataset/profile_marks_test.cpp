// Profile marks in block 17: records written by an independent python3
// struct script read back, our write of them equals the script's bytes, the
// way-coordinate form maps through the km list, and damaged blocks answer
// with their status.
#include "calclib/dataset/mark_lists.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The file is read in binary mode, so no byte is translated. A file that can't be opened gives an
// empty vector, which the size check in the first test turns into a failure.
std::vector<uint8_t> PmReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The script's two record sets, written into the fixture's folder.
struct PmScriptBytes
{
    // The folder member exists before the constructor body runs, so the script has a place to
    // write to. Its path is quoted for the shell, and python3 must be installed for these tests.
    PmScriptBytes()
    {
        const std::string command =
            std::string("python3 ") + TEST_DATA_DIR + "/make_profile_marks.py '" + dir.File("") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        frames = PmReadFile(dir.File("marks_frames.bin"));
        way = PmReadFile(dir.File("marks_way.bin"));
    }
    optest::TempDir dir;
    std::vector<uint8_t> frames;
    std::vector<uint8_t> way;
};

// Count, record size and version go into the block header just as given. The version takes the
// place in Allocate that the parameter test helpers use for the channel.
bool PmSaveBlock(VBaseDataFile& f, const std::vector<uint8_t>& bytes, uint64_t count,
                 uint64_t size, int32_t version)
{
    VDataBlock block;
    if (!block.Allocate(17, VALUE_OTHER, bytes.size(), count, size, version, false, false))
        return false;
    // Writing starts at offset 0, and WriteBytes takes the offset as a variable.
    uint64_t offset = 0;
    return block.WriteBytes(bytes.data(), bytes.size(), offset) && block.Save(f);
}

// Opens the file anew, so the bytes come from what was saved and not from a data set in memory. An
// absent block gives an empty vector. The path is widened character by character, which suits
// plain ASCII paths only.
std::vector<uint8_t> PmStoredBytes(const std::string& path)
{
    VBaseDataFile f;
    f.Open(std::wstring(path.begin(), path.end()), 1);
    VDataBlock block;
    if (!block.Load(f, 17, true))
        return {};
    return std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetDataLength());
}
} // namespace

TEST(ProfileMarks, FrameRecordsReadBackAndOurWriteEqualsTheScriptsBytes)
{
    PmScriptBytes script;
    // Three records of 64 bytes. The test stops here if the script wrote anything else, before a
    // block with a wrong size is made.
    ASSERT_EQ(script.frames.size(), 3u * 64);
    dsfix::ProgramOptions();
    dsfix::RideFile file(60, 60.0f,
                         [&](VBaseDataFile& f)
                         { EXPECT_TRUE(PmSaveBlock(f, script.frames, 3, 64, 2)); });
    {
        VDataSet ds;
        ds.OpenFile(file.Name(), 2);
        ds.storedAprinfo.isLoaded = true;
        // 24 is the number of the marks within the data set, while 17 is the type of their block
        // in the file. Both appear in this test and must not be mixed up.
        ASSERT_TRUE(ds.Load(24));
        const std::vector<VProfileMark>& marks = ds.profMarks.GetItems();
        ASSERT_EQ(marks.size(), 3u);
        const uint64_t frame[] = {5, 20, 41};
        const double height[] = {120.5, -33.25, 7.0};
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(marks[k].index, frame[k]);
            // The ride begins at 100 with one frame per metre, so the mark at frame 20 lies at
            // 120.
            EXPECT_EQ(marks[k].absCoord, 100.0 + static_cast<double>(frame[k]));
            EXPECT_EQ(marks[k].value, height[k]);
            EXPECT_EQ(marks[k].isCurve, k == 1);
        }
        // Written again as changed: the same bytes.
        ds.profMarks.GetItems()[2].value = 7.0;
        // The value assigned above is the one already there, so the contents are unchanged and
        // only this call marks the set for writing.
        ds.MarkChanged(24);
        EXPECT_TRUE(ds.Save(file.WPath()));
    }
    // The data set has gone out of scope by now, and the comparison covers the whole block,
    // including record bytes that the marks don't show.
    EXPECT_EQ(PmStoredBytes(file.Path()), script.frames);

    // An empty list removes the block.
    {
        VDataSet ds;
        ds.OpenFile(file.Name(), 2);
        ds.storedAprinfo.isLoaded = true;
        ASSERT_TRUE(ds.Load(24));
        ds.profMarks.GetItems().clear();
        ds.MarkChanged(24);
        EXPECT_TRUE(ds.Save(file.WPath()));
    }
    VBaseDataFile f;
    f.Open(file.WPath(), 1);
    // A negative index means that the file has no block of this type, which is different from a
    // block with no records.
    EXPECT_LT(f.FindBlock(17), 0);
}

TEST(ProfileMarks, WayRecordsMapThroughTheKmListWithClampedFrames)
{
    PmScriptBytes script;
    dsfix::ProgramOptions();
    dsfix::RideFile file(60);
    VDataSet ds;
    ds.OpenFile(file.Name(), 1);
    VAprinfo aprinfo;
    aprinfo.isLoaded = true;
    VDataBlock block;
    // This older form has version 1 and 16 bytes per record, against version 2 and 64 bytes for
    // the frame form. The bytes are passed by pointer, and script is declared earlier, so they
    // outlive the block.
    ASSERT_TRUE(block.Borrow(17, VALUE_OTHER, script.way.data(), script.way.size(), 3, 16, 1,
                             false, false));
    VProfileMarkList list;
    ASSERT_TRUE(list.Parse(block, ds.absCoord, aprinfo));
    ASSERT_EQ(list.GetCount(), 3u);
    // The third mark lies far beyond the 60 frames of the ride. It keeps its own coordinate, and
    // only its frame is clamped.
    const float metres[] = {110.0f, 130.5f, 5000.0f};
    const double height[] = {15.5, -2.0, 1.0};
    for (size_t k = 0; k < 3; ++k)
    {
        const VProfileMark& m = list.GetItems()[k];
        // The expected coordinate comes from the same km list that Parse was given, so the test
        // checks that the mapping is used and doesn't repeat its arithmetic.
        const double x = aprinfo.GetAbsCoord(VWayCoord(0, metres[k]));
        EXPECT_EQ(m.absCoord, x);
        EXPECT_EQ(m.value, height[k]);
        EXPECT_FALSE(m.isCurve);
        EXPECT_EQ(m.index, static_cast<uint64_t>(ds.absCoord.FindIndex(x, true)));
    }
    // The far mark is clamped to the last frame.
    EXPECT_EQ(list.GetItems()[2].index, 59u);
}

TEST(ProfileMarks, DamagedAndForeignBlocks)
{
    dsfix::ProgramOptions();
    dsfix::RideFile file(60);
    VDataSet ds;
    ds.OpenFile(file.Name(), 1);
    VAprinfo aprinfo;
    std::vector<uint8_t> record(64, 0);
    const int32_t kind = 3;
    // The kind sits 4 bytes into the record, and the rest stays zero, so the kind alone decides
    // the first case.
    std::memcpy(record.data() + 4, &kind, 4);
    struct Case
    {
        const char* name;
        uint64_t count;
        uint64_t size;
        int32_t version;
        // The return value and the loaded flag are held apart from the status, so that each is
        // checked on its own.
        bool result;
        bool loaded;
        std::wstring status;
    };
    // The second case needs 2 * 64 = 128 bytes and has 64. The last two carry the same bad kind
    // but pass without a mark: a version or record size that the list doesn't know counts as
    // loaded and empty, with no error.
    const Case cases[] = {
        {"kind 3", 1, 64, 2, false, false, L"Некорректная запись в файле"},
        {"fewer bytes than records", 2, 64, 2, false, false, L"Неожиданный конец блока"},
        {"another version", 1, 64, 3, true, true, L""},
        {"another record size", 2, 32, 2, true, true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VDataBlock block;
        ASSERT_TRUE(block.Borrow(17, VALUE_OTHER, record.data(), record.size(), c.count, c.size,
                                 c.version, false, false));
        VProfileMarkList list;
        EXPECT_EQ(list.Parse(block, ds.absCoord, aprinfo), c.result);
        EXPECT_EQ(list.IsLoaded(), c.loaded);
        EXPECT_EQ(list.GetStatus(), c.status);
        // No case may leave a half-read mark behind, so the list is empty after failures as well.
        EXPECT_EQ(list.GetCount(), 0u);
    }
}
