/*
 * Checks the record that describes how a ride is to start, together with the route, way, point and
 * source-file records it is built from. The first tests pin default values and the Russian texts
 * shown for ways and points. The section test sets two end points and an override, then compares
 * the resulting direction and containment answers. The last test writes an artificial frame file,
 * lets the header reader fill its summary, and follows that summary into the log line and the
 * source description.
 */
#include "rt/ride/start_ride_data.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rttest;

// Values that mean "not set" differ by field: some are 0, others -1 or an empty text, so code that
// tests for an unset field has to use the value pinned here.
TEST(StartRideData, Defaults)
{
    VDateTime before;
    before.SetCurrentTime();
    VRtStartRideData data;
    EXPECT_EQ(data.protocol, L"");
    EXPECT_EQ(data.dataSource, 0);
    // Only the year is compared, because the clock may move on between the two readings.
    EXPECT_EQ(data.rideDate.year, before.year);
    EXPECT_EQ(data.startPoint, VWayCoord(0, 0));
    EXPECT_EQ(data.kmDirection, 0);
    EXPECT_EQ(data.waySelectionMode, 0);
    EXPECT_TRUE(data.route.empty());
    EXPECT_EQ(data.rideType, 0);
    EXPECT_EQ(data.routeFile.GetName(), L"");
    EXPECT_EQ(data.shiftChief, L"");
    EXPECT_FALSE(data.settings.AutoStartFlag);
    EXPECT_TRUE(data.settings.StartFromButton);

    const VRtInmFileInfo& inm = data.inmFile;
    EXPECT_EQ(inm.recordDate, VDateTime(static_cast<int64_t>(0)));
    EXPECT_EQ(inm.inmx, 0);
    EXPECT_EQ(inm.version, -1);
    EXPECT_EQ(inm.firstIndex, -1);
    EXPECT_EQ(inm.lastIndex, -1);
    EXPECT_EQ(inm.metresPerFrame, 0);

    VRtRouteSection section;
    // A fatal assertion, since the lines below dereference these pointers.
    ASSERT_TRUE(section.way && section.start && section.end && section.aprinfo);
    // Kind 7 is the unspecified point, as the text table in the next test shows; both ends of a
    // new section start that way.
    EXPECT_EQ(section.start->kind, 7);
    EXPECT_EQ(section.end->kind, 7);
    EXPECT_EQ(section.start->binding, 0);
    EXPECT_EQ(section.kmDirection, 0);
    EXPECT_FALSE(section.aprinfo->isLoaded);
    EXPECT_EQ(section.rideId.guid, L"");
    EXPECT_EQ(section.rideId.fragmentId, L"");
    EXPECT_EQ(section.rideId.machineId, GetMachineId());
    // The largest signed 32-bit value, so a comparison against these day counts is not met by any
    // ordinary age.
    EXPECT_EQ(section.database.backupDays, 2147483647);
    EXPECT_EQ(section.database.checkDays, 2147483647);
    EXPECT_EQ(section.way->wayId, -1);
    EXPECT_EQ(section.way->directionType, -1);
    EXPECT_EQ(section.way->range.rangeTag, 20);

    VRtRouteSection moved(std::move(section));
    EXPECT_TRUE(moved.way && moved.aprinfo);
    // Reading the section after the move is intended: its four pointers must have been handed
    // over, leaving null behind, so that two sections never share one set of parts.
    EXPECT_FALSE(section.way || section.start || section.end || section.aprinfo);
}

