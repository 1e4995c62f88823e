// Loading the a-priori information of a way from the track database: the
// frame of the load, the km list, and the answers to bad input.
#include "calclib/tests/trackdb/fixture.h"
#include "calclib/tests/trackdb/statements.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"
#include "dblib/ib_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace trackdb
{
namespace
{
// Kilometres 3 to 9 lie well inside the 30 km test way, so a load that kept just the requested
// part would be told apart from one that takes the whole way.
const VWaySection Middle({3, 0}, {9, 0});
const std::wstring NotFound = L"Направление/путь отсутствуют в базе";

// Direction and way are passed as text. The result is the loader's own answer: false when no way
// was loaded, true even if a later statement failed, so tests check apr.error separately.
bool Load(VAprinfo& apr, VIBDatabase& db, const VWaySection& section = Middle,
          const std::wstring& direction = L"12001", const std::wstring& way = L"1")
{
    return apr.LoadFromDatabase(db, direction, way, section, Date2024);
}

// Looks a km up by its number, not by its position in the list. The reference points into apr, so
// apr has to outlive it.
const VAprinfoKmRecord& Km(const VAprinfo& apr, int32_t km)
{
    size_t i = apr.FindKmIndex(km);
    // A missing km ends the test with its number in the message instead of indexing the list with
    // BAD_INDEX.
    if (i == BAD_INDEX)
        throw std::runtime_error("no km " + std::to_string(km));
    return apr.kmList.GetItem(i);
}

class AprinfoLoad : public ::testing::Test
{
protected:
    // The instruction is set outside the VAprinfo object and one test below changes it, so it is
    // set again before each test.
    void SetUp() override { SetInstruction(L"ЦП-617"); }
};

TEST_F(AprinfoLoad, SyntheticWay)
{
    TestDb track;
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db));
    EXPECT_TRUE(apr.isLoaded);
    EXPECT_FALSE(apr.error);
    // The loader has to close each transaction it opens. Later tests repeat this check after a
    // refused load and after an exception.
    EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);

    // The whole way, not the requested part of it.
    EXPECT_EQ(apr.section, VWaySection({1, 1}, {30, 500}));
    EXPECT_EQ(apr.dirCode, L"12001");
    EXPECT_EQ(apr.dirName, L"Синегорск - Краснолесье");
    EXPECT_EQ(apr.wayName, L"1");
    EXPECT_EQ(apr.dirType, 1);
    // Road 28 has two codes; the first row's stays.
    EXPECT_EQ(apr.forsatWayCode,
              (std::map<std::wstring, std::wstring>{{L"28", L"100001"}, {L"51", L"200001"}}));
    EXPECT_EQ(apr.dateComp.IsoDateTimeW(), L"2024-01-20 14:30:00");
    EXPECT_EQ(apr.dateRide.IsoDateW(), L"2024-03-05");
    EXPECT_EQ(apr.dateMakeinfo.IsoDateW(), L"2024-03-05");
    EXPECT_EQ(apr.defaultKmLength, 1000);
    EXPECT_EQ(apr.mode, L"База данных ОРТЕКС-5");

    // Kms 1..29 and the 500 m of km 30; km 5 long, km 12 short.
    ASSERT_EQ(apr.kmList.GetCount(), 30u);
    // A km's base is the previous base plus the previous length, starting from 1001 for km 1. Km 5
    // starts at 5001 and is 1250 m long, so km 6 starts at 6251 instead of 6001.
    EXPECT_EQ(Km(apr, 1).base, 1001);
    EXPECT_EQ(Km(apr, 5).base, 5001);
    EXPECT_EQ(Km(apr, 5).len, 1250);
    EXPECT_EQ(Km(apr, 6).base, 6251);
    EXPECT_EQ(Km(apr, 12).len, 849);
    // The end is one past the last metre and equals the next base: km 12 starts at 12251, and
    // 12251 + 849 = 13100.
    EXPECT_EQ(Km(apr, 12).end, 13100);
    EXPECT_EQ(Km(apr, 30).len, 500);
    EXPECT_EQ(apr.absCoordBase, 1001);
    // Here the end is the last metre itself. Km 30 starts at 13100 + 17 * 1000 = 30100 and has 500
    // m, hence 30100 + 499.
    EXPECT_EQ(apr.absCoordEnd, 30100 + 499);
    // Irregular pickets: the short last picket joins its neighbour.
    ASSERT_EQ(Km(apr, 12).pk.size(), 8u);
    // 849 m would leave 49 m after eight full pickets, so there are seven of 100 m and a last one
    // of 149 m. Likewise km 5 has eleven of 100 m and one of 150 m.
    EXPECT_EQ(Km(apr, 12).pk.back().len, 149);
    ASSERT_EQ(Km(apr, 5).pk.size(), 12u);
    EXPECT_EQ(Km(apr, 5).pk.back().len, 150);

    // Nothing failed; the coverage text names the 400-m gap of the speeds
    // at km 14, the divisions cover the way.
    EXPECT_EQ(apr.message,
              L"Отсутствуют скорости по приказу на участке:\n14 км 1 м - 14 км 400 м\n\n");
}

