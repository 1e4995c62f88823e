// The track-structure trees over a copy of the project's track database on
// the local test server: their statements against the texts they stand
// for, the lazy levels, the selections and their ride-list queries.
#include "uilib/database/track_trees.h"

#include "dblib/dbfunc.h"
#include "dblib/ib_data_handler.h"
#include "dblib/ib_text.h"
#include "uilib/tests/common/db/track_db_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <locale>
#include <memory>

using namespace dbtest;

namespace
{
using TreeRows = std::vector<std::vector<std::wstring>>;

// Runs a statement in a transaction of its own and returns the fields as text, so that two
// statements can be compared whatever their column types. A statement that fails is reported as a
// test failure and gives no rows, so a loop over many queries goes on to the next.
TreeRows TreeQueryRows(VIBDatabase& db, const std::wstring& text, const VIBValues& values = {})
{
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    try
    {
        db.ExecuteQuery(t, text, values, h);
    }
    catch (const VException& e)
    {
        // The transaction is closed on this path too, before the early return, so a failed
        // statement leaves none open behind it.
        db.RollbackTransaction(t);
        ADD_FAILURE() << Describe(e) << "\n" << dbtext::WideToUtf8(text);
        return {};
    }
    // The handler is read after the commit; the rows it holds do not need the open transaction.
    db.CommitTransaction(t);
    TreeRows rows;
    for (size_t r = 0; r < h.GetRowCount(); ++r)
    {
        rows.emplace_back();
        // The classic locale keeps numbers and dates the same on every machine; the expected rows
        // below rely on dates such as "03/01/24".
        for (size_t c = 0; c < h.GetColumnCount(); ++c)
            rows.back().push_back(GetFieldWString(h.GetField(r, c), std::locale::classic()));
    }
    return rows;
}

// The texts of the tree's statements as they read with their values in
// place, for values without apostrophes (the reference the statements are
// checked against).
std::wstring Printf(const wchar_t* format, ...)
{
    // vswprintf does not cut a long text to fit but fails, and the buffer is then not usable. The
    // references stay far below this size; keep that in mind when adding one.
    wchar_t text[20000];
    va_list args;
    va_start(args, format);
    std::vswprintf(text, 20000, format, args);
    va_end(args);
    return text;
}

// Statements run by the trees: one query per load.
size_t StatementCount(const LogCapture& log)
{
    // Counts the lines of level 100 that are neither empty nor begin with "[". The condition is a
    // bool, so a matching line adds 1 and any other adds 0.
    size_t count = 0;
    for (const auto& [level, text] : log.lines)
        count += level == 100 && !text.empty() && text[0] != L'[';
    return count;
}

// Fixture with two connections: the trees read through shared, while db is used by the tests to
// run reference statements and the queries the trees hand out. The trees are created with new and
// belong to the frame, so the tests do not delete them.
class TrackTreeTest : public TrackDbTest
{
protected:
    void SetUp() override
    {
        TrackDbTest::SetUp();
        Connect();
        shared = Open();
        // Parent of the trees; it is not shown, as expanding and selecting items works without
        // that.
        frame = new wxFrame(nullptr, wxID_ANY, L"trees");
    }
    void TearDown() override
    {
        // Destroy() only marks a top-level window for deletion and Pump() lets it happen. The
        // trees are thus gone before the connection they were given is closed.
        frame->Destroy();
        uitest::Pump();
        shared->Disconnect();
        TrackDbTest::TearDown();
    }
    // The texts of the direct children in tree order. It reads what is there and loads nothing
    // itself, so it also shows which levels a tree has read.
    static std::vector<std::wstring> Labels(wxTreeCtrl* tree, const wxTreeItemId& item)
    {
        std::vector<std::wstring> labels;
        wxTreeItemIdValue cookie;
        for (auto child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            labels.push_back(tree->GetItemText(child).ToStdWstring());
        return labels;
    }

    // The connection the trees load through; one test closes it early to make a load fail.
    VIBDatabasePtr shared;
    wxFrame* frame = nullptr;
};
} // namespace

// Each load statement, with bound values, gives the rows of the statement
// it stands for with its values written in.
TEST_F(TrackTreeTest, LoadStatementsGiveTheRowsOfTheirTexts)
{
    // tm_year counts from 1900 and tm_mon from 0: 110, 0, 1 is 2010-01-01 and 199, 11, 31 is
    // 2099-12-31, the two dates written out in the reference below.
    std::tm from{}, to{};
    from.tm_year = 110, from.tm_mon = 0, from.tm_mday = 1;
    to.tm_year = 199, to.tm_mon = 11, to.tm_mday = 31;
    VSectionBounds way3;
    way3.startKm = 1, way3.startM = 0, way3.endKm = 9, way3.endM = 0;
    VSectionBounds narrowEnd;
    narrowEnd.startKm = 1, narrowEnd.startM = 0, narrowEnd.endKm = 8, narrowEnd.endM = 400;
    VSectionBounds narrowStart;
    narrowStart.startKm = 1, narrowStart.startM = 100, narrowStart.endKm = 9, narrowStart.endM = 0;
    // A format with seven arguments: start km twice, start metre, end km twice, end metre, and the
    // tail with the road condition and the order. The kilometre is given twice because metres are
    // compared only when the kilometres are equal. The section ending at 8 km 500 m shows it: for
    // an end of 8 km 400 m, end_km equals 8 but 500 > 400, so it is left out.
    const std::wstring sections =
        L"select d.code, d.name, ds.start_km, ds.start_m, ds.end_km, ds.end_m, (select name from "
        L"enu_dist_name where enu_dist_name.id=d.enu_dist_name_id) from TPL_DIST_SECTION ds, "
        L"TPL_DIST_SECTION_PERIOD dsp, ADM_ROAD r, ADM_DISTANTION d, ADM_WAY w, ADM_DIRECTION dir "
        L"where ds.ADM_DISTANTION_ID=d.id and ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id and "
        L"dsp.start_date>='2010-01-01' and dsp.end_date<='2099-12-31' and d.ADM_ROAD_ID=r.id  and "
        L"dsp.ADM_WAY_ID=w.id and w.ADM_DIRECTION_ID=dir.id and dir.code='13002' and w.code='1' and "
        L"(ds.start_km>'%d' or ds.start_km='%d' and not ds.start_m<'%d') and (ds.end_km<'%d' or "
        L"ds.end_km='%d' and not ds.end_m>'%d')%ls";
    // Pairs a statement that binds its values with the same query written out in full.
    struct Case
    {
        VBoundStatement statement;
        std::wstring reference;
        // The expected number of rows. Without it, a bound statement and a reference that both
        // find nothing would pass as equal.
        size_t rows;
    } cases[] = {
        {RoadDistantionsStatement(L"28"),
         L"select ADM_DISTANTION.code, ADM_DISTANTION.name, ENU_DIST_NAME.name from ADM_DISTANTION "
         L"inner join ENU_DIST_NAME on ADM_DISTANTION.ENU_DIST_NAME_ID=ENU_DIST_NAME.ID where "
         L"ADM_ROAD_ID=(select id from ADM_ROAD where code='28') order by code",
         1},
        {RoadDistantionSectionsStatement(L"28", L"12"),
         L" select dir.code as dirCode, w.code as wCode, ds.start_km, ds.start_m, ds.end_km, "
         L"ds.end_m from TPL_DIST_SECTION ds, TPL_DIST_SECTION_PERIOD dsp, ADM_ROAD r, "
         L"ADM_DISTANTION d, ADM_WAY w, ADM_DIRECTION dir where ds.ADM_DISTANTION_ID=d.id and "
         L"ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id and d.ADM_ROAD_ID=r.id and dsp.end_date=(select "
         L"max(tdp.end_date) from TPL_DIST_SECTION_PERIOD tdp inner join adm_way ad on "
         L"tdp.adm_way_id = ad.id and ad.id = w.id) and w.id=dsp.ADM_WAY_ID and "
         L"w.ADM_DIRECTION_ID=dir.id and r.code='28' and d.code='12' order by dir.Code, w.Code",
         5},
        {DirectionWaysStatement(L"13002", ALL_ROADS),
         L"select w.code as wCode, c.start_km as st_km, c.start_m as st_m, c.end_km as end_km, "
         L"c.end_m as end_m, c.start_date as start_date, c.end_date as end_date from "
         L"GET_WAY_COORD_DP c inner join ADM_WAY w on c.ADM_WAY_ID=w.id inner join ADM_DIRECTION d "
         L"on w.ADM_DIRECTION_ID=d.id where d.code='13002' order by w.code, c.start_km, c.start_m ",
         2},
        {DirectionWaysStatement(L"13002", L"Приозёрная железная дорога"),
         L"select w.code as wCode, c.start_km as st_km, c.start_m as st_m, c.end_km as end_km, "
         L"c.end_m as end_m, c.start_date as start_date, c.end_date as end_date from "
         L"GET_WAY_ROAD_COORD_DP c inner join ADM_WAY w on c.ADM_WAY_ID=w.id inner join "
         L"ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id inner join ADM_ROAD r on c.ADM_ROAD_ID=r.id "
         L"where d.code='13002' and r.name='Приозёрная железная дорога' order by w.code, "
         L"c.start_km, c.start_m ",
         1},
        {WayDistantionSectionsStatement(L"13002", L"1", way3, from, to, ALL_ROADS),
         Printf(sections.c_str(), 1, 1, 0, 9, 9, 0, L"order by ds.start_km, ds.start_m"), 3},
        // A way that ends in km 8 before metre 500, or starts in km 1 after
        // metre 0: the sections across that end are left out.
        {WayDistantionSectionsStatement(L"13002", L"1", narrowEnd, from, to, ALL_ROADS),
         Printf(sections.c_str(), 1, 1, 0, 8, 8, 400, L"order by ds.start_km, ds.start_m"), 1},
        {WayDistantionSectionsStatement(L"13002", L"1", narrowStart, from, to, ALL_ROADS),
         Printf(sections.c_str(), 1, 1, 100, 9, 9, 0, L"order by ds.start_km, ds.start_m"), 1},
        {WayDistantionSectionsStatement(L"13002", L"1", way3, from, to,
                                        L"Приозёрная железная дорога"),
         Printf(sections.c_str(), 1, 1, 0, 9, 9, 0,
                L" and r.name='Приозёрная железная дорога' order by ds.start_km, ds.start_m"),
         1},
        {StationParksStatement(L"1201"),
         L"select p.name as pName from STW_PARK p inner join ADM_STATION s on "
         L"s.id=p.ADM_STATION_ID where s.code='1201' order by p.name",
         2},
        {ParkWaysStatement(L"Чётный парк", L"1201"),
         L"select sw.code from STW_WAY sw inner join STW_PARK p on p.id=sw.STW_PARK_ID inner join "
         L"ADM_STATION s on s.id=p.ADM_STATION_ID where p.name='Чётный парк' and s.code='1201'",
         2},
    };
    for (const Case& c : cases)
    {
        // Names the failing case by its reference text, since the cases carry no other label.
        SCOPED_TRACE(dbtext::WideToUtf8(c.reference));
        const TreeRows bound = TreeQueryRows(db, c.statement.text, c.statement.values);
        // The vectors are compared as they come, so the order of the rows counts as well as their
        // content.
        EXPECT_EQ(bound, TreeQueryRows(db, c.reference));
        EXPECT_EQ(bound.size(), c.rows);
    }
}

// The ride-list texts are those of the selection rules for values without
// apostrophes, and every one of them runs on the schema.
TEST_F(TrackTreeTest, RideListQueriesMatchTheirFormsAndRun)
{
    // The section from 1 km 0 m to 6 km 250 m, used for the way, for the group and for the overlap
    // check further down.
    VSectionBounds b;
    b.startKm = 1, b.startM = 0, b.endKm = 6, b.endM = 250;
    const std::wstring cond = DirectionKindCondition(0);
    const VRideListQueries way = WayQueries(L"13002", L"1", cond, b);
    // The metres go through %0.0f, so they are written without decimals: 0.0 becomes 0.
    EXPECT_EQ(way.sections,
              Printf(L"select s.ADM_WAY_ID as ADM_WAY_ID, s.start_km as start_km, s.start_m as "
                     L"start_m, s.end_km as end_km, s.end_m as end_m, cast((select abscoord from "
                     L"get_abscoord_fast(s.ADM_WAY_ID, s.start_km, s.start_m, current_date)) as "
                     L"integer) as start_abs, cast((select abscoord from "
                     L"get_abscoord_fast(s.ADM_WAY_ID, s.end_km, s.end_m, current_date)) as "
                     L"integer) as end_abs from GET_WAY_COORD_DP s inner join ADM_WAY w on "
                     L"s.ADM_WAY_ID=w.id inner join ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id "
                     L"where d.code='%ls' and w.code='%ls' and %ls and s.start_km=%d and "
                     L"s.start_m=%0.0f order by d.code, w.code, s.start_km, s.start_m",
                     L"13002", L"1", cond.c_str(), 1, 0.0));
    EXPECT_EQ(way.title, L"13002-1 1 км 0 м - 6 км 250 м");

    VSectionSelection group(L"Группа");
    group.Add({L"13002", L"1", b, 0});
    const VRideListQueries g = GroupSectionQueries(group, group.GetSections()[0]);
    // Two spans overlap unless one starts after the other ends. The condition is written in that
    // negated form, which is why the section's end, 6 and 250, comes before its start, 1 and 0.
    EXPECT_EQ(g.rides,
              Printf(L"select distinct t.filename, t.nvps, cast(t.date_trail as date), (select "
                     L"cast(km as varchar(8)) || ' км ' || cast(m as varchar(8)) || ' м' from "
                     L"get_realcoord_fast(t.ADM_WAY_ID, t.start_abs, t.date_trail)), (select "
                     L"cast(km as varchar(8)) || ' км ' || cast(m as varchar(8)) || ' м' from "
                     L"get_realcoord_fast(t.ADM_WAY_ID, t.end_abs, t.date_trail)) from MSR_TRAIL t "
                     L" inner join ADM_WAY w on w.id=t.ADM_WAY_ID inner join ADM_DIRECTION d on "
                     L"d.id=w.ADM_DIRECTION_ID where d.code='%ls' and w.code='%ls' and not "
                     L"(t.start_abs > (select abscoord from get_abscoord_fast(w.id, %d, %d, "
                     L"t.date_trail)) or t.end_abs < (select abscoord from get_abscoord_fast(w.id, "
                     L"%d, %d, t.date_trail))) ",
                     L"13002", L"1", 6, 250, 1, 0));
    EXPECT_EQ(g.title, L"Группа");

    // The ride of way 3 north spans km 1 to 5, the south one km 7 to 8.5:
    // only the first lies over the section of km 1 to 6.250.
    EXPECT_EQ(TreeQueryRows(db, g.rides),
              (TreeRows{{L"way3_'north'.o5f", L"ЭРА", L"03/01/24", L"1 км 0 м", L"5 км 0 м"}}));
    const TreeRows sections = TreeQueryRows(db, g.sections);
    ASSERT_EQ(sections.size(), 1u);
    // Columns 5 and 6 are start_abs and end_abs. For this way 1 km 0 m is 1000 and 6 km 250 m is
    // 6250, so the ride from 7 km starts beyond the end and is dropped.
    EXPECT_EQ(sections[0][5], L"1000");
    EXPECT_EQ(sections[0][6], L"6250");

    // Every query of every rule runs; the whole database lists every ride.
    VTreeItemRecord r{L"13002", L"1", b, 0};
    // The rows are not compared here; a statement the server refuses becomes a failure inside
    // TreeQueryRows(). The list also takes in a group without sections, whose texts must still be
    // valid SQL.
    for (const VRideListQueries& q :
         {WholeDatabaseQueries(), WayKindQueries(0), WayKindQueries(1),
          DirectionQueries(L"13002", cond), way, WaySectionQueries(L"13002", L"1", cond, b),
          RoadQueries(L"28", L"Северная железная дорога"),
          DistantionQueries(L"28", L"x", L"ПЧ", L"12"),
          DistantionSectionQueries(L"x", L"ПЧ", L"12", r), GroupQueries(group),
          GroupQueries(VSectionSelection(L"Пусто")), g})
    {
        SCOPED_TRACE(dbtext::WideToUtf8(q.rides));
        TreeQueryRows(db, q.sections);
        TreeQueryRows(db, q.rides);
    }
    EXPECT_EQ(TreeQueryRows(db, WholeDatabaseQueries().rides).size(), 5u);
    EXPECT_EQ(TreeQueryRows(db, WholeDatabaseQueries().sections).size(), 5u);
    // Both rides lie on way 1 of this direction: the north one and the south one.
    EXPECT_EQ(TreeQueryRows(db, DirectionQueries(L"13002", cond).rides).size(), 2u);
    // A group without sections has to find nothing; leaving out its condition would list the whole
    // database instead.
    EXPECT_TRUE(TreeQueryRows(db, GroupQueries(VSectionSelection(L"Пусто")).rides).empty());
}

// Values with apostrophes are literals in the texts: the same rows as the
// value without them would find, and no way out of the literal.
TEST_F(TrackTreeTest, ApostrophesStayInsideTheirLiterals)
{
    VSectionBounds b;
    b.startKm = 1, b.endKm = 2, b.endM = 500;
    VSectionSelection group(L"Группа 'A'");
    group.Add({L"13002", L"1", b, 0});
    // If this way code were put in unchanged, it would close its literal and add a condition that
    // is true for every row. Doubled apostrophes keep it one odd way code that matches nothing.
    group.Add({L"13002", L"1' or '1'='1", b, 0});
    const VRideListQueries q = GroupQueries(group);
    EXPECT_NE(q.sections.find(L"'1'' or ''1''=''1'"), std::wstring::npos);
    // The one row belongs to the first section. More rows would mean that the second one had
    // widened the search.
    EXPECT_EQ(TreeQueryRows(db, q.sections).size(), 1u);
    // From 1 km to 2 km 500 m the section meets the north ride, km 1 to 5, and not the south one,
    // which begins at 7 km.
    EXPECT_EQ(TreeQueryRows(db, q.rides).size(), 1u);
    // The title is meant for reading, so its apostrophes are not doubled.
    EXPECT_EQ(q.title, L"Группа 'A'");
}

// A level is read once: the first expansion runs one query, a second none;
// labels as the loads write them; no row takes the expand button away.
TEST_F(TrackTreeTest, DirectionLevelsLoadOnceWithTheirLabels)
{
    auto* tree = new VDirectionTree(frame, wxID_ANY, L"Все направления", shared);
    const wxTreeItemId kind = tree->AddWayKind(L"Главные пути", 0);
    const wxTreeItemId direction = tree->AddDirection(kind, L"13002", 0);
    // No direction in the database has this code, so its load succeeds and finds no rows.
    const wxTreeItemId empty = tree->AddDirection(kind, L"99999", 0);
    // Root and way kind are opened before the log is captured, so the count below belongs to the
    // direction alone.
    tree->Expand(tree->GetRoot());
    tree->Expand(kind);
    {
        // The capture ends with the block, which keeps the statements of the first expansion out
        // of the second count.
        LogCapture log;
        tree->Expand(direction);
        EXPECT_EQ(StatementCount(log), 1u);
    }
    // A way's label ends with a blank after the last metre, whereas the section labels further
    // down do not.
    EXPECT_EQ(Labels(tree, direction),
              (std::vector<std::wstring>{L"1 - 1 км 0 м : 9 км 0 м ", L"2 - 2 км 0 м : 4 км 0 м "}));
    tree->Collapse(direction);
    {
        LogCapture log;
        tree->Expand(direction);
        EXPECT_EQ(StatementCount(log), 0u);
    }
    wxTreeItemIdValue cookie;
    const wxTreeItemId way = tree->GetFirstChild(direction, cookie);
    EXPECT_EQ(tree->GetItemImage(way), 1);
    tree->Expand(way);
    std::vector<std::wstring> sectionLabels = Labels(tree, way);
    // Two of the sections begin at 1 km 0 m. The statement orders by start alone, so their order
    // is open and the labels are sorted before the comparison.
    std::sort(sectionLabels.begin(), sectionLabels.end());
    EXPECT_EQ(sectionLabels,
              (std::vector<std::wstring>{L"ИЧ-14 (Краснолесская дистанция инфраструктуры) - 6 км 250 м : 9 км 0 м",
                                         L"ПЧ-12 (Синегорская дистанция пути) - 1 км 0 м : 6 км 250 м",
                                         L"ПЧ-12 (Синегорская дистанция пути) - 1 км 0 м : 8 км 500 м"}));
    tree->Expand(empty);
    // A direction without ways does have an expand button at first, as its emptiness is known only
    // after the load; the load then removes the button.
    EXPECT_EQ(tree->GetChildrenCount(empty, false), 0u);
    EXPECT_FALSE(tree->ItemHasChildren(empty));

    // One road: the procedure of the road's spans, sections of that road only.
    auto* roadTree = new VDirectionTree(frame, wxID_ANY, L"Все направления", shared);
    // The filter has to be set before the first load, since it decides which statement is run for
    // the ways.
    roadTree->SetRoadFilter(L"Приозёрная железная дорога");
    const wxTreeItemId d2 = roadTree->AddDirection(roadTree->AddWayKind(L"Главные пути", 0), L"13002", 0);
    // Loads can be called directly, without expanding the item.
    roadTree->LoadWays(d2);
    // The way is cut to the part on this road: it starts at 6 km 250 m instead of 1 km 0 m.
    EXPECT_EQ(Labels(roadTree, d2), (std::vector<std::wstring>{L"1 - 6 км 250 м : 9 км 0 м "}));
    const wxTreeItemId w2 = roadTree->GetFirstChild(d2, cookie);
    roadTree->LoadDistantionSections(w2);
    // Of the three sections found without a filter, one belongs to this road and lies within the
    // shortened way.
    EXPECT_EQ(Labels(roadTree, w2),
              (std::vector<std::wstring>{L"ИЧ-14 (Краснолесская дистанция инфраструктуры) - 6 км 250 м : 9 км 0 м"}));
}

// The road tree goes from road to distantion to sections and the station tree from station to park
// to ways. Both follow the pattern of the direction tree: a level is read on expansion, and an
// item with nothing below it loses its button.
TEST_F(TrackTreeTest, RoadAndStationLevels)
{
    auto* roads = new VRoadTree(frame, wxID_ANY, L"Дороги", shared);
    const wxTreeItemId road = roads->AddRoad(L"28", L"Северная железная дорога");
    roads->Expand(roads->GetRoot());
    roads->Expand(road);
    EXPECT_EQ(Labels(roads, road), (std::vector<std::wstring>{L"12 - Синегорская дистанция пути"}));
    wxTreeItemIdValue cookie;
    const wxTreeItemId distantion = roads->GetFirstChild(road, cookie);
    roads->Expand(distantion);
    // Direction, way and span, ordered by direction and then way. These are the five rows that the
    // section statement gives for road 28 and distantion 12 in the first test.
    EXPECT_EQ(Labels(roads, distantion),
              (std::vector<std::wstring>{L"12001 - 1 - 1 км 1 м : 10 км 1 м",
                                         L"12001 - 2 - 1 км 1 м : 11 км 0 м",
                                         L"13002 - 1 - 1 км 0 м : 6 км 250 м",
                                         L"13002 - 2 - 2 км 0 м : 4 км 0 м",
                                         L"13003 - 3 - 1 км 0 м : 2 км 500 м"}));

    auto* stations = new VStationTree(frame, wxID_ANY, L"Станции", shared);
    const wxTreeItemId station = stations->AddStation(L"1201 Синегорск", L"1201");
    const wxTreeItemId bare = stations->AddStation(L"1202 Берёзовка", L"1202");
    stations->Expand(stations->GetRoot());
    stations->Expand(station);
    EXPECT_EQ(Labels(stations, station), (std::vector<std::wstring>{L"Парк 'Б'", L"Чётный парк"}));
    // The park's name holds apostrophes and is itself a value of the next query, so finding its
    // way shows that the name arrives unharmed.
    const wxTreeItemId quoted = stations->GetFirstChild(station, cookie);
    stations->Expand(quoted);
    EXPECT_EQ(Labels(stations, quoted), (std::vector<std::wstring>{L"5'а"}));
    stations->Expand(bare);
    EXPECT_FALSE(stations->ItemHasChildren(bare));

    // A park whose name tries to widen the condition lists nothing more.
    Execute("insert into stw_park values (9, 1, 'x'' or ''1''=''1')");
    // A new tree, because the station in the first one has been read already and would not show
    // the added park.
    auto* fresh = new VStationTree(frame, wxID_ANY, L"Станции", shared);
    const wxTreeItemId s1 = fresh->AddStation(L"1201", L"1201");
    fresh->LoadParks(s1);
    wxTreeItemId park = fresh->GetFirstChild(s1, cookie);
    // The park is looked up by its text, so the test does not depend on where the name sorts.
    while (park.IsOk() && fresh->GetItemText(park) != L"x' or '1'='1")
        park = fresh->GetNextChild(s1, cookie);
    ASSERT_TRUE(park.IsOk());
    fresh->LoadWays(park);
    // No ways, although other parks of the same station do have some.
    EXPECT_EQ(fresh->GetChildrenCount(park, false), 0u);
    EXPECT_FALSE(fresh->ItemHasChildren(park));
}

// Without a connection the failure is shown, the children read so far stay
// and the item keeps its expand button for another try.
TEST_F(TrackTreeTest, LostConnectionIsShownAndKeepsTheButton)
{
    auto* tree = new VDirectionTree(frame, wxID_ANY, L"Все направления", shared);
    const wxTreeItemId kind = tree->AddWayKind(L"Главные пути", 0);
    const wxTreeItemId loaded = tree->AddDirection(kind, L"13002", 0);
    const wxTreeItemId other = tree->AddDirection(kind, L"12001", 1);
    // Read while the connection is still up, to have children whose survival can be checked after
    // the failure.
    tree->LoadWays(loaded);
    // This is the very connection the tree holds, so the next load through it fails.
    shared->Disconnect();
    // One answer for one expected message box. Opening the root and the way kind needs no query,
    // so the box comes from the direction.
    uitest::VDialogScript dialogs({wxID_OK});
    tree->Expand(tree->GetRoot());
    tree->Expand(kind);
    tree->Expand(other);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    EXPECT_NE(dialogs.shown[0].message.find(L"Нет соединения"), std::wstring::npos)
        << dbtext::WideToUtf8(dialogs.shown[0].message);
    // Contrast this with an empty result, which removes the button: a failure says nothing about
    // whether there are children.
    EXPECT_TRUE(tree->ItemHasChildren(other));
    EXPECT_EQ(tree->GetChildrenCount(loaded, false), 2u);
}

// Walks through the levels of the direction tree and checks that a selection sets title, sections,
// kind and queries together. What an item means follows from its level as well as its kind number,
// which is why 2 is used both for a way kind and for a direction.
TEST_F(TrackTreeTest, DirectionSelections)
{
    auto* tree = new VDirectionTree(frame, wxID_ANY, L"Все направления", shared);
    const wxTreeItemId main = tree->AddWayKind(L"Главные пути", 0);
    // The text "?" is chosen so that the title checked below can come from the kind and not from
    // the label.
    const wxTreeItemId odd = tree->AddWayKind(L"?", 2);
    const wxTreeItemId station = tree->AddDirection(main, L"13003", 2);
    const wxTreeItemId direction = tree->AddDirection(main, L"13002", 0);

    // The root is selected from the start: another item first.
    tree->SelectItem(main);
    tree->SelectItem(tree->GetRoot());
    EXPECT_EQ(tree->GetTitle(), L"Вся БД");
    EXPECT_EQ(tree->GetRideQuery(), WholeDatabaseQueries().rides);

    tree->SelectItem(odd);
    EXPECT_EQ(tree->GetTitle(), L"Главные пути");
    EXPECT_EQ(tree->GetSectionSelection().GetKind(), VSectionSelection::KIND_MAIN);
    EXPECT_TRUE(tree->GetSectionSelection().GetSections().empty());

    // The direction's ways are read and become its sections, sorted.
    tree->SelectItem(direction);
    EXPECT_EQ(tree->GetTitle(), L"13002");
    // Belongs to the current selection; use it only until the next SelectItem().
    const auto& sections = tree->GetSectionSelection().GetSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].wayCode, L"1");
    EXPECT_EQ(sections[1].wayCode, L"2");
    EXPECT_EQ(sections[1].bounds.startKm, 2);
    EXPECT_EQ(tree->GetSectionSelection().GetKind(), VSectionSelection::KIND_MAIN);
    // The direction has two ways, but both of its rides were made on way 1.
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()).size(), 2u);

    // Kind 2 below the way kinds is a station direction.
    tree->SelectItem(station);
    EXPECT_EQ(tree->GetSectionSelection().GetKind(), VSectionSelection::KIND_STATION);
    EXPECT_NE(tree->GetSectionQuery().find(L"d.enu_dir_type_id > 0 "), std::wstring::npos);
    // Expected here is the one ride of direction 13003, from 1 km 200 m to 1 km 800 m.
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()),
              (TreeRows{{L"way5.o5f", L"ЭРА", L"07/01/24", L"1 км 200 м", L"1 км 800 м"}}));

    // A way: its sections are read, the way itself is the selection.
    wxTreeItemIdValue cookie;
    // The children exist without an expansion, because selecting the direction has loaded them.
    const wxTreeItemId way = tree->GetFirstChild(direction, cookie);
    tree->SelectItem(way);
    // The three sections appear as children, while the selection holds one entry: the way with its
    // full span.
    EXPECT_EQ(tree->GetChildrenCount(way, false), 3u);
    ASSERT_EQ(tree->GetSectionSelection().GetSections().size(), 1u);
    EXPECT_EQ(tree->GetTitle(), L"13002-1 1 км 0 м - 9 км 0 м");
    EXPECT_EQ(TreeQueryRows(db, tree->GetSectionQuery()).size(), 1u);
}

