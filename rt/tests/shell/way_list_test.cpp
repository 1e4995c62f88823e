// The way list from a real track database: the synthetic database with rows
// added by isql-fb, loaded through the embedded engine.
#include "rt/tests/shell/start_ride_kit.h"

#include "baselib/exception.h"
#include "baselib/progress_interface.h"
#include "rt/shell/way_list.h"

#include <gtest/gtest.h>

namespace
{
using startride::TrackDb;

// Flattens each point to "kind km/metre name|shortName|fullText", so a whole list is compared in
// one expectation, order included. A switch of kind 4 at 6 km 100 m with no name reads "4 6/100
// |5|12 (лев/ш)". The metre is cut to an int, so a fraction would not show up in a comparison.
std::vector<std::wstring> Texts(const std::vector<std::shared_ptr<VWayPoint>>& points)
{
    std::vector<std::wstring> out;
    for (const auto& p : points)
        out.push_back(std::to_wstring(p->kind) + L" " + std::to_wstring(p->coord.km) + L"/" +
                      std::to_wstring(static_cast<int>(p->coord.m)) + L" " + p->name + L"|" +
                      p->shortName + L"|" + p->fullText);
    return out;
}

// Gives a pointer into the caller's list, which holds only while that list is not changed, or null
// when no way has the id. The tests therefore assert the result before they read through it.
const VRtWayEntry* Find(const VRtWayList& list, int64_t wayId)
{
    for (const VRtWayEntry& entry : list)
        if (entry.way->wayId == wayId)
            return &entry;
    return nullptr;
}

// Records what the loader reports.
class VProgressRecorder : public VProgressInterface
{
public:
    void SetRange(uint64_t gauge, int32_t range) override
    {
        lines.push_back(L"range " + std::to_wstring(gauge) + L" " + std::to_wstring(range));
    }
    void SetPosition(uint64_t gauge, int32_t position) override
    {
        lines.push_back(L"pos " + std::to_wstring(gauge) + L" " + std::to_wstring(position));
    }
    // Leaves no line, like SetTitle, so the comparison of recorded lines says nothing about calls
    // to either.
    void Step(uint64_t) override {}
    void SetMessage(uint64_t, const wchar_t* text) override { lines.push_back(text); }
    void SetTitle(const wchar_t*) override {}
    bool IsAborted() override { return false; }
    bool Update() override { return true; }
    // Ranges, positions and messages share one list, so their order relative to each other is
    // checked as well as their text.
    std::vector<std::wstring> lines;
};
} // namespace

TEST(RtWayList, LoadsWaysSwitchesAndStationsValidToday)
{
    TrackDb track;
    trackdb::LogLines log;
    VProgressRecorder progress;
    VRtWayList list;
    list.emplace_back(); // discarded
    LoadWayList(*track.db, true, &progress, list);

    // Ways ordered by direction code and way code; type 5 becomes -1.
    std::vector<std::wstring> ways;
    for (const VRtWayEntry& e : list)
        ways.push_back(e.way->GetName() + L" " + std::to_wstring(e.way->directionType));
    EXPECT_EQ(ways, (std::vector<std::wstring>{L"11000-1 (Альфа - Бета) 0", L"12001-1 (Синегорск - "
                                              L"Краснолесье) 1",
                                              L"12001-2 (Синегорск - Краснолесье) 1",
                                              L"13000-2 (Гамма) -1",
                                              L"13002-1 (Синегорск - Озёрная) 0",
                                              L"13002-2 (Синегорск - Озёрная) 0",
                                              L"13003-3 (Синегорск - Сортировочная) 2"}));
    const VRtWayEntry* alpha = Find(list, 30);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->way->range, VWaySection(VWayCoord(5, 0), VWayCoord(15, 250)));
    EXPECT_EQ(alpha->way->range.rangeTag, 20);
    EXPECT_EQ(alpha->way->siteId, L"");
    EXPECT_EQ(alpha->description, L"11000-1 (Альфа - Бета) 5 км 0 м - 15 км 250 м");

    // Switch numbers count over the whole result (the four switches of way 1
    // come first); an empty num reads "N/A"; the one outside the range and
    // the one of an unknown way are skipped; periods that start or end
    // today are not valid; the station whose axis alone lies on the way is
    // there.
    EXPECT_EQ(Texts(alpha->points),
              (std::vector<std::wstring>{
                  L"6 0/0 ||", L"0 5/0 ||", L"5 15/250 ||", L"4 6/100 |5|12 (лев/ш)",
                  L"4 7/0 |6|N/A (пр/пш)", L"1 4/800 Бета|B7|", L"2 5/50 Бета|B7|",
                  L"3 4/950 Бета|B7|"}));
    ASSERT_EQ(alpha->switches.size(), 2u);
    // Comparing shared pointers compares addresses: the switch and station lists must refer to the
    // very objects in points, not to equal copies. Slots 0 to 2 hold the user point, the way's
    // start and its end, 3 and 4 the switches, and 5 to 7 the station's start, axis and end.
    EXPECT_EQ(alpha->switches[0], alpha->points[3]);
    ASSERT_EQ(alpha->stations.size(), 1u);
    EXPECT_EQ(alpha->stations[0]->name, L"Бета");
    EXPECT_EQ(alpha->stations[0]->axis, alpha->points[6]);
    EXPECT_EQ(alpha->userPoint, alpha->points[0]);
    EXPECT_EQ(alpha->wayStart, alpha->points[1]);
    EXPECT_EQ(alpha->wayEnd, alpha->points[2]);
    const VRtWayEntry* way1 = Find(list, 1);
    ASSERT_TRUE(way1);
    ASSERT_EQ(way1->switches.size(), 4u);
    // The short name carries the running number, while the full text starts with the switch's own
    // number. They agree here, but the first switch of way 30 has 5 and 12, because four switches
    // were counted before it.
    EXPECT_EQ(way1->switches[0]->shortName, L"1");
    EXPECT_EQ(way1->switches[0]->fullText, L"1 (лев/ш)");

    // Both skipped switches are reported together in one line, not one line each.
    EXPECT_EQ(log.Level(2), std::vector<std::wstring>{L"Пропущено стрелок: 2"});
    const std::vector<std::wstring> timing = log.Level(3);
    ASSERT_EQ(timing.size(), 3u);
    // The measured seconds differ from run to run, so only the start of the line is compared;
    // rfind with position 0 matches nowhere but at the beginning.
    EXPECT_EQ(timing[0].rfind(L"Загрузка главных путей, сек: ", 0), 0u);
    EXPECT_EQ(timing[1].rfind(L"Загрузка стрелок, сек: ", 0), 0u);
    EXPECT_EQ(timing[2].rfind(L"Загрузка станций, сек: ", 0), 0u);
    // Three stages take two positions each, which gives the range of 6: an even position opens a
    // stage, and the odd one after it follows the message with the count in brackets. The [7] is
    // the number of ways listed above, and position 6 closes the load.
    EXPECT_EQ(progress.lines,
              (std::vector<std::wstring>{
                  L"Загрузка объектов: главные и станционные пути", L"range 0 6",
                  L"Загрузка объектов: главные и станционные пути", L"pos 0 0",
                  L"Загрузка объектов: главные и станционные пути [7]", L"pos 0 1",
                  L"Загрузка объектов: стрелки", L"pos 0 2",
                  L"Загрузка объектов: стрелки [8]", L"pos 0 3",
                  L"Загрузка объектов: участки станций", L"pos 0 4",
                  L"Загрузка объектов: участки станций [" +
                      std::to_wstring(track.validStations) + L"]",
                  L"pos 0 5", L"Загрузка объектов: завершение операции", L"pos 0 6"}));
    // The load has to end whatever transaction it opened; the next test expects the same after a
    // failed load.
    EXPECT_EQ(track.db->GetOpenTransactionCount(), 0u);
}

