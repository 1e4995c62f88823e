// Loading repairs, rail types and fastenings, joint sections, traffic, way
// and line classes and GNSS labels over the small test way.
#include "calclib/tests/trackdb/way_fixture.h"

#include "calclib/trackdb/load.h"
#include "calclib/trackdb/load_objects.h"
#include "dblib/ib_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

namespace trackdb
{
namespace
{
// The instruction is chosen before each test, so these loads do not depend on what an earlier test
// in the same process has set.
class AprinfoLoadRails : public ::testing::Test
{
protected:
    void SetUp() override { SetInstruction(L"ЦП-617"); }
};

// Holds the fields of a repair record that the tests compare. Dates are kept as ISO text, which
// makes the expected lists readable and lets a missing date be an empty text.
struct Repair
{
    double base, end;
    bool isThere;
    std::wstring start, type;
    bool operator==(const Repair&) const = default;
};
// Lets GoogleTest print a repair in a failed comparison; the child process of the tuning tests
// writes its differences with it too. Wide text is converted to UTF-8 because the stream is a
// narrow one.
std::ostream& operator<<(std::ostream& out, const Repair& r)
{
    return out << "[" << r.base << ", " << r.end << "] " << r.isThere << " "
               << dbtext::WideToUtf8(r.start) << " " << dbtext::WideToUtf8(r.type);
}
std::vector<Repair> Repairs(const VAprinfo& apr)
{
    std::vector<Repair> out;
    // Fillers have no start date, so emptiness is tested first and gives an empty text in place of
    // a formatted date.
    for (const VAprinfoRepairRecord& r : apr.repairList)
        out.push_back({r.base, r.end, r.isThere,
                       r.start_date.IsEmpty() ? L"" : r.start_date.IsoDateW(), r.type_descr});
    return out;
}

// The one date is written into both date columns. The type must be an id from RepairTypes for the
// description to be found.
std::wstring Project(int id, int type, const std::wstring& start, int a, int b)
{
    return L"insert into repair_project values (" + std::to_wstring(id) + L", 1, " +
           std::to_wstring(type) + L", '" + start + L"', '" + start + L"', " + Range(a, b) + L")";
}

const std::vector<std::wstring> RepairTypes = {
    L"insert into enu_repair_type values (1, 'Капитальный ремонт')",
    L"insert into enu_repair_type values (2, 'Средний ремонт')"};

// Projects of 2019 over [1100, 1900] and [1050, 1400] and of 2021 over
// [1500, 2200]: the newer one overlaps only the first.
const std::vector<std::wstring> OverlappedProjects = {Project(1, 1, L"2019-04-01", 1100, 1900),
                                                      Project(2, 1, L"2019-04-01", 1050, 1400),
                                                      Project(3, 2, L"2021-05-01", 1500, 2200)};
// Must stay below RepairTypes and OverlappedProjects: globals of one source file are initialized
// from top to bottom, and this one reads both.
const std::vector<std::wstring> Overlapped = With(RepairTypes, OverlappedProjects);
// When every project is taken, the one that starts first keeps its range and the next is cut to
// begin where it ends. 1100-1900 becomes 1400-1900 after 1050-1400, and the project of 2021 begins
// at 1900 instead of 1500, although it is newer.
const std::vector<Repair> OverlappedFromSections = {
    {100, 1050, false, L"", L""},
    {1050, 1400, true, L"2019-04-01", L"Капитальный ремонт"},
    {1400, 1900, true, L"2019-04-01", L"Капитальный ремонт"},
    {1900, 2200, true, L"2021-05-01", L"Средний ремонт"},
    {2200, 5000, false, L"", L""}};
// Here the project over 1100-1900 is left out whole, because the newer one from 1500 overlaps it.
// Its part before 1500 is not saved, so 1400-1500 turns into a filler, while the newer project
// keeps its full range.
const std::vector<Repair> OverlappedNewest = {
    {100, 1050, false, L"", L""},
    {1050, 1400, true, L"2019-04-01", L"Капитальный ремонт"},
    {1400, 1500, false, L"", L""},
    {1500, 2200, true, L"2021-05-01", L"Средний ремонт"},
    {2200, 5000, false, L"", L""}};

// Every new step writes its statement as kept in the statement table; a
// statement that cannot run leaves one message, sets error and leaves its
// list empty.
TEST_F(AprinfoLoadRails, StatementsAsWrittenAndTheirFailure)
{
    // Repairs have two statements behind one function, chosen by its second argument, so they are
    // wrapped in lambdas and tested as two entries.
    ExpectEachStepReportsItsFailedStatement({
        {"repairs_sections", [](auto& c) { LoadRepairs(c, true); },
         [](auto& a) { return a.repairList.Empty(); }},
        {"repairs_projects", [](auto& c) { LoadRepairs(c, false); },
         [](auto& a) { return a.repairList.Empty(); }},
        {"rail_types", LoadRailTypeStep, [](auto& a) { return a.railsType.Empty(); }},
        {"rail_fastenings", LoadRailFasteningStep, [](auto& a) { return a.railsBrace.Empty(); }},
        {"joint_sections", LoadJointSectionStep, [](auto& a) { return a.chamJointList.Empty(); }},
        {"traffic", LoadTrafficStep, [](auto& a) { return a.trafficList.Empty(); }},
        {"way_class", LoadWayClassStep, [](auto& a) { return a.wayClassList.Empty(); }},
        {"line_classes", LoadLineClassStep, [](auto& a) { return a.lineClassList.Empty(); }},
        {"gnss", LoadGnssStep, [](auto& a) { return a.gnssList.Empty(); }},
    });
}

TEST_F(AprinfoLoadRails, RepairChain)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> rows;
        // An empty newest stands for the same chain as fromSections, so only the case whose two
        // results differ has to write out both.
        std::vector<Repair> fromSections, newest;
    } cases[] = {
        {"one repair",
         {Project(1, 1, L"2020-06-01", 2000, 3000)},
         {{100, 2000, false, L"", L""},
          {2000, 3000, true, L"2020-06-01", L"Капитальный ремонт"},
          {3000, 5000, false, L"", L""}},
         {}},
        {"touching repairs",
         {Project(1, 1, L"2020-06-01", 2000, 3000), Project(2, 2, L"2020-06-01", 3000, 4000)},
         {{100, 2000, false, L"", L""},
          {2000, 3000, true, L"2020-06-01", L"Капитальный ремонт"},
          {3000, 4000, true, L"2020-06-01", L"Средний ремонт"},
          {4000, 5000, false, L"", L""}},
         {}},
        {"overlapping repairs of one date",
         {Project(1, 1, L"2020-06-01", 2000, 3000), Project(2, 2, L"2020-06-01", 2500, 4000)},
         {{100, 2000, false, L"", L""},
          {2000, 3000, true, L"2020-06-01", L"Капитальный ремонт"},
          {3000, 4000, true, L"2020-06-01", L"Средний ремонт"},
          {4000, 5000, false, L"", L""}},
         {}},
        {"a repair from the section's start",
         {Project(1, 1, L"2020-06-01", 100, 3000)},
         {{100, 3000, true, L"2020-06-01", L"Капитальный ремонт"}, {3000, 5000, false, L"", L""}},
         {}},
        {"a newer project overlapping an older one", OverlappedProjects, OverlappedFromSections,
         OverlappedNewest},
        {"no repairs", {}, {}, {}},
    };
    // The cases are taken by non-const reference because a missing newest chain is filled in
    // below.
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WayDb track(With(RepairTypes, c.rows));
        // The first form takes every project; the second keeps only what no
        // newer project overlaps, which changes nothing without overlaps.
        if (c.newest.empty())
            c.newest = c.fromSections;
        for (bool fromSections : {true, false})
        {
            // Each form gets a new run with its own lists over the same database. Only the repair
            // step is called, so the message is expected to be fully empty here, without the line
            // about missing speeds that LoadSteps leaves.
            StepRun run(track);
            LoadRepairs(*run.context, fromSections);
            EXPECT_EQ(run.apr.message, L"");
            EXPECT_EQ(Repairs(run.apr), fromSections ? c.fromSections : c.newest) << fromSections;
        }
    }
}

