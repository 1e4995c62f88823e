// Service queries on the tables that every track-information database
// carries: its identity, and when it was last backed up and checked.
#pragma once

#include "dblib/ib_database.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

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

// A text literal of SQL: the text between apostrophes, each apostrophe in it
// doubled. For the statements that must stay a text (handed to a window that
// runs them later); everything else binds its values.
std::wstring SqlQuote(std::wstring_view text);
std::string SqlQuote(std::string_view text);
