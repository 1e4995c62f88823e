// Keeping a track database safe: its backup through the local server's
// service manager with a record of it in the database, its validation, and
// the record of the date of a check. GUI thread only; the administrator
// login comes from the database layer's settings and is never shown.
#pragma once

#include <string>

class VIBDatabase;
class wxWindow;

// Whether a connection's server is this machine: after a "/port" or ":port"
// suffix is taken off, exactly "localhost", "127.0.0.1" or "::1". An empty
// server (a file opened by the embedded engine) is not.
bool IsLocalDatabaseServer(const std::string& server);

// "<file name without folder and last extension>[<version>_<YYYY-MM-DD>].fbk".
std::wstring GetBackupFileName(const std::string& databasePath, int version,
                               const std::wstring& isoDate);

// Asks for the backup file (proposed in folder), backs the connection's
// database up into it and records the backup in the database: a row of
// srv_backup from version 606, the date in srv_version from 594 to 605.
// True when the file was written, also when only its record failed; false
// when the operator cancelled or the backup failed (shown). A database that
// is not on this machine raises "Резервное копирование удаленных баз данных
// не поддерживается." before any dialog.
bool BackupDatabase(wxWindow* parent, VIBDatabase& database, const std::wstring& folder);

// Validates the connection's database and tells the operator the result;
// true when no errors were found. With online false the database is shut
// down for the validation (the caller closes its own connection first) and
// brought back online on every path. A database that is not on this machine
// raises "Проверка удаленных баз данных не поддерживается.".
bool CheckDatabase(VIBDatabase& database, bool online);

// Records today as the date of the last check (schema version above 768).
// Its errors are shown, never thrown.
void MarkDatabaseChecked(VIBDatabase& database);
