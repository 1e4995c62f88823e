// The track database of our own: the scripts under isql-fb and the tool, the
// loaders' statements against it, and its speed procedure against the km
// list of the loader.
#include "calclib/tests/trackdb/fixture.h"
#include "calclib/tests/trackdb/statements.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/trackdb/load.h"
#include "dblib/ib_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace trackdb
{
namespace
{
// Runs one query and gives a line per row, with "|" after every field, the last one included: a
// single column holding 1 reads "1|". The classic locale keeps numbers free of local separators,
// so the lines compare equal on any machine.
std::vector<std::wstring> Rows(VIBDatabase& db, const std::wstring& sql)
{
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, sql, h);
    // The rows are read from h after the commit; the handler keeps them without the transaction.
    db.CommitTransaction(t);
    std::vector<std::wstring> rows;
    for (size_t r = 0; r < h.GetRowCount(); ++r)
    {
        std::wstring line;
        for (size_t c = 0; c < h.GetColumnCount(); ++c)
            line += GetFieldWString(h.GetField(r, c), std::locale::classic()) + L"|";
        rows.push_back(line);
    }
    return rows;
}

// Tables with their columns and types, procedures with their parameters,
// generators, and every table's row count.
std::vector<std::wstring> Describe(VIBDatabase& db)
{
    // System tables are left out, and the order is by table and column position, so two databases
    // can be compared line by line. A missing character set becomes -1 to keep it apart from set
    // 0, and a missing null flag counts as 0.
    std::vector<std::wstring> out = Rows(
        db, L"select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), rf.rdb$field_position, "
            L"f.rdb$field_type, f.rdb$field_length, coalesce(f.rdb$character_set_id, -1), "
            L"coalesce(rf.rdb$null_flag, 0) "
            L"from rdb$relation_fields rf "
            L"inner join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
            L"inner join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            L"where coalesce(r.rdb$system_flag, 0) = 0 order by 1, 3");
    // The inner join lists a procedure through its parameters, so one without parameters gives no
    // line, and procedure bodies are not compared.
    for (const std::wstring& line :
         Rows(db, L"select trim(p.rdb$procedure_name), trim(pp.rdb$parameter_name), "
                  L"pp.rdb$parameter_type, pp.rdb$parameter_number, f.rdb$field_type "
                  L"from rdb$procedures p "
                  L"inner join rdb$procedure_parameters pp on pp.rdb$procedure_name = "
                  L"p.rdb$procedure_name "
                  L"inner join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
                  L"where coalesce(p.rdb$system_flag, 0) = 0 order by 1, 3, 4"))
        out.push_back(L"procedure " + line);
    for (const std::wstring& line : Rows(db, L"select trim(rdb$generator_name) from rdb$generators "
                                             L"where coalesce(rdb$system_flag, 0) = 0 order by 1"))
        out.push_back(L"generator " + line);
    // Collects one select per table, joined by union all, so that all the counts come from a
    // single query.
    std::wstring counts;
    for (const std::wstring& table : Rows(db, L"select trim(rdb$relation_name) from rdb$relations "
                                              L"where coalesce(rdb$system_flag, 0) = 0 order by 1"))
    {
        // Cuts off the "|" that Rows() puts after the field, leaving the bare table name for the
        // SQL.
        std::wstring name = table.substr(0, table.size() - 1);
        counts += (counts.empty() ? L"" : L" union all ") + std::wstring(L"select '") + name +
                  L"', count(*) from " + name;
    }
    for (const std::wstring& line : Rows(db, counts))
        out.push_back(L"rows " + line);
    return out;
}

TEST(TrackDatabase, IsqlRunsTheScriptsUnchangedToTheSameDatabase)
{
    TempDir dir;
    std::string path = dir.File("isql.fdb");
    std::string create = dir.File("create.sql");
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before isql reads it.
    std::ofstream(create) << "create database '" << path
                          << "' user 'SYSDBA' password 'masterkey' "
                             "default character set WIN1251;\n";
    RunIsql("", create);
    const std::string folder = std::string(SOURCE_ROOT) + "/calclib/trackdb/";
    // The scripts run one after another into the same database file, so each one builds on what
    // the earlier ones left there.
    for (const char* script : {"schema.sql", "procedures.sql", "fill.sql"})
    {
        std::string output = RunIsql(path, folder + script);
        // isql prints nothing for a script that succeeds, so any output at all counts as a
        // failure, and the script's name is shown with it.
        EXPECT_EQ(output, "") << script;
    }

    TestDb tool;
    VIBDatabase isql;
    isql.Attach("", path.c_str(), "SYSDBA", "masterkey", VIBDatabase::SV_3, true);
    ASSERT_TRUE(isql.IsConnected());
    std::vector<std::wstring> fromTool = Describe(tool.db);
    std::vector<std::wstring> fromIsql = Describe(isql);
    // Without this, two empty descriptions would also compare equal and the test would pass on
    // nothing.
    EXPECT_GT(fromTool.size(), 600u);
    EXPECT_EQ(fromTool, fromIsql);
}

TEST(TrackDatabase, EveryLoaderStatementReturnsRows)
{
    TestDb track;
    for (const Statement& s : Statements())
    {
        SCOPED_TRACE(s.name);
        std::vector<std::wstring> rows;
        // A statement that the server refuses is recorded under its name and the loop goes on, so
        // one run shows all the failing statements. The continue skips the check for rows, which
        // would report the same failure twice.
        try
        {
            rows = Rows(track.db, s.text);
        }
        catch (const VException& e)
        {
            ADD_FAILURE() << dbtext::WideToUtf8(e.GetFullText());
            continue;
        }
        // An empty result fails too: the test data has to hold at least one matching row for each
        // statement.
        EXPECT_FALSE(rows.empty());
    }
    // The ride start's probe finds the one way over km 3 to 9.
    for (const Statement& s : Statements())
        if (std::string(s.name) == "way_probe")
            EXPECT_EQ(Rows(track.db, s.text), std::vector<std::wstring>{L"1|"});
}

TEST(TrackDatabase, StationCodeIsText)
{
    TestDb track;
    // A code with a letter could not be stored in a numeric column, so reading it back unchanged
    // shows that the column holds text.
    track.Execute({L"update adm_station set code = 'A12' where id = 3"});
    EXPECT_EQ(Rows(track.db, L"select code from adm_station where id = 3"),
              std::vector<std::wstring>{L"A12|"});
}

TEST(TrackDatabase, SpeedSectionEndsFollowTheKmListOfTheLoader)
{
    TestDb track;
    SetInstruction(L"ЦП-617");
    VAprinfo apr;
    // std::tm counts months from 0 and years from 1900, so 5, 2, 124 is 5 March 2024, the same day
    // that the procedure calls below use.
    ASSERT_TRUE(apr.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({1, 0}, {30, 500}),
                                     VDateTime(std::tm{0, 0, 0, 5, 2, 124})));

    VIBTransaction t;
    track.db.StartTransaction(t);
    VIBDataHandlerParameter rows, procedure, set436;
    // Raw km and metre positions from the table. They are matched with the procedure's rows by
    // position, so both results have to come in the same order.
    track.db.ExecuteQuery(t,
                          L"select t.start_km, t.start_m, t.end_km, t.end_m from apr_speed t "
                          L"inner join apr_speed_period p on t.apr_speed_period_id = p.id "
                          L"where " +
                              F + L" and t.instruction = 1 order by t.start_km, t.start_m",
                          rows);
    track.db.ExecuteQuery(
        t, L"select speed1, start_abs, end_abs from GET_SPEEDS_SECTIONS(1, 1, '2024-03-05')",
        procedure);
    track.db.ExecuteQuery(
        t, L"select speed1, start_abs, end_abs from GET_SPEEDS_SECTIONS(1, 0, '2024-03-05')",
        set436);
    track.db.CommitTransaction(t);

    // The loop reads both results with the same row number, so a different count has to stop the
    // test here.
    ASSERT_EQ(rows.GetRowCount(), procedure.GetRowCount());
    ASSERT_GE(rows.GetRowCount(), 4u);
    // Points inside the two irregular kms. Counting 1000 m for every km would be 250 m off after
    // km 5 and, with the short km 12 taking back 151 m, 99 m off after it.
    const double km5 = apr.GetAbsCoord(VWayCoord(5, 500));
    const double km12 = apr.GetAbsCoord(VWayCoord(12, 500));
    bool acrossLong = false, acrossShort = false;
    for (size_t r = 0; r < rows.GetRowCount(); ++r)
    {
        double start = apr.GetAbsCoord(ReadWayCoord(rows, r, 0, 1));
        double end = apr.GetAbsCoord(ReadWayCoord(rows, r, 2, 3));
        // The loader's km list turns the table's positions into absolute ones, and the procedure
        // has to reach the same values by its own calculation, to within a thousandth.
        EXPECT_NEAR(GetFieldDouble(procedure.GetField(r, 1)), start, 1e-3) << r;
        EXPECT_NEAR(GetFieldDouble(procedure.GetField(r, 2)), end, 1e-3) << r;
        // Notes whether some section starts before the irregular km and ends beyond the start of
        // the next one. Without such a row, the comparison above could pass with the irregular
        // lengths ignored.
        acrossLong = acrossLong || (start < km5 && km5 < end && end > apr.GetAbsCoord({6, 0}));
        acrossShort = acrossShort || (start < km12 && km12 < end && end > apr.GetAbsCoord({13, 0}));
    }
    EXPECT_TRUE(acrossLong);
    EXPECT_TRUE(acrossShort);
    // The instruction digit chooses the other set.
    ASSERT_GT(set436.GetRowCount(), 0u);
    // The two calls differ only in their second argument: 1 gives a first speed of 120 and 0 gives
    // 110.
    EXPECT_EQ(GetFieldInt(procedure.GetField(0, 0)), 120);
    EXPECT_EQ(GetFieldInt(set436.GetField(0, 0)), 110);
}
} // namespace
} // namespace trackdb
