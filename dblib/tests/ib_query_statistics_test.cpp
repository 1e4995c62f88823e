/*
 * Tests the timing of database statements with a clock moved by hand, so durations are exact. A
 * timer measures from its construction to the end of its scope, then hands the time and the masked
 * text to one shared statistics object, which logs a report on request. Because that object
 * outlives a test, the fixture resets it before and after. The last test times a real failing
 * statement in an embedded database.
 */
#include "db_fixture.h"
#include "dblib/ib_query_statistics.h"

using namespace dbtest;

namespace
{
// A clock that the test moves by hand; the statistics start clean.
class StatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& s = VIBQueryStatistics::Instance();
        s.Reset();
        // The lambda reads this fixture's member, so it must not stay installed after the fixture
        // is gone; TearDown puts the saved clock back.
        previous = s.SetClock([this] { return now; });
    }
    void TearDown() override
    {
        auto& s = VIBQueryStatistics::Instance();
        s.SetClock(previous);
        s.Reset();
    }
    double now = 1000.0;
    VIBQueryStatistics::Clock previous;
};
} // namespace

TEST_F(StatisticsTest, KeepsTheTenSlowestAndReportsThemFromTheSmallest)
{
    LogCapture log;
    // The timers last 1 to 12 seconds. The two shortest drop out of the ten kept, yet the total
    // still counts them: 1 + 2 + ... + 12 = 78.
    for (int i = 1; i <= 12; ++i)
    {
        VIBQueryTimer timer(L"select " + std::to_wstring(i), 0x1A);
        now += i;
    }
    auto& s = VIBQueryStatistics::Instance();
    EXPECT_EQ(s.GetKeptCount(), 10u);
    log.lines.clear();
    s.Report();
    std::vector<std::wstring> expected{L"Статистика времени выполнения запросов:",
                                       L"10 запросов с наибольшим временем выполнения:"};
    for (int i = 3; i <= 12; ++i)
        expected.push_back(L"[" + std::to_wstring(i) + L".000 sec.] select " + std::to_wstring(i));
    expected.push_back(L"Суммарное время выполнения запросов: 78.000 sec.");
    EXPECT_EQ(log.Level(4), expected);
    // A report empties the kept list but leaves the running total.
    EXPECT_EQ(s.GetKeptCount(), 0u);
    EXPECT_DOUBLE_EQ(s.GetTotal(), 78.0);
}

TEST_F(StatisticsTest, EmptyReport)
{
    LogCapture log;
    VIBQueryStatistics::Instance().Report();
    EXPECT_EQ(log.Level(4),
              (std::vector<std::wstring>{L"Статистика времени выполнения запросов:",
                                         L"0 запросов с наибольшим временем выполнения:",
                                         L"Суммарное время выполнения запросов: 0.000 sec."}));
}

TEST_F(StatisticsTest, TraceLinesAndMaskedPasswords)
{
    LogCapture log;
    {
        VIBQueryTimer timer(L"CREATE USER u PASSWORD 'x'", 0x2F);
        now += 0.25;
    }
    EXPECT_EQ(log.Level(100),
              (std::vector<std::wstring>{L"CREATE USER u PASSWORD '***' [0x2f]", L"[0.250 sec.]"}));
    log.lines.clear();
    VIBQueryStatistics::Instance().Report();
    // Entries 0 and 1 are the two headings, so the first statement is at index 2. The password
    // must be masked here as well as in the trace line.
    EXPECT_EQ(log.Level(4).at(2), L"[0.250 sec.] CREATE USER u PASSWORD '***'");
}

TEST(IBMaskPasswords, Forms)
{
    // A doubled quote belongs to the literal, so 'a''b' is masked as one. The keyword must be a
    // whole word followed by a literal, and an unterminated literal is masked to the end and
    // closed.
    struct Case
    {
        std::wstring in, out;
    } cases[] = {
        {L"alter user a password 'a''b' firstname 'F'",
         L"alter user a password '***' firstname 'F'"},
        {L"PASSWORD  'x'", L"PASSWORD  '***'"},
        {L"select password from t", L"select password from t"},
        {L"MYPASSWORD 'x'", L"MYPASSWORD 'x'"},
        {L"password 'unterminated", L"password '***'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IBMaskPasswords(c.in), c.out);
}

TEST_F(StatisticsTest, FailingStatementIsTimedAndCounted)
{
    TempDir dir;
    std::string path = dir.File("t.fdb");
    CreateDatabase(path);
    VIBDatabase db;
    AttachEmbedded(db, path);
    VIBTransaction t;
    db.StartTransaction(t);
    LogCapture log;
    // Resetting after the transaction has started leaves the failing query as the one statement
    // counted.
    VIBQueryStatistics::Instance().Reset();
    VIBDataHandlerParameter h;
    EXPECT_ANY_THROW(db.ExecuteQuery(t, "select * from no_such_table", h));
    EXPECT_EQ(VIBQueryStatistics::Instance().GetKeptCount(), 1u);
    ASSERT_EQ(log.Level(100).size(), 2u);
    // The hand-moved clock stands still during the query, hence exactly zero.
    EXPECT_EQ(log.Level(100)[1], L"[0.000 sec.]");
    db.RollbackTransaction(t);
}
