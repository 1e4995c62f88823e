/*
 * Connects through ConnectDatabaseEntry twice, first to a copy of the empty template and then to a
 * path that does not exist.
 */
#include "rt/shell/database_login.h"

#include "calclib/tests/trackdb/fixture.h"
#include "dblib/ib_database.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ConnectDatabaseEntry, StationLoginOnTheEntry)
{
    trackdb::TempDir dir;
    const std::string path = dir.File("road.fdb");
    // The login works on a copy, so the template stays as it was.
    std::filesystem::copy_file(trackdb::EmptyTemplate(), path);
    auto entry = std::make_shared<VDatabaseEntry>();
    entry->name = L"Дорога";
    // Each char widens to one wchar_t, which is exact only for ASCII paths.
    entry->database = std::wstring(path.begin(), path.end());
    auto database = std::make_shared<VIBDatabase>();
    EXPECT_TRUE(ConnectDatabaseEntry(database, entry));
    EXPECT_TRUE(database->IsConnected());
    database->Disconnect();

    // A missing file: not connected, the server's text kept for the caller.
    entry->database = L"/nonexistent/road.fdb";
    // A new object, so neither the earlier connection nor its state can affect these checks.
    auto missing = std::make_shared<VIBDatabase>();
    EXPECT_FALSE(ConnectDatabaseEntry(missing, entry));
    EXPECT_FALSE(missing->IsConnected());
    EXPECT_FALSE(missing->GetErrorText().empty());
}
