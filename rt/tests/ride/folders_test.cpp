#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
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
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    testprofile::WriteFile(path, bytes);
}

class RideFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
    fs::create_directories(TempRoot() / ("lavesta." + std::to_string(platform::GetProcessId() + 1) + ".2"));
    fs::create_directories(TempRoot() / ("lavesta." + pid + ".3.1")); // moved aside
    fs::create_directories(TempRoot() / ("lavesta." + pid + ".04"));
    testprofile::WriteFile(TempRoot() / ("lavesta." + pid + ".5"), ""); // a file, no folder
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
        std::ofstream(RideFile(0, "zeroLineLevel"), std::ios::app | std::ios::binary) << "abc";
    }
    const auto pairs = ReadRecordPairs(VFileName(platform::FromNativePath(RideFile(0, "zeroLineLevel"))));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], std::make_pair(3.0, 4.0));

    testprofile::WriteFile(RideFile(0, "empty"), "");
    VMemoryMappedContainer<uint16_t> empty;
    EXPECT_TRUE(empty.Open(VFileName(platform::FromNativePath(RideFile(0, "empty")))));
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_FALSE(empty.Open(VFileName(platform::FromNativePath(RideFile(0, "missing")))));
    EXPECT_TRUE(ReadRecordPairs(VFileName(platform::FromNativePath(RideFile(0, "missing")))).empty());
}

TEST_F(RideFoldersTest, LoadDoubleFileCountsAndDirection)
{
    struct Case
    {
        const char* what;
        std::vector<double> records;
        uint64_t expected;
        int32_t direction;
        std::vector<double> loaded; // empty: nothing loaded
        int errorLines, warnLines;
    };
    const Case cases[] = {
        {"more records", {1, 2, 3, 4}, 3, 1, {1, 2, 3}, 0, 1},
        {"fewer records", {1, 2}, 3, 1, {}, 1, 0},
        {"reversed", {1, 2, 3}, 3, 0, {3, 2, 1}, 0, 0},
        {"reversed, more", {1, 2, 3, 4}, 3, -1, {3, 2, 1}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDoubles(RideFile(0, "gpsLat"), c.records);
        auto ds = std::make_shared<VDataSet>();
        rttest::LogMark log;
        LoadDoubleFile(ds, 0, c.expected, c.direction, L"gpsLat", 58, false);
        EXPECT_EQ(ds->IsLoaded(58), !c.loaded.empty());
        if (!c.loaded.empty())
        {
            EXPECT_EQ(ds->GetDoubleParameter(58).GetValues(), c.loaded);
            EXPECT_TRUE(ds->IsChanged(58));
        }
        int errors = 0, warns = 0;
        for (const auto& [level, text] : log.Since())
        {
            errors += level == 1;
            warns += level == 2;
            if (level == 1)
            {
                EXPECT_EQ(text, L"Файл " + GetRideFilePath(0, L"gpsLat").GetFullPath() +
                                    L" недоступен или поврежден - число записей 2 при ожидаемых 3");
            }
            if (level == 2)
            {
                EXPECT_EQ(text, L"Файл " + GetRideFilePath(0, L"gpsLat").GetFullPath() +
                                    L" содержит записей 4 при ожидаемых 3");
            }
        }
        EXPECT_EQ(errors, c.errorLines);
        EXPECT_EQ(warns, c.warnLines);
    }
    // A missing file is reported with count 0.
    auto ds = std::make_shared<VDataSet>();
    rttest::LogMark log;
    LoadDoubleFile(ds, 0, 1, 1, L"nothing", 58, true);
    ASSERT_EQ(log.Since().size(), 2u);
    EXPECT_NE(log.Since()[1].second.find(L"число записей 0 при ожидаемых 1"), std::wstring::npos);
    EXPECT_FALSE(ds->IsLoaded(58));
}

// Only the gradient changes sign, and only when the ride is reversed; the
// float reader shares the double reader's counting.
TEST_F(RideFoldersTest, LoadFloatFileReversesAndNegatesOnlyTheGradient)
{
    struct Case
    {
        const char* what;
        int32_t code;
        int32_t direction;
        std::vector<float> loaded;
    };
    const Case cases[] = {
        {"gradient reversed", 28, -1, {-3, -2, -1}},
        {"gradient forward", 28, 1, {1, 2, 3}},
        {"level reversed", 29, -1, {3, 2, 1}},
    };
    ridetest::WriteRecords<float>(RideFile(0, "f"), {1, 2, 3, 4});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto ds = std::make_shared<VDataSet>();
        rttest::LogMark log;
        LoadFloatFile(ds, 0, 3, c.direction, L"f", c.code, true);
        EXPECT_EQ(ds->GetParameter(c.code).GetValues(), c.loaded);
        EXPECT_TRUE(ds->IsChanged(c.code));
        ASSERT_EQ(log.Since().size(), 2u);
        EXPECT_EQ(log.Since()[1], std::make_pair(2, L"Файл " + GetRideFilePath(0, L"f").GetFullPath() +
                                                          L" содержит записей 4 при ожидаемых 3"));
    }
    auto ds = std::make_shared<VDataSet>();
    rttest::LogMark log;
    LoadFloatFile(ds, 0, 5, 1, L"f", 29, true);
    EXPECT_FALSE(ds->IsLoaded(29));
    ASSERT_EQ(log.Since().size(), 2u);
    EXPECT_EQ(log.Since()[1].first, 1);
    EXPECT_NE(log.Since()[1].second.find(L"недоступен или поврежден - число записей 4 при ожидаемых 5"),
              std::wstring::npos);
}

