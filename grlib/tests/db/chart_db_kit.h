// The ground of the database tests of grlib: a throw-away database made with
// the embedded engine in a temporary folder, attached, with an open
// transaction that the providers and charts share.
#pragma once

#include "dblib/ib_database.h"
#include "dblib/tests/db_fixture.h"

#include <memory>
#include <string>

class VChartDatabase
{
public:
    VChartDatabase()
        : database(std::make_shared<VIBDatabase>()), transaction(std::make_shared<VIBTransaction>())
    {
        path = folder.File("chart.fdb");
        dbtest::CreateDatabase(path);
        dbtest::AttachEmbedded(*database, path);
        database->StartTransaction(*transaction);
    }
    ~VChartDatabase()
    {
        if (transaction->handle && database->IsConnected())
            database->RollbackTransaction(*transaction);
    }

    // Runs statements and commits them. A table is filled by a later script
    // than the one that makes it.
    void Script(const std::wstring& text)
    {
        database->ExecuteScriptText(*transaction, text, true);
        database->CommitTransaction(*transaction);
        database->StartTransaction(*transaction);
    }

    dbtest::TempDir folder;
    std::string path;
    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VIBTransaction> transaction;
};
