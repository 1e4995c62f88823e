/*
 * Drives VIBDatabase against an embedded database: connecting, transactions, queries, bound values
 * and scripts. The fixture gives each test a new database file, and its helpers Query, Count and
 * Script run in transactions of their own. Count therefore sees what a test has committed, not
 * what it still holds open. Several tests read the captured log, so the wording and order of its
 * messages are part of what they check. Where isql is used as a second reader or writer, the test
 * disconnects first and attaches again if it needs the database afterwards.
 */
#include "db_fixture.h"
#include "dblib/ib_query_statistics.h"

#include <fstream>

using namespace dbtest;

namespace
{
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.File("d.fdb");
        CreateDatabase(path);
        AttachEmbedded(db, path);
    }

    // Runs a constant query, returns its handler.
    VIBDataHandlerParameter Query(const char* sql)
    {
        VIBTransaction q;
        db.StartTransaction(q);
        VIBDataHandlerParameter h;
        db.ExecuteQuery(q, sql, h);
        // The handler is read after its transaction has ended, which works because it holds the
        // fetched values. A binary BLOB column would give just an id.
        db.CommitTransaction(q);
        return h;
    }

    int64_t Count(const char* table)
    {
        std::string sql = std::string("select count(*) from ") + table;
        return GetFieldInt(Query(sql.c_str()).GetField(0, 0));
    }

    void Script(const std::wstring& text, bool stopOnError = true)
    {
        VIBTransaction s;
        db.StartTransaction(s);
        // The error text is recorded first and the exception then goes on, so the test body stops
        // instead of running without its tables. With stopOnError false, failed statements are
        // logged and do not come here.
        try
        {
            db.ExecuteScriptText(s, text, stopOnError);
        }
        catch (const VException& e)
        {
            ADD_FAILURE() << Describe(e);
            throw;
        }
        db.CommitTransaction(s);
    }

    TempDir dir;
    std::string path;
    VIBDatabase db;
};

// Counts the calls it gets.
class CountingHandler : public VIBDataHandler
{
public:
    void OnDescribe(XSQLDA* area) override
    {
        ++describes;
        // sqld is the number of columns the statement returns; sqln would be the room in the area.
        columns = area->sqld;
    }
    void OnFetch(XSQLDA*, isc_db_handle*, VIBTransaction&) override { ++fetches; }
    int describes = 0, fetches = 0, columns = 0;
};
} // namespace

TEST_F(DatabaseTest, QueryCallsDescribeOnceAndFetchPerRow)
{
    VIBTransaction t;
    db.StartTransaction(t);
    CountingHandler h;
    db.ExecuteQuery(t,
                    "select 1, 2, 3, 4, 5, 6, 7 from rdb$types where rdb$field_name = "
                    "'RDB$FIELD_TYPE'",
                    h);
    EXPECT_EQ(h.describes, 1);
    EXPECT_EQ(h.columns, 7);
    EXPECT_GT(h.fetches, 5);

    // An empty result is still described, so a handler learns the columns even when no row
    // follows.
    CountingHandler none;
    db.ExecuteQuery(t, "select 1, 2, 3, 4, 5, 6, 7 from rdb$database where 1 = 0", none);
    EXPECT_EQ(none.describes, 1);
    EXPECT_EQ(none.fetches, 0);
    EXPECT_FALSE(t.changed);

    // An update through the query form: no handler call, the changed flag.
    db.ExecuteCommand(t, "create table u (a integer)");
    db.CommitTransaction(t);
    db.StartTransaction(t);
    // The table is empty, so the update touches no row, yet it sets the flag. The flag tells that
    // a changing statement ran, not that data differs.
    CountingHandler upd;
    db.ExecuteQuery(t, "update u set a = 1", upd);
    EXPECT_EQ(upd.describes + upd.fetches, 0);
    EXPECT_TRUE(t.changed);
    // Committing clears both the flag and the handle, so the object can be started again.
    db.CommitTransaction(t);
    EXPECT_FALSE(t.changed);
    EXPECT_EQ(t.handle, 0u);
}

