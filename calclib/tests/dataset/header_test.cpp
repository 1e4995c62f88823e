/*
 * Checks the header bytes that VDataSet keeps in memory: the setters write into ds.header and the
 * tests read the fields back at fixed places. Places are given as file offsets, and 68 is taken
 * off each because the copy begins at byte 68 of the file. The first test goes the whole way: it
 * creates a file, calls the setters, copies the header into the file, closes it and lets a
 * separate Python reader name the fields. The other tests use a VDataSet with no file behind it.
 */
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using namespace dsfix;

namespace
{
template <class T> T At(const VDataSet& ds, size_t fileOffset)
{
    // Fields lie at odd places (file offset 993 is byte 925 of the copy), so the value is copied
    // out bytewise instead of being read through a cast pointer. The offset must be at least 68;
    // nothing here checks it.
    T v;
    std::memcpy(&v, ds.header.data() + fileOffset - 68, sizeof(T));
    return v;
}

// The data set's header copy written into its file as the save will.
void WriteHeaderCopy(VDataSet& ds)
{
    // Copies as many bytes as the data set holds, so the file's header record must be at least
    // that long. The file has to be closed before the Python reader opens it by path.
    std::memcpy(ds.file.GetHeaderRecord(), ds.header.data(), ds.header.size());
    ds.file.Close();
}
} // namespace

TEST(DataSetHeader, SettersWriteTheirFileOffsets)
{
    ProgramOptions();
    optest::TempDir dir;
    VDataSet ds;
    ASSERT_TRUE(ds.CreateFile(VFileName(dir.WFile("new.o5f"))));
    EXPECT_EQ(ds.GetOpenMode(), 3);
    EXPECT_EQ(ds.message, L"");
    VDateTime now;
    // Taken after the file was made, so finer parts of the time may already differ from the stamp;
    // only the year is compared.
    now.SetCurrentTime();
    EXPECT_EQ(At<uint16_t>(ds, 897), now.year) << "creation time stamped";

    ds.SetMoveDirection(-1);
    ds.SetVps(L"ВПС-01");
    ds.SetSource(L"C:\\rides\\2026");
    ds.SetRoadCode(L"МСК");
    ds.SetDirType(2);
    ds.SetTrailType(-3);
    ds.SetWayCoordRange(VWaySection({12, 34.5f}, {13, 0.25f}));
    ASSERT_TRUE(ds.SetWayInfo(L"12345", L"Путь 2", L"Москва - Петушки", L"Москва - Орехово"));
    WriteHeaderCopy(ds);
    const std::map<std::string, std::string> f = ReadHeaderWithPython(dir.File("new.o5f"));
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.at("move_direction"), "-1");
    EXPECT_EQ(f.at("vps"), "ВПС-01");
    EXPECT_EQ(f.at("source"), "C:\\rides\\2026");
    // No setter for the number was called, so it stays 0 beside the text code. The same holds for
    // direction_number below: the code "12345" does not fill it.
    EXPECT_EQ(f.at("road_number"), "0");
    EXPECT_EQ(f.at("road_code"), "МСК");
    EXPECT_EQ(f.at("dir_type"), "1 2");
    EXPECT_EQ(f.at("trail_type"), "-3");
    EXPECT_EQ(f.at("range"), "20 12 34.5 13 0.25");
    EXPECT_EQ(f.at("direction_code"), "12345");
    EXPECT_EQ(f.at("direction_number"), "0");
    EXPECT_EQ(f.at("second_id"), "0");
    EXPECT_EQ(f.at("second_id_text"), std::string(32, '0'));
    // Three bytes of "Путь 2" would end inside "у": one whole character.
    EXPECT_EQ(f.at("short_way"), "П");
    EXPECT_EQ(f.at("way"), "Путь 2");
    EXPECT_EQ(f.at("direction_name"), "Москва - Петушки");
    EXPECT_EQ(f.at("stretch"), "Москва - Орехово");
    EXPECT_EQ(f.at("creation_year"), std::to_string(now.year));
}

TEST(DataSetHeader, TextsAreCutInsideTheirFields)
{
    VDataSet ds;
    ds.SetVps(L"ABCDEFGHIJKLMNOPQRST");
    // Twenty letters go into a 16-byte field: 15 are kept and the 16th byte is the closing zero,
    // which the comparison includes.
    EXPECT_EQ(std::memcmp(ds.header.data() + 101 - 68, "ABCDEFGHIJKLMNO\0", 16), 0);
    // 31 bytes of a Cyrillic name would split its 16th letter.
    const std::wstring longName(40, L'Ж');
    ASSERT_TRUE(ds.SetWayInfo(L"1", longName, L"", L""));
    const char* way = reinterpret_cast<const char*>(ds.header.data() + 953 - 68);
    // The way field runs from 953 up to 985, 32 bytes with the closing zero. Each letter takes two
    // bytes in UTF-8, so 15 letters fill 30 bytes and the 40 given are cut there.
    EXPECT_EQ(std::string(way), ToUtf8(std::wstring(15, L'Ж')));
    EXPECT_EQ(ds.header[985 - 68], 0) << "nothing written past the field";
    // Empty direction name and stretch leave their fields alone.
    ds.SetSource(std::wstring(300, L'я'));
    // 300 letters would take 600 bytes. The 254 kept are 127 whole two-byte letters; an odd length
    // would mean a split letter.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ds.header.data() + 125 - 68)).size(), 254u);
    EXPECT_EQ(ds.header[385 - 68], 0);
}

