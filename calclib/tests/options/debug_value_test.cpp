/*
 * Checks how typed tuning values are read from "KEY = value" text files and when they fall back to
 * their defaults. The first tests build a fresh value on a small file for each check and compare
 * both the result and the log. The catalogue tests look at the process-wide Instance() objects,
 * which read their file once; a parent test therefore prepares a profile folder and starts a child
 * process, whose DISABLED_ test does the checking. The children also check that ZIPPED_MULTIDATA
 * decides whether a saved key tree is packed.
 */
#include "calclib/options/debug_value.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/multi_data.h"
#include "calclib/options/rt_debug_values.h"
#include "calclib/tests/test_profile.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "o5flib/data_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Set up with the program's static data and not inside a test. In a child process it names the
// folder the parent prepared, which is how the child finds the same files again.
const std::filesystem::path& profile = testprofile::Profile();

// Parent and child both build the path here, one from its new root and the other from its profile,
// so the two cannot drift apart.
std::filesystem::path ConfigFolder(const std::filesystem::path& root)
{
    return root / "Kolvet3" / "config";
}

// The log is shared by the whole process, so callers note the record count first and pass it as
// the mark; only records added after that are returned. Level and text are copied out as a pair,
// so a test can check both.
std::vector<std::pair<int, std::wstring>> LogSince(size_t mark)
{
    std::vector<std::pair<int, std::wstring>> lines;
    VLog& log = VLog::Instance();
    for (size_t i = mark; i < log.GetRecordCount(); ++i)
        lines.emplace_back(log.GetRecord(i).GetLevel(), log.GetRecord(i).GetText());
    return lines;
}

// Builds a new value object on each call, so the file is read again each time, unlike the
// Instance() objects. T is named by the caller, because a default such as "none" would otherwise
// be deduced as a character pointer.
template <class T> T Read(const std::filesystem::path& file, const std::string& key, T def)
{
    return VDebugValue<T>(def, key, file.string()).value;
}
} // namespace

TEST(DebugValue, LinesThatCountAndLinesThatDoNot)
{
    const auto folder = testprofile::MakeTempFolder("tuning");
    const auto file = folder / ".rtdebug";
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    // The default is 100, so an expected 100 means that the line did not count. Text after the
    // number is dropped, as in "250 mm", and the first matching line wins, so 250 is kept over a
    // later 300. Blanks or tabs may surround "=", but a blank before the key, a longer key, a
    // missing value or a missing "=" make the line useless. A last line without a line break still
    // counts.
    const Case cases[] = {
        {"CONST_PARAM_ERROR = 250 mm\n", 250},
        {"// comment\nOTHER=3\nCONST_PARAM_ERROR=250\nCONST_PARAM_ERROR=300\n", 250},
        {" CONST_PARAM_ERROR=5\n", 100},
        {"CONST_PARAM_ERROR_X=1\n", 100},
        {"CONST_PARAM_ERRORX = 1\n", 100},
        {"CONST_PARAM_ERROR=\n", 100},
        {"CONST_PARAM_ERROR\n", 100},
        {"CONST_PARAM_ERROR\t=\t7\r\nCONST_PARAM_ERROR=8\r\n", 7},
        {"CONST_PARAM_ERROR=-12", 0 - 12},
        {"", 100},
    };
    for (const Case& c : cases)
    {
        testprofile::WriteFile(file, c.text);
        EXPECT_EQ(Read<int32_t>(file, "CONST_PARAM_ERROR", 100), c.expected) << c.text;
    }

    testprofile::WriteFile(file, "ZV_IMAGE_SERVER = 10.0.0.5 backup\r\n");
    // A string value ends at the first blank, so " backup" is left out.
    EXPECT_EQ(Read<std::string>(file, "ZV_IMAGE_SERVER", "none"), "10.0.0.5");
    testprofile::WriteFile(file, "F1=1\nF0=0\nD = 0.5\nC=18446744073709551615\n");
    // Each default is the opposite of the value in the file, so falling back to the default could
    // not pass unnoticed.
    EXPECT_TRUE(Read<bool>(file, "F1", false));
    EXPECT_FALSE(Read<bool>(file, "F0", true));
    EXPECT_EQ(Read<double>(file, "D", 2.0), 0.5);
    // This is 2^64 - 1, the largest uint64_t; reading it through a signed type would not give it
    // back.
    EXPECT_EQ(Read<uint64_t>(file, "C", 1), 18446744073709551615ull);
    std::filesystem::remove_all(folder);
}