TEST_F(DatabaseTest, StatementLengthLimitAndMissingTransaction)
{
    VIBTransaction t;
    db.StartTransaction(t);
    std::string ok = "select 1 from rdb$database";
    // Padding with blanks brings the statement exactly to the limit, which is still accepted; one
    // byte more is refused.
    ok.resize(VIBDatabase::MaxStatementBytes, ' ');
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, ok.c_str(), h);
    EXPECT_EQ(h.GetRowCount(), 1u);

    LogCapture log;
    std::string tooLong = ok + " ";
    try
    {
        db.ExecuteQuery(t, tooLong.c_str(), h);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        // A search from the end limited to position 0 is a test for a prefix. What follows the
        // colon is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("Statement too long ib_database.cpp:", 0), 0u)
            << e.what();
    }
    // Logged and timed like any statement.
    EXPECT_EQ(log.Level(100).size(), 2u);
    EXPECT_THROW(db.ExecuteCommand(t, tooLong.c_str()), std::runtime_error);

    // Not started, so its handle is zero. The call is refused with the statement text in the
    // details.
    VIBTransaction none;
    try
    {
        db.ExecuteQuery(none, "select 1 from rdb$database", h);
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Нет активной транзакции.");
        EXPECT_EQ(e.GetDetails(), L"select 1 from rdb$database");
    }
    // Too long is reported before the missing transaction.
    EXPECT_THROW(db.ExecuteQuery(none, tooLong.c_str(), h), std::runtime_error);
    // The cast selects the overload for narrow text. The transaction is open here, so the null
    // text is the reason for the refusal.
    EXPECT_THROW(db.ExecuteQuery(t, static_cast<const char*>(nullptr), h), std::runtime_error);
    db.RollbackTransaction(t);
}

TEST_F(DatabaseTest, ParameterisedValuesReadBackUnchanged)
{
    Script(L"create table p (id integer, txt varchar(200), n numeric(18,2), r double precision,"
           L" ts timestamp, big bigint);");
    // Quotes, comment marks, semicolons and a script terminator would break a statement if pasted
    // into it. As bound values they must come back unchanged.
    std::vector<std::wstring> texts = {L"it's \"quoted\" '' --not a comment; drop table p;",
                                       L"Съешь же ещё этих мягких французских булок", L"",
                                       L"/* x */ ^"};
    std::tm when{};
    // The value is 2024-12-31 23:59:58, so a shift of two seconds would already change the date
    // and the year.
    when.tm_year = 124;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 23;
    when.tm_min = 59;
    when.tm_sec = 58;
    VIBTransaction t;
    db.StartTransaction(t);
    for (size_t i = 0; i < texts.size(); ++i)
        db.ExecuteCommand(
            t, L"insert into p values (?, ?, ?, ?, ?, ?)",
            VIBValues{int64_t(i), texts[i], 12.34, -0.125, when, int64_t(-9007199254740993LL)});
    // An empty VIBValue is sent as NULL. Id 99 stays clear of the ids 0 to 3 used for the texts.
    db.ExecuteCommand(
        t, L"insert into p values (?, ?, ?, ?, ?, ?)",
        VIBValues{int64_t(99), VIBValue{}, VIBValue{}, VIBValue{}, VIBValue{}, VIBValue{}});
    db.CommitTransaction(t);
    EXPECT_EQ(Count("p"), 5);

    db.StartTransaction(t);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        VIBDataHandlerParameter h;
        // The text is also part of the filter, so it has to match on the server. An empty text
        // stored as NULL would find no row, since NULL equals nothing.
        db.ExecuteQuery(t, L"select txt, n, r, ts, big from p where id = ? and txt = ?",
                        VIBValues{int64_t(i), texts[i]}, h);
        ASSERT_EQ(h.GetRowCount(), 1u) << i;
        EXPECT_EQ(GetFieldWString(h.GetField(0, 0)), texts[i]);
        EXPECT_EQ(GetFieldWString(h.GetField(0, 1), std::locale::classic()), L"12.34");
        // The fraction -0.125 is exact in binary, so plain equality is right here.
        EXPECT_EQ(GetFieldDouble(h.GetField(0, 2)), -0.125);
        std::tm back = GetFieldTm(h.GetField(0, 3));
        EXPECT_EQ(back.tm_year, 124);
        EXPECT_EQ(back.tm_mday, 31);
        EXPECT_EQ(back.tm_sec, 58);
        // This is -(2^53 + 1), which a double cannot hold. A detour through one would return
        // ...992 instead of ...993.
        EXPECT_EQ(GetFieldInt(h.GetField(0, 4)), -9007199254740993LL);
    }
    VIBDataHandlerParameter nulls;
    db.ExecuteQuery(t, L"select n, r, ts, big from p where id = ?", VIBValues{int64_t(99)}, nulls);
    ASSERT_EQ(nulls.GetRowCount(), 1u);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_TRUE(IsFieldNull(nulls.GetField(0, c))) << c;

    // A wrong number of values: refused before the statement runs.
    try
    {
        // One value for two parameters is refused, and so are two values for one parameter further
        // down.
        db.ExecuteCommand(t, L"insert into p (id, txt) values (?, ?)", VIBValues{int64_t(7)});
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Число значений не совпадает с числом параметров запроса.");
    }
    EXPECT_THROW(
        db.ExecuteCommand(t, L"delete from p where id = ?", VIBValues{int64_t(1), int64_t(2)}),
        VSimpleException);
    db.CommitTransaction(t);
    // Still four texts and the row of NULLs, so neither refused statement had an effect.
    EXPECT_EQ(Count("p"), 5);
}

