#include "dblib/database_entry.h"

std::wstring VDatabaseEntry::GetConnectString() const
{
    if (server.empty())
        return database;
    return server + L":" + database;
}