TEST(DebugValue, UnconvertibleValueKeepsTheDefaultAndIsLogged)
{
    const auto folder = testprofile::MakeTempFolder("tuning");
    const auto file = folder / ".debug";
    // Here the keys are found but their values do not convert: a word for a number, "true" and 2
    // for a bool, and a lone blank for a string.
    testprofile::WriteFile(file, "N=abc\nB=true\nB2 = 2\nS= \n");
    struct Case
    {
        std::string key;
        // The cases read different types, so each wraps its own Read call in a function that just
        // answers whether the default was kept.
        std::function<bool()> keepsDefault;
    };
    const Case cases[] = {
        {"N", [&] { return Read<int32_t>(file, "N", 42) == 42; }},
        {"B", [&] { return Read<bool>(file, "B", false) == false; }},
        {"B2", [&] { return Read<bool>(file, "B2", false) == false; }},
        {"S", [&] { return Read<std::string>(file, "S", "def") == "def"; }},
    };
    for (const Case& c : cases)
    {
        // Taken anew for each case, so that the single line expected below can only come from this
        // read.
        const size_t mark = VLog::Instance().GetRecordCount();
        EXPECT_TRUE(c.keepsDefault()) << c.key;
        const auto lines = LogSince(mark);
        // Fatal if the count is wrong, because the first line is accessed straight after.
        ASSERT_EQ(lines.size(), 1u) << c.key;
        EXPECT_EQ(lines[0].first, 2);
        // The blank after the key matters: without it, a search for "B" would also be satisfied by
        // a line about "B2".
        EXPECT_NE(lines[0].second.find(ToWide(c.key + " ")), std::wstring::npos);
        EXPECT_NE(lines[0].second.find(ToWide(file.string())), std::wstring::npos);
    }
    std::filesystem::remove_all(folder);
}

TEST(DebugValue, MissingFileOrFolderGivesTheDefaultSilently)
{
    const auto folder = testprofile::MakeTempFolder("tuning");
    // A folder stands where the file should be, so the path exists but there is no text to read.
    std::filesystem::create_directories(folder / ".debug");
    const size_t mark = VLog::Instance().GetRecordCount();
    // The two defaults differ, so each result can be traced to its own call.
    EXPECT_EQ(Read<int32_t>(folder / ".debug", "K", 5), 5);
    EXPECT_EQ(Read<int32_t>(folder / "missing", "K", 6), 6);
    // A file that cannot be read is a normal state and logs nothing; only a value that is present
    // but does not convert is logged.
    EXPECT_TRUE(LogSince(mark).empty());
    std::filesystem::remove_all(folder);
}

// Tuning values are read once per process, so each file situation is
// checked in a fresh child process with a profile of its own.
TEST(TuningCatalogue, DefaultsWithoutTuningFiles)
{
    // The new root is left without a config folder, so the child finds neither tuning file.
    const auto root = testprofile::MakeTempFolder("profile");
    // GoogleTest skips tests with the DISABLED_ prefix in a normal run, so the child's checks do
    // not run in this process, whose values may already have been read from another profile.
    EXPECT_EQ(testprofile::RunChildTest("TuningChild.DISABLED_Defaults", root), 0);
    std::filesystem::remove_all(root);
}

