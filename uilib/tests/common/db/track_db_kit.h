// The ground of the database dialog tests: a copy of one track database made
// by the project's scripts (as lavesta-trackdb makes it), named ROAD.fdb in a
// fresh folder and opened through the local test server; the database
// layer's settings point both logins at the server's administrator.
#pragma once

#include "dblib/ib_database.h"
#include "dblib/tests/db_fixture.h"
#include "uilib/common/choosers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The texts of the program log written since the object was made.
class LogSince
{
public:
    LogSince();
    std::vector<std::wstring> Texts() const;
    bool Has(const std::wstring& text) const;

private:
    size_t from;
};

// Puts a script in place of the file and folder choosers while it lives.
class ChooserScript
{
public:
    explicit ChooserScript(VPathChooser chooser) : previous(SetPathChooser(std::move(chooser))) {}
    ~ChooserScript() { SetPathChooser(previous); }

private:
    VPathChooser previous;
};

// Today as "YYYY-MM-DD".
std::wstring Today();

class TrackDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects db through the server with the administrator login.
    void Connect();
    // A connection of its own, as the main frame shares it.
    VIBDatabasePtr Open();
    // Sets the schema version of every srv_version row (own connection).
    void SetVersion(int version);
    // Runs one statement on db in a transaction of its own.
    void Execute(const std::string& statement);
    // The first field of the first row, as text (db, own transaction).
    std::wstring Query(const std::string& statement);
    // Marks the data pages of a filled table as another table's (the
    // database must not be open).
    void DamageDataPages(const std::string& table);

    dbtest::ServerInfo server;
    dbtest::TempDir dir;
    std::string path;
    VIBDatabase db;
};