TEST_F(AprinfoLoad, RequestedSectionSelectsTheWay)
{
    TestDb track;
    // The way runs from 1 km 1 m to 30 km 500 m. A request has to share some length with it; a
    // common end point is not enough. The order of the two ends of the request does not matter.
    struct Case
    {
        VWaySection section;
        bool found;
    } cases[] = {
        {VWaySection({9, 0}, {3, 0}), true},      // reversed
        {VWaySection({30, 400}, {40, 0}), true},  // overlaps the end
        {VWaySection({30, 500}, {40, 0}), false}, // touches the end
        {VWaySection({0, 0}, {1, 1}), false},     // touches the start
    };
    for (const Case& c : cases)
    {
        // A new object for each case, so no flag or message is carried over from the case before.
        VAprinfo apr;
        EXPECT_EQ(Load(apr, track.db, c.section), c.found);
        EXPECT_EQ(apr.error, !c.found);
        EXPECT_EQ(apr.isLoaded, c.found);
        // The text is compared just for refused requests, because a successful load leaves its
        // coverage text in the same field.
        if (!c.found)
            EXPECT_EQ(apr.message, NotFound);
        EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);
    }
}

TEST_F(AprinfoLoad, ModeWithTheInstructionFlag)
{
    TestDb track;
    // Replaces the value from SetUp and has to come before the load, which writes the mode text.
    SetInstruction(L"ЦДИ-436/р");
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db));
    EXPECT_EQ(apr.mode, L"База данных ОРТЕКС-5 (ЦДИ-436/р)");
}

TEST_F(AprinfoLoad, DefaultKmLengthFromTheDatabase)
{
    TestDb track;
    track.Execute({L"update srv_options set default_km_length = 990"});
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db));
    EXPECT_EQ(apr.defaultKmLength, 990);
    // Km 2 has no non-standard length of its own, so it takes the default from the database, 990 m
    // instead of 1000.
    EXPECT_EQ(Km(apr, 2).len, 990);
}

