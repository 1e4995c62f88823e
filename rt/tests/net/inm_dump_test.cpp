/*
 * Checks how raw frames become CSV headers and rows, how bit masks become code lists, and how the
 * dump object writes frames to a folder. Frames come from the fixture, are altered by byte offset
 * where a case needs it, and the formatted line is split into items that are compared by column.
 * The dump tests queue rows with AddRow, pass a folder to WriteText and WriteRaw, and read the
 * files back. Order matters there, since the first WriteText with a usable folder decides the
 * header.
 */
#include "rt/net/inm_dump.h"

#include "baselib/text.h"
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

using namespace rttest;

namespace
{
// 1-based column of a row, as the column table numbers them.
std::wstring Column(const std::vector<std::wstring>& items, size_t number)
{
    // The number must be at least 1, because 0 would pass the size test and index before the first
    // item. A short row yields the marker text, so the comparison fails instead of reading past
    // the end.
    return number <= items.size() ? items[number - 1] : L"<missing>";
}
} // namespace

TEST(InmDump, ColumnsByVersionEndWithTheirGroupsLastItem)
{
    struct Case
    {
        int version;
        size_t count;
        const wchar_t* lastName;
        const wchar_t* lastValue;
    };
    // The generator's frames: the last item of each version's line.
    const Case cases[] = {
        {3, 60, L"dpp", L"-98765"},
        {4, 67, L"timeHigh", L"18"},
        {5, 74, L"notUsed2", L"0x0"},
        {6, 86, L"zmr", L"0.000000"},
        {7, 86, L"zmr", L"0.000000"},
        {8, 88, L"railLenRight", L"12.500000"},
        {9, 107, L"gpsTime (dec)", L"15:00:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const auto header = Items(GetRawFrameCsvHeader(c.version));
        const auto row = Items(GetRawFrameCsvRow(LoadFrame(c.version), 0));
        // The sizes are asserted because front() and back() below need non-empty vectors. A wrong
        // count ends the whole test, so later versions are not tried.
        ASSERT_EQ(header.size(), c.count);
        ASSERT_EQ(row.size(), c.count);
        EXPECT_EQ(header.back(), c.lastName);
        EXPECT_EQ(row.back(), c.lastValue);
        EXPECT_EQ(header.front(), L"kadrNum");
        EXPECT_EQ(row.front(), L"0");
    }
    // The origin bit is no part of the version: 0x8009 is version 9.
    VRtRawFrame frame = LoadFrame(9);
    EXPECT_EQ(GetRawFrameVersion(frame), 9u);
    // Only the version field changes; the other bytes stay those of a version 9 frame. The row
    // drops from 107 items to 60, so its layout is chosen from this field.
    Put<uint16_t>(frame, 504, 0x0003);
    EXPECT_EQ(Items(GetRawFrameCsvRow(frame, 0)).size(), 60u);
}

TEST(InmDump, RowOfVersion9ReadsEveryFieldAtItsOffset)
{
    const auto header = Items(GetRawFrameCsvHeader(9));
    const auto row = Items(GetRawFrameCsvRow(LoadFrame(9), 7));
    struct Case
    {
        size_t column;
        const wchar_t* name;
        const wchar_t* value;
    };
    // Clock fields appear as a number and again as local time, three hours ahead of UTC. gpsTime
    // 43200 is 12:00:00 and prints as 15:00:00; rideTime 1192772 is 13 days and 19:19:32, which
    // gives 1970-01-14 22:19:32.
    const Case cases[] = {
        {1, L"kadrNum", L"7"},
        {2, L"absCoord", L"123456.750000"},
        {3, L"width", L"1520.500000"},
        {10, L"corrupt", L"DSh DLg H "}, // 0x0219: bits 0 and 3, 4, 9
        {11, L"corrPPR", L""},           // 0x6000: bits without a code
        {17, L"buttons", L"0x5a"},
        {18, L"speed", L"61.500000"},
        {34, L"corrupt2", L"0x2a80"},
        {35, L"buttons2", L"0x9c"},
        {36, L"wayPassed", L"1234.875000"},
        {45, L"gpsStat", L"3"},
        {49, L"gpsTime", L"43200"},
        {50, L"mzLeft", L"11.000000"},  // offset 438
        {51, L"mzRight", L"10.500000"}, // offset 434
        {60, L"dpp", L"-98765"},
        {65, L"version", L"32777"}, // all 16 bits: 0x8009
        {66, L"timeLow", L"13124"},
        {70, L"pprDpp", L"123456"},
        {71, L"fileCode", L"0x2a"},
        {72, L"kadrCode", L"0x309"},
        {88, L"railLenRight", L"12.500000"},
        {101, L"zvSysCoord", L"305419896"},
        {102, L"rfid", L"2882400018"},
        {103, L"ortex5Time", L"1700000000"},
        {104, L"ortex5Time (dec)", L"2023-11-15 01:13:20"},
        {105, L"rideTime", L"1192772"},
        {106, L"rideTime (dec)", L"1970-01-14 22:19:32"},
        {107, L"gpsTime (dec)", L"15:00:00"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Column(header, c.column), c.name);
        EXPECT_EQ(Column(row, c.column), c.value);
    }
}

TEST(InmDump, RowTexts)
{
    struct Case
    {
        const char* what;
        std::function<void(VRtRawFrame&)> change;
        size_t column;
        const wchar_t* value;
    };
    // One stored value may feed two columns: offset 426 reaches 49 and 107, where zero gives 0 in
    // the first and an empty text in the second. Fractions are cut toward zero, so -5.9 gives -5.
    // Values outside int32, and NaN, are expected as the smallest int32.
    const Case cases[] = {
        {"corrupt 0x2006", [](VRtRawFrame& f) { Put<uint16_t>(f, 36, 0x2006); }, 10, L"W L K StL "},
        {"corrPPR 0", [](VRtRawFrame& f) { Put<uint16_t>(f, 38, 0); }, 11, L""},
        {"corrPPR every bit", [](VRtRawFrame& f) { Put<uint16_t>(f, 38, 0xFFFF); }, 11,
         L"W NkL NkR PdL PdR WrL WrR WrInL WrInR WrExL WrExR WrVL WrVR "},
        {"buttons 0x1F", [](VRtRawFrame& f) { Put<uint8_t>(f, 60, 0x1F); }, 17, L"0x1f"},
        {"gpsTime 0 in column 49", [](VRtRawFrame& f) { Put<double>(f, 426, 0.0); }, 49, L"0"},
        {"gpsTime 0 in column 107", [](VRtRawFrame& f) { Put<double>(f, 426, 0.0); }, 107, L""},
        {"gpsTime negative", [](VRtRawFrame& f) { Put<double>(f, 426, -5.9); }, 49, L"-5"},
        {"gpsTime beyond int32", [](VRtRawFrame& f) { Put<double>(f, 426, 1e12); }, 49,
         L"-2147483648"},
        {"gpsTime not a number", [](VRtRawFrame& f) { Put<double>(f, 426, NAN); }, 49,
         L"-2147483648"},
        {"local date-time", [](VRtRawFrame& f) { Put<uint32_t>(f, 446, 1234567890); }, 104,
         L"2009-02-14 02:31:30"},
        {"decimal form", [](VRtRawFrame& f) { Put<float>(f, 8, -1234.5f); }, 3, L"-1234.500000"},
        {"dpp signed", [](VRtRawFrame& f) { Put<int32_t>(f, 486, -1); }, 60, L"-1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VRtRawFrame frame = LoadFrame(9);
        c.change(frame);
        EXPECT_EQ(Column(Items(GetRawFrameCsvRow(frame, 0)), c.column), c.value);
    }
}

TEST(InmDump, CodeListsFollowTheTableOrder)
{
    // Codes come out in table order, not bit order. The text for 0x2006 shows that bit 13 yields K
    // and StL, so for bits 13 and 14 together the WF of bit 14 stands first. A space follows the
    // last code too.
    EXPECT_EQ(GetCorruptChannelCodes(0), L"");
    EXPECT_EQ(GetCorruptChannelCodes(1u << 0 | 1u << 12), L""); // bits without a code
    // Bits 13, 14, 30 and 31 stand twice in the table and give both codes.
    EXPECT_EQ(GetCorruptChannelCodes(1u << 13 | 1u << 14), L"WF K StL StR ");
    EXPECT_EQ(GetCorruptChannelCodes(0xC0000000u), L"MZL MZR RLL RLR ");
    EXPECT_EQ(GetCorruptChannelCodes(1u << 8 | 1u << 15 | 1u << 16), L"WB Wr PPR ");
    // Bit 4 gives WrVL, the second to last code of the full list, so a bit's position says nothing
    // about its place in the text.
    EXPECT_EQ(GetPprCorruptCodes(1u << 2 | 1u << 4 | 0xE000), L"NkR WrVL ");
    EXPECT_EQ(GetCorruptChannelText(6), GetCorruptChannelCodes(6));
    EXPECT_EQ(GetPprCorruptText(3), L"W NkL ");
}

TEST(InmDump, RowsBeforeTheFolderFollowTheHeaderOfTheOpeningVersion)
{
    TempDir dir;
    VRtFrameDump dump(2);
    dump.AddRow(LoadFrame(9));
    // An empty folder opens no file. The queued row is kept for later, while the raw frame passed
    // with it is dropped, as the final comparison of inmdump.inm shows.
    dump.WriteText(L"", 9);
    dump.WriteRaw(L"", LoadFrame(9));
    EXPECT_FALSE(dump.IsTextOpen());
    EXPECT_FALSE(dump.IsRawOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    dump.AddRow(LoadFrame(5));
    // This call opens inm.csv, so version 5 sets the only header; the later call with version 9
    // just appends its row.
    dump.WriteText(dir.Wide(), 5);
    dump.WriteRaw(dir.Wide(), LoadFrame(5));
    dump.AddRow(LoadFrame(9));
    dump.WriteText(dir.Wide(), 9);
    dump.WriteRaw(dir.Wide(), LoadFrame(9));

    const std::string text = ReadFile(dir.path / "inm.csv");
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const std::wstring wide = Utf8ToWide(text.substr(3));
    std::vector<std::wstring> lines;
    for (size_t at = 0; at < wide.size();)
    {
        // The line end stays in each piece because the header text compared below carries it as
        // well.
        const size_t end = wide.find(L"\r\n", at);
        ASSERT_NE(end, std::wstring::npos);
        lines.push_back(wide.substr(at, end + 2 - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], GetRawFrameCsvHeader(5));
    EXPECT_EQ(Items(lines[1]).size(), 107u);
    EXPECT_EQ(Items(lines[2]).size(), 74u);
    EXPECT_EQ(Items(lines[3]).size(), 107u);
    EXPECT_EQ(ReadFile(dir.path / "inmdump.inm"), Bytes(LoadFrame(5)) + Bytes(LoadFrame(9)));
}

TEST(InmDump, UnwritableFolderKeepsRowsUpToTheBoundThenWarnsOnce)
{
    TempDir dir;
    const std::wstring missing = dir.Wide() + L"/no/such/folder";
    const size_t rowBytes = ToUtf8(GetRawFrameCsvRow(LoadFrame(3), 0)).size();
    // The bound counts UTF-8 bytes and fits exactly three rows, so seven of the ten additions
    // below leave the pending size unchanged.
    VRtFrameDump dump(1, 3 * rowBytes);
    LogMark mark;
    for (int i = 0; i < 10; ++i)
    {
        dump.AddRow(LoadFrame(3));
        dump.WriteText(missing, 3);
    }
    EXPECT_FALSE(dump.IsTextOpen());
    EXPECT_EQ(dump.GetPendingBytes(), 3 * rowBytes);
    EXPECT_EQ(mark.At(2).size(), 1u);

    // Once the folder can be written, the kept rows follow the header.
    std::filesystem::create_directories(dir.path / "no/such/folder");
    // This eleventh row meets a full queue, so the file holds three rows, not four, after the
    // 3-byte mark and the header.
    dump.AddRow(LoadFrame(3));
    dump.WriteText(missing, 3);
    EXPECT_TRUE(dump.IsTextOpen());
    EXPECT_EQ(dump.GetPendingBytes(), 0u);
    const std::string text = ReadFile(dir.path / "no/such/folder/inm.csv");
    EXPECT_EQ(text.size(), 3 + ToUtf8(GetRawFrameCsvHeader(3)).size() + 3 * rowBytes);
}
