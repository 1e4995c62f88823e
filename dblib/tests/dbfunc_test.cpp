/*
 * Tests the queries that tell whether a database is due for backup or checking, and also its
 * identity, single-value reads and SQL quoting. The fixture creates a new embedded database with
 * three small service tables for each of its tests, and Schema rewrites the srv_version row so
 * that one test can step through several versions. Dates are computed by the engine from
 * current_date, so the expected ages don't depend on the day of the run.
 */
#include "db_fixture.h"
#include "dblib/dbfunc.h"

#include <climits>

using namespace dbtest;

namespace
{
class ServiceQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.File("s.fdb");
        CreateDatabase(path);
        AttachEmbedded(db, path);
        Run(L"create table srv_version (id integer, version integer, last_backup timestamp,"
            L" last_check timestamp, date_comp timestamp)");
        Run(L"create table srv_backup (id integer, time_backup timestamp)");
        Run(L"create table srv_db_info (db_id integer)");
    }

    // Commits each statement in a transaction of its own: a new table can be used only after the
    // commit, and the functions under test receive just the connection, not this transaction.
    void Run(const std::wstring& sql, const VIBValues& values = {})
    {
        VIBTransaction t;
        db.StartTransaction(t);
        if (values.empty())
            db.ExecuteCommand(t, sql);
        else
            db.ExecuteCommand(t, sql, values);
        db.CommitTransaction(t);
    }

    // The schema as of a version: one srv_version row, backed up and checked
    // the given numbers of days ago (-1: never), compiled 20 days ago.
    void Schema(int version, int backupDaysAgo, const std::wstring& lastCheck)
    {
        Run(L"delete from srv_version");
        Run(L"insert into srv_version values (1, ?, " + Ago(backupDaysAgo) + L", " + lastCheck +
                L", " + Ago(20) + L")",
            VIBValues{int64_t(version)});
    }

    // Gives an SQL expression, not a date. Adding 0.5 to a timestamp moves it half a day: on the
    // 20th, Ago(5) is noon of the 15th.
    static std::wstring Ago(int days)
    {
        if (days < 0)
            return L"null";
        // Noon of that day.
        return L"dateadd(-" + std::to_wstring(days) +
               L" day to cast(current_date as timestamp)) + 0.5";
    }

    TempDir dir;
    std::string path;
    VIBDatabase db;
};
} // namespace

TEST_F(ServiceQueryTest, BackupAgeByVersion)
{
    // At version 593 the age of 100 days is still returned, but no backup is reported due, even
    // with a limit of -1000.
    Schema(593, 100, L"null");
    EXPECT_EQ(GetDatabaseVersion(db), 593u);
    EXPECT_EQ(GetDaysSinceBackup(db), 100);
    EXPECT_FALSE(IsBackupDue(db, 7));
    EXPECT_FALSE(IsBackupDue(db, -1000));

    // From 594 the limit applies, and the age must exceed it: 10 days is due at 7 but not at 10.
    Schema(594, 10, L"null");
    EXPECT_TRUE(IsBackupDue(db, 7));
    EXPECT_FALSE(IsBackupDue(db, 10));

    // From 606 the age comes from srv_backup, its newest row.
    Schema(606, 100, L"null");
    // The row from 5 days ago decides the result; the older row and the last_backup of 100 days
    // ago don't count.
    Run(L"insert into srv_backup values (1, " + Ago(30) + L")");
    Run(L"insert into srv_backup values (2, " + Ago(5) + L")");
    // Counted from the start of tomorrow (current_date + 0.5 rounds up).
    EXPECT_EQ(GetDaysSinceBackup(db), 6);
    EXPECT_TRUE(IsBackupDue(db, 5));
    EXPECT_FALSE(IsBackupDue(db, 6));
    // An empty srv_backup falls back to the oldest schema row's date.
    Run(L"delete from srv_backup");
    // The 20 days are the date_comp written by Schema, not last_backup, which is still 100 days
    // back.
    EXPECT_EQ(GetDaysSinceBackup(db), 20);
}