// The km-list cases, each in a fresh database holding one way and at most
// one non-standard km.
TEST_F(AprinfoLoad, KmList)
{
    // This local type hides the Km() helper inside the test, so the records below are reached by
    // index.
    struct Km
    {
        int32_t km;
        float start, len;
        double base, end;
    };
    // Where the stated length differs from the one given by start and end, the stated one is used
    // and the row is logged: 1 to 1000 with length 1100 gives an end of 11001 + 1100 = 12101.
    // Start 0 is read as 1 when the end is not 0, so 0 to 1200 gives 1199 m and no log line. With
    // both at 0 the start stays 0.
    struct Case
    {
        const char* name;
        // An end at metre 0 adds no record for that km: {12, 0} stops after km 11, while {12, 300}
        // adds a km 12 of 300 m.
        VWayCoord end;
        std::optional<std::array<int, 4>> nst; // km, start, end, len
        std::vector<Km> kms;
        // The expected line at log level 1; an empty text means that no such line may appear.
        std::wstring log;
    } cases[] = {
        {"regular kms",
         {12, 0},
         {},
         {{10, 1, 1000, 10001, 11001}, {11, 1, 1000, 11001, 12001}},
         L""},
        {"a last partial km",
         {12, 300},
         {},
         {{10, 1, 1000, 10001, 11001}, {11, 1, 1000, 11001, 12001}, {12, 1, 300, 12001, 12301}},
         L""},
        {"start 0 read as 1",
         {12, 0},
         std::array<int, 4>{11, 0, 1200, 1199},
         {{10, 1, 1000, 10001, 11001}, {11, 1, 1199, 11001, 12200}},
         L""},
        {"stated length wins",
         {12, 0},
         std::array<int, 4>{11, 1, 1000, 1100},
         {{10, 1, 1000, 10001, 11001}, {11, 1, 1100, 11001, 12101}},
         L"км 11; start 1; end 1000; len 1100"},
        {"km outside the section",
         {12, 0},
         std::array<int, 4>{20, 1, 1100, 1100},
         {{10, 1, 1000, 10001, 11001}, {11, 1, 1000, 11001, 12001}},
         L""},
        {"start and end 0",
         {12, 0},
         std::array<int, 4>{11, 0, 0, 0},
         {{10, 1, 1000, 10001, 11001}, {11, 0, 0, 11001, 11001}},
         L""},
        {"start and end 0 with a length",
         {12, 0},
         std::array<int, 4>{11, 0, 0, 5},
         {{10, 1, 1000, 10001, 11001}, {11, 0, 5, 11001, 11006}},
         L"км 11; start 0; end 0; len 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows below use id 1 throughout, which works because each case starts from its own
        // empty database.
        TestDb track(EmptyTemplate());
        std::vector<std::wstring> fill = {
            L"insert into adm_direction values (1, 100, 'Тестовое', 2)",
            L"insert into adm_way values (1, 1, '1')",
            L"insert into tpl_dist_section_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into tpl_dist_section values (1, 1, 1, 10, 1, " + std::to_wstring(c.end.km) +
                L", " + std::to_wstring(c.end.m) + L")",
            L"insert into tpl_nst_km_period values (1, 1, '2020-01-01', '2099-12-31')",
            // Speeds over the whole way, so that nothing is missing.
            L"insert into apr_speed_period values (1, 1, '2020-01-01', '2099-12-31')",
            L"insert into apr_speed (id, apr_speed_period_id, instruction, start_km, start_m, "
            L"end_km, end_m, speed1) values (1, 1, 1, 10, 1, " +
                std::to_wstring(c.end.km) + L", " + std::to_wstring(c.end.m) + L", 100)"};
        if (c.nst)
            fill.push_back(L"insert into tpl_nst_km values (1, 1, " + std::to_wstring((*c.nst)[0]) +
                           L", " + std::to_wstring((*c.nst)[1]) + L", " +
                           std::to_wstring((*c.nst)[2]) + L", " + std::to_wstring((*c.nst)[3]) +
                           L")");
        track.Execute(fill);
        // Created after the filling and before the load, so that it is in place when the loader
        // writes its lines.
        LogLines log;
        VAprinfo apr;
        ASSERT_TRUE(
            apr.LoadFromDatabase(track.db, L"100", L"1", VWaySection({10, 1}, c.end), Date2024));
        EXPECT_FALSE(apr.error) << apr.message;
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(apr.kmList.GetCount(), c.kms.size());
        for (size_t i = 0; i < c.kms.size(); ++i)
        {
            const VAprinfoKmRecord& r = apr.kmList.GetItem(i);
            EXPECT_EQ(r.km, c.kms[i].km);
            EXPECT_EQ(r.start_m, c.kms[i].start);
            EXPECT_EQ(r.len, c.kms[i].len);
            EXPECT_EQ(r.base, c.kms[i].base);
            EXPECT_EQ(r.end, c.kms[i].end);
        }
        std::vector<std::wstring> errors = log.Level(1);
        EXPECT_EQ(errors,
                  c.log.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.log});
        EXPECT_EQ(apr.absCoordBase, c.kms.front().base);
    }
}

