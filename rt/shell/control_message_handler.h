// The second stage of an accepted control message, on the user-interface
// thread: it refuses the message, stops the ride, or chooses a road
// database for every route section, reads the direction names and then
// starts a new ride or hands section 0 to the running one as an
// extraordinary switch-over.
//
// The database choice reads the list ".databases" afresh for every message
// and probes candidate databases synchronously (their identifier, whether
// they hold the section's way), behind a progress window; the user
// interface is blocked meanwhile. Every probe opens its own connection with
// the station's login of the database settings and closes it before it
// returns. Codes from the message (direction, way, kms) reach the database
// only as bound statement parameters.
//
// The main frame is reached through VRtControlMessageHost: the shell's frame
// implements it, tests record what it is asked.
#pragma once

#include "rt/net/control_message_record.h"

#include "baselib/date_time.h"
#include "baselib/notice_interface.h"
#include "baselib/progress_interface.h"
#include "dblib/database_entry.h"
#include "dblib/ib_database.h"

#include <memory>
#include <string>
#include <vector>

class VAprinfo;

// What the second stage asks of the main frame.
class VRtControlMessageHost
{
public:
    virtual ~VRtControlMessageHost() = default;
    // Status bar field 0.
    virtual void SetStatusText(const std::wstring& text) = 0;
    // The frame's ride identity.
    virtual void SetRideId(const VRtRideId& id) = 0;
    virtual bool IsRideRunning() const = 0;
    // The record becomes the frame's current ride-start record.
    virtual void SetStartRideData(const std::shared_ptr<VRtStartRideData>& data) = 0;
    virtual bool StartRide(const std::shared_ptr<VRtStartRideData>& data) = 0;
    // ask false: the results are saved without the question.
    virtual void StopRide(bool ask) = 0;
    // Fills the a-priori information of the section's way for the date,
    // reconnecting the frame's database to the section's entry first.
    virtual bool LoadAprinfo(VAprinfo& aprinfo, const VRtRouteSection& section,
                             const VDateTime& date) = 0;
    // Reconnects the frame's database to the entry; true when connected.
    virtual bool ConnectToDatabaseEntry(const VDatabaseEntry& entry) = 0;
    // Hands the section to the running ride (VRtRideControl::EmergencyChroute).
    virtual void EmergencyChroute(const VRtRouteSection& section) = 0;
    // A modal progress window with one gauge, the title and the first
    // line; null when none can be shown. Destroying it closes the window.
    virtual std::unique_ptr<VProgressInterface> CreateProgressWindow(const std::wstring& title,
                                                                     const std::wstring& text) = 0;
    // Message boxes for the operator.
    virtual VNoticeInterface& GetNotices() = 0;
};

// What the stage reads of the settings.
struct VRtControlMessageSettings
{
    // The entry of the live setting Database.
    VDatabaseEntry databaseEntry;
    // The database list ".databases".
    std::wstring databaseListPath;
};

// The values of Database1, Database2, … of the list file up to the first
// absent one, each split by ParseDatabaseEntry. A missing or broken file
// gives an empty list (the importer logs why); an entry that cannot be
// split is logged at level 1 and skipped.
std::vector<VDatabaseEntry> ReadDatabaseList(const std::wstring& path);

// Opens the entry's database with the station's login: a server by its
// name, a file without server through the embedded engine. False, with the
// database unconnected, when it cannot be opened.
bool OpenRoadDatabase(VIBDatabase& database, const VDatabaseEntry& entry);

// Whether the entry's database carries that identifier exactly; a database
// that cannot be opened logs "Не удалось открыть базу " with its connect
// string and answers false.
bool IsDatabaseId(const VDatabaseEntry& entry, const std::wstring& id);
// Whether the entry's database holds the section's way (FindWayByDirection);
// the same line and false when it cannot be opened.
bool HasWayInDatabase(const VDatabaseEntry& entry, const VRtRouteSection& section);
// Whether the connected database has a way of the section's direction and
// way code whose km range covers the section's first and last km. A
// direction code that is no whole number finds nothing and runs no
// statement. The transaction stays open until the connection closes.
bool FindWayByDirection(VIBDatabase& database, const VRtRouteSection& section);

// The second stage for the first stage's result. Never throws for bad
// input: every refusal and failure is logged.
void HandleControlMessage(VControlMessageData& message, const VRtControlMessageSettings& settings,
                          VRtControlMessageHost& host);