TEST(RtWayList, WithoutRoutesOnlyTheWaysAreRead)
{
    TrackDb track;
    // Without the switch tables the other two statements would fail.
    track.Execute({L"drop table tpl_switch", L"drop table tpl_station_section"});
    trackdb::LogLines log;
    VRtWayList list;
    // A null progress is accepted, with routes or without.
    LoadWayList(*track.db, false, nullptr, list);
    ASSERT_EQ(list.size(), 7u);
    for (const VRtWayEntry& e : list)
    {
        // Even the user point and the two ends of the way are left out, although they come from
        // neither dropped table.
        EXPECT_TRUE(e.points.empty());
        EXPECT_FALSE(e.userPoint);
        EXPECT_TRUE(e.switches.empty() && e.stations.empty());
    }
    // Only the reading of the ways is timed here, against three timing lines in a load with
    // routes.
    EXPECT_EQ(log.Level(3).size(), 1u);

    // With routes the failing statement leaves the list empty, not partial.
    list.emplace_back();
    // The ways are read first and, as shown above, do not need the dropped tables, so the failure
    // comes when ways have already been read. Neither those, nor the seven from the earlier load,
    // nor the added entry may remain.
    EXPECT_THROW(LoadWayList(*track.db, true, nullptr, list), std::exception);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(track.db->GetOpenTransactionCount(), 0u);
}

TEST(RtWayList, EntriesMoveWhole)
{
    VRtWayEntry a;
    a.way = std::make_shared<VRtWayRecord>();
    a.description = L"d";
    a.pointTexts = {L"t"};
    a.points.push_back(std::make_shared<VWayPoint>());
    a.stations.push_back(std::make_shared<VRtStation>(L"Ст", L"7", VWayCoord(1, 0),
                                                      VWayCoord(1, 5), VWayCoord(1, 9)));
    VRtWayEntry b(std::move(a));
    EXPECT_FALSE(a.way);
    // The standard leaves a moved-from string valid but with unspecified contents, so this expects
    // more of the entry's move than the string type promises.
    EXPECT_TRUE(a.description.empty());
    EXPECT_EQ(b.description, L"d");
    EXPECT_TRUE(a.points.empty() && a.stations.empty() && a.pointTexts.empty());
    EXPECT_EQ(b.pointTexts, std::vector<std::wstring>{L"t"});
    ASSERT_EQ(b.stations.size(), 1u);
    // The station builds its three points itself from the name, the number and the coordinates;
    // the middle coordinate, 1 km 5 m, becomes the axis.
    const VRtStation& s = *b.stations[0];
    EXPECT_EQ(s.start->kind, POINT_STATION_START);
    EXPECT_EQ(s.axis->kind, POINT_STATION_AXIS);
    EXPECT_EQ(s.end->kind, POINT_STATION_END);
    EXPECT_EQ(s.end->name, L"Ст");
    EXPECT_EQ(s.end->shortName, L"7");
    EXPECT_EQ(s.axis->coord, VWayCoord(1, 5));
}
