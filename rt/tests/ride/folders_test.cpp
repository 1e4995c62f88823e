/*
 * Exercises the listing, removal and memory-mapped reading of ride folders against real files in
 * the temporary folder of the test profile. The fixture's tests start from an emptied folder,
 * build a tree with the ridetest helpers, call the function under test and then inspect the disk,
 * the returned values or the lines logged since a mark. The check that depends on WRITE_ZEROS goes
 * another way: a parent test writes the setting into a fresh profile and starts a disabled test in
 * a child process, whose exit code carries the verdict.
 */
#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/parameter_corrupt.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

namespace fs = std::filesystem;

namespace
{
using ridetest::Folder;
using ridetest::RideFile;
using ridetest::TempRoot;

void WriteDoubles(const fs::path& path, const std::vector<double>& values)
{
    fs::create_directories(path.parent_path());
    std::string bytes(values.size() * 8, '\0');
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes; the file is then written with zero length.
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    testprofile::WriteFile(path, bytes);
}

class RideFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Folders left by an earlier test would otherwise turn up in what discovery lists.
        ridetest::ClearTempRoot();
    }
};
} // namespace

TEST_F(RideFoldersTest, DiscoveryListsOnlyThisProcessesFoldersByIndex)
{
    for (uint64_t i : {0, 1, 1000, 7})
        fs::create_directories(Folder(i));
    for (uint64_t i : {0, 1000})
        testprofile::WriteFile(RideFile(i, "flag_finalized"), "");
    const std::string pid = std::to_string(platform::GetProcessId());
    // Names that discovery must pass over: another process id, a further numeric suffix, an index
    // with a leading zero and a plain file under a well-formed name. No real folder uses the
    // indexes 2 to 5, so a wrongly accepted name would show as an extra number.
    fs::create_directories(TempRoot() / ("lavesta." + std::to_string(platform::GetProcessId() + 1) + ".2"));
    fs::create_directories(TempRoot() / ("lavesta." + pid + ".3.1")); // moved aside
    fs::create_directories(TempRoot() / ("lavesta." + pid + ".04"));
    testprofile::WriteFile(TempRoot() / ("lavesta." + pid + ".5"), ""); // a file, no folder
    // fs::remove deletes a directory only when it is empty, which folder 7 still is because it was
    // given no file.
    fs::remove(Folder(7));

    EXPECT_EQ(FindRideFolders(false), (std::vector<uint64_t>{0, 1, 1000}));
    EXPECT_EQ(FindRideFolders(true), (std::vector<uint64_t>{0, 1000}));
}

TEST_F(RideFoldersTest, RemovalTakesEverythingButNeverFollowsLinks)
{
    fs::create_directories(Folder(0) / "graph");
    fs::create_directories(Folder(0) / "ppr");
    testprofile::WriteFile(RideFile(0, "absCoord"), "12345678");
    testprofile::WriteFile(Folder(0) / "graph" / "G_1_2.tmp", "page");
    testprofile::WriteFile(Folder(0) / "ppr" / ".hidden", "x");
    const fs::path outside = TempRoot() / "outside";
    fs::create_directories(outside / "inner");
    testprofile::WriteFile(outside / "keep.txt", "keep");
    testprofile::WriteFile(outside / "inner" / "deep.txt", "deep");
    // One link leads to a file and one to a directory a level deeper. Removal has to delete the
    // links themselves: following dirlink would take inner/deep.txt with it.
    fs::create_symlink(outside / "keep.txt", Folder(0) / "link.tmp");
    fs::create_symlink(outside, Folder(0) / "graph" / "dirlink");

    rttest::LogMark log;
    RemoveRideFolder(0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder(0))));
    EXPECT_TRUE(log.Since().empty());
    EXPECT_EQ(std::ifstream(outside / "keep.txt").rdbuf() ? fs::file_size(outside / "keep.txt") : 0, 4u);
    EXPECT_TRUE(fs::exists(outside / "inner" / "deep.txt"));
}

TEST_F(RideFoldersTest, RemovalLogsWhatStaysAndRemovesTheRest)
{
    fs::create_directories(Folder(2) / "graph");
    fs::create_directories(Folder(2) / "other");
    testprofile::WriteFile(Folder(2) / "other" / "x.tmp", "x");
    testprofile::WriteFile(RideFile(2, "speed"), "1234");

    rttest::LogMark log;
    RemoveRideFolder(2);
    // The unknown sub-folder keeps the folder; everything else went.
    EXPECT_FALSE(fs::exists(RideFile(2, "speed")));
    EXPECT_FALSE(fs::exists(Folder(2) / "graph"));
    // Files inside the unknown sub-folder are still deleted; its directory stays, and so does the
    // ride folder above it.
    EXPECT_FALSE(fs::exists(Folder(2) / "other" / "x.tmp"));
    EXPECT_TRUE(fs::exists(Folder(2) / "other"));
    const auto lines = log.Since();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(1, L"Ошибка удаления папки " + GetRideFolderPath(2)));
    EXPECT_EQ(lines[1].first, 1);
    EXPECT_NE(lines[1].second.find(GetRideFolderPath(2)), std::wstring::npos);
}