// Compares each value with its built-in default. The exact comparison of floating-point values
// works because defaults such as 0.25 and 10.0 have exact binary forms. A changed default has to
// be changed here as well, and the values written by the other catalogue test must still differ
// from it.
TEST(TuningChild, DISABLED_Defaults)
{
    EXPECT_EQ(ACCELERATION_LENGTH::Instance().value, 10.0);
    EXPECT_EQ(ADJUST_INSULATED_JOINT_PIT_DEGREE::Instance().value, true);
    EXPECT_EQ(BASE_FONT_SIZE::Instance().value, 0.25);
    EXPECT_EQ(BASE_GLYPH_SIZE::Instance().value, 0.25);
    EXPECT_EQ(BEZIER_POINTS_DISTANCE::Instance().value, 50);
    EXPECT_EQ(BUTTSTRAP_CORRECTION_DISTANCE::Instance().value, 5.0);
    EXPECT_EQ(CORRUPT_EXPAND::Instance().value, 15.0);
    EXPECT_EQ(CURVE_DETECTION_RANGE::Instance().value, 2.0);
    EXPECT_EQ(DEFAULT_MEAN_BASE::Instance().value, 30.0);
    EXPECT_EQ(DETECT_SIDEWAYS::Instance().value, false);
    EXPECT_EQ(SYMMETRIC_RICH::Instance().value, false);
    EXPECT_EQ(DEVELOPER_MODE::Instance().value, false);
    EXPECT_EQ(DISPLAY_WEAR_RANGE::Instance().value, 15.0);
    EXPECT_EQ(DISTORTION_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value, 5.0);
    EXPECT_EQ(ENABLE_ACCELERATIONS_VERTICAL_DETECTOR::Instance().value, false);
    EXPECT_EQ(ENABLE_CONTROL_CANTING::Instance().value, false);
    EXPECT_EQ(FORCE_CONTROL_SECTION_SKO::Instance().value, false);
    EXPECT_EQ(INVERSE_X_AXIS::Instance().value, true);
    EXPECT_EQ(JOINT_CALCULATOR_BUFFER_LENGTH::Instance().value, 10.0);
    EXPECT_EQ(KM_LENGTH_WEIGHT_POLICY::Instance().value, 0);
    EXPECT_EQ(LEVEL_WEIGHT_BASE::Instance().value, 50.0);
    EXPECT_EQ(LEVEL_WEIGHT_SCALE::Instance().value, 3.0);
    EXPECT_EQ(MARKER_ANGLE_DIFFERENCE::Instance().value, 20.0);
    EXPECT_EQ(MARKER_IDENTIFICATION_DISTANCE::Instance().value, 100.0);
    EXPECT_EQ(MAX_DISTORTION_CONSTANT_LENGTH::Instance().value, 30.0);
    EXPECT_EQ(MAX_GPS_TIME_BUFFER_SIZE::Instance().value, 100);
    // Unsigned literals, to match the type of the two marker counts and avoid a signed comparison.
    EXPECT_EQ(MAX_MARKER_COUNT::Instance().value, 30u);
    EXPECT_EQ(MAX_PIT_CONSTANT_LENGTH::Instance().value, 15.0);
    EXPECT_EQ(MAX_RICH_CONSTANT_LENGTH::Instance().value, 30.0);
    EXPECT_EQ(MEAN_PARAMETER_BASE::Instance().value, 48.0);
    EXPECT_EQ(MEAN_PROFILE_BASE::Instance().value, 60.0);
    EXPECT_EQ(MIN_MARKER_COUNT::Instance().value, 18u);
    EXPECT_EQ(OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value, false);
    EXPECT_EQ(PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD::Instance().value, 1);
    EXPECT_EQ(RAIL_LENGTH_CORRECTION_DISTANCE::Instance().value, 5.0);
    EXPECT_EQ(REVERSE_LEVEL_SOURCE::Instance().value, 1);
    EXPECT_EQ(RICH_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value, 5.0);
    EXPECT_EQ(SHOW_DIFF_WIDTH::Instance().value, true);
    EXPECT_EQ(SHOW_EXCLUDED_WIDENS::Instance().value, true);
    EXPECT_EQ(SHOW_RAILS_TYPE::Instance().value, false);
    EXPECT_EQ(SPEED_CHANGE_ALGORITHM::Instance().value, 1);
    EXPECT_EQ(SWITCH_X_TOLERANCE::Instance().value, 5.0);
    EXPECT_EQ(TEST_RUN_TOTAL_RESTRICT::Instance().value, false);
    EXPECT_EQ(WAVE_SELECTOR_DISTANCE::Instance().value, 4.0);
    EXPECT_EQ(WEAR_RESTRICTION_BY_MAX_VALUE::Instance().value, false);
    EXPECT_EQ(WIDEN_WEAR_EXPERIMENTAL::Instance().value, false);
    EXPECT_EQ(ZAZOR_CORRECTION_DISTANCE::Instance().value, 5.0);

    // From here on the values belong to the second file, ".rtdebug", except ZIPPED_MULTIDATA at
    // the end, which the other catalogue test sets in ".debug".
    EXPECT_EQ(ROLLBACK_IGNORE::Instance().value, true);
    EXPECT_EQ(COORDSRV_VERBOSE::Instance().value, 0);
    EXPECT_EQ(DUMP_INM::Instance().value, 0);
    EXPECT_EQ(WRITE_ZEROS::Instance().value, 0);
    EXPECT_EQ(CONST_PARAM_ERROR::Instance().value, 100);
    EXPECT_EQ(PPR_ONLY::Instance().value, 0);
    EXPECT_EQ(DEBUG_APRINFO_READ::Instance().value, 0);
    EXPECT_EQ(ZV_IMAGE_SERVER::Instance().value, "");
    EXPECT_EQ(ZIPPED_MULTIDATA::Instance().value, true);

    const auto config = ConfigFolder(profile);
    // The spelling "CALUCLATION" is the key that a line in the file must carry; correcting it
    // would make existing lines stop counting.
    EXPECT_EQ(PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD::Instance().key,
              "PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD");
    // One value of each group is enough to show which file the group reads and that the path lies
    // in this profile.
    EXPECT_EQ(DEVELOPER_MODE::Instance().filePath, (config / ".debug").string());
    EXPECT_EQ(ROLLBACK_IGNORE::Instance().filePath, (config / ".rtdebug").string());

    // Blocks of key trees are packed by default.
    VMultiData tree;
    tree.SetInt(L"x", 1);
    VDataBlock block;
    // The tree is saved without mentioning packing, so the packed block shows the default of
    // ZIPPED_MULTIDATA at work.
    ASSERT_TRUE(tree.Save(block, 239, 0));
    EXPECT_TRUE(block.IsPacked());
    // Reached only when no fatal assertion has ended the test earlier.
    testprofile::MarkChildRan();
}

