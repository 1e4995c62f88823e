// The control-area list (block 157) and the camera-joint list (block 300)
// of a ride: loaded through the data set from files the tests write, saved
// back, refused when damaged.
#include "calclib/dataset/mark_lists.h"

#include "baselib/folders.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/debug_values.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/test_profile.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A profile of each process's own: the debug page test renames the debug
// folder aside, which no other test process may see.
const std::filesystem::path& rideListsProfile = testprofile::Profile();

// Both lists refuse with this one text: the control-area list when record size, count and data
// length disagree, the joint list when its record count goes beyond its keys.
const std::wstring RlBadSize = L"Некорректная версия или размер записи";

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size or the content.
std::vector<uint8_t> RlReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RlWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The records of n control areas as the independent writer lays them out.
std::vector<uint8_t> RlPythonAreas(const optest::TempDir& dir, int n)
{
    // The records come from a separate Python program, so a field laid out wrongly in the C++
    // record cannot cancel itself out on the way in and back. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    const std::string path = dir.File("areas.bin");
    const std::string command = std::string("python3 ") + TEST_DATA_DIR +
                                "/control_area_writer.py '" + path + "' " + std::to_string(n);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return RlReadFile(path);
}

// A ride whose block 157 holds the bytes as records of the given size and
// count (count 0: the bytes' length over the size).
dsfix::RideFile RlAreaRide(const std::vector<uint8_t>& bytes, uint64_t recordSize,
                           uint64_t count = 0)
{
    // The ride has 40 frames, the number the list is later expected to report. An ASSERT that
    // fails inside the lambda leaves the lambda alone, not the test.
    return dsfix::RideFile(40, 60.0f,
                           [&](VBaseDataFile& f)
                           {
                               VDataBlock block;
                               // Data length, count and record size go into the block
                               // independently, so a test can store a block that contradicts
                               // itself, such as 300 bytes declared as 3 records of 128, which
                               // would need 384.
                               ASSERT_TRUE(block.Allocate(157, VALUE_OTHER, bytes.size(),
                                                          count ? count : bytes.size() / recordSize,
                                                          recordSize, 1, false, false));
                               std::memcpy(block.GetWritableData(), bytes.data(), bytes.size());
                               ASSERT_TRUE(block.Save(f));
                           });
}

// Returns the payload without the block's header, or nothing when the block cannot be loaded; the
// comparison made by the caller then fails.
std::vector<uint8_t> RlBlockBytes(VBaseDataFile& file, int32_t type)
{
    VDataBlock block;
    if (!block.Load(file, type, true))
        return {};
    return {block.GetData(), block.GetData() + block.GetDataLength()};
}
} // namespace

TEST(ControlAreaList, PythonRecordsLoadAndSaveBackByteForByte)
{
    dsfix::ProgramOptions();
    optest::TempDir dir;
    const std::vector<uint8_t> written = RlPythonAreas(dir, 3);
    // Three records of 128 bytes, 384 in all. A failed Python run gives an empty vector and stops
    // the test here.
    ASSERT_EQ(written.size(), 3u * 128);
    dsfix::RideFile ride = RlAreaRide(written, 128);

    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    // Loading type 25 fills controlArea from block 157.
    ASSERT_TRUE(ds.Load(25)) << ds.message;
    const VControlAreaList& list = ds.controlArea;
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetFrameCount(), 40u);
    EXPECT_EQ(list.GetStatus(), L"");
    // The second record, field by field, as the writer packed it.
    const VControlArea& a = list.GetItem(1);
    EXPECT_EQ(a.int1, 8);
    EXPECT_DOUBLE_EQ(a.double1, 2.5);
    EXPECT_EQ(a.int2, -4);
    EXPECT_DOUBLE_EQ(a.double2, 2468.5);
    EXPECT_EQ(a.int3, 21);
    EXPECT_EQ(a.reserved, 20);
    EXPECT_EQ(a.short1, -6);
    EXPECT_FLOAT_EQ(a.float1, 1.75f);
    EXPECT_EQ(a.short2, 301);
    EXPECT_FLOAT_EQ(a.float2, -3.5f);

    // No item was edited, so the type is marked as changed by hand before the save.
    ds.MarkChanged(25);
    ASSERT_TRUE(ds.Save(ride.WPath())) << ds.message;
    const std::string saved = dir.File("saved.bin");
    // The block is read back from the saved file and compared with the Python output, which covers
    // every byte of all three records, also those not checked by field above.
    RlWriteFile(saved, RlBlockBytes(ds.file, 157));
    EXPECT_EQ(std::system(("cmp '" + saved + "' '" + dir.File("areas.bin") + "'").c_str()), 0);
    VDataBlock block;
    ASSERT_TRUE(block.Load(ds.file, 157, true));
    // The byte comparison does not see the header, so record size and count are checked apart.
    EXPECT_EQ(block.GetRecordSize(), 128u);
    EXPECT_EQ(block.GetRecordCount(), 3u);
}