TEST_F(AprinfoLoad, FailedStatementIsReportedAndTheLoadGoesOn)
{
    // The coverage text is taken from a load of the undamaged database, so the test need not
    // repeat it and can demand that the failure text follows it unchanged.
    std::wstring coverage;
    {
        TestDb intact;
        VAprinfo apr;
        ASSERT_TRUE(Load(apr, intact.db));
        coverage = apr.message;
    }
    TestDb track;
    track.Execute({L"drop table adm_forsat_code"});
    // Tests that change tables or procedures reattach before loading; those that change just row
    // values do not.
    track.Reattach();
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db));
    // error and isLoaded are both true here: error says that something was reported, not that the
    // load was given up.
    EXPECT_TRUE(apr.error);
    EXPECT_TRUE(apr.isLoaded);
    EXPECT_TRUE(apr.forsatWayCode.empty());
    // Later steps ran.
    EXPECT_EQ(apr.dateComp.IsoDateW(), L"2024-01-20");
    EXPECT_EQ(apr.kmList.GetCount(), 30u);

    // The message is the coverage text, the failed statement, a blank line and the server's text.
    // Index 2 has to stay the statement that reads adm_forsat_code, so reordering Statements()
    // breaks this test.
    const std::wstring head = coverage + L"Ошибка БД: " + Statements()[2].text + L"\n\n";
    // Guarantees at least two characters of server text, which the substr() and back() calls below
    // need.
    ASSERT_GT(apr.message.size(), head.size() + 1);
    EXPECT_EQ(apr.message.substr(0, head.size()), head);
    std::wstring server = apr.message.substr(head.size());
    EXPECT_EQ(server.back(), L'\n');
    // Firebird stores unquoted names in upper case, so the table is looked for that way although
    // it was dropped in lower case.
    EXPECT_NE(server.find(L"ADM_FORSAT_CODE"), std::wstring::npos) << server.c_str();
    // The server's text, then one line feed.
    EXPECT_NE(server.substr(0, server.size() - 1).back(), L'\n');
}

TEST_F(AprinfoLoad, NoConnection)
{
    VIBDatabase db;
    VAprinfo apr;
    // Set beforehand to show that the load clears it. A missing connection returns false with
    // error false, unlike a way that is not found, which sets error.
    apr.error = true;
    EXPECT_FALSE(Load(apr, db));
    EXPECT_EQ(apr.message, L"Отсутствует соединение с БД");
    EXPECT_FALSE(apr.error);
    EXPECT_FALSE(apr.isLoaded);
}

TEST_F(AprinfoLoad, CodesFromOutsideNeverChangeAStatement)
{
    TestDb track;
    // Each text would change the condition if it were pasted into the SQL: "1 or 1=1" would hold
    // for every row. Taken as a plain value it matches no direction or way, so the answer is the
    // ordinary "not found".
    struct Case
    {
        std::wstring direction, way;
    } cases[] = {
        {L"1 or 1=1", L"1"},
        {L"12001'--", L"1"},
        {L"12001", L"2' or '1'='1"},
        {L"12001", L"1' --"},
    };
    for (const Case& c : cases)
    {
        VAprinfo apr;
        EXPECT_FALSE(Load(apr, track.db, Middle, c.direction, c.way));
        EXPECT_EQ(apr.message, NotFound);
        EXPECT_TRUE(apr.error);
        EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);
    }
    // The same database still loads way 2 by its proper code, so the refusals above come from the
    // codes and not from the data.
    VAprinfo apr;
    EXPECT_TRUE(Load(apr, track.db, Middle, L"12001", L"2"));
    EXPECT_EQ(apr.section, VWaySection({1, 1}, {11, 0}));
}