TEST(StartRideData, WayAndPointTexts)
{
    VRtWayRecord way;
    way.directionCode = L"12010";
    way.wayCode = L"1";
    way.directionName = L"Москва - Тверь";
    way.siteId = L"17";
    way.range = VWaySection(VWayCoord(12, 0), VWayCoord(30, 500));
    // The name joins direction code and way code with a dash and puts the direction name in
    // brackets; the description appends the range to it.
    EXPECT_EQ(way.GetName(), L"12010-1 (Москва - Тверь)");
    EXPECT_EQ(way.GetDescription(), L"12010-1 (Москва - Тверь) 12 км 0 м - 30 км 500 м");
    // The fields come without enclosing braces, so the caller has to put them inside an object of
    // its own.
    EXPECT_EQ(way.GetJsonFields(), L"\"siteid\": \"17\", \"upnom\": \"12010\", \"putnom\": \"1\"");

    const struct
    {
        int32_t kind;
        // Selects the bracketed ending of the long text: 0 gives one wording, while 1 and 2 share
        // the other.
        int32_t binding;
        const wchar_t* text;
        const wchar_t* shortText;
    } cases[] = {
        {0, 0, L"5 км 100 м: начало пути [нач.уч.]", L"<Нач.напр.>"},
        {1, 1, L"5 км 100 м: Клин (КЛ) - начало [метка оп.]", L"<Клин/начало>"},
        {2, 0, L"5 км 100 м: Клин (КЛ) - ось [нач.уч.]", L"<Клин/ось>"},
        {3, 0, L"5 км 100 м: Клин (КЛ) - конец [нач.уч.]", L"<Клин/конец>"},
        {4, 0, L"5 км 100 м: стрелка №3 Клин [нач.уч.]", L"<Стрелка/КЛ>"},
        {5, 0, L"5 км 100 м: конец пути [нач.уч.]", L"<Конец напр.>"},
        {6, 2, L"5 км 100 м: произв. точка [метка оп.]", L"<Произвольная точка>"},
        {7, 0, L"5 км 100 м: точка не указана [нач.уч.]", L"<Неуказанная точка>"},
        {8, 0, L"5 км 100 м:  [нач.уч.]", L""},
    };
    // The point carries all three names for each kind, so a text built from the wrong one shows
    // up. Kinds 1 to 3 use the name and short name, kind 4 takes the full text for the long form
    // but the short name for the short form, and the unknown kind 8 leaves its place empty without
    // dropping the coordinate.
    for (const auto& c : cases)
    {
        VWayPoint point;
        point.kind = c.kind;
        point.binding = c.binding;
        point.name = L"Клин";
        point.shortName = L"КЛ";
        point.fullText = L"стрелка №3 Клин";
        // Metres are rounded to whole ones in the text: 99.6 must read as 100 and not be cut to
        // 99.
        point.coord = VWayCoord(5, 99.6f);
        EXPECT_EQ(point.GetText(true), c.text) << c.kind;
        EXPECT_EQ(point.GetShortText(), c.shortText) << c.kind;
    }
    EXPECT_EQ(PointKindToString(6), L"произв. точка");
    EXPECT_EQ(PointKindToString(-1), L"");
}

TEST(StartRideData, SectionDirectionAndContains)
{
    const struct
    {
        VWayCoord start, end;
        // Zero leaves the direction to the order of the two points; 1 or -1 replaces it.
        int32_t override;
        int32_t direction;
        // Both ends belong to the section: 12 km 0 m is inside 10 to 12 km, 12 km 1 m is not. With
        // the override at -1 a coordinate must lie at or below the start and at or above the end,
        // so 11 km fits 12 to 10 km but nothing fits 10 to 12 km.
        VWayCoord x;
        bool inside;
    } cases[] = {
        {{10, 0}, {12, 0}, 0, 1, {11, 999}, true},
        {{10, 0}, {12, 0}, 0, 1, {12, 0}, true},
        {{10, 0}, {12, 0}, 0, 1, {12, 1}, false},
        {{12, 500}, {12, 0}, 0, -1, {12, 250}, true},
        {{12, 500}, {12, 0}, 0, -1, {12, 501}, false},
        // A point section contains only its point.
        {{7, 300}, {7, 300}, 0, 0, {7, 300}, true},
        {{7, 300}, {7, 300}, 0, 0, {7, 301}, false},
        // The override decides even against the points.
        {{10, 0}, {12, 0}, -1, -1, {11, 0}, false},
        {{12, 0}, {10, 0}, -1, -1, {11, 0}, true},
        {{12, 0}, {10, 0}, 1, 1, {11, 0}, false},
    };
    for (const auto& c : cases)
    {
        VRtRouteSection section;
        section.start->coord = c.start;
        section.end->coord = c.end;
        section.kmDirection = c.override;
        EXPECT_EQ(section.GetKmDirection(), c.direction) << c.start.km << "/" << c.x.km;
        EXPECT_EQ(section.Contains(c.x), c.inside) << c.start.km << "/" << c.x.km << " " << c.x.m;
    }
    VRtRouteSection open;
    // A section without an end point contains nothing, and asking it must not dereference the null
    // pointer.
    open.end.reset();
    EXPECT_FALSE(open.Contains(VWayCoord(0, 0)));
}

