// Service queries on the tables that every track-information database
// carries: its identity, and when it was last backed up and checked.
#pragma once

#include "dblib/ib_database.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

std::wstring GetDatabaseId(VIBDatabase& database);
int32_t GetDaysSinceBackup(VIBDatabase& database);
// -1 when there is no check date.
int32_t GetDaysSinceCheck(VIBDatabase& database);
bool IsBackupDue(VIBDatabase& database, int32_t days);
bool IsCheckDue(VIBDatabase& database, int32_t days);
// Appends the one column of every row, as text, to values; a statement
// whose result has not exactly one column raises std::runtime_error.
void QuerySingleValue(const std::shared_ptr<VIBDatabase>& database, VIBTransaction& transaction,
                      const std::wstring& statement, std::list<std::wstring>& values);