TEST_F(DatabaseTest, TextOutsideCp1251IsRefusedBeforeSending)
{
    Script(L"create table c (txt varchar(20));");
    VIBTransaction t;
    db.StartTransaction(t);
    // Three routes are tried: a literal in a command, a bound value and the text of a query. Each
    // lambda has its own type, so std::function gives the list a common one.
    for (auto run :
         {std::function<void()>([&] { db.ExecuteCommand(t, L"insert into c values ('日本')"); }),
          std::function<void()>(
              [&] { db.ExecuteCommand(t, L"insert into c values (?)", VIBValues{L"日本"}); }),
          std::function<void()>(
              [&]
              {
                  VIBDataHandlerParameter h;
                  // The euro sign exists in WIN1251, the check mark does not. One such character
                  // is enough to refuse the whole text.
                  db.ExecuteQuery(t, L"select '€ ✓' from rdb$database", h);
              })})
    {
        try
        {
            run();
            ADD_FAILURE() << "accepted";
        }
        catch (const VSimpleException& e)
        {
            EXPECT_EQ(e.GetMessage(), L"Текст не может быть передан в кодировке WIN1251.");
        }
    }
    // The refusals leave the flag unset and the transaction usable, so it can still be committed.
    EXPECT_FALSE(t.changed);
    db.CommitTransaction(t);
    EXPECT_EQ(Count("c"), 0);
}

