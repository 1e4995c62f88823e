// The logins of the live application to its databases, and the connection
// of a database entry with the station's login.
//
// No login is built into the program beyond the database layer's defaults:
// ".dblogin" in the configuration folder may replace them (keys
// "StationUser", "StationPassword", "ServiceUser", "ServicePassword"; a key
// that is absent keeps its default). The passwords are never written,
// logged or shown; a file that other users may read is warned about.
#pragma once

#include "dblib/database_entry.h"

#include <memory>
#include <string>

class VIBDatabase;

// Reads the file (when it exists) into the database layer's settings
// (SetIBSettings); call before any connection is made. False when the file
// exists but could not be read as ini text (logged; the defaults stay).
bool LoadDatabaseLogin(const std::wstring& path);

// Connects the database to the entry's server and file with the station's
// login; an entry without a server opens the file with the embedded engine.
// Failure only through the result: the connection keeps the server's error
// text (VIBDatabase::GetErrorText) for the caller to log.
bool ConnectDatabaseEntry(const std::shared_ptr<VIBDatabase>& database,
                          const std::shared_ptr<VDatabaseEntry>& entry);
