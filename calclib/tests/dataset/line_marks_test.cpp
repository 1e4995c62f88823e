// The marks on straight sections in block 22: the written layout saved
// and reopened, the older layout written by a struct script, damaged
// blocks.
#include "calclib/dataset/mark_lists.h"

#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/situation/fixture.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint64_t MarkFrames = 50; // 100 .. 149 m

// Takes the record count, record size and version separately from the bytes, so a test can write a
// header that contradicts its data.
void WriteMarkBlock(VBaseDataFile& f, const std::string& bytes, uint64_t count,
                    uint64_t recordSize, int32_t version)
{
    VDataBlock block;
    ASSERT_TRUE(block.Allocate(22, VALUE_OTHER, bytes.size(), count, recordSize, version, false,
                               false));
    uint64_t offset = 0;
    ASSERT_TRUE(block.WriteBytes(bytes.data(), bytes.size(), offset));
    ASSERT_TRUE(block.Save(f));
}

// Version-2 records of the frames and kinds given.
std::string MarkRecords(const std::vector<std::pair<uint32_t, int32_t>>& records)
{
    std::string bytes;
    for (const auto& [frame, kind] : records)
    {
        // Zero-filled, so the 56 bytes after the frame and the kind have a defined content in the
        // stored block.
        char record[64] = {};
        std::memcpy(record, &frame, 4);
        std::memcpy(record + 4, &kind, 4);
        bytes.append(record, sizeof record);
    }
    return bytes;
}

// Builds the older layout by running a Python script that writes a file into a temporary
// directory, and returns that file's bytes. The groups are passed in single quotes, so a group
// must not contain one. A failing script is reported, but the read is still tried.
std::string OlderGroups(const std::vector<std::string>& groups)
{
    optest::TempDir dir;
    std::string command =
        std::string("python3 ") + TEST_DATA_DIR + "/make_line_marks.py '" + dir.File("b") + "'";
    for (const std::string& g : groups)
        command += " '" + g + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return optest::ReadAll(dir.File("b"));
}

void OpenMarks(VDataSet& ds, const dsfix::RideFile& ride, int mode = 1)
{
    dsfix::ProgramOptions();
    // The result is ignored on purpose: opening returns false when the ride has no stored a-priori
    // information, although the file stays open. The information is supplied by hand below.
    ds.OpenFile(ride.Name(), mode);
    ASSERT_TRUE(ds.file.IsOpen());
    ds.aprinfo = sitfix::MakeAprinfo();
    ds.storedAprinfo = sitfix::MakeAprinfo();
}

std::vector<uint64_t> MarkFramesOf(const VLineMarkList& list)
{
    std::vector<uint64_t> out;
    for (const VLineMark& m : list.GetItems())
        out.push_back(m.index);
    return out;
}
} // namespace

// Each step uses its own data set inside a scope, so the file is released before the next one
// opens it and nothing can be answered from memory.
TEST(LineMarks, SavedAndReopenedEmptyListRemovesTheBlock)
{
    const dsfix::RideFile ride(MarkFrames);
    {
        VDataSet ds;
        OpenMarks(ds, ride, 2);
        ASSERT_TRUE(ds.Load(4));
        ds.lineMarks.AddItem(VLineMark{30});
        ds.lineMarks.AddItem(VLineMark{12});
        // Items added by hand are not enough for a save: the list must count as loaded, and its
        // type, 19, must be entered among the changed ones.
        ds.lineMarks.SetLoaded(true);
        ds.changedTypes.insert(19);
        ASSERT_TRUE(ds.Save(ride.WPath())) << ds.message;
    }
    {
        VDataSet ds;
        OpenMarks(ds, ride, 2);
        ASSERT_TRUE(ds.Load(19)) << ds.message;
        // The marks were added as 30 and then 12, and must come back in that order, unsorted.
        EXPECT_EQ(MarkFramesOf(ds.lineMarks), (std::vector<uint64_t>{30, 12}));
        ds.lineMarks.GetItems().clear();
        ds.changedTypes.insert(19);
        ASSERT_TRUE(ds.Save(ride.WPath())) << ds.message;
    }
    VDataSet ds;
    OpenMarks(ds, ride);
    EXPECT_LT(ds.file.FindBlock(22), 0);
    EXPECT_FALSE(ds.Load(19));
}