TEST_F(AprinfoLoadRails, RepairWithoutItsProjectHasZeroDates)
{
    WayDb track(RepairTypes);
    // The procedure is replaced by one that always returns repair 99, for which no project row
    // exists. This gives a repair with a range but nothing to look its details up from.
    track.Execute({L"alter procedure get_repair_sections (way_id integer) "
                   L"returns (repair_id integer, start_km integer, start_m double precision, "
                   L"end_km integer, end_m double precision) as begin "
                   L"repair_id = 99; start_km = 2; start_m = 0; end_km = 2; end_m = 500; suspend; "
                   L"end"});
    track.Reattach();
    StepRun run(track);
    LoadRepairs(*run.context, true);
    // The repair is kept and gets a filler on each side, so it is the middle one of three records.
    ASSERT_EQ(run.apr.repairList.GetCount(), 3u);
    const VAprinfoRepairRecord& r = run.apr.repairList.GetItem(1);
    EXPECT_TRUE(r.isThere);
    // The procedure gives km 2 metre 0, yet the expected start is 2001 and not 2000: a start at
    // metre 0 comes out as metre 1. The end at metre 500 is taken as it is.
    EXPECT_EQ(r.base, 2001);
    EXPECT_EQ(r.end, 2500);
    // The details that come from the project fall back to empty dates, type 0 and an empty
    // description. Code that reads a repair with isThere set cannot rely on a start date being
    // present.
    EXPECT_EQ(r.start_date, VDateTime());
    EXPECT_EQ(r.end_date, VDateTime());
    EXPECT_EQ(r.type_id, 0);
    EXPECT_EQ(r.type_descr, L"");
}