TEST_F(RideFoldersTest, MappedRecordsAndPairs)
{
    const VFileName twelve(platform::FromNativePath(RideFile(0, "zeroLinePlan")));
    fs::create_directories(Folder(0));
    // 12 bytes hold one whole 8-byte double with 4 bytes over, so the count is 1, and a single
    // record makes no pair.
    testprofile::WriteFile(RideFile(0, "zeroLinePlan"), std::string(12, '\0'));
    VMemoryMappedContainer<double> doubles;
    ASSERT_TRUE(doubles.Open(twelve));
    EXPECT_EQ(doubles.GetCount(), 1u);
    doubles.Close();
    EXPECT_EQ(doubles.GetCount(), 0u);
    EXPECT_TRUE(ReadRecordPairs(twelve).empty());

    // Five whole records and a partial one: two pairs.
    WriteDoubles(RideFile(0, "zeroLineLevel"), {1, 2, 3, 4, 5});
    {
        // The temporary stream closes at the end of this statement, so the extra bytes are in the
        // file before it is read: 5 * 8 + 3 = 43 bytes give 5 records, and the fifth has no
        // partner.
        std::ofstream(RideFile(0, "zeroLineLevel"), std::ios::app | std::ios::binary) << "abc";
    }
    const auto pairs = ReadRecordPairs(VFileName(platform::FromNativePath(RideFile(0, "zeroLineLevel"))));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], std::make_pair(3.0, 4.0));

    testprofile::WriteFile(RideFile(0, "empty"), "");
    VMemoryMappedContainer<uint16_t> empty;
    // A file of zero length opens and counts no records, whereas a missing file fails to open.
    EXPECT_TRUE(empty.Open(VFileName(platform::FromNativePath(RideFile(0, "empty")))));
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_FALSE(empty.Open(VFileName(platform::FromNativePath(RideFile(0, "missing")))));
    EXPECT_TRUE(ReadRecordPairs(VFileName(platform::FromNativePath(RideFile(0, "missing")))).empty());
}

// WRITE_ZEROS is read once per process: each setting runs in a child.
TEST(RideFoldersChild, DISABLED_ConstantFilesUnderWriteZeros)
{
    const fs::path temp = platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    fs::create_directories(temp);
    const bool writeZeros = WRITE_ZEROS::Instance().value >= 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<double> records;
        bool constant; // with WRITE_ZEROS below 1
    };
    // NaN compares unequal even to itself, so nanFirst is not constant although its three records
    // are the same. A file without records counts as constant.
    const Case cases[] = {
        {"constant", {0, 0, 0}, true},
        {"nanFirst", {nan, nan, nan}, false},
        {"nanLast", {5, 5, nan}, false},
        {"empty", {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteDoubles(RideFile(0, c.name), c.records);
        VMemoryMappedContainer<double> file;
        ASSERT_TRUE(file.Open(GetRideFilePath(0, ToWide(c.name))));
        // With WRITE_ZEROS at 1 or more even a file of equal records is reported as not constant.
        EXPECT_EQ(file.IsConstant(), c.constant && !writeZeros);
    }
    VMemoryMappedContainer<uint16_t> words;
    ridetest::WriteRecords<uint16_t>(RideFile(0, "words"), {3, 3, 3});
    ASSERT_TRUE(words.Open(GetRideFilePath(0, L"words")));
    EXPECT_EQ(words.IsConstant(), !writeZeros);
    // Just the last record differs, so the answer is false under either setting.
    ridetest::WriteRecords<uint32_t>(RideFile(0, "counts"), {3, 3, 4});
    VMemoryMappedContainer<uint32_t> counts;
    ASSERT_TRUE(counts.Open(GetRideFilePath(0, L"counts")));
    EXPECT_FALSE(counts.IsConstant());
    fs::remove_all(Folder(0));
    // Reached only if no ASSERT above has ended the test early.
    testprofile::MarkChildRan();
}

TEST(RideFolders, ConstantFilesBySetting)
{
    for (const char* setting : {"WRITE_ZEROS = 0\r\n", "WRITE_ZEROS = 1\r\n"})
    {
        SCOPED_TRACE(setting);
        // Each setting gets its own profile, with the file written before the child starts, since
        // the child reads the value once.
        const auto profile = testprofile::MakeTempFolder("ridefolders_profile");
        testprofile::WriteFile(profile / "Kolvet3" / "config" / ".rtdebug", setting);
        // The DISABLED_ prefix keeps the child test out of ordinary runs. This string must match
        // its suite and test name exactly.
        EXPECT_EQ(testprofile::RunChildTest("RideFoldersChild.DISABLED_ConstantFilesUnderWriteZeros",
                                            profile),
                  0);
        fs::remove_all(profile);
    }
}
