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
    // The six-field text form of the list:
    // "name;server;database;rides folder;backup days;check days".
    std::wstring ToString() const;

    bool operator==(const VDatabaseEntry&) const = default;
};

// Reads one value of the database list: four fields (the reminders take 7
// and NEVER), five (the check reminder NEVER) or six, split at every ";" with
// nothing trimmed. A number field counts its leading blanks, sign and digits
// only; one without digits reads 0. An empty text gives an entry of four
// empty texts. Any other field count raises the fault "Ошибка разбора
// строки: <text>"; a field can therefore never hold ";".
VDatabaseEntry ParseDatabaseEntry(const std::wstring& text);