// The tuning value is read once per process, so each setting runs in a
// process of its own (the death-test child is started afresh); the child
// reads ".debug" from a configuration folder of its own.
void RepairsWithTuningFile(const char* line, const std::vector<Repair>& expected)
{
    namespace fs = std::filesystem;
    TempDir home;
    const fs::path config = fs::path(home.File("")) / "Kolvet3" / "config";
    fs::create_directories(config);
    // The stream is a temporary, closed at the end of this statement, so the line is on disk
    // before the load looks for it.
    std::ofstream(config / ".debug") << line << "\n";
    // Has to come before the first read of the tuning value: once read, the value stays for the
    // life of the process. The last argument replaces a value inherited from the parent.
    setenv("USERPROFILE", home.File("").c_str(), 1);
    bool ok = false;
    {
        // The inner block ends the run and closes the database before the process exits, since
        // std::_Exit runs no destructors.
        WayDb track(Overlapped);
        StepRun run(track);
        // The step is called without saying which form to use, unlike LoadRepairs in the tests
        // above, so the choice must come from the tuning file.
        LoadRepairStep(*run.context);
        ok = Repairs(run.apr) == expected;
        if (!ok)
            for (const Repair& r : Repairs(run.apr))
                std::cerr << r << "\n";
    }
    // std::_Exit does not promise to flush C streams, so pending output is written out first. The
    // result reaches the parent only as the exit code: 0 when the repairs match, 1 when they do
    // not.
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

TEST(AprinfoLoadRepairTuning, OldRepairsTakeEveryProject)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code alone decides, and the empty pattern accepts whatever the child prints. A
    // value of 1 selects the form that takes every project.
    EXPECT_EXIT(RepairsWithTuningFile("LOAD_OLD_REPAIRS = 1", OverlappedFromSections),
                ::testing::ExitedWithCode(0), "");
}

