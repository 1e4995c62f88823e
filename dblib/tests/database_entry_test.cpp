#include "dblib/database_entry.h"
#include "dblib/ib_database.h"

#include <gtest/gtest.h>

TEST(DatabaseEntry, DefaultsAndConnectString)
{
    VDatabaseEntry entry;
    EXPECT_EQ(entry.name, L"");
    EXPECT_EQ(entry.server, L"");
    EXPECT_EQ(entry.database, L"");
    EXPECT_EQ(entry.ridesFolder, L"");
    EXPECT_EQ(entry.backupDays, 2147483647);
    EXPECT_EQ(entry.checkDays, 2147483647);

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