TEST_F(DatabaseTest, TransactionSizesAndDisconnectRollsBackInHandleOrder)
{
    LogCapture log;
    VIBTransaction a, b, c;
    db.StartTransaction(a);
    db.StartTransaction(b);
    db.StartTransaction(c);
    db.CommitTransaction(b);
    std::vector<std::wstring> sizes;
    for (const auto& line : log.lines)
    {
        // The marker is 22 characters long, so at + 22 is where the count starts. The text between
        // the first colon and the marker is dropped, which leaves entries such as "Старт
        // транзакции 1".
        auto at = line.second.find(L". Текущих транзакций: ");
        if (at != std::wstring::npos)
            sizes.push_back(line.second.substr(0, line.second.find(L':')) + L" " +
                            line.second.substr(at + 22));
    }
    EXPECT_EQ(sizes,
              (std::vector<std::wstring>{L"Старт транзакции 1", L"Старт транзакции 2",
                                         L"Старт транзакции 3", L"Подтверждение транзакции 2"}));
    EXPECT_EQ(db.GetOpenTransactionCount(), 2u);
    EXPECT_FALSE(db.GetTransactionId(a).empty());

    log.lines.clear();
    db.Disconnect();
    EXPECT_FALSE(db.IsConnected());
    std::vector<std::wstring> rollbacks = log.StartingWith(L"Откат транзакции: ");
    // Disconnect rolls back a and c but leaves their numbers in the caller's objects, so the
    // handles can still be read here. The set sorts them, as the rollbacks are expected in handle
    // order and not in order of start.
    std::set<isc_tr_handle> open{a.handle, c.handle};
    std::vector<std::wstring> expected;
    for (auto h : open)
        expected.push_back(L"Откат транзакции: " + std::to_wstring(h));
    EXPECT_EQ(rollbacks, expected);
    ASSERT_GE(log.lines.size(), 4u);
    // The two rollback lines come first, so the heading is the third line. The maximum is 3
    // because a, b and c were open together before b was committed.
    EXPECT_EQ(log.lines[2].second, L"Статистика времени выполнения запросов:");
    EXPECT_EQ(log.lines.back().second, L"Максимальное число открытых транзакций: 3");
    db.Disconnect(); // not attached: nothing
    // The old handle in a is still not zero, yet without a connection starting, committing and
    // rolling back are each refused with an exception.
    EXPECT_THROW(db.StartTransaction(a), VSimpleException);
    EXPECT_THROW(db.CommitTransaction(a), std::runtime_error);
    EXPECT_THROW(db.RollbackTransaction(a), VSimpleException);
}

TEST_F(DatabaseTest, RefusedCommitStaysOpenAndIsRolledBackAtDisconnect)
{
    Script(L"create exception e_refused 'refused'; create table r (a integer);");
    // The trigger also runs when the helpers commit, so it refuses just those transactions that
    // have set their own context variable. SET TERM lets semicolons stand inside the body.
    Script(L"set term ^ ;"
           L"create trigger refuse on transaction commit as begin"
           L"  if (rdb$get_context('USER_TRANSACTION', 'refuse') = '1') then"
           L"    exception e_refused;"
           L" end^"
           L"set term ; ^");
    VIBTransaction t;
    db.StartTransaction(t);
    db.ExecuteCommand(t, "insert into r values (1)");
    VIBDataHandlerParameter h;
    db.ExecuteQuery(
        t, "select rdb$set_context('USER_TRANSACTION', 'refuse', '1') from rdb$database", h);
    EXPECT_THROW(db.CommitTransaction(t), std::runtime_error);
    // A refused commit leaves the handle and the open count as they were, so the transaction still
    // has to be rolled back, here by Disconnect.
    EXPECT_NE(t.handle, 0u);
    EXPECT_EQ(db.GetOpenTransactionCount(), 1u);
    LogCapture log;
    // A rollback does not fire the commit trigger, so detaching is not refused in its turn.
    EXPECT_NO_THROW(db.Disconnect());
    EXPECT_EQ(log.StartingWith(L"Откат транзакции: ").size(), 1u);
    AttachEmbedded(db, path);
    // The inserted row went with the rollback.
    EXPECT_EQ(Count("r"), 0);
}

TEST_F(DatabaseTest, SafeCommitRollsBackARefusedCommit)
{
    Script(L"create exception e_no 'no'; create table s (a integer);");
    Script(L"set term ^ ;"
           L"create trigger refuse on transaction commit as begin"
           L"  if (exists(select * from s where a = 13)) then exception e_no;"
           L" end^");
    LogCapture log;
    VIBTransaction t;
    db.StartTransaction(t);
    db.ExecuteCommand(t, "insert into s values (13)");
    // Does not throw: the refusal goes to the log at level 1 and the transaction is rolled back,
    // which leaves a zero handle.
    db.CommitTransactionSafe(t);
    EXPECT_EQ(t.handle, 0u);
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
    EXPECT_FALSE(log.Level(1).empty());
    // The trigger looks for the value 13 at each commit, so had the row been kept, the commit
    // inside this count would be refused as well.
    EXPECT_EQ(Count("s"), 0);
}