TEST(AprinfoLoadRepairTuning, NewRepairsKeepTheNewestProject)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With 0 the step uses the form that drops a project overlapped by a newer one, so the same
    // rows give the other chain.
    EXPECT_EXIT(RepairsWithTuningFile("LOAD_OLD_REPAIRS = 0", OverlappedNewest),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(AprinfoLoadRails, RailTypesAndFastenings)
{
    WayDb track({
        L"insert into enu_rails_type values (1, 'р65', 75)",
        L"insert into enu_rails_type values (2, 'р50', 72)",
        L"insert into enu_brace_type values (1, 'К2')",
        L"insert into enu_brace_type values (2, 'АРС')",
        Period(L"apr_rails_sections"),
        Period(L"apr_rails_brace"),
        L"insert into apr_rails_sections values (1, 1, 2, " + Range(1000, 2000) + L")",
        L"insert into apr_rails_sections values (2, 1, 2, " + Range(6000, 7000) + L")",
        L"insert into apr_rails_brace values (1, 1, 2, " + Range(3000, 4000) + L")",
        L"insert into apr_rails_brace values (2, 1, 2, " + Range(10, 100) + L")",
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    // All three pieces carry 2, the fillers as well as the row, so this comparison proves the
    // ranges but cannot tell a loaded rail from a filler.
    EXPECT_EQ(Pieces(apr.railsType), (std::vector<Piece>{{100, 1000, 2}, {1000, 2000, 2}, {2000, 5000, 2}}));
    // Description and head make the difference visible: the row refers to type 2 and gets р50 with
    // 72 from the table, while the fillers are р65 with 75, which the table lists under id 1.
    std::vector<std::tuple<std::wstring, int>> rails;
    for (const VAprinfoRailRecord& r : apr.railsType)
        rails.emplace_back(r.descr, r.head);
    EXPECT_EQ(rails, (std::vector<std::tuple<std::wstring, int>>{
                         {L"р65", 75}, {L"р50", 72}, {L"р65", 75}}));
    // The fillers are of type 1 here, so the loaded row stands out. The second row, 10-100, only
    // touches the start of the section and is not taken.
    EXPECT_EQ(Pieces(apr.railsBrace), (std::vector<Piece>{{100, 3000, 1}, {3000, 4000, 2}, {4000, 5000, 1}}));
    std::vector<std::wstring> braces;
    for (const VAprinfoIndexDescrRecord& r : apr.railsBrace)
        braces.push_back(r.descr);
    EXPECT_EQ(braces, (std::vector<std::wstring>{L"К2", L"АРС", L"К2"}));

    // Without rows both lists stay empty for the default filling.
    WayDb none({});
    VAprinfo empty = LoadSteps(none);
    EXPECT_TRUE(empty.railsType.Empty());
    EXPECT_TRUE(empty.railsBrace.Empty());
}

// Unlike stations or repairs, a row that starts inside the one before it is dropped and not cut.
// So is a row that ends past the section: 4500-5500 leaves nothing, not even its part up to 5000.
TEST_F(AprinfoLoadRails, JointSections)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> rows;
        // A piece of value 0 goes before each kept row even when it has no length: a row from 100
        // gives 100-100 first, and touching rows have 2000-2000 between them. Code walking this
        // list must accept pieces whose ends are equal.
        std::vector<Piece> chain;
    } cases[] = {
        {"a row starting inside the one before is dropped",
         {{1000, 2000}, {1500, 3000}},
         {{100, 1000, 0}, {1000, 2000, 3}, {2000, 5000, 0}}},
        {"a row at the section's start",
         {{100, 600}},
         {{100, 100, 0}, {100, 600, 3}, {600, 5000, 0}}},
        {"a row ending after the section is dropped",
         {{1000, 2000}, {4500, 5500}},
         {{100, 1000, 0}, {1000, 2000, 3}, {2000, 5000, 0}}},
        {"touching rows", {{1000, 2000}, {2000, 2500}},
         {{100, 1000, 0}, {1000, 2000, 3}, {2000, 2000, 0}, {2000, 2500, 3}, {2500, 5000, 0}}},
        {"no rows", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> rows = {Period(L"apr_cham_joint")};
        int id = 1;
        for (auto [a, b] : c.rows)
            rows.push_back(L"insert into apr_cham_joint values (" + std::to_wstring(id++) +
                           L", 1, " + Range(a, b) + L")");
        WayDb track(rows);
        VAprinfo apr = LoadSteps(track);
        EXPECT_EQ(apr.message, NoSpeeds);
        EXPECT_EQ(Pieces(apr.chamJointList), c.chain);
    }
}

// Traffic and way-class rows enter their lists whatever their place; the
// builder then fills the gaps inside the section.
TEST_F(AprinfoLoadRails, TrafficAndWayClassWithoutSectionTest)
{
    // Each table has one row inside the section and one at 6000-7000, wholly beyond it.
    WayDb track({
        Period(L"apr_traffic"),
        Period(L"apr_wayclass"),
        L"insert into apr_traffic values (1, 1, " + Range(1000, 2000) + L", 45.5)",
        L"insert into apr_traffic values (2, 1, " + Range(6000, 7000) + L", 12.25)",
        L"insert into apr_wayclass values (1, 1, " + Range(1000, 2000) + L", 3)",
        L"insert into apr_wayclass values (2, 1, " + Range(6000, 7000) + L", 4)",
    });
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    // The loads 45.5 and 12.25 have exact binary forms, so comparing doubles for equality holds
    // here.
    std::vector<std::tuple<double, double, double>> traffic;
    for (const VAprinfoTrafficRecord& r : apr.trafficList)
        traffic.emplace_back(r.base, r.end, r.traffic);
    // The last record is clamped to the section's end by the builder.
    EXPECT_EQ(traffic, (std::vector<std::tuple<double, double, double>>{
                           {100, 1000, 0}, {1000, 2000, 45.5}, {2000, 6000, 0}, {6000, 5000, 12.25}}));
    // The row at 6000-7000 stays and only its end is moved to 5000, which leaves 6000-5000 with
    // the end before the start, and the filler ahead of it runs past the section to 6000. Users of
    // these lists cannot assume that base is below end.
    EXPECT_EQ(Pieces(apr.wayClassList),
              (std::vector<Piece>{{100, 1000, 0}, {1000, 2000, 3}, {2000, 6000, 0}, {6000, 5000, 4}}));
}

// Holds the ids and the three names of a line class, so that one comparison shows which lookups
// found their row.
struct LineClass
{
    double base, end;
    int cls, spec;
    std::wstring name, specName, specShort;
    bool operator==(const LineClass&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LineClass& l)
{
    return out << "[" << l.base << ", " << l.end << "] " << l.cls << " " << l.spec << " "
               << dbtext::WideToUtf8(l.name) << "|" << dbtext::WideToUtf8(l.specName) << "|"
               << dbtext::WideToUtf8(l.specShort);
}
std::vector<LineClass> LineClasses(const VAprinfo& apr)
{
    std::vector<LineClass> out;
    for (const VAprinfoLineClassRecord& r : apr.lineClassList)
        out.push_back({r.base, r.end, r.value_line_class, r.value_line_spec, r.descr_line_class,
                       r.descr_line_spec, r.descr_line_spec_short});
    return out;
}

// A way with four line-class rows: one with both names, one whose class has
// no name row and whose special line has two, one with NULL ids and one
// outside the section. The special lines lose their key for the double row.
class LineClassDb : public WayDb
{
public:
    // The base class creates the way and the line-class rows first; the table of special lines is
    // replaced only afterwards, in the body.
    LineClassDb()
        : WayDb({L"insert into enu_lineclass values (1, 'Первый класс')",
                 L"insert into apr_lineclass values (1, 1, 1, 1, " + Range(500, 1000) + L")",
                 L"insert into apr_lineclass values (2, 1, 7, 2, " + Range(1000, 2000) + L")",
                 L"insert into apr_lineclass values (3, 1, null, null, " + Range(2000, 3000) +
                     L")",
                 L"insert into apr_lineclass values (4, 1, 1, 1, " + Range(6000, 7000) + L")"})
    {
        Execute({L"drop table enu_special_lines"});
        // The new table has no key on id, which is what lets two rows with id 2 be stored.
        Execute({L"create table enu_special_lines (id integer, name varchar(100), "
                 L"s_name varchar(20))"});
        Reattach();
        Execute({L"insert into enu_special_lines values (1, 'Скоростная линия', 'СК')",
                 L"insert into enu_special_lines values (2, 'Особая', 'ОС')",
                 L"insert into enu_special_lines values (2, 'Особая вторая', 'О2')"});
    }
};

TEST_F(AprinfoLoadRails, LineClassNames)
{
    LineClassDb track;
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    // The row outside the section is kept and the builder clamps the last
    // record to the section's end.
    EXPECT_EQ(LineClasses(apr),
              (std::vector<LineClass>{
                  {100, 500, 0, 0, L"", L"", L""},
                  {500, 1000, 1, 1, L"Первый класс", L"Скоростная линия", L"СК"},
                  {1000, 2000, 7, 2, L"", L"", L""},
                  {2000, 3000, 0, 0, L"", L"", L""},
                  {3000, 6000, 0, 0, L"", L"", L""},
                  {6000, 5000, 1, 1, L"Первый класс", L"Скоростная линия", L"СК"}}));
}

// Each failed lookup is its own message with its statement; the rows stay.
TEST_F(AprinfoLoadRails, FailedLineClassLookups)
{
    LineClassDb track;
    // Both name tables go, so each lookup fails, while the statement that reads the line classes
    // themselves still works.
    track.Execute({L"drop table enu_lineclass"});
    track.Execute({L"drop table enu_special_lines"});
    track.Reattach();
    VAprinfo apr = LoadSteps(track);
    EXPECT_TRUE(apr.error);
    // Four rows and two fillers, at 100-500 and 3000-6000: a failed lookup costs the record its
    // names, not its place in the list.
    ASSERT_EQ(apr.lineClassList.GetCount(), 6u);
    // Joining the three texts makes one check enough, as the result is empty only if each part is.
    for (const VAprinfoLineClassRecord& r : apr.lineClassList)
        EXPECT_EQ(r.descr_line_class + r.descr_line_spec + r.descr_line_spec_short, L"");
    std::vector<std::wstring> statements;
    size_t at = 0;
    while ((at = apr.message.find(L"Ошибка БД: ", at)) != std::wstring::npos)
    {
        // 11 is the length of the prefix just found, so the position moves to the start of the
        // statement, which runs up to the blank line. The next search goes on from there.
        at += 11;
        statements.push_back(apr.message.substr(at, apr.message.find(L"\n\n", at) - at));
    }
    // Each row makes two lookups, the class first and then the special line: 4 rows give 8
    // statements. Ids read from NULL are looked up as 0, and id 1 is asked for again by the fourth
    // row, so results are not reused. The two fillers cause no lookup.
    EXPECT_EQ(statements, (std::vector<std::wstring>{
                              L"select name from enu_lineclass where id = 1",
                              L"select name, s_name from enu_special_lines where id = 1",
                              L"select name from enu_lineclass where id = 7",
                              L"select name, s_name from enu_special_lines where id = 2",
                              L"select name from enu_lineclass where id = 0",
                              L"select name, s_name from enu_special_lines where id = 0",
                              L"select name from enu_lineclass where id = 1",
                              L"select name, s_name from enu_special_lines where id = 1"}));
    // The line about the missing speeds is at the head of the message, ahead of the lookup
    // failures.
    EXPECT_EQ(apr.message.substr(0, NoSpeeds.size()), NoSpeeds);
}

// The rows are inserted as 3500, 6500, 1200 and 50 and must come out sorted by place. Labels are
// not limited to the section: 50 lies before its start and 6500 after its end, and both are kept.
TEST_F(AprinfoLoadRails, GnssLabelsInKmAndMetreOrder)
{
    WayDb track({Period(L"apr_gnss"),
                 L"insert into apr_gnss values (1, 1, " + At(3500) + L", 55.5, 37.5, 150)",
                 L"insert into apr_gnss values (2, 1, " + At(6500) + L", 55.9, 37.9, 160)",
                 L"insert into apr_gnss values (3, 1, " + At(1200) + L", 55.1, 37.1, 140.5)",
                 L"insert into apr_gnss values (4, 1, 0, 50, 55.0, 37.0, 130)"});
    VAprinfo apr = LoadSteps(track);
    EXPECT_EQ(apr.message, NoSpeeds);
    std::vector<std::tuple<double, double, double, double>> labels;
    for (const VAprinfoGNSSLabel& l : apr.gnssList)
        labels.emplace_back(l.coord, l.latitude, l.longitude, l.altitude);
    EXPECT_EQ(labels, (std::vector<std::tuple<double, double, double, double>>{
                          {50, 55.0, 37.0, 130},
                          {1200, 55.1, 37.1, 140.5},
                          {3500, 55.5, 37.5, 150},
                          {6500, 55.9, 37.9, 160}}));
}
} // namespace
} // namespace trackdb
