/*
 * Checks how database errors become readable text: a status vector is turned into a string, and
 * constraint names inside an error are replaced by messages from a fixed table. The table's keys
 * are first compared with a list kept in a data file. The later tests then take their expected
 * texts from the same table, so rewording a message does not break them. The last test provokes
 * real violations in an embedded database and reads the result both from the exception and from
 * the connection.
 */
#include "db_fixture.h"
#include "dblib/ib_error.h"

#include <fstream>

using namespace dbtest;

TEST(IBErrorText, CleanVectorIsSuccess)
{
    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(IBErrorText(status), "Success!");
    status[0] = 1; // first word set, second 0: still no error
    EXPECT_EQ(IBErrorText(status), "Success!");
}

TEST(IBConstraintMessages, HoldsExactlyTheDatabaseConstraintNames)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/constraint_keys.txt");
    std::set<std::wstring> expected;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            expected.insert(std::wstring(line.begin(), line.end()));
    // The set drops repeated lines, so the file must hold 266 distinct names. A file that cannot
    // be opened leaves the set empty and also stops the test here.
    ASSERT_EQ(expected.size(), 266u);
    std::set<std::wstring> actual;
    for (const auto& [key, message] : IBConstraintMessages())
    {
        actual.insert(key);
        EXPECT_FALSE(message.empty()) << std::string(key.begin(), key.end());
    }
    EXPECT_EQ(actual, expected);
}

TEST(IBExplainConstraints, ReplacesWholeNamesOnlyFirstOccurrenceAnyCase)
{
    const auto& m = IBConstraintMessages();
    struct Case
    {
        std::wstring in, out;
    } cases[] = {
        // A key inside a longer name is not replaced by the shorter key.
        {L"violation of UNQ_SPEED_PERIOD on table",
         L"violation of " + m.at(L"UNQ_SPEED_PERIOD") + L" on table"},
        {L"x KVLP_AVG_WIDTH_VALUE y", L"x " + m.at(L"KVLP_AVG_WIDTH_VALUE") + L" y"},
        {L"\"AVG_WIDTH_VALUE\"", L"\"" + m.at(L"AVG_WIDTH_VALUE") + L"\""},
        // Any case.
        {L"unq_road_code", m.at(L"UNQ_ROAD_CODE")},
        // The same name twice: the first only.
        {L"UNQ_ROAD_CODE UNQ_ROAD_CODE", m.at(L"UNQ_ROAD_CODE") + L" UNQ_ROAD_CODE"},
        // Two names: both.
        {L"UNQ_SPEED, CHECK_SPEED_SECTION",
         m.at(L"UNQ_SPEED") + L", " + m.at(L"CHECK_SPEED_SECTION")},
        {L"UNQ_SPEEDX stays", L"UNQ_SPEEDX stays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IBExplainConstraints(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(IBErrorText, RealViolationsShowTheTableMessages)
{
    TempDir dir;
    std::string path = dir.File("c.fdb");
    CreateDatabase(path);
    VIBDatabase db;
    AttachEmbedded(db, path);
    VIBTransaction t;
    db.StartTransaction(t);
    // The tables are committed before the inserts because Firebird lets statements use a new table
    // only after its creating transaction has committed.
    db.ExecuteScriptText(t,
                         L"create table road(code integer, constraint UNQ_ROAD_CODE unique(code));"
                         L"create table speed(way integer, p integer, s double precision, e "
                         L"double precision, constraint UNQ_SPEED_PERIOD unique(way, p),"
                         L" constraint CHECK_SPEED_SECTION check (s < e));",
                         true);
    db.CommitTransaction(t);
    db.StartTransaction(t);
    // These rows make each case break one constraint: (1, 1, 5, 6) repeats way and p but passes 5
    // < 6, while (1, 2, 10, 5) has a new key and fails 10 < 5.
    db.ExecuteCommand(t, "insert into road values (1)");
    db.ExecuteCommand(t, "insert into speed values (1, 1, 0, 10)");

    const auto& m = IBConstraintMessages();
    struct Case
    {
        const char* sql;
        const wchar_t* name;
    } cases[] = {{"insert into road values (1)", L"UNQ_ROAD_CODE"},
                 {"insert into speed values (1, 1, 5, 6)", L"UNQ_SPEED_PERIOD"},
                 {"insert into speed values (1, 2, 10, 5)", L"CHECK_SPEED_SECTION"}};
    for (const auto& c : cases)
    {
        try
        {
            db.ExecuteCommand(t, c.sql);
            ADD_FAILURE() << c.sql << " was accepted";
        }
        catch (const VSimpleException& e)
        {
            std::wstring text = db.GetErrorMessage();
            EXPECT_NE(text.find(m.at(c.name)), std::wstring::npos) << c.sql;
            // The raw name must be gone, which also means that a message may not quote its own
            // constraint name.
            EXPECT_EQ(text.find(c.name), std::wstring::npos) << c.sql;
            EXPECT_EQ(e.GetDetails(), text);
            // Every line of the client library ends with one blank.
            ASSERT_GE(text.size(), 2u);
            EXPECT_EQ(text.back(), L' ');
            EXPECT_NE(text[text.size() - 2], L' ');
            // The server gives several lines; each one is followed by a blank.
            std::string narrow = db.GetErrorText();
            // The stem matches both server wordings, "violation of" for unique keys and "violates"
            // for checks.
            EXPECT_NE(narrow.find("violat"), std::string::npos) << narrow;
        }
    }
    db.RollbackTransaction(t);
}
