/*
 * Checks the text form of a database entry and the server address a connection records, without a
 * server or a database file. Parsed entries are compared as whole structs and, unless the text is
 * empty, written and parsed again, so a field lost on the way shows up. Refused texts are
 * recognised by how the error message begins.
 */
#include "dblib/database_entry.h"
#include "dblib/ib_database.h"
#include "baselib/text.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(DatabaseEntry, DefaultsAndConnectString)
{
    VDatabaseEntry entry;
    EXPECT_EQ(entry.name, L"");
    EXPECT_EQ(entry.server, L"");
    EXPECT_EQ(entry.database, L"");
    EXPECT_EQ(entry.ridesFolder, L"");
    EXPECT_EQ(entry.backupDays, 2147483647);
    EXPECT_EQ(entry.checkDays, 2147483647);

    // With no server the path alone is the connect string; a server goes before it with a colon.
    // Here localhost stays as it is and isn't mapped to 127.0.0.1.
    entry.database = L"/data/road.fdb";
    EXPECT_EQ(entry.GetConnectString(), L"/data/road.fdb");
    entry.server = L"localhost";
    EXPECT_EQ(entry.GetConnectString(), L"localhost:/data/road.fdb");
}

// The server name is recorded by the argument step of Connect even when no
// attach follows (here: no path).
TEST(DatabaseServerAddress, OnlyExactLocalhostIsMapped)
{
    const struct
    {
        const char* server;
        const char* address;
    } cases[] = {
        {"localhost", "127.0.0.1"},
        {"LOCALHOST", "LOCALHOST"},
        {"Localhost", "Localhost"},
        {"db.example", "db.example"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        VIBDatabase db;
        db.Connect(c.server, "", "u", "p", true);
        EXPECT_EQ(db.GetServerAddress(), c.address) << c.server;
        EXPECT_FALSE(db.IsConnected());
    }
}

TEST(DatabaseEntry, ParsesFourToSixFieldsAndWritesSix)
{
    // Four fields give backupDays 7 and leave checkDays at 2147483647, while an empty text leaves
    // both at 2147483647. A number is read from its leading digits: 12x gives 12, x and an empty
    // field give 0.
    const struct
    {
        const wchar_t* text;
        VDatabaseEntry entry;
    } cases[] = {
        {L"a;b;c;d", {L"a", L"b", L"c", L"d", 7, 2147483647}},
        {L"a;b;c;d;3", {L"a", L"b", L"c", L"d", 3, 2147483647}},
        {L"a;b;c;d;3;30", {L"a", L"b", L"c", L"d", 3, 30}},
        // Nothing is trimmed; empty fields stay empty.
        {L"a;;c; d ; 12x;-4", {L"a", L"", L"c", L" d ", 12, -4}},
        {L"Дорога;localhost;/db/road.fdb;/rides;x;", {L"Дорога", L"localhost", L"/db/road.fdb", L"/rides", 0, 0}},
        {L"", {L"", L"", L"", L"", 2147483647, 2147483647}},
    };
    for (const auto& c : cases)
    {
        const VDatabaseEntry e = ParseDatabaseEntry(c.text);
        EXPECT_EQ(e, c.entry) << ToUtf8(c.text);
        if (*c.text)
            EXPECT_EQ(ParseDatabaseEntry(e.ToString()), e) << ToUtf8(c.text);
    }
    EXPECT_EQ(ParseDatabaseEntry(L"a;b;c;d").ToString(), L"a;b;c;d;7;2147483647");
}

TEST(DatabaseEntry, RefusesOtherFieldCounts)
{
    for (const std::wstring text : {L"a;b;c", L"a;b;c;d;1;2;3", L"single"})
    {
        try
        {
            ParseDatabaseEntry(text);
            // Reached when the text was accepted. ADD_FAILURE doesn't leave the test, so the
            // remaining texts are still tried.
            ADD_FAILURE() << ToUtf8(text);
        }
        catch (const std::runtime_error& e)
        {
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the message has this prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Ошибка разбора строки: " + ToUtf8(text) + " ", 0),
                      0u)
                << e.what();
        }
    }
}