TEST(DataSetHeader, WayInfoNeedsDirectionAndWay)
{
    VDataSet ds;
    ASSERT_TRUE(ds.SetWayInfo(L"1", L"2", L"dir", L"st"));
    const auto before = ds.header;
    // All four arguments differ from those stored by the first call, so a write made before the
    // refusal would show up in the comparison of the whole header.
    EXPECT_FALSE(ds.SetWayInfo(L"9", L"", L"x", L"y"));
    EXPECT_FALSE(ds.SetWayInfo(L"", L"9", L"x", L"y"));
    EXPECT_EQ(ds.header, before);
}

TEST(DataSetHeader, FileInformationSetters)
{
    VDataSet ds;
    ds.SetIds(L"m", L"s", L"r");
    ds.SetDfxPath(L"/dfx");
    // Identifiers and the path go into fileInfo without marking a data type as changed. SetCarInfo
    // below does mark type 190, both as changed and as loaded.
    EXPECT_TRUE(ds.changedTypes.empty());
    EXPECT_EQ(ds.fileInfo.Get(L"RIDE_ID"), L"r");
    EXPECT_EQ(ds.fileInfo.Get(L"DFX_PATH"), L"/dfx");
    ds.SetCarInfo(L"v", L"n", L"f", L"ven", L"mod", L"ch", L"acc");
    EXPECT_TRUE(ds.IsChanged(190));
    EXPECT_TRUE(ds.loadedTypes.at(190));
    EXPECT_EQ(ds.GetVpsVendor(), L"ven");
    EXPECT_EQ(ds.fileInfo.Get(L"ACCOMPANIED"), L"acc");
    ds.SetProgVersion();
    EXPECT_FALSE(ds.fileInfo.Get(L"PROG_VERSION").empty());
}

TEST(DataSetHeader, StartPositionFromGnssOrGyroscope)
{
    VDataSet ds;
    // Driven against the coordinate: the scan starts at the last frame.
    ds.SetMoveDirection(-1);
    ds.gpsLatitude.GetValues() = {0.1, 0.2, 0.0};
    ds.gpsLongitude.GetValues() = {0.0, 0.0, 0.0};
    ds.GetParameter(53).GetValues() = {0.5f, 0.6f, 0.0f};
    std::wstring text;
    // Latitude and longitude choose their source separately, and zeros count as no measurement.
    // From the end, the latitude 0.0 is skipped and 0.2 rad is taken (11.459 degrees). The GPS
    // longitudes are all zero, so parameter 53 supplies 0.6 rad (34.377 degrees).
    ASSERT_TRUE(ds.CheckStartGeoPosition(text));
    EXPECT_EQ(text, L"Источник данных географических к-т начала поездки: широта - GPS (11.459); "
                    L"долгота - гироскоп (34.377)");
    EXPECT_EQ(At<double>(ds, 993), 0.2);
    // The value was stored as a float, so the double holds the widened 0.6f, which is not equal to
    // 0.6.
    EXPECT_EQ(At<double>(ds, 1001), static_cast<double>(0.6f));
    EXPECT_EQ(At<float>(ds, 985), 0.2f);
    EXPECT_EQ(ds.GetStartLongitude(), static_cast<double>(0.6f));

    // Forwards the first values count.
    ds.SetMoveDirection(1);
    ds.CheckStartGeoPosition(text);
    EXPECT_EQ(At<double>(ds, 993), 0.1);
}

TEST(DataSetHeader, MissingStartCoordinatesLeaveTheHeader)
{
    struct Case
    {
        std::vector<double> latitude, longitude;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {{0.1}, {}, L"В файле отсутствуют измерения долготы"},
        {{}, {0.1}, L"В файле отсутствуют измерения широты"},
        {{0.0, 0.0}, {}, L"В файле отсутствуют измерения широты и долготы"},
    };
    for (const Case& c : cases)
    {
        // A fresh data set for each case, with parameter 53 left unset so that no second source
        // can stand in for a missing coordinate.
        VDataSet ds;
        ds.gpsLatitude.GetValues() = c.latitude;
        ds.gpsLongitude.GetValues() = c.longitude;
        const auto before = ds.header;
        std::wstring text;
        EXPECT_FALSE(ds.CheckStartGeoPosition(text));
        EXPECT_EQ(text, c.text);
        // Holds for the first two cases as well, where one coordinate was found: a position is
        // written whole or not at all.
        EXPECT_EQ(ds.header, before);
    }
}

TEST(DataSetHeader, StartLongitudeFallsBackOnTheFloatField)
{
    VDataSet ds;
    const float f = 0.75f;
    std::memcpy(ds.header.data() + 989 - 68, &f, 4);
    // The double at 1001 is still zero here, so the float at 989 is used. 0.75 has an exact form
    // in both types, so the comparison needs no tolerance.
    EXPECT_EQ(ds.GetStartLongitude(), 0.75);
    const double nan = std::nan("");
    // The float field still holds 0.75, so a fallback taken for NaN would return that number and
    // fail the check.
    std::memcpy(ds.header.data() + 1001 - 68, &nan, 8);
    EXPECT_TRUE(std::isnan(ds.GetStartLongitude())) << "a NaN is not 0";
}
