// What follows every connection of the main frame to a track database: the
// notice about Firebird 2.1 servers, the structure check with the offer to
// update, and the offers of a backup and of a check. GUI thread only; the
// database operations block the interface while they run.
#pragma once

#include "dblib/database_entry.h"

#include <wx/filename.h>

#include <functional>
#include <memory>
#include <string>

class VIBDatabase;
class wxWindow;

// The server generation of a host (the numbering of GetServerVersionKind).
using VServerKindProbe = std::function<int(const std::string& host)>;

struct VDatabaseSession
{
    wxWindow* frame = nullptr;
    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VDatabaseEntry> entry;
    // Ends both Firebird 2.1 notices.
    std::wstring supportAddress;
    // The key-value file whose "Backup_directory" names the backup folder.
    std::wstring dbeditPath;
    // The program file, for the update dialog.
    wxFileName program;
    // The update scripts; empty: the program's own.
    std::wstring scriptFolder;
    VServerKindProbe probe;
};

// The session of the current settings, with the real version probe.
VDatabaseSession MakeDatabaseSession(wxWindow* frame, const std::shared_ptr<VIBDatabase>& database,
                                     const std::shared_ptr<VDatabaseEntry>& entry,
                                     const std::wstring& supportAddress);

// The backup folder of the ".dbedit" file, the program's backup folder when
// the file or its key is absent.
std::wstring GetBackupDirectory(const std::wstring& dbeditPath);

// Connects the session's database to its entry, first showing the notice
// about a Firebird 2.1 server; on success the structure check and the
// offers follow. A failure is logged with failurePrefix and the server's
// text, and the program goes on without a database. True when connected.
bool ConnectSessionDatabase(const VDatabaseSession& session, const std::wstring& failurePrefix);

// The structure check with the update offer, then the backup and check
// offers as due. The connection is closed while the update dialog shows,
// during the update and during the check, and reopened after each.
void CheckDatabaseVersion(const VDatabaseSession& session);