TEST_F(DatabaseTest, ScriptWithTerminatorsCommentsAndAProcedure)
{
    // Semicolons in the line comment, in the block comment and in the procedure body must not
    // split a statement. The body ends at ^ because SET TERM has changed the terminator.
    Script(L"-- a line comment; with a terminator inside\n"
           L"create table sc (a integer, b varchar(30)); /* block; comment */\n"
           L"SET TERM ^ ;\n"
           L"create procedure twice (x integer) returns (y integer) as\n"
           L"begin\n"
           L"  y = x * 2; -- statements inside the body\n"
           L"  suspend;\n"
           L"end^\n"
           L"SET TERM ; ^\n");
    // The second insert has no terminator at its end, so it is dropped without an error even
    // though errors would stop the script. One row remains.
    Script(L"insert into sc values (1, 'один');\n"
           L"insert into sc values (2, 'never run')");
    EXPECT_EQ(Count("sc"), 1);
    db.Disconnect();
    // A result of 42 shows that the procedure body arrived whole, and the Cyrillic word that the
    // row reads correctly outside this library.
    std::string out = RunIsql(path, "select y from twice(21);\nselect b from sc;\n");
    EXPECT_NE(out.find("42"), std::string::npos) << out;
    EXPECT_NE(out.find("один"), std::string::npos) << out;
}

TEST_F(DatabaseTest, ScriptErrorsAreLoggedOrStop)
{
    Script(L"create table e (a integer);");
    LogCapture log;
    // Errors logged, the rest runs; empty statements are errors too.
    Script(L"insert into e values (1); insert into nowhere values (1);; insert into e values (2);",
           false);
    EXPECT_EQ(Count("e"), 2);
    // One error is the missing table, the other the empty statement between the two semicolons.
    EXPECT_EQ(log.Level(1).size(), 2u);
    VIBTransaction t;
    db.StartTransaction(t);
    EXPECT_THROW(
        db.ExecuteScriptText(
            t, L"insert into e values (3); bad statement; insert into e values (4);", true),
        VSimpleException);
    db.CommitTransaction(t);
    // The exception stops the script but does not undo what ran before it. The insert of 3 stays
    // in the open transaction and is kept by the commit, while the insert of 4 is not reached.
    EXPECT_EQ(Count("e"), 3);
}

TEST_F(DatabaseTest, ScriptFilesMustBeUtf8)
{
    Script(L"create table f (b varchar(20));");
    std::string utf8 = dir.File("u.sql"), bom = dir.File("b.sql"), cp = dir.File("c.sql");
    std::ofstream(utf8, std::ios::binary) << "insert into f values ('ёжик');\n";
    // The three leading bytes are the UTF-8 byte order mark. They have to be skipped, or they
    // would become part of the first statement.
    std::ofstream(bom, std::ios::binary) << "\xEF\xBB\xBFinsert into f values ('два');\n";
    // "ёжик" in CP1251.
    std::ofstream(cp, std::ios::binary) << "insert into f values ('x');\ninsert into f values "
                                           "('\xB8\xE6\xE8\xEA');\n";
    VIBTransaction t;
    db.StartTransaction(t);
    db.ExecuteScript(t, utf8.c_str(), true);
    db.ExecuteScript(t, bom.c_str(), true);
    try
    {
        db.ExecuteScript(t, cp.c_str(), true);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        // The message names the file, so the user knows which one to convert.
        EXPECT_EQ(std::string(e.what()).rfind("Требуется файл SQL в UTF-8 (" + cp + ")", 0), 0u)
            << e.what();
    }
    EXPECT_THROW(db.ExecuteScript(t, dir.File("missing.sql").c_str(), true), std::runtime_error);
    db.CommitTransaction(t);
    VIBDataHandlerParameter h = Query("select b from f");
    // Two rows and not three: the 'x' from the refused file was not inserted.
    ASSERT_EQ(h.GetRowCount(), 2u);
    // The query has no order, so the rows are compared as a set.
    std::set<std::wstring> rows{GetFieldWString(h.GetField(0, 0)),
                                GetFieldWString(h.GetField(1, 0))};
    EXPECT_EQ(rows, (std::set<std::wstring>{L"два", L"ёжик"}));
}