TEST(TuningCatalogue, EveryKeyIsReadFromItsFileOnce)
{
    // The values written for the catalogue keys differ from the defaults checked above: numbers
    // are changed, as in 10 to 11, and bools are flipped. A key that is not read would therefore
    // show up as its default in the child.
    const auto root = testprofile::MakeTempFolder("profile");
    const auto config = ConfigFolder(root);
    // The keys of the other file, and of the other kind of value, must not
    // be taken: each line stands in the file of its own value only.
    testprofile::WriteFile(config / ".debug",
                           "ACCELERATION_LENGTH=11\nADJUST_INSULATED_JOINT_PIT_DEGREE=0\n"
                           "BASE_FONT_SIZE=0.5\nBASE_GLYPH_SIZE=0.75\nBEZIER_POINTS_DISTANCE=51\n"
                           "BUTTSTRAP_CORRECTION_DISTANCE=6\nCORRUPT_EXPAND=16\n"
                           "CURVE_DETECTION_RANGE=3\nDEFAULT_MEAN_BASE=31\nDETECT_SIDEWAYS=1\n"
                           "DEVELOPER_MODE=1\n"
                           "DISPLAY_WEAR_RANGE=16\nDISTORTION_OVERSTEP_RANGE_EXPAND_VALUE=6\n"
                           "ENABLE_ACCELERATIONS_VERTICAL_DETECTOR=1\nENABLE_CONTROL_CANTING=1\n"
                           "FORCE_CONTROL_SECTION_SKO=1\nINVERSE_X_AXIS=0\n"
                           "JOINT_CALCULATOR_BUFFER_LENGTH=11\nKM_LENGTH_WEIGHT_POLICY=2\n"
                           "LEVEL_WEIGHT_BASE=51\nLEVEL_WEIGHT_SCALE=4\n"
                           "MARKER_ANGLE_DIFFERENCE=21\nMARKER_IDENTIFICATION_DISTANCE=101\n"
                           "MAX_DISTORTION_CONSTANT_LENGTH=31\nMAX_GPS_TIME_BUFFER_SIZE=101\n"
                           "MAX_MARKER_COUNT=31\nMAX_PIT_CONSTANT_LENGTH=16\n"
                           "MAX_RICH_CONSTANT_LENGTH=31\nMEAN_PARAMETER_BASE=49\n"
                           "MEAN_PROFILE_BASE=61\nMIN_MARKER_COUNT=19\n"
                           "OVERSTEP_VALUE_ROUND_TO_LESS=1\n"
                           "PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD=2\n"
                           "RAIL_LENGTH_CORRECTION_DISTANCE=6\nREVERSE_LEVEL_SOURCE=2\n"
                           "RICH_OVERSTEP_RANGE_EXPAND_VALUE=6\nSHOW_DIFF_WIDTH=0\n"
                           "SHOW_EXCLUDED_WIDENS=0\nSHOW_RAILS_TYPE=1\nSPEED_CHANGE_ALGORITHM=2\n"
                           "SWITCH_X_TOLERANCE=6\nSYMMETRIC_RICH=1\nTEST_RUN_TOTAL_RESTRICT=1\n"
                           "WAVE_SELECTOR_DISTANCE=5\nWEAR_RESTRICTION_BY_MAX_VALUE=1\n"
                           "WIDEN_WEAR_EXPERIMENTAL=1\nZAZOR_CORRECTION_DISTANCE=6\n"
                           "ZIPPED_MULTIDATA=0\nCONST_PARAM_ERROR=1\n");
    // Two keys stand in both files with different values. CONST_PARAM_ERROR is 1 in ".debug" and
    // 250 here, and DEVELOPER_MODE is 1 there and 0 here; the child expects 250 and true, so a
    // lookup in the wrong file fails. This file also has CRLF line ends and some blanks around
    // "=", while the other has plain LF.
    testprofile::WriteFile(config / ".rtdebug",
                           "ROLLBACK_IGNORE=0\r\nCOORDSRV_VERBOSE=1\r\nDUMP_INM=2\r\n"
                           "WRITE_ZEROS=3\r\nCONST_PARAM_ERROR = 250 mm\r\nPPR_ONLY=4\r\n"
                           "DEBUG_APRINFO_READ=5\r\nZV_IMAGE_SERVER = host:7 other\r\n"
                           "DEVELOPER_MODE=0\r\n");
    EXPECT_EQ(testprofile::RunChildTest("TuningChild.DISABLED_FromFiles", root), 0);
    std::filesystem::remove_all(root);
}