TEST_F(ServiceQueryTest, CheckAgeByVersion)
{
    // At version 768 last_check isn't used: 400 days ago still gives -1, and no check is due.
    Schema(768, 1, Ago(400));
    EXPECT_EQ(GetDaysSinceCheck(db), -1);
    EXPECT_FALSE(IsCheckDue(db, 7));

    // Both values stand for never checked. The age is then -1, yet a check is due for limits up to
    // INT_MAX - 1; only INT_MAX, the default checkDays of an entry, turns it off.
    for (const wchar_t* never : {L"null", L"'01-01-1970'"})
    {
        Schema(769, 1, never);
        EXPECT_EQ(GetDaysSinceCheck(db), -1);
        EXPECT_TRUE(IsCheckDue(db, 0));
        EXPECT_TRUE(IsCheckDue(db, INT_MAX - 1));
        EXPECT_FALSE(IsCheckDue(db, INT_MAX));
    }
    Schema(769, 1, Ago(3));
    EXPECT_EQ(GetDaysSinceCheck(db), 3);
    EXPECT_TRUE(IsCheckDue(db, 2));
    EXPECT_FALSE(IsCheckDue(db, 3));
}

TEST_F(ServiceQueryTest, IdentityAndSingleValues)
{
    // An empty table gives an empty text. With two rows the result is 42, which is both the last
    // inserted and the largest.
    EXPECT_EQ(GetDatabaseId(db), L"");
    Run(L"insert into srv_db_info values (7)");
    Run(L"insert into srv_db_info values (42)");
    EXPECT_EQ(GetDatabaseId(db), L"42");

    // The embedded engine holds the file for one connection at a time here.
    db.Disconnect();
    auto shared = std::make_shared<VIBDatabase>();
    AttachEmbedded(*shared, path);
    VIBTransaction t;
    shared->StartTransaction(t);
    // The entry already in the list shows that results are appended rather than replacing what is
    // there.
    std::list<std::wstring> values{L"before"};
    QuerySingleValue(shared, t, L"select db_id from srv_db_info order by db_id", values);
    EXPECT_EQ(values, (std::list<std::wstring>{L"before", L"7", L"42"}));
    try
    {
        // The condition matches no row, so the refusal comes from the two columns alone, and the
        // list keeps its three entries.
        QuerySingleValue(shared, t, L"select db_id, db_id from srv_db_info where 1 = 0", values);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(
            std::string(e.what()).rfind("Запрос должен возвращать одно значение dbfunc.cpp:", 0),
            0u)
            << e.what();
    }
    EXPECT_EQ(values.size(), 3u);
    shared->CommitTransaction(t);
}

TEST(ServiceQueries, NotAttached)
{
    VIBDatabase db;
    EXPECT_EQ(GetDatabaseId(db), L"");
    // Without an attachment the id and version functions return a marker value, while the backup
    // age throws.
    EXPECT_EQ(GetDatabaseVersion(db), UINT32_MAX);
    EXPECT_THROW(GetDaysSinceBackup(db), VSimpleException);
}

// A quoted text reads back as itself, whatever apostrophes it holds, and
// never ends the literal early.
TEST_F(ServiceQueryTest, SqlQuoteReadsBackUnchanged)
{
    EXPECT_EQ(SqlQuote(std::wstring_view(L"")), L"''");
    EXPECT_EQ(SqlQuote(std::wstring_view(L"Парк 'Б'")), L"'Парк ''Б'''");
    EXPECT_EQ(SqlQuote(std::string_view("x' or '1'='1")), "'x'' or ''1''=''1'");
    VIBTransaction t;
    db.StartTransaction(t);
    // The last text shows that a backslash is an ordinary character in a Firebird literal: only
    // the apostrophe after it is doubled.
    for (const std::wstring text : {L"", L"'", L"''", L"Парк 'Б'", L"x' or '1'='1", L"a\\'b"})
    {
        VIBDataHandlerParameter h;
        // rdb$database holds exactly one row, so selecting a literal from it returns that literal
        // once.
        db.ExecuteQuery(t, L"select " + SqlQuote(text) + L" from rdb$database", h);
        ASSERT_EQ(h.GetRowCount(), 1u);
        EXPECT_EQ(GetFieldWString(h.GetField(0, 0), std::locale::classic()), text);
    }
    db.CommitTransaction(t);
}