// Metres keep their fraction: labels truncate them, titles round them.
TEST_F(TrackTreeTest, MetresTruncatedInLabelsRoundedInTitles)
{
    // The start of way 2 becomes 2 km 10.9 m, a value for which cutting off and rounding differ:
    // 10 in the label, 11 in the title.
    Execute("update tpl_dist_section set start_m = 10.9 where id = 7");
    auto* tree = new VDirectionTree(frame, wxID_ANY, L"Все направления", shared);
    const wxTreeItemId direction = tree->AddDirection(tree->AddWayKind(L"Главные пути", 0), L"13002", 0);
    tree->LoadWays(direction);
    // GetNextChild() needs the cookie filled by GetFirstChild(), so the first child is fetched
    // although it is not used; the lambda keeps that cookie to itself.
    const wxTreeItemId second = [&]
    {
        wxTreeItemIdValue c;
        tree->GetFirstChild(direction, c);
        return tree->GetNextChild(direction, c);
    }();
    EXPECT_EQ(tree->GetItemText(second), L"2 - 2 км 10 м : 4 км 0 м ");
    tree->SelectItem(second);
    EXPECT_EQ(tree->GetTitle(), L"13002-2 2 км 11 м - 4 км 0 м");
}

// At the top level a road is described by its queries alone and gives no list of sections; the
// levels below fill the list. The title grows with the depth: road, then distantion, then
// direction and way.
TEST_F(TrackTreeTest, RoadSelections)
{
    auto* tree = new VRoadTree(frame, wxID_ANY, L"Дороги", shared);
    const wxTreeItemId road = tree->AddRoad(L"51", L"Приозёрная железная дорога");
    tree->SelectItem(road);
    EXPECT_EQ(tree->GetTitle(), L"Приозёрная железная дорога");
    // An empty list does not mean an empty query: the road's rides are found by the road itself.
    EXPECT_TRUE(tree->GetSectionSelection().GetSections().empty());
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()).size(), 3u);

    tree->LoadDistantions(road);
    wxTreeItemIdValue cookie;
    const wxTreeItemId distantion = tree->GetFirstChild(road, cookie);
    tree->SelectItem(distantion);
    EXPECT_EQ(tree->GetTitle(), L"Приозёрная железная дорога ИЧ-14");
    // Selecting the distantion has read its sections, ordered by direction code, so 12001 comes
    // before 13002.
    ASSERT_EQ(tree->GetSectionSelection().GetSections().size(), 2u);
    EXPECT_EQ(tree->GetSectionSelection().GetSections()[0].directionCode, L"12001");
    EXPECT_EQ(tree->GetSectionSelection().GetKind(), VSectionSelection::KIND_NONE);

    // The last child is the section of 13002-1 for the same reason.
    const wxTreeItemId section = tree->GetLastChild(distantion);
    tree->SelectItem(section);
    EXPECT_EQ(tree->GetTitle(), L"Приозёрная железная дорога ИЧ-14 13002-1");
    // The section runs from 6 km 250 m to 9 km 0 m. The south ride, 7 km to 8 km 500 m, lies in it
    // and the north ride ends before it, at 5 km.
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()).size(), 1u);
    EXPECT_EQ(TreeQueryRows(db, tree->GetSectionQuery()).size(), 1u);
}