// A gap is a frame whose value becomes 0 or more and differs from the frame
// before, in data-set order, with the hand-rejection bit of its frame.
TEST_F(RideFoldersTest, LoadZazorFileBuildsGapsWithTheirFlags)
{
    ridetest::WriteRecords<float>(RideFile(0, "zazorLeft"), {-1, 4, 4, 0, 7, -1, 99});
    struct Case
    {
        int32_t direction;
        std::vector<std::tuple<uint64_t, float, bool>> gaps;
    };
    // Bits in data-set order: frames 1 and 4 rejected.
    auto bits = std::make_shared<VParameterCorrupt>();
    bits->Reset(6);
    bits->Set(1);
    bits->Set(4);
    const Case cases[] = {
        {1, {{1, 4, true}, {3, 0, false}, {4, 7, true}}},
        {-1, {{1, 7, true}, {2, 0, false}, {3, 4, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        auto ds = std::make_shared<VDataSet>();
        LoadZazorFile(ds, 0, 6, c.direction, L"zazorLeft", 42, bits);
        EXPECT_TRUE(ds->IsChanged(42));
        std::vector<std::tuple<uint64_t, float, bool>> got;
        for (const auto& g : ds->GetZazorList(42).GetItems())
            got.emplace_back(g.index, g.value, g.corrupt);
        EXPECT_EQ(got, c.gaps);
    }
    auto ds = std::make_shared<VDataSet>();
    rttest::LogMark log;
    LoadZazorFile(ds, 0, 8, 1, L"zazorLeft", 42, bits);
    EXPECT_FALSE(ds->IsChanged(42));
    ASSERT_EQ(log.Since().size(), 2u);
    EXPECT_EQ(log.Since()[1], std::make_pair(2, L"Файл недоступен или поврежден (" +
                                                     GetRideFilePath(0, L"zazorLeft").GetFullPath() +
                                                     L") - число кадров 7"));
}

// WRITE_ZEROS is read once per process: each setting runs in a child.
TEST(RideFoldersChild, DISABLED_ConstantFilesUnderWriteZeros)
{
    const fs::path temp = platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
    fs::create_directories(temp);
    const bool writeZeros = WRITE_ZEROS::Instance().value >= 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    WriteDoubles(RideFile(0, "constant"), {0, 0, 0});
    WriteDoubles(RideFile(0, "nanFirst"), {nan, nan, nan});
    WriteDoubles(RideFile(0, "nanLast"), {5, 5, nan});
    WriteDoubles(RideFile(0, "empty"), {});
    auto ds = std::make_shared<VDataSet>();
    LoadDoubleFile(ds, 0, 3, 1, L"constant", 57, true);
    LoadDoubleFile(ds, 0, 3, 1, L"nanFirst", 58, true);
    LoadDoubleFile(ds, 0, 3, 1, L"nanLast", 59, true);
    LoadDoubleFile(ds, 0, 0, 1, L"empty", 60, true);
    ridetest::WriteRecords<float>(RideFile(0, "zeros"), {0, 0, 0});
    ridetest::WriteRecords<float>(RideFile(0, "oneNan"), {0, std::numeric_limits<float>::quiet_NaN(), 0});
    {
        rttest::LogMark log;
        LoadFloatFile(ds, 0, 3, 1, L"zeros", 29, true);
        EXPECT_EQ(ds->IsLoaded(29), writeZeros);
        if (!writeZeros)
        {
            ASSERT_EQ(log.Since().size(), 2u);
            EXPECT_EQ(log.Since()[1], std::make_pair(4, L"Файл " +
                                                            GetRideFilePath(0, L"zeros").GetFullPath() +
                                                            L" содержит нули"));
        }
        LoadFloatFile(ds, 0, 3, 1, L"oneNan", 30, true);
        EXPECT_TRUE(ds->IsLoaded(30));
    }
    VMemoryMappedContainer<uint16_t> words;
    ridetest::WriteRecords<uint16_t>(RideFile(0, "words"), {3, 3, 3});
    ASSERT_TRUE(words.Open(GetRideFilePath(0, L"words")));
    EXPECT_EQ(words.IsConstant(), !writeZeros);
    ridetest::WriteRecords<uint32_t>(RideFile(0, "counts"), {3, 3, 4});
    VMemoryMappedContainer<uint32_t> counts;
    ASSERT_TRUE(counts.Open(GetRideFilePath(0, L"counts")));
    EXPECT_FALSE(counts.IsConstant());
    VMemoryMappedContainer<uint32_t> none;
    ASSERT_TRUE(none.Open(GetRideFilePath(0, L"empty")));
    EXPECT_EQ(none.IsConstant(), !writeZeros);
    auto unchecked = std::make_shared<VDataSet>();
    LoadDoubleFile(unchecked, 0, 3, 1, L"constant", 57, false);
    EXPECT_EQ(ds->IsLoaded(57), writeZeros);
    EXPECT_TRUE(ds->IsLoaded(58));
    EXPECT_TRUE(ds->IsLoaded(59));
    EXPECT_FALSE(ds->IsLoaded(60));
    EXPECT_TRUE(unchecked->IsLoaded(57));
    fs::remove_all(Folder(0));
    testprofile::MarkChildRan();
}

TEST(RideFolders, ConstantFilesBySetting)
{
    for (const char* setting : {"WRITE_ZEROS = 0\r\n", "WRITE_ZEROS = 1\r\n"})
    {
        SCOPED_TRACE(setting);
        const auto profile = testprofile::MakeTempFolder("ridefolders_profile");
        testprofile::WriteFile(profile / "Kolvet3" / "config" / ".rtdebug", setting);
        EXPECT_EQ(testprofile::RunChildTest("RideFoldersChild.DISABLED_ConstantFilesUnderWriteZeros",
                                            profile),
                  0);
        fs::remove_all(profile);
    }
}
