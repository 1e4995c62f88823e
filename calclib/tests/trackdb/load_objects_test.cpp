// Loading the track objects of a way: norms, check sections, stations,
// speeds by order, structures, point objects, switches, long rails and
// sleepers. Most cases run the list loading over a fresh database holding one
// way whose section is [100, 5000] of the absolute coordinate (km 0 metre
// 100 to km 4 metre 1000, kms of 1000 m, so that km k metre m lies at
// k * 1000 + m).
#include "calclib/tests/trackdb/fixture.h"
#include "calclib/tests/trackdb/statements.h"
#include "calclib/tests/trackdb/way_fixture.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"
#include "calclib/trackdb/load_objects.h"
#include "calclib/aprinfo/switch_record.h"
#include "dblib/ib_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>

namespace trackdb
{
namespace
{
// The instruction is set through a free function, not through an object of the test, so a choice
// made in one test can reach the next. SyntheticWay ends with the other instruction chosen;
// setting it again before each test keeps the cases independent of their order.
class AprinfoLoadObjects : public ::testing::Test
{
protected:
    void SetUp() override { SetInstruction(L"ЦП-617"); }
};

// Each step writes its statement exactly as kept in the statement table; a
// statement that cannot run leaves its one message, sets error and leaves
// its list empty.
TEST_F(AprinfoLoadObjects, StatementsAsWrittenAndTheirFailure)
{
    // An entry ties the name of a kept statement to the step that runs it and to a check that the
    // step's list stayed empty. Steps that fill several lists test more than one: the long rails
    // check left and right, and the check sections look at types 0 and 10 through at(), which
    // would throw if the failure had removed those entries.
    ExpectEachStepReportsItsFailedStatement({
        {"norma_width", LoadWidthNormStep, [](auto& a) { return a.nwidthStraightList.Empty(); }},
        {"norma_level", LoadLevelNormStep, [](auto& a) { return a.nlevelStraightList.Empty(); }},
        {"check_sections", LoadCheckSectionStep,
         [](auto& a) { return a.checkSections.at(0).Empty() && a.checkSections.at(10).Empty(); }},
        {"stations", LoadStationStep, [](auto& a) { return a.pntList.Empty(); }},
        {"bridges", LoadBridgeStep, [](auto& a) { return a.bridgeList.Empty(); }},
        {"tunnels", LoadTunnelStep, [](auto& a) { return a.tonnelList.Empty(); }},
        {"insulated_joints", LoadInsulatedJointStep,
         [](auto& a) { return a.insJointList.Empty(); }},
        {"profile_marks", LoadProfileMarkStep, [](auto& a) { return a.profList.Empty(); }},
        {"crossings", LoadCrossingStep, [](auto& a) { return a.crossingList.Empty(); }},
        {"switches", LoadSwitchStep, [](auto& a) { return a.switchList.Empty(); }},
        {"long_rails", LoadLongRailStep,
         [](auto& a) { return a.wobLeftList.Empty() && a.wobRightList.Empty(); }},
        {"crossties", LoadCrosstieStep, [](auto& a) { return a.spalaList.Empty(); }},
        {"straight_side", LoadStraightSideStep,
         [](auto& a) { return a.threadStraightList.Empty(); }},
        {"bolt_holes", LoadBoltHoleStep, [](auto& a) { return a.holeList.Empty(); }},
    });

    // A connection that was never made: the speed statement fails too.
    VIBDatabase db;
    VIBTransaction t;
    // The speed call carries the instruction digit, and its empty list puts
    // its own line in front of the failure.
    for (bool instruction : {false, true})
    {
        VAprinfo apr;
        apr.message = L"";
        // The context is built by hand with way 1 and a date, so the speed step runs alone,
        // without the steps that come before it in a full load.
        VAprinfoLoadContext context(apr, db, t, 1, L"2024-03-05", instruction);
        LoadSpeedStep(context);
        // The kept text is written for instruction == false. With true the second argument of the
        // call turns from 1 to 0, so "(1, 1, " becomes "(1, 0, "; the 7 in the replacement is the
        // exact length of that piece, and the rest of the statement stays as it was.
        std::wstring statement = StatementText("speeds");
        if (instruction)
            statement.replace(statement.find(L"(1, 1, "), 7, L"(1, 0, ");
        const std::wstring head =
            L"Отсутствуют скорости по приказу: список пуст\nОшибка БД: " + statement + L"\n\n";
        // Only the head is compared: the line of the empty list, the failed statement and the
        // blank line after it. Whatever text follows is left open.
        EXPECT_EQ(apr.message.substr(0, head.size()), head);
        EXPECT_TRUE(apr.error);
        // The status is 1 here although the statement failed, and it is 1 after a good load too,
        // so it cannot tell the two apart. The error flag does that.
        EXPECT_EQ(apr.speedStatus, 1);
        EXPECT_TRUE(apr.speedList.Empty());
    }
}

// The whole synthetic way: every list of these steps filled, the completed
// lists sorted and gapless over the section, the speeds of the instruction
// where the fill script put them.
TEST_F(AprinfoLoadObjects, SyntheticWay)
{
    // One database serves both passes; what changes is the instruction, and each pass loads into a
    // new VAprinfo, so no list is carried over.
    TestDb track;
    for (bool instruction : {false, true})
    {
        SCOPED_TRACE(instruction);
        // LoadFromDatabase has no parameter for the instruction, so it must be chosen before the
        // call.
        SetInstruction(instruction ? L"ЦДИ-436/р" : L"ЦП-617");
        VAprinfo apr;
        ASSERT_TRUE(apr.LoadFromDatabase(track.db, L"12001", L"1", Section, Date2024));
        EXPECT_FALSE(apr.error) << dbtext::WideToUtf8(apr.message);
        EXPECT_EQ(apr.speedStatus, 1);
        const double S = apr.absCoordBase, E = apr.absCoordEnd;

        // A list covers the section when it starts exactly at S, ends exactly at E, and each
        // record starts where the one before it ended. Records after the first must also have a
        // positive length. The ASSERT inside the lambda leaves only the lambda, so one empty list
        // does not stop the checks of the others.
        auto covers = [&](const auto& list, const char* name, double tolerance)
        {
            SCOPED_TRACE(name);
            ASSERT_FALSE(list.Empty());
            EXPECT_FALSE(list.isDefault);
            EXPECT_EQ(list.GetItem(0).base, S);
            EXPECT_EQ(list.GetLastItem().end, E);
            for (size_t i = 1; i < list.GetCount(); ++i)
            {
                EXPECT_NEAR(list.GetItem(i).base, list.GetItem(i - 1).end, tolerance) << i;
                EXPECT_LT(list.GetItem(i).base, list.GetItem(i).end) << i;
            }
        };
        // With a tolerance of 0 EXPECT_NEAR asks for equal ends. The speeds alone are allowed a
        // difference of up to 0.001 between neighbours.
        covers(apr.nwidthStraightList, "width", 0);
        covers(apr.nlevelStraightList, "level", 0);
        covers(apr.pntList, "stations", 0);
        covers(apr.speedList, "speeds", 1e-3);
        covers(apr.bridgeList, "bridges", 0);
        covers(apr.tonnelList, "tunnels", 0);
        covers(apr.wobLeftList, "left rails", 0);
        covers(apr.wobRightList, "right rails", 0);
        covers(apr.spalaList, "sleepers", 0);
        covers(apr.threadStraightList, "straight side", 0);
        covers(apr.holeList, "bolt holes", 0);

        // One block of 20 km and the tail: one check section, three stations
        // with four stages, two joints, two marks, two crossings, four
        // switches.
        EXPECT_EQ(apr.checkSections.at(1).GetCount(), 1u);
        // Stages between stations are records of the same list, which gives 3 stations + 4 stages
        // = 7 with a stage at both ends.
        EXPECT_EQ(apr.pntList.GetCount(), 7u);
        EXPECT_EQ(apr.insJointList.GetCount(), 2u);
        EXPECT_EQ(apr.profList.GetCount(), 2u);
        EXPECT_EQ(apr.crossingList.GetCount(), 2u);
        EXPECT_EQ(apr.switchList.GetCount(), 4u);

        // Category 0 at points inside each speed row of the fill script; the
        // 400-m gap at km 14 has no speed, the 60-m gap at km 18 belongs to
        // the row before it.
        struct Point
        {
            // A point carries its expected speed for both instructions, and -1 is what GetSpeed
            // gives where the category has none. At km 14 metre 200 the two differ in just that:
            // 90 under one instruction, -1 under the other.
            VWayCoord at;
            int speed436, speedOther;
        } points[] = {
            {{2, 500}, 110, 120}, {{5, 1000}, 110, 120}, {{10, 0}, 90, 100},
            {{14, 200}, 90, -1},  {{15, 0}, 90, 140},    {{18, 30}, 90, 140},
            {{19, 0}, 90, 120},   {{25, 0}, 90, 100},    {{30, 400}, 90, 100},
        };
        for (const Point& p : points)
        {
            // GetSpeeds takes an absolute coordinate, so the km and metre of the point are
            // converted first.
            VSpeeds speeds = apr.GetSpeeds(apr.GetAbsCoord(p.at));
            EXPECT_EQ(int(speeds.GetSpeed(0)), instruction ? p.speed436 : p.speedOther)
                << p.at.km << ":" << p.at.m;
        }
        // Category 4 has a speed while category 3 has none: the columns skip category 3, as the
        // Speeds test shows column by column.
        VSpeeds first = apr.GetSpeeds(apr.GetAbsCoord({3, 0}));
        EXPECT_EQ(int(first.GetSpeed(4)), 100);
        EXPECT_FALSE(first.HasSpeed(3));
    }
}

TEST_F(AprinfoLoadObjects, Norms)
{
    // The cases fix how rows become pieces. Touching rows of one norm join: 100-200 and 200-300
    // give 100-300. Rows a metre apart do not join, but the second is pulled back from 201 to 200
    // so that no gap is left. A row from 50 is cut to start at 100. The remainder is filled with
    // 1520 as a piece of its own, even next to a row of the same value.
    struct Case
    {
        const char* name;
        std::vector<std::tuple<int, int, int>> rows; // norm id, from, to
        // Expected pieces are from, to and value. An empty vector means the list is not filled at
        // all: a row of 10-100 only touches the start of the section, counts as outside, and
        // leaves the same empty list as no rows.
        std::vector<Piece> width;
    } cases[] = {
        {"one norm continued",
         {{1, 100, 200}, {1, 200, 300}},
         {{100, 300, 1520}, {300, 5000, 1520}}},
        {"two norms",
         {{1, 100, 200}, {2, 200, 300}},
         {{100, 200, 1520}, {200, 300, 1530}, {300, 5000, 1520}}},
        {"a metre apart",
         {{1, 100, 200}, {1, 201, 300}},
         {{100, 200, 1520}, {200, 300, 1520}, {300, 5000, 1520}}},
        {"overlapping the start", {{2, 50, 150}}, {{100, 150, 1530}, {150, 5000, 1520}}},
        {"touching the start", {{2, 10, 100}}, {}},
        {"no rows", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Norm 1 is 1520 in width and 0 in level, norm 2 is 1530 and 6. The object rows refer to
        // these by id, so one set of rows can serve both tables.
        std::vector<std::wstring> rows = {
            L"insert into enu_norma_width values (1, 1520)",
            L"insert into enu_norma_width values (2, 1530)",
            L"insert into enu_norma_level values (1, 0)",
            L"insert into enu_norma_level values (2, 6)",
            Period(L"apr_norma_width"),
            Period(L"apr_norma_level"),
        };
        int id = 1;
        for (auto [norm, a, b] : c.rows)
        {
            // The closing bracket belongs to the shared values, so both inserts below add only
            // their table name. The ids restart at 1 because each case has a database of its own.
            std::wstring values = std::to_wstring(id++) + L", 1, " + std::to_wstring(norm) + L", " +
                                  Range(a, b) + L")";
            rows.push_back(L"insert into apr_norma_width values (" + values);
            rows.push_back(L"insert into apr_norma_level values (" + values);
        }
        WayDb track(rows);
        VAprinfo apr = LoadSteps(track);
        // These databases hold no speed rows, so the speed step leaves its line about the empty
        // list. Comparing the whole message with that line proves that no other step complained;
        // the later tests use the same check.
        EXPECT_EQ(apr.message, NoSpeeds);
        EXPECT_EQ(Pieces(apr.nwidthStraightList), c.width);
        // The same rows as level norms: 0 and 6, filled with 0.
        std::vector<Piece> level = c.width;
        // The third member of a piece is its value. For "two norms" the widths 1520, 1530, 1520
        // become the levels 0, 6, 0 over the same ranges.
        for (Piece& p : level)
            std::get<2>(p) = std::get<2>(p) == 1530 ? 6 : 0;
        EXPECT_EQ(Pieces(apr.nlevelStraightList), level);
    }

    // A NULL norm reads 0.
    WayDb track({L"insert into enu_norma_width values (1, null)", Period(L"apr_norma_width"),
                 L"insert into apr_norma_width values (1, 1, 1, " + Range(100, 5000) + L")"});
    // The row spans the whole section on purpose: no filler of 1520 is added, and the single piece
    // shows the 0 read from the NULL.
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(Pieces(apr.nwidthStraightList), (std::vector<Piece>{{100, 5000, 0}}));
}

// One database row can feed several lists, one for each type, from pairs of mean and deviation.
// The mean decides: a pair without it gives no record, while a mean without its deviation gives a
// record with deviation 0. Types do not follow the column order: the level at positions 2 and 3 is
// type 0, the width at 0 and 1 is type 1, and the box at 20 and 21 is type 10.
TEST_F(AprinfoLoadObjects, CheckSections)
{
    // The 22 measures after the range (avg_width, sko_width, avg_level, ...,
    // box_mo, box_sko), NULL unless given by position.
    auto row = [](int id, int a, int b, std::map<int, std::wstring> measures)
    {
        std::wstring text = L"insert into apr_check_sections values (" + std::to_wstring(id) +
                            L", 1, " + Range(a, b);
        // count() is asked before the lookup because operator[] would insert an empty text for a
        // position not given and so spoil the statement. The map is taken by value for the same
        // reason: operator[] needs one that can be changed.
        for (int i = 0; i < 22; ++i)
            text += L", " + (measures.count(i) ? measures[i] : L"null");
        return text + L")";
    };
    WayDb track({
        Period(L"apr_check_sections"),
        // A width deviation without its mean, and the level.
        row(1, 150, 400, {{1, L"1.5"}, {2, L"2.5"}, {3, L"0.5"}}),
        // A width mean without its deviation, and the box.
        row(2, 1000, 1200, {{0, L"1521.5"}, {20, L"12"}, {21, L"1.25"}}),
        // Outside the section.
        row(3, 10, 100, {{0, L"1520"}, {1, L"1"}, {2, L"1"}, {3, L"1"}}),
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    for (int type = 0; type <= 10; ++type)
    {
        SCOPED_TRACE(type);
        const auto& list = apr.checkSections.at(type);
        // Rows 1 and 2 leave one record each in the types they feed. Row 3 has its measures too,
        // but its range 10-100 only touches the section's start, so types 0 and 1 still count one
        // record.
        size_t expected = type == 0 || type == 1 || type == 10 ? 1 : 0;
        ASSERT_EQ(list.GetCount(), expected);
        if (!expected)
            continue;
        const VAprinfoControlAreaRecord& r = list.GetItem(0);
        // The record found is the row itself. Unlike the norms, these lists get no filler pieces
        // around their rows, or the count would be above 1.
        EXPECT_TRUE(r.isThere);
        if (type == 0)
        {
            EXPECT_EQ(std::make_tuple(r.base, r.end, r.mo, r.sko),
                      std::make_tuple(150.0, 400.0, 2.5f, 0.5f));
        }
        else
        {
            // Row 2 gives both remaining records over the same range. The missing width deviation
            // reads 0, and the box keeps its pair 12 and 1.25.
            EXPECT_EQ(r.base, 1000);
            EXPECT_EQ(r.end, 1200);
            EXPECT_EQ(r.mo, type == 1 ? 1521.5f : 12.0f);
            EXPECT_EQ(r.sko, type == 1 ? 0.0f : 1.25f);
        }
    }
}

// The code is written as quoted text, since the load has to parse it. Code and name go into the
// statement unescaped, so they must not contain a single quote.
std::wstring Station(int id, const std::wstring& code, const std::wstring& name)
{
    return L"insert into adm_station values (" + std::to_wstring(id) + L", '" + code + L"', '" +
           name + L"')";
}
// The id is used twice, for the section row and for the station it refers to, so the first section
// belongs to station 1, the second to station 2 and so on.
std::wstring StationSection(int id, int a, int b, int axis)
{
    return L"insert into tpl_station_section values (" + std::to_wstring(id) + L", 1, " +
           std::to_wstring(id) + L", " + Range(a, b) + L", " + At(axis) + L")";
}

TEST_F(AprinfoLoadObjects, Stations)
{
    struct Pnt
    {
        double base, end;
        bool isThere;
        double axis;
        int32_t code;
        std::wstring name, nameReverse;
    };
    struct Case
    {
        const char* name;
        std::vector<std::tuple<int, int, int>> sections; // from, to, axis of A, B, ...
        // In the overlapping case station B loses its start to A and runs from 1600 instead of
        // 1500. Station C lies beyond the section and is still kept, so the stage before it runs
        // to 6000 and the closing stage is reversed: from 6500 back to 5000, axis (6500 + 5000) /
        // 2 = 5750.
        std::vector<Pnt> list;
    } cases[] = {
        {"one station",
         {{1000, 1500, 1200}},
         {{100, 1000, false, 550, 0, L"???? - A", L"A - ????"},
          {1000, 1500, true, 1200, 12, L"A", L"A"},
          {1500, 5000, false, 3250, 0, L"A - ????", L"???? - A"}}},
        {"touching stations",
         {{100, 1500, 800}, {1500, 2000, 1700}},
         {{100, 1500, true, 800, 12, L"A", L"A"},
          {1500, 2000, true, 1700, 13, L"B", L"B"},
          {2000, 5000, false, 3500, 0, L"B - ????", L"???? - B"}}},
        {"overlapping stations, the last one outside",
         {{1000, 1600, 1300}, {1500, 2000, 1700}, {6000, 6500, 6200}},
         {{100, 1000, false, 550, 0, L"???? - A", L"A - ????"},
          {1000, 1600, true, 1300, 12, L"A", L"A"},
          {1600, 2000, true, 1700, 13, L"B", L"B"},
          {2000, 6000, false, 4000, 0, L"B - C", L"C - B"},
          {6000, 6500, true, 6200, 14, L"C", L"C"},
          {6500, 5000, false, 5750, 0, L"C - ????", L"???? - C"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> rows = {Period(L"tpl_station_section"), Station(1, L"12Б", L"A"),
                                          Station(2, L" 13", L"B"), Station(3, L"+14", L"C")};
        int id = 1;
        for (auto [a, b, axis] : c.sections)
            rows.push_back(StationSection(id++, a, b, axis));
        WayDb track(rows);
        VAprinfo apr = LoadSteps(track);
        // This has to be an ASSERT: the loop below reads the loaded list by the indexes of the
        // expected one.
        ASSERT_EQ(apr.pntList.GetCount(), c.list.size());
        for (size_t i = 0; i < c.list.size(); ++i)
        {
            SCOPED_TRACE(i);
            const VAprinfoPntRecord& r = apr.pntList.GetItem(i);
            const Pnt& e = c.list[i];
            EXPECT_EQ(std::make_tuple(r.base, r.end, r.isThere, r.axis, r.code),
                      std::make_tuple(e.base, e.end, e.isThere, e.axis, e.code));
            EXPECT_EQ(r.name, e.name);
            EXPECT_EQ(r.nameReverse, e.nameReverse);
        }
    }

    // Without station sections the list stays empty; it does not become a single stage over the
    // whole section.
    WayDb none({Period(L"tpl_station_section")});
    EXPECT_TRUE(LoadSteps(none).pntList.Empty());
}

// A code that is not a number ends the load with the standard exception;
// the transaction is rolled back and nothing counts as loaded.
TEST_F(AprinfoLoadObjects, StationCodeThatIsNotANumber)
{
    struct Case
    {
        // The outcomes are those of the standard number parsing: a code that begins with a letter
        // has no number to read and gives invalid_argument, while 99999999999 is a number but
        // exceeds the 32-bit limit of 2147483647 and gives out_of_range.
        std::wstring code;
        bool outOfRange;
    } cases[] = {{L"Б12", false}, {L"", false}, {L"99999999999", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(dbtext::WideToUtf8(c.code));
        WayDb track({Period(L"tpl_station_section"), Station(1, c.code, L"A"),
                     StationSection(1, 1000, 1500, 1200)});
        // The object lives outside the lambda so that its state can still be examined after the
        // exception has left the load. The station section 1000-1500 lies within the section asked
        // for, so its code is reached.
        VAprinfo apr;
        auto load = [&] {
            apr.LoadFromDatabase(track.db, L"100", L"1", VWaySection({1, 0}, {2, 0}), Date2024);
        };
        // Both exception types derive from std::logic_error and neither from the other, so each
        // check accepts its own kind only.
        if (c.outOfRange)
            EXPECT_THROW(load(), std::out_of_range);
        else
            EXPECT_THROW(load(), std::invalid_argument);
        EXPECT_FALSE(apr.isLoaded);
        EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);
    }
}

// The table has 13 speed columns. Speeds are given by position as text, so "null" can be passed as
// well; a shorter vector is padded with null, and entries past the thirteenth are ignored.
std::wstring SpeedRow(int id, int a, int b, const std::vector<std::wstring>& speeds)
{
    std::wstring row =
        L"insert into apr_speed values (" + std::to_wstring(id) + L", 1, 1, " + Range(a, b);
    for (size_t i = 0; i < 13; ++i)
        row += L", " + (i < speeds.size() ? speeds[i] : L"null");
    return row + L")";
}

TEST_F(AprinfoLoadObjects, Speeds)
{
    // The values 10, 20, ..., 130 are all different, so a speed found under a category names the
    // column it came from.
    std::vector<std::wstring> every;
    for (int i = 1; i <= 13; ++i)
        every.push_back(std::to_wstring(i * 10));
    // Row 1 puts a zero in the second column and NULL in the third, row 2 a negative number in the
    // first: all three must read as no speed. The 250 and 300 would not fit a signed and an
    // unsigned byte respectively.
    WayDb track({
        Period(L"apr_speed"),
        SpeedRow(1, 100, 2000, {L"80", L"0", L"null", L"250"}),
        SpeedRow(2, 2000, 3000,
                 {L"-5", L"null", L"null", L"null", L"null", L"null", L"null", L"null", L"null",
                  L"null", L"null", L"null", L"300"}),
        SpeedRow(3, 3000, 5000, every),
        // Outside the section, and reversed inside it: neither is a fault.
        SpeedRow(4, 6000, 6500, {L"40"}),
        SpeedRow(5, 4500, 4000, {L"30"}),
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_FALSE(apr.error) << dbtext::WideToUtf8(apr.message);
    EXPECT_EQ(apr.speedStatus, 1);

    auto at = [&](double x) { return apr.GetSpeeds(x); };
    VSpeeds first = at(1000);
    EXPECT_EQ(int(first.GetSpeed(0)), 80);
    EXPECT_EQ(int(first.GetSpeed(4)), 250);
    // Category 1 had the zero and category 2 the NULL; category 3 has no column at all, which is
    // why the 250 of the fourth column is found under category 4.
    for (VTrainCategory category : {1, 2, 3})
        EXPECT_FALSE(first.HasSpeed(category)) << category;

    VSpeeds second = at(2500);
    EXPECT_EQ(int(second.GetSpeed(13)), 300);
    EXPECT_FALSE(second.HasSpeed(0));

    // 3500 is inside row 3 and clear of the reversed row, which lies between 4000 and 4500, so the
    // answer comes from one row.
    VSpeeds all = at(3500);
    // Column i (speed i + 1) feeds these categories; none feeds category 3.
    const VTrainCategory categories[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Columns 0 to 2 keep their number as category, and from column 3 on the category is one
    // higher: column 3 with 40 feeds category 4, column 12 with 130 feeds category 13.
    for (size_t column = 0; column < 13; ++column)
        EXPECT_EQ(int(all.GetSpeed(categories[column])), int(column + 1) * 10) << column;
    EXPECT_FALSE(all.HasSpeed(3));

    // The reversed row is kept as read, the outside one is not.
    bool reversed = false;
    for (const VAprinfoSpeedRecord& r : apr.speedList)
    {
        EXPECT_LT(r.base, 6000);
        reversed = reversed || (r.base == 4500 && r.end == 4000);
    }
    EXPECT_TRUE(reversed);
}

TEST_F(AprinfoLoadObjects, NoSpeeds)
{
    // No rows at all: the line of the empty list and nothing else.
    {
        // The only row lies at 6000-6500, beyond the section, which counts the same as no row.
        WayDb track({Period(L"apr_speed"), SpeedRow(1, 6000, 6500, {L"40"})});
        VAprinfo apr = LoadSteps(track);
        // An empty speed list is an error in itself, even though the statement ran; the other
        // lists may be empty without setting the flag.
        EXPECT_TRUE(apr.error);
        EXPECT_EQ(apr.speedStatus, 1);
        EXPECT_EQ(apr.message, NoSpeeds);
        EXPECT_TRUE(apr.speedList.Empty());
    }
    // A failed call after another failed step: the line goes first.
    WayDb track({L"insert into enu_norma_diameter values (1, 36)", Period(L"apr_boltslot"),
                 L"insert into apr_boltslot values (1, 1, 1, " + Range(100, 5000) + L")"});
    // Two steps are broken at once. The width norms run before the speeds, so their message is
    // already there when the speed step adds its own.
    track.Execute({L"drop table apr_norma_width", L"drop procedure GET_SPEEDS_SECTIONS"});
    track.Reattach();
    VAprinfo apr = LoadSteps(track);
    EXPECT_TRUE(apr.error);
    EXPECT_EQ(apr.speedStatus, 1);
    // The line of the empty list is put in front of the whole message, ahead of the width failure
    // that was reported earlier.
    const std::wstring head = L"Отсутствуют скорости по приказу: список пуст\nОшибка БД: " +
                              StatementText("norma_width") + L"\n\n";
    EXPECT_EQ(apr.message.substr(0, head.size()), head);
    // The failure of the speed statement itself keeps its place further on, so it is searched for
    // instead of being compared at a fixed position.
    EXPECT_NE(apr.message.find(L"Ошибка БД: " + StatementText("speeds") + L"\n\n"),
              std::wstring::npos);
    // The later steps ran.
    EXPECT_EQ(Pieces(apr.holeList), (std::vector<Piece>{{100, 5000, 36}}));
}

TEST_F(AprinfoLoadObjects, BridgesAndTunnels)
{
    // 20, 80, 30 and 150 m inside, two reaching past the ends of the section.
    const std::vector<std::pair<int, int>> structures = {{50, 300},    {1000, 1020}, {2000, 2080},
                                                         {2300, 2330}, {3000, 3150}, {4900, 5100}};
    // In a piece 0 is plain way, 1 the structure and 2 its approach, whose reach depends on the
    // length. The 20 m one has none, the 80 m one starts its approach 200 m ahead at 1800, and the
    // 150 m one ends its own 500 m behind at 3650. Approaches that meet are joined, so 2330-3000
    // is one piece. The structures crossing an end of the section are left out whole, not cut.
    const std::vector<Piece> merged = {{100, 1000, 0},  {1000, 1020, 1}, {1020, 1800, 0},
                                       {1800, 2000, 2}, {2000, 2080, 1}, {2080, 2300, 2},
                                       {2300, 2330, 1}, {2330, 3000, 2}, {3000, 3150, 1},
                                       {3150, 3650, 2}, {3650, 5000, 0}};
    std::vector<std::wstring> rows = {Period(L"bld_bridge_section"), Period(L"bld_tunnel_section")};
    int id = 1;
    for (auto [a, b] : structures)
    {
        // Both tables get the same rows, and both lists are expected to match: bridges and tunnels
        // follow the same rules.
        std::wstring values = std::to_wstring(id++) + L", 1, 'Мост', " + Range(a, b) + L")";
        rows.push_back(L"insert into bld_bridge_section values (" + values);
        rows.push_back(L"insert into bld_tunnel_section values (" + values);
    }
    WayDb track(rows);
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(Pieces(apr.bridgeList), merged);
    EXPECT_EQ(Pieces(apr.tonnelList), merged);

    // Only structures outside: the section is one piece without one.
    WayDb outside(
        {Period(L"bld_bridge_section"),
         L"insert into bld_bridge_section values (1, 1, 'Мост', " + Range(50, 300) + L")"});
    // The difference matters to callers: a row that was read but dropped leaves one filler over
    // the whole section, while a table without rows leaves the list empty.
    VAprinfo apr2 = LoadSteps(outside);
    EXPECT_EQ(Pieces(apr2.bridgeList), (std::vector<Piece>{{100, 5000, 0}}));
    EXPECT_TRUE(apr2.tonnelList.Empty());
}

TEST_F(AprinfoLoadObjects, PointObjects)
{
    auto crossing = [](int id, int a, int b, const std::wstring& side)
    {
        return L"insert into apr_crossings values (" + std::to_wstring(id) + L", 1, 'П" +
               std::to_wstring(id) + L"', " + side + L", " + Range(a, b) + L")";
    };
    auto joint = [](int id, int x)
    {
        return L"insert into apr_insulated_joint values (" + std::to_wstring(id) + L", 1, " +
               At(x) + L")";
    };
    // Joints at 100 and 5000 are taken and those at 99 and 5001 are not, so both ends belong to
    // the section. A crossing is judged by its middle: 4995-5005 has it at 5000 and is taken,
    // 5000-5020 has it at 5010 and is dropped, although it starts inside.
    WayDb track({
        Period(L"apr_insulated_joint"),
        Period(L"apr_profmarks"),
        Period(L"apr_crossings"),
        joint(1, 99),
        joint(2, 100),
        joint(3, 2500),
        joint(4, 5000),
        joint(5, 5001),
        L"insert into apr_profmarks values (1, 1, 152.4, " + At(1000) + L")",
        L"insert into apr_profmarks values (2, 1, 150.9, " + At(6000) + L")",
        L"insert into apr_profmarks values (3, 1, null, " + At(2000) + L")",
        crossing(1, 2000, 2010, L"-1"),
        crossing(2, 3000, 3020, L"2"),
        crossing(3, 4000, 4004, L"null"),
        crossing(4, 4995, 5005, L"1"),
        crossing(5, 5000, 5020, L"1"),
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);

    std::vector<double> joints;
    for (const VAprinfoBasicLabel& j : apr.insJointList)
        joints.push_back(j.coord);
    EXPECT_EQ(joints, (std::vector<double>{100, 2500, 5000}));

    ASSERT_EQ(apr.profList.GetCount(), 2u);
    EXPECT_EQ(apr.profList.GetItem(0).coord, 1000);
    // The literal is a float because 152.4 has no exact binary form: the double 152.4 and the
    // float 152.4f are not equal.
    EXPECT_EQ(apr.profList.GetItem(0).value, 152.4f);
    EXPECT_EQ(apr.profList.GetItem(1).coord, 2000);
    // A mark with a NULL value is still a mark; it keeps its coordinate and reads 0.
    EXPECT_EQ(apr.profList.GetItem(1).value, 0.0f);

    // A crossing has its middle as coordinate and its range as length: 2000-2010 gives 2005 and
    // 10. The side is reduced to its sign, so 2 becomes 1, and NULL becomes 0.
    struct Expected
    {
        double coord, len;
        int32_t side;
        std::wstring name;
    } crossings[] = {
        {2005, 10, -1, L"П1"}, {3010, 20, 1, L"П2"}, {4002, 4, 0, L"П3"}, {5000, 10, 1, L"П4"}};
    ASSERT_EQ(apr.crossingList.GetCount(), std::size(crossings));
    for (size_t i = 0; i < std::size(crossings); ++i)
    {
        const VAprinfoCrossing& c = apr.crossingList.GetItem(i);
        EXPECT_EQ(std::make_tuple(c.coord, c.len, c.side),
                  std::make_tuple(crossings[i].coord, crossings[i].len, crossings[i].side));
        EXPECT_EQ(c.name, crossings[i].name);
    }
}

TEST_F(AprinfoLoadObjects, Switches)
{
    // The mark's length and kind are of a type no field reader takes: the
    // load must not touch them.
    WayDb track({
        L"alter table enu_cross_mark drop len",
        L"alter table enu_cross_mark drop itype",
        L"alter table enu_cross_mark add len boolean",
        L"alter table enu_cross_mark add itype boolean",
    });
    // The altered columns must be in place before the mark is inserted, since the row gives them
    // the values true and false.
    track.Reattach();
    track.Execute({
        L"insert into enu_cross_mark values (1, '1/11', true, false)",
        Period(L"tpl_switch"),
        // Taken by point and range.
        L"insert into tpl_switch values (11, 1, " + At(1000) + L", 1, -1, '1', 1, 1)",
        // Point inside, its range wholly beyond the end: dropped.
        L"insert into tpl_switch values (12, 1, " + At(4999) + L", 0, 1, '2', 1, 1)",
        // Point beyond the end, its range reaching in: taken.
        L"insert into tpl_switch values (13, 1, " + At(5020) + L", -1, 1, '3', 1, 1)",
        // Wholly before the start.
        L"insert into tpl_switch values (14, 1, " + At(20) + L", 1, 1, '4', 1, 1)",
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    ASSERT_EQ(apr.switchList.GetCount(), 2u);
    // The last two arguments show where the data meets: "1/11" is the name of the cross mark the
    // switch row refers to, and 11 is the id of the switch row.
    EXPECT_EQ(apr.switchList.GetItem(0), VAprinfoSwitchRecord(1, -1, 1000, L"1", L"1/11", 11));
    EXPECT_EQ(apr.switchList.GetItem(1), VAprinfoSwitchRecord(-1, 1, 5020, L"3", L"1/11", 13));
    EXPECT_TRUE(apr.switchList.GetItem(1).isThere);
    // The switch has its point at 5020, and its range runs back more than 20 m into the section.
    // The range decides whether a switch is taken, so a record may have its coordinate outside the
    // section.
    EXPECT_LT(apr.switchList.GetItem(1).base, 5000);
}

// Side -1 goes to the left list and 1 to the right one; rows with 0 or NULL go to neither. The
// lists are filled separately, so 1000-2000 on the left and 1500-2500 on the right overlap without
// cutting each other.
TEST_F(AprinfoLoadObjects, LongRails)
{
    auto rail = [](int id, const std::wstring& side, const std::wstring& num, int a, int b)
    {
        return L"insert into apr_long_rails values (" + std::to_wstring(id) + L", 1, " + side +
               L", '" + num + L"', " + Range(a, b) + L")";
    };
    struct Rail
    {
        double base, end;
        bool isThere;
        std::wstring num;
        bool operator==(const Rail&) const = default;
    };
    // The records are reduced to the fields that can be compared, and on the way each one is
    // checked to carry no labels, fillers included.
    auto rails = [](const VAprinfoParameter<VAprinfoWobRecord>& list)
    {
        std::vector<Rail> out;
        for (const VAprinfoWobRecord& r : list)
        {
            EXPECT_TRUE(r.labels.empty());
            out.push_back({r.base, r.end, r.isThere, r.num});
        }
        return out;
    };
    {
        WayDb track({Period(L"apr_long_rails"), rail(1, L"-1", L"12", 1000, 2000),
                     rail(2, L"1", L"13", 1500, 2500), rail(3, L"0", L"14", 3000, 3500),
                     rail(4, L"null", L"15", 3600, 3800), rail(5, L"-1", L"16", 6000, 7000)});
        VAprinfo apr = LoadSteps(track);
        EXPECT_EQ(rails(apr.wobLeftList), (std::vector<Rail>{{100, 1000, false, L""},
                                                             {1000, 2000, true, L"12"},
                                                             {2000, 5000, false, L""}}));
        EXPECT_EQ(rails(apr.wobRightList), (std::vector<Rail>{{100, 1500, false, L""},
                                                              {1500, 2500, true, L"13"},
                                                              {2500, 5000, false, L""}}));
    }
    {
        WayDb track({Period(L"apr_long_rails"), rail(1, L"-1", L"12", 1000, 2000)});
        VAprinfo apr = LoadSteps(track);
        EXPECT_EQ(apr.wobLeftList.GetCount(), 3u);
        // The single row is on the left, and nothing is filled on the right: a side without rows
        // stays empty even when the other side has some.
        EXPECT_TRUE(apr.wobRightList.Empty());
    }
    {
        WayDb track({Period(L"apr_long_rails")});
        VAprinfo apr = LoadSteps(track);
        EXPECT_TRUE(apr.wobLeftList.Empty());
        EXPECT_TRUE(apr.wobRightList.Empty());
    }
}

TEST_F(AprinfoLoadObjects, SleepersStraightSideAndBoltHoles)
{
    auto range = [](const wchar_t* table, int id, const std::wstring& value, int a, int b)
    {
        return std::wstring(L"insert into ") + table + L" values (" + std::to_wstring(id) +
               L", 1, " + value + L", " + Range(a, b) + L")";
    };
    WayDb track({
        Period(L"apr_crosstie"),
        Period(L"apr_straight_side"),
        Period(L"apr_boltslot"),
        L"insert into enu_norma_diameter values (1, 36)",
        L"insert into enu_norma_diameter values (2, 32)",
        range(L"apr_crosstie", 1, L"1", 100, 1000),
        range(L"apr_crosstie", 2, L"3", 1000, 2000),
        range(L"apr_crosstie", 3, L"4", 2000, 3000),
        range(L"apr_crosstie", 4, L"17", 3000, 4000),
        range(L"apr_crosstie", 5, L"2", 4000, 4500),
        range(L"apr_crosstie", 6, L"1", 6000, 7000),
        range(L"apr_straight_side", 1, L"-1", 1200, 1400),
        range(L"apr_boltslot", 1, L"2", 2000, 3000),
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);

    // The stored number is translated and also kept in value_original: 1 stays 1, 3 and 4 become
    // 2, 17 becomes 3 and 2 becomes 0. The filler at 4500-5000 holds 2 in both fields, so an
    // original of 2 does not mean the same value in a loaded row and in a filler.
    std::vector<std::tuple<double, double, int, int>> sleepers;
    for (const VAprinfoSpalaRecord& r : apr.spalaList)
        sleepers.emplace_back(r.base, r.end, r.value, r.value_original);
    EXPECT_EQ(sleepers, (std::vector<std::tuple<double, double, int, int>>{{100, 1000, 1, 1},
                                                                           {1000, 2000, 2, 3},
                                                                           {2000, 3000, 2, 4},
                                                                           {3000, 4000, 3, 17},
                                                                           {4000, 4500, 0, 2},
                                                                           {4500, 5000, 2, 2}}));
    // The straight side is filled with 1 around the row of -1. The bolt holes hold diameters, not
    // norm ids: norm 2 appears as 32, with 36 as the filler.
    EXPECT_EQ(Pieces(apr.threadStraightList),
              (std::vector<Piece>{{100, 1200, 1}, {1200, 1400, -1}, {1400, 5000, 1}}));
    EXPECT_EQ(Pieces(apr.holeList),
              (std::vector<Piece>{{100, 2000, 36}, {2000, 3000, 32}, {3000, 5000, 36}}));

    WayDb none({Period(L"apr_crosstie"), Period(L"apr_straight_side"), Period(L"apr_boltslot")});
    VAprinfo empty = LoadSteps(none);
    EXPECT_TRUE(empty.spalaList.Empty());
    EXPECT_TRUE(empty.threadStraightList.Empty());
    EXPECT_TRUE(empty.holeList.Empty());
}
} // namespace
} // namespace trackdb