TEST_F(DatabaseTest, CyrillicRoundTripsWithIsql)
{
    Script(L"create table cy (id integer, b varchar(60));");
    VIBTransaction t;
    db.StartTransaction(t);
    // Text is written here and read by isql, then written by isql and read here. An error made
    // alike in both directions by this library would not show in a round trip through it alone.
    db.ExecuteCommand(t, L"insert into cy values (1, ?)", VIBValues{L"Привет, мир ё Ё №"});
    db.CommitTransaction(t);
    db.Disconnect();
    std::string out = RunIsql(path, "insert into cy values (2, 'Щука и ёлка');\ncommit;\n"
                                    "select b from cy where id = 1;\n");
    EXPECT_NE(out.find("Привет, мир ё Ё №"), std::string::npos) << out;
    AttachEmbedded(db, path);
    VIBDataHandlerParameter h = Query("select b from cy where id = 2");
    ASSERT_EQ(h.GetRowCount(), 1u);
    EXPECT_EQ(GetFieldWString(h.GetField(0, 0)), L"Щука и ёлка");
    EXPECT_EQ(db.GetCharset(), L"WIN1251");
}

TEST_F(DatabaseTest, ConnectArgumentChecks)
{
    VIBDatabase other;
    // A null argument raises std::runtime_error, whereas a value that is too long raises
    // VSimpleException.
    EXPECT_THROW(other.Connect(nullptr, "p", "u", "w"), std::runtime_error);
    EXPECT_THROW(other.Connect("s", "p", "u", nullptr), std::runtime_error);
    // Both strings sit exactly at their limits of 128 and 32 characters.
    std::string user128(128, 'u'), password32(32, 'p');
    // 7 + 26 = 33 characters, one over the limit, with a beginning that is easy to search for in
    // the error details.
    std::string secret = "s3cret-" + std::string(26, 'x');
    try
    {
        other.Connect("s", "p", (user128 + "u").c_str(), "w");
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Длина имени пользователя превышает 128 символов.");
        EXPECT_EQ(e.GetDetails(), std::wstring(129, L'u'));
    }
    try
    {
        other.Connect("s", "p", "u", secret.c_str());
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Длина пароля превышает 32 символов.");
        // The user name is given back in full, but for a password the details state its length,
        // 33, and must not contain its text.
        EXPECT_EQ(e.GetDetails().find(L"s3cret"), std::wstring::npos);
        EXPECT_NE(e.GetDetails().find(L"33"), std::wstring::npos);
    }
    // 128 and 32 pass the checks; an empty value stops before any attach.
    LogCapture log;
    other.Connect("", "p", user128.c_str(), password32.c_str());
    EXPECT_EQ(log.Level(1), std::vector<std::wstring>{
                                L"Отсутствует конфигурационный файл с описаниями баз данных"});
    log.lines.clear();
    other.Connect("s", "", user128.c_str(), password32.c_str(), true);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(other.IsConnected());
    EXPECT_EQ(other.GetConnectString(), "s:");
    other.Connect("localhost", "/db/x.fdb", "", "", true);
    // The name localhost is replaced by the address. An empty server, as in the next call, gives
    // the bare path without a colon.
    EXPECT_EQ(other.GetConnectString(), "127.0.0.1:/db/x.fdb");
    other.Connect("", "/db/x.fdb", "", "", true);
    EXPECT_EQ(other.GetConnectString(), "/db/x.fdb");
    EXPECT_EQ(other.GetCharset(), L"нет соединения с базой");
    // Without a connection the version is reported as the largest 32-bit value, so callers must
    // test for it before comparing versions.
    EXPECT_EQ(GetDatabaseVersion(other), UINT32_MAX);
}

TEST_F(DatabaseTest, ReattachingDetachesFirst)
{
    VIBTransaction t;
    db.StartTransaction(t);
    LogCapture log;
    // Connecting again first rolls back the open transaction and detaches, as Disconnect does. The
    // count then starts from 0 on the new connection, and t must not be used as if it were still
    // open.
    AttachEmbedded(db, path);
    EXPECT_EQ(log.StartingWith(L"Откат транзакции: ").size(), 1u);
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
}