// Groups come from memory and not from the database, so the tree is filled with SetGroups(). The
// test covers an empty group, a full one, one of its sections and an index out of range; the
// station tree at the end offers a section but no ride query.
TEST_F(TrackTreeTest, GroupAndStationSelections)
{
    VSectionBounds b;
    b.startKm = 7, b.endKm = 8;
    VSectionSelection full(L"Две", VSectionSelection::KIND_MAIN);
    full.Add({L"13002", L"1", b, 0});
    // Added after the section that starts at 7 km, so the checks below can tell sorting by start
    // from the order of adding.
    b.startKm = 1;
    full.Add({L"13002", L"1", b, 0});
    auto* tree = new VSectionGroupTree(frame, wxID_ANY, L"Группы");
    tree->SetGroups({VSectionSelection(L"Пустая"), full});

    wxTreeItemIdValue cookie;
    const wxTreeItemId empty = tree->GetFirstChild(tree->GetRoot(), cookie);
    const wxTreeItemId two = tree->GetNextChild(tree->GetRoot(), cookie);
    // The qualified name picks the SelectItem() of wxTreeCtrl itself, so the results checked below
    // come from the tree's reaction to the changed selection.
    tree->wxTreeCtrl::SelectItem(two);
    // Another item was selected just before, so that selecting the root is a change.
    tree->wxTreeCtrl::SelectItem(tree->GetRoot());
    EXPECT_EQ(tree->GetTitle(), L"");
    EXPECT_EQ(tree->GetRideQuery(), WholeDatabaseQueries().rides);

    tree->wxTreeCtrl::SelectItem(empty);
    // A condition that is false for every row keeps the query valid and its result empty.
    EXPECT_NE(tree->GetSectionQuery().find(L"where 1<0"), std::wstring::npos);
    EXPECT_TRUE(TreeQueryRows(db, tree->GetSectionQuery()).empty());

    tree->wxTreeCtrl::SelectItem(two);
    EXPECT_EQ(tree->GetTitle(), L"Две");
    EXPECT_EQ(tree->GetRideQuery().find(L"order by"), std::wstring::npos);
    ASSERT_EQ(tree->GetSectionSelection().GetSections().size(), 2u);
    EXPECT_EQ(tree->GetSectionSelection().GetSections()[0].bounds.startKm, 1);
    EXPECT_EQ(TreeQueryRows(db, tree->GetSectionQuery()).size(), 2u);
    // The section from 7 to 8 km meets the south ride and the one from 1 to 8 km meets both, which
    // makes three matches but two different rides; a ride is listed once.
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()).size(), 2u);

    // The sections are sorted, so the last child is the one that starts at 7 km, although it was
    // added first.
    const wxTreeItemId section = tree->GetLastChild(two);
    tree->wxTreeCtrl::SelectItem(section);
    ASSERT_EQ(tree->GetSectionSelection().GetSections().size(), 1u);
    EXPECT_EQ(tree->GetSectionSelection().GetSections()[0].bounds.startKm, 7);
    EXPECT_EQ(TreeQueryRows(db, tree->GetRideQuery()),
              (TreeRows{{L"way3_south.o5f", L"ЭРА", L"06/01/24", L"7 км 0 м", L"8 км 500 м"}}));

    // An item whose index lies beyond the groups.
    const wxTreeItemId stray =
        tree->AppendItem(tree->GetRoot(), L"?", -1, -1, new VSectionGroupTree::VIndexItemData(5));
    // The item carries index 5 while SetGroups() was given two groups, with indexes 0 and 1. The
    // bad index has to end in an exception and not in a read beyond the list.
    EXPECT_THROW(tree->SelectItem(stray), std::exception);

    auto* stations = new VStationTree(frame, wxID_ANY, L"Станции", shared);
    const wxTreeItemId station = stations->AddStation(L"1204", L"1204");
    stations->SelectItem(station);
    ASSERT_EQ(stations->GetSectionSelection().GetSections().size(), 1u);
    // The section of a station has no way; its way code is left empty.
    EXPECT_EQ(stations->GetSectionSelection().GetSections()[0].wayCode, L"");
    // The parks are there without an expansion, so selecting the station has loaded them.
    EXPECT_EQ(Labels(stations, station), (std::vector<std::wstring>{L"Главный парк"}));
    EXPECT_TRUE(stations->GetRideQuery().empty());
}
