// VDatabaseEntry: one database of the database list ".databases": a display
// name, the Firebird server, the database file on it, the folder of the
// rides made with it and the two reminder intervals in days. The text form
// and its parser belong to the database list.
#pragma once

#include <cstdint>
#include <string>

class VDatabaseEntry
{
public:
    // Largest 32-bit value: the reminder never comes.
    static constexpr int32_t NEVER = 2147483647;

    std::wstring name;
    std::wstring server;
    std::wstring database;
    std::wstring ridesFolder;
    int32_t backupDays = NEVER;
    int32_t checkDays = NEVER;

    // The server, ":" and the database file; the file alone without server.
    std::wstring GetConnectString() const;

    bool operator==(const VDatabaseEntry&) const = default;
};