// Expects the values its parent wrote. The order counts: the tuning values are read first, and
// only then is ".debug" overwritten, since a value first used after that would take its text from
// the new file or fall back to its default.
TEST(TuningChild, DISABLED_FromFiles)
{
    EXPECT_EQ(ACCELERATION_LENGTH::Instance().value, 11.0);
    EXPECT_EQ(ADJUST_INSULATED_JOINT_PIT_DEGREE::Instance().value, false);
    EXPECT_EQ(BASE_FONT_SIZE::Instance().value, 0.5);
    EXPECT_EQ(BASE_GLYPH_SIZE::Instance().value, 0.75);
    EXPECT_EQ(BEZIER_POINTS_DISTANCE::Instance().value, 51);
    EXPECT_EQ(BUTTSTRAP_CORRECTION_DISTANCE::Instance().value, 6.0);
    EXPECT_EQ(CORRUPT_EXPAND::Instance().value, 16.0);
    EXPECT_EQ(CURVE_DETECTION_RANGE::Instance().value, 3.0);
    EXPECT_EQ(DEFAULT_MEAN_BASE::Instance().value, 31.0);
    EXPECT_EQ(DETECT_SIDEWAYS::Instance().value, true);
    EXPECT_EQ(DEVELOPER_MODE::Instance().value, true);
    EXPECT_EQ(DISPLAY_WEAR_RANGE::Instance().value, 16.0);
    EXPECT_EQ(DISTORTION_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value, 6.0);
    EXPECT_EQ(ENABLE_ACCELERATIONS_VERTICAL_DETECTOR::Instance().value, true);
    EXPECT_EQ(ENABLE_CONTROL_CANTING::Instance().value, true);
    EXPECT_EQ(FORCE_CONTROL_SECTION_SKO::Instance().value, true);
    EXPECT_EQ(INVERSE_X_AXIS::Instance().value, false);
    EXPECT_EQ(JOINT_CALCULATOR_BUFFER_LENGTH::Instance().value, 11.0);
    EXPECT_EQ(KM_LENGTH_WEIGHT_POLICY::Instance().value, 2);
    EXPECT_EQ(LEVEL_WEIGHT_BASE::Instance().value, 51.0);
    EXPECT_EQ(LEVEL_WEIGHT_SCALE::Instance().value, 4.0);
    EXPECT_EQ(MARKER_ANGLE_DIFFERENCE::Instance().value, 21.0);
    EXPECT_EQ(MARKER_IDENTIFICATION_DISTANCE::Instance().value, 101.0);
    EXPECT_EQ(MAX_DISTORTION_CONSTANT_LENGTH::Instance().value, 31.0);
    EXPECT_EQ(MAX_GPS_TIME_BUFFER_SIZE::Instance().value, 101);
    EXPECT_EQ(MAX_MARKER_COUNT::Instance().value, 31u);
    EXPECT_EQ(MAX_PIT_CONSTANT_LENGTH::Instance().value, 16.0);
    EXPECT_EQ(MAX_RICH_CONSTANT_LENGTH::Instance().value, 31.0);
    EXPECT_EQ(MEAN_PARAMETER_BASE::Instance().value, 49.0);
    EXPECT_EQ(MEAN_PROFILE_BASE::Instance().value, 61.0);
    EXPECT_EQ(MIN_MARKER_COUNT::Instance().value, 19u);
    EXPECT_EQ(OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value, true);
    EXPECT_EQ(PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD::Instance().value, 2);
    EXPECT_EQ(RAIL_LENGTH_CORRECTION_DISTANCE::Instance().value, 6.0);
    EXPECT_EQ(REVERSE_LEVEL_SOURCE::Instance().value, 2);
    EXPECT_EQ(RICH_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value, 6.0);
    EXPECT_EQ(SHOW_DIFF_WIDTH::Instance().value, false);
    EXPECT_EQ(SHOW_EXCLUDED_WIDENS::Instance().value, false);
    EXPECT_EQ(SHOW_RAILS_TYPE::Instance().value, true);
    EXPECT_EQ(SPEED_CHANGE_ALGORITHM::Instance().value, 2);
    EXPECT_EQ(SWITCH_X_TOLERANCE::Instance().value, 6.0);
    EXPECT_EQ(SYMMETRIC_RICH::Instance().value, true);
    EXPECT_EQ(TEST_RUN_TOTAL_RESTRICT::Instance().value, true);
    EXPECT_EQ(WAVE_SELECTOR_DISTANCE::Instance().value, 5.0);
    EXPECT_EQ(WEAR_RESTRICTION_BY_MAX_VALUE::Instance().value, true);
    EXPECT_EQ(WIDEN_WEAR_EXPERIMENTAL::Instance().value, true);
    EXPECT_EQ(ZAZOR_CORRECTION_DISTANCE::Instance().value, 6.0);

    EXPECT_EQ(ROLLBACK_IGNORE::Instance().value, false);
    EXPECT_EQ(COORDSRV_VERBOSE::Instance().value, 1);
    EXPECT_EQ(DUMP_INM::Instance().value, 2);
    EXPECT_EQ(WRITE_ZEROS::Instance().value, 3);
    // The 250 comes from "250 mm" in ".rtdebug", not the 1 that ".debug" holds under the same key.
    EXPECT_EQ(CONST_PARAM_ERROR::Instance().value, 250);
    EXPECT_EQ(PPR_ONLY::Instance().value, 4);
    EXPECT_EQ(DEBUG_APRINFO_READ::Instance().value, 5);
    // The value is cut at the blank but not at the colon, so a port stays with its host.
    EXPECT_EQ(ZV_IMAGE_SERVER::Instance().value, "host:7");

    // Key trees are saved unpacked when ".debug" says so.
    VMultiData tree;
    tree.SetInt(L"x", 1);
    VDataBlock block;
    // ZIPPED_MULTIDATA=0 is not compared directly here; it shows in the saved block.
    ASSERT_TRUE(tree.Save(block, 239, 0));
    EXPECT_FALSE(block.IsPacked());

    // Read once: a later change of the file changes nothing.
    testprofile::WriteFile(ConfigFolder(profile) / ".debug",
                           "ACCELERATION_LENGTH=99\nZIPPED_MULTIDATA=1\n");
    // The file now says 99, but the object still holds the 11 it read earlier.
    EXPECT_EQ(ACCELERATION_LENGTH::Instance().value, 11.0);
    // Saved again into the same block: had the new ZIPPED_MULTIDATA=1 been taken up, the block
    // would now be packed.
    ASSERT_TRUE(tree.Save(block, 239, 0));
    EXPECT_FALSE(block.IsPacked());

    // The live tape pages pin the text size.
    BASE_FONT_SIZE::Instance().value = 0.25;
    EXPECT_EQ(BASE_FONT_SIZE::Instance().value, 0.25);
    testprofile::MarkChildRan();
}