TEST(ControlAreaList, WrongShapesAreRefusedWithoutReadingPastTheData)
{
    dsfix::ProgramOptions();
    struct Case
    {
        const char* what;
        // Each case breaks one rule: 4 * 64 = 256 bytes agree with their count but not with the
        // 128-byte record; 300 is less than 3 * 128 = 384; 384 is more than 2 * 128 = 256. In the
        // last, 128 * 2^60 is 2^67, which wraps to 0 in 64 bits, so a check that multiplies the
        // two would work with 0.
        uint64_t bytes, recordSize, count;
    } cases[] = {
        {"64-byte records", 4 * 64, 64, 4},
        {"data short of the count", 300, 128, 3},
        {"data beyond the count", 3 * 128, 128, 2},
        {"a count far beyond the data", 128, 128, uint64_t(1) << 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dsfix::RideFile ride = RlAreaRide(std::vector<uint8_t>(c.bytes, 1), c.recordSize, c.count);
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        EXPECT_FALSE(ds.Load(25));
        // A refused block has to leave the list empty and not loaded, with the reason in its
        // status.
        EXPECT_EQ(ds.controlArea.GetStatus(), RlBadSize);
        EXPECT_FALSE(ds.controlArea.IsLoaded());
        EXPECT_EQ(ds.controlArea.GetCount(), 0u);
    }
}

TEST(ControlAreaList, SaveNeedsALoadRemovesAnEmptyListAndReportsAFailedWrite)
{
    dsfix::ProgramOptions();
    optest::TempDir dir;
    dsfix::RideFile ride = RlAreaRide(RlPythonAreas(dir, 2), 128);
    {
        VDataSet ds;
        ds.file.Open(ride.WPath(), 2);
        // A list that was never loaded must not be taken for an empty one: saving it is refused
        // and block 157 stays in the file.
        VControlAreaList never;
        EXPECT_FALSE(never.SaveToFile(ds, 157));
        EXPECT_EQ(never.GetStatus(), dsfix::NotLoaded);
        EXPECT_GE(ds.file.FindBlock(157), 0);
    }
    {
        // A file open for reading only refuses the write.
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        ASSERT_TRUE(ds.Load(25)) << ds.message;
        EXPECT_FALSE(ds.controlArea.SaveToFile(ds, 157));
        EXPECT_EQ(ds.controlArea.GetStatus(), L"Не удалось записать блок в файл");
    }
    VDataSet ds;
    ds.file.Open(ride.WPath(), 2);
    ASSERT_TRUE(ds.controlArea.LoadFromFile(ds, 157, 40));
    // The list was loaded and then emptied, so this save succeeds and takes the block out of the
    // file; FindBlock gives a negative number for a missing block.
    ds.controlArea.GetItems().clear();
    EXPECT_TRUE(ds.controlArea.SaveToFile(ds, 157));
    EXPECT_LT(ds.file.FindBlock(157), 0);
}

namespace
{
// The index is a member of its own, while kind and gap go into the tagged data under Cyrillic
// keys.
VZvRailgap RlJoint(int64_t index, const std::wstring& kind)
{
    VZvRailgap j;
    j.index = index;
    j.data.SetString(L"тип", kind);
    j.data.SetDouble(L"зазор", 7.5);
    return j;
}

// A ride whose block 300 is the given tree (none when empty).
dsfix::RideFile RlJointRide(const VMultiData& tree)
{
    return dsfix::RideFile(20, 60.0f,
                           [&](VBaseDataFile& f)
                           {
                               if (tree.GetCount())
                               {
                                   ASSERT_TRUE(tree.SaveToFile(f, 300));
                               }
                           });
}

const std::filesystem::path RlDebugPage()
{
    return std::filesystem::path(VFolders::Instance().GetDebugFolder().GetFullPath()) / "rrl.html";
}

// Sets the debug flag for the scope.
struct RlHtmlFlag
{
    // The old value comes back in the destructor, so a test that leaves early on a failed ASSERT
    // does not pass its setting on to the next one.
    explicit RlHtmlFlag(bool on) : old(CAMERA_JOINTS_DEBUG_HTML::Instance().value)
    {
        CAMERA_JOINTS_DEBUG_HTML::Instance().value = on;
    }
    ~RlHtmlFlag() { CAMERA_JOINTS_DEBUG_HTML::Instance().value = old; }
    bool old;
};
} // namespace

TEST(CameraJointList, CyrillicTagsAndAnEmptyListRoundTrip)
{
    dsfix::ProgramOptions();
    RlHtmlFlag off(false);
    // Two joints, then none. The ride starts without block 300, so whatever is read back was
    // written by this save.
    for (size_t n : {2u, 0u})
    {
        SCOPED_TRACE(n);
        dsfix::RideFile ride = RlJointRide({});
        {
            VDataSet ds;
            ds.file.Open(ride.WPath(), 2);
            if (n)
            {
                ds.zvRailgap.AddItem(RlJoint(5, L"болтовой «Р65»"));
                ds.zvRailgap.AddItem(RlJoint(17, L"изолирующий"));
            }
            // Unlike the control-area list, this one saves without an earlier load, and an empty
            // list still leaves a block, which loads again with a count of 0.
            ASSERT_TRUE(ds.zvRailgap.SaveToFile(ds));
            EXPECT_EQ(ds.zvRailgap.GetStatusText(), L"");
        }
        VDataSet ds;
        ds.OpenFile(ride.Name(), 1);
        VMultiData stored;
        ASSERT_TRUE(stored.LoadFromFile(ds.file, 300));
        EXPECT_EQ(stored.GetRecordCount(), n);
        ASSERT_TRUE(ds.Load(263)) << ds.message;
        const VZvRailgapList& list = ds.zvRailgap;
        EXPECT_TRUE(list.IsLoaded());
        ASSERT_EQ(list.GetCount(), n);
        if (n)
        {
            EXPECT_EQ(list.GetItem(0).index, 5);
            EXPECT_EQ(list.GetItem(1).index, 17);
            EXPECT_EQ(list.GetItem(0).data.GetString(L"тип"), L"болтовой «Р65»");
            EXPECT_EQ(list.GetItem(1).data.GetString(L"тип"), L"изолирующий");
            EXPECT_DOUBLE_EQ(list.GetItem(1).data.GetDouble(L"зазор", 0), 7.5);
        }
        EXPECT_FALSE(std::filesystem::exists(RlDebugPage()));
    }
}

TEST(CameraJointList, MissingIndexDamagedCountAndMissingBlock)
{
    dsfix::ProgramOptions();
    VMultiData tree;
    // Record 0 has a tag but no index, which reads as 0; record 1 has just its index, 9. The
    // record count is set apart from the keys, which is what lets the damaged copy below claim
    // 1000.
    tree.SetString(L"0.тип", L"сварной");
    tree.SetInt(L"1.index", 9);
    tree.SetRecordCount(2);
    dsfix::RideFile ride = RlJointRide(tree);
    VDataSet ds;
    ds.OpenFile(ride.Name(), 1);
    ASSERT_TRUE(ds.Load(263)) << ds.message;
    ASSERT_EQ(ds.zvRailgap.GetCount(), 2u);
    EXPECT_EQ(ds.zvRailgap.GetItem(0).index, 0);
    EXPECT_EQ(ds.zvRailgap.GetItem(1).index, 9);

    // A count beyond the keys: refused, the records kept.
    VMultiData damaged = tree;
    damaged.SetRecordCount(1000);
    EXPECT_FALSE(ds.zvRailgap.Fill(damaged));
    EXPECT_EQ(ds.zvRailgap.GetStatusText(), RlBadSize);
    EXPECT_EQ(ds.zvRailgap.GetCount(), 2u);

    // A file without the block: refused, the records kept.
    dsfix::RideFile bare = RlJointRide({});
    VDataSet other;
    other.OpenFile(bare.Name(), 1);
    EXPECT_FALSE(other.Load(263));
    // The text is searched for within the message, since the data set may put other words around
    // it.
    EXPECT_NE(other.message.find(dsfix::NoBlock), std::wstring::npos) << other.message;
    EXPECT_FALSE(ds.zvRailgap.LoadFromFile(other));
    EXPECT_EQ(ds.zvRailgap.GetStatusText(), dsfix::NoBlock);
    EXPECT_EQ(ds.zvRailgap.GetCount(), 2u);
    EXPECT_EQ(ds.zvRailgap.GetItem(1).index, 9);

    // A failed write says the same.
    EXPECT_FALSE(ds.zvRailgap.SaveToFile(other));
    EXPECT_EQ(ds.zvRailgap.GetStatusText(), dsfix::NoBlock);

    ds.zvRailgap.Clear();
    EXPECT_FALSE(ds.zvRailgap.IsLoaded());
    EXPECT_EQ(ds.zvRailgap.GetCount(), 0u);
    EXPECT_EQ(ds.zvRailgap.GetStatus(), dsfix::NotLoaded);
}

TEST(CameraJointList, DebugPageOnlyWithTheFlagInTheDebugFolderWithTagsAsText)
{
    dsfix::ProgramOptions();
    // A page left by an earlier run would make the first check below fail; removing a file that is
    // not there is no error.
    std::filesystem::remove(RlDebugPage());
    dsfix::RideFile ride = RlJointRide({});
    VDataSet ds;
    ds.file.Open(ride.WPath(), 2);
    // The tag holds markup, which has to reach the page escaped, as text and not as an element.
    ds.zvRailgap.AddItem(RlJoint(3, L"<script>alert(1)</script>"));
    {
        RlHtmlFlag off(false);
        ASSERT_TRUE(ds.zvRailgap.SaveToFile(ds));
        EXPECT_FALSE(std::filesystem::exists(RlDebugPage()));
    }
    RlHtmlFlag on(true);
    ASSERT_TRUE(ds.zvRailgap.SaveToFile(ds));
    ASSERT_TRUE(std::filesystem::exists(RlDebugPage()));
    EXPECT_FALSE(std::filesystem::exists("D:\\rrl.html"));
    const std::vector<uint8_t> bytes = RlReadFile(RlDebugPage().string());
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --html --noout '" + RlDebugPage().string() + "'").c_str()), 0);
    std::filesystem::remove(RlDebugPage());

    // A debug folder that cannot take the page: the block is saved anyway
    // and the failure logged.
    const std::filesystem::path folder = RlDebugPage().parent_path();
    const std::filesystem::path aside = folder.string() + ".aside";
    // A plain file now stands where the debug folder was, so rrl.html cannot be created below that
    // path.
    std::filesystem::rename(folder, aside);
    RlWriteFile(folder.string(), {'x'});
    // A second joint is added so that the count of 2 at the end proves this save wrote the block,
    // and not the one before it.
    ds.zvRailgap.GetItems().push_back(RlJoint(4, L"второй"));
    {
        VLogCapture log(VLogCapture::EveryLevel{});
        EXPECT_TRUE(ds.zvRailgap.SaveToFile(ds));
        EXPECT_TRUE(log.Holds(L"rrl.html", 2));
    }
    // The plain file has to go first, as a folder cannot be renamed onto it. Later tests in this
    // process need the folder back.
    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);
    VMultiData stored;
    ASSERT_TRUE(stored.LoadFromFile(ds.file, 300));
    EXPECT_EQ(stored.GetRecordCount(), 2u);
}