namespace
{
// A frame file whose frames carry the coordinates given (0: no valid one).
void WriteFrames(const std::string& path, const std::vector<double>& coords, uint32_t time)
{
    std::string bytes;
    for (double c : coords)
    {
        // Frames are 512 bytes and zero-filled, so bytes not set below read as zero. The
        // coordinate takes the first eight bytes as a double in the machine's own byte order.
        std::string frame(512, '\0');
        std::memcpy(frame.data(), &c, 8);
        frame[504] = 4; // version
        // The time is split: its two low bytes go to 502 and 503, its two high bytes to 510 and
        // 511. For 1700000000, which is 0x6553F100, these are 00 F1 and 53 65.
        frame[502] = static_cast<char>(time & 0xFF);
        frame[503] = static_cast<char>((time >> 8) & 0xFF);
        frame[510] = static_cast<char>((time >> 16) & 0xFF);
        frame[511] = static_cast<char>((time >> 24) & 0xFF);
        bytes += frame;
    }
    WriteAll(path, bytes);
}
} // namespace

TEST(StartRideData, InmFileSummaryAndSource)
{
    TempDir dir;
    // Only frames 10 to 19 of the 25 get a coordinate, from 1000.0 to 1004.5 in steps of half a
    // metre, so the reader has to skip empty frames at both ends.
    std::vector<double> coords(25, 0.0);
    for (int i = 10; i <= 19; ++i)
        coords[i] = 1000.0 + (i - 10) * 0.5;
    WriteFrames(dir.File("ride.INM"), coords, 1700000000);

    VRtStartRideData data;
    EXPECT_EQ(data.GetSourceDescription(true), L"сеть");
    data.dataSource = SOURCE_INM_FAST;
    data.inmFile.fileName = VFileName(dir.WFile("ride.INM"));
    // Marked just before the read, so that the log check below sees the lines of this read alone.
    LogMark log;
    ASSERT_TRUE(data.inmFile.ReadHeader());
    const VRtInmFileInfo& inm = data.inmFile;
    EXPECT_EQ(inm.firstIndex, 10);
    EXPECT_EQ(inm.lastIndex, 19);
    EXPECT_EQ(inm.version, 4);
    EXPECT_DOUBLE_EQ(inm.firstCoord, 1000.0);
    EXPECT_DOUBLE_EQ(inm.lastCoord, 1004.5);
    // Ten valid frames span nine steps: (1004.5 - 1000.0) / (19 - 10) = 0.5. Dividing by the
    // number of frames would give 0.45.
    EXPECT_DOUBLE_EQ(inm.metresPerFrame, 0.5);
    EXPECT_DOUBLE_EQ(inm.beginCoord, 1000.0);
    EXPECT_DOUBLE_EQ(inm.endCoord, 1004.5);
    EXPECT_EQ(inm.recordDate, VDateTime(static_cast<int64_t>(1700000000)));
    // The size covers the whole file, including the frames without a coordinate.
    EXPECT_EQ(inm.fileStatus.size, 25 * 512);
    EXPECT_EQ(log.At(3), std::vector<std::wstring>{L"ride.INM: INM; вер. 4, 25 кадров, "
                                                   L"расшифровка с #10 (1000.00 м) до #19 "
                                                   L"(1004.50 м)"});
    // The short form names the file only; the long form gives the full path and the count of
    // frames from first to last valid one, 19 - 10 + 1 = 10, not the 25 in the file.
    EXPECT_EQ(data.GetSourceDescription(true), L" файл [ride.INM]");
    EXPECT_EQ(data.GetSourceDescription(false),
              L" файл [" + inm.fileName.GetFullPath() + L"] 10 кадров");

    // A missing file changes nothing.
    VRtInmFileInfo missing;
    missing.fileName = VFileName(dir.WFile("none.INM"));
    EXPECT_FALSE(missing.ReadHeader());
    EXPECT_EQ(missing.firstIndex, -1);
    EXPECT_EQ(missing.version, -1);
}