TEST_F(AprinfoLoad, RowReaderThatRaisesReachesTheCaller)
{
    TestDb track;
    // The procedure goes first because Firebird refuses to drop a column that a procedure still
    // uses. The column then comes back with the same name but as a boolean.
    track.Execute({L"drop procedure GET_SPEEDS_SECTIONS", L"alter table tpl_nst_km drop len",
                   L"alter table tpl_nst_km add len boolean"});
    // A separate call after the column change, giving the rows a real boolean value instead of
    // null.
    track.Execute({L"update tpl_nst_km set len = true"});
    track.Reattach();
    VAprinfo apr;
    try
    {
        // Unlike a failed statement, which ends up in apr.message, an exception from reading a row
        // leaves the load altogether.
        Load(apr, track.db);
        ADD_FAILURE() << "no exception";
    }
    catch (const VException& e)
    {
        // rfind() with position 0 tests just the beginning, so further text after this sentence is
        // accepted.
        EXPECT_EQ(e.GetText().rfind(L"Тип данных не поддерживается.", 0), 0u)
            << dbtext::WideToUtf8(e.GetText());
    }
    EXPECT_FALSE(apr.isLoaded);
    EXPECT_EQ(track.db.GetOpenTransactionCount(), 0u);
}

TEST_F(AprinfoLoad, LastDateProcedureWithoutRows)
{
    TestDb track;
    // The name and the parameters stay, so the loader's call remains valid, but a body without
    // suspend gives a select no row.
    track.Execute({L"alter procedure get_last_date_comp (way_id integer) "
                   L"returns (date_comp timestamp) as begin end"});
    track.Reattach();
    LogLines log;
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db));
    // The date keeps its default value, the load still succeeds, and the only trace is one line at
    // level 2.
    EXPECT_EQ(apr.dateComp, VDateTime());
    EXPECT_EQ(log.Level(2),
              std::vector<std::wstring>{L"Некорректный результат функции GET_LAST_DATE_COMP()"});
}

TEST_F(AprinfoLoad, WayWithoutMeasuredRidesHasNoComparisonDate)
{
    TestDb track;
    VAprinfo apr;
    ASSERT_TRUE(Load(apr, track.db, Middle, L"12001", L"2"));
    EXPECT_EQ(apr.dateComp, VDateTime());
}

TEST(AddCheckSectionValues, NullMeanAddsNothingNullDeviationReadsZero)
{
    TestDb track;
    VIBTransaction t;
    track.db.StartTransaction(t);
    VIBDataHandlerParameter h;
    // One row with columns 0 to 3 holding null, 2.5, 1.5 and null; the cases choose their mean and
    // deviation by these indexes.
    track.db.ExecuteQuery(t,
                          L"select cast(null as double precision), cast(2.5 as double precision), "
                          L"cast(1.5 as double precision), cast(null as double precision) "
                          L"from rdb$database",
                          h);
    track.db.CommitTransaction(t);

    struct Case
    {
        size_t mean, deviation;
        bool added;
        float mo, sko;
    } cases[] = {
        {0, 1, false, 0, 0}, {0, 3, false, 0, 0}, {1, 3, true, 2.5f, 0}, {1, 2, true, 2.5f, 1.5f}};
    for (const Case& c : cases)
    {
        VAprinfo apr;
        VAprinfoControlAreaRecord record;
        record.base = 10;
        record.end = 20;
        record.isThere = true;
        AddCheckSectionValues(record, apr.checkSections, 4, h, 0, c.mean, c.deviation);
        // The list for key 4 is there even when nothing was added, so at() works for both
        // outcomes.
        ASSERT_EQ(apr.checkSections.at(4).GetCount(), c.added ? 1u : 0u);
        if (!c.added)
            continue;
        const VAprinfoControlAreaRecord& r = apr.checkSections.at(4).GetItem(0);
        EXPECT_EQ(r.mo, c.mo);
        EXPECT_EQ(r.sko, c.sko);
        EXPECT_EQ(r.base, 10);
        EXPECT_TRUE(r.isThere);
        EXPECT_FALSE(apr.checkSections.at(4).isDefault);
    }
    VAprinfo apr;
    VAprinfoControlAreaRecord record;
    try
    {
        // The mean in column 1 is not null, so there is a value to add, but the map has no key 11.
        // The call has to raise and not create a new list.
        AddCheckSectionValues(record, apr.checkSections, 11, h, 0, 1, 2);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
}
} // namespace
} // namespace trackdb