TEST(LineMarks, OlderLayoutMapsWayCoordinatesToFrames)
{
    // Km 4 starts at 0 m: 4 km 110 m is frame 10; 4 km 900 m lies past the
    // ride and clamps to the last frame.
    const std::string bytes = OlderGroups({"4/110,4/125.5", "", "4/900"});
    const dsfix::RideFile ride(MarkFrames, 60.0f,
                               [&](VBaseDataFile& f) { WriteMarkBlock(f, bytes, 3, 12, 1); });
    VDataSet ds;
    OpenMarks(ds, ride);
    ASSERT_TRUE(ds.Load(19)) << ds.message;
    const std::vector<uint64_t> frames = MarkFramesOf(ds.lineMarks);
    // The three groups hold two, zero and one marks; the empty group adds nothing and must not
    // stop the reading.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], 10u);
    // 125.5 m lies 25.5 m from the ride's start at 100 m, halfway between two frames, so either
    // neighbour is accepted.
    EXPECT_TRUE(frames[1] == 25u || frames[1] == 26u) << frames[1];
    EXPECT_EQ(frames[2], MarkFrames - 1);
}

TEST(LineMarks, DamagedBlocksAreRefused)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        uint64_t count;
        uint64_t recordSize;
        int32_t version;
        // Frames that remain in the list after the refusal. Marks read before the bad record stay,
        // for example frame 5 ahead of the record with kind 4, but the list does not count as
        // loaded. When two 64-byte records are announced and only 64 bytes exist, nothing is read
        // at all.
        std::vector<uint64_t> kept;
    };
    const std::vector<Case> cases = {
        {"kind 4 in the second record", MarkRecords({{5, 3}, {7, 4}, {9, 3}}), 3, 64, 2, {5}},
        {"a frame past the ride", MarkRecords({{5, 3}, {MarkFrames, 3}}), 2, 64, 2, {5}},
        {"more records than bytes", MarkRecords({{5, 3}}), 2, 64, 2, {}},
        {"a count past the block", OlderGroups({"!1000"}), 1, 12, 1, {}},
        {"a head past the block", OlderGroups({"4/110"}), 2, 12, 1, {10}},
        {"a negative count", OlderGroups({"!-1"}), 1, 12, 1, {}},
    };
    for (const Case& c : cases)
    {
        const dsfix::RideFile ride(MarkFrames, 60.0f, [&](VBaseDataFile& f)
                                   { WriteMarkBlock(f, c.bytes, c.count, c.recordSize, c.version); });
        VDataSet ds;
        OpenMarks(ds, ride);
        EXPECT_FALSE(ds.Load(19)) << c.name;
        EXPECT_EQ(ds.message, dsfix::NotLoadedText(19, L"Некорректная запись в файле")) << c.name;
        EXPECT_FALSE(ds.lineMarks.IsLoaded()) << c.name;
        EXPECT_EQ(MarkFramesOf(ds.lineMarks), c.kept) << c.name;
    }
}

// Both bounds are exclusive: 300 to 600 gives only 450, and 298 to 602 gives all five marks in the
// order they were added. A reversed range gives an empty result and not an error.
TEST(LineMarks, MarksStrictlyInsideARange)
{
    VLineMarkList list;
    for (uint64_t m : {600, 300, 450, 299, 601})
        list.AddItem(VLineMark{m});
    EXPECT_EQ(list.GetMarksInRange(300, 600), (std::vector<uint64_t>{450}));
    EXPECT_EQ(list.GetMarksInRange(298, 602), (std::vector<uint64_t>{600, 300, 450, 299, 601}));
    EXPECT_TRUE(list.GetMarksInRange(600, 300).empty());
}
