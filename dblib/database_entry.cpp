/*
 * Converts a database list entry between its text form and its fields. Parsing splits the text at
 * semicolons, checks the field count and fills in the reminder intervals that the shorter forms
 * lack. Number fields are read leniently and clamped to 32 bits, so they raise no error.
 */
#include "dblib/database_entry.h"

#include "baselib/exception.h"
#include "baselib/text.h"

#include <boost/format.hpp>

#include <cstdint>
#include <cwctype>
#include <vector>

namespace
{
// Backup reminder of an entry written without one.
constexpr int32_t DATABASE_ENTRY_DEFAULT_BACKUP_DAYS = 7;

// The leading blanks, sign and digits of the field, as atoi reads them; a
// value beyond 32 bits stops at the limit.
int32_t ReadDatabaseEntryNumber(const std::wstring& field)
{
    size_t i = 0;
    while (i < field.size() && std::iswspace(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'+' || field[i] == L'-'))
        negative = field[i++] == L'-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i)
    {
        // The cap is one above INT32_MAX so that the negative limit can be reached, and it keeps
        // the next multiplication within 64 bits. "-99999999999" gives -2147483648, while the same
        // digits without the sign are cut to 2147483647 below.
        value = value * 10 + (field[i] - L'0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}
} // namespace

std::wstring VDatabaseEntry::GetConnectString() const
{
    if (server.empty())
        return database;
    return server + L":" + database;
}

std::wstring VDatabaseEntry::ToString() const
{
    return name + L";" + server + L";" + database + L";" + ridesFolder + L";" +
           std::to_wstring(backupDays) + L";" + std::to_wstring(checkDays);
}

VDatabaseEntry ParseDatabaseEntry(const std::wstring& text)
{
    VDatabaseEntry entry;
    if (text.empty())
        return entry;
    std::vector<std::wstring> fields;
    size_t from = 0;
    for (;;)
    {
        const size_t at = text.find(L';', from);
        fields.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + 1;
    }
    // A trailing semicolon counts as one more, empty field: "a;b;c;d" takes the default of 7
    // backup days, but "a;b;c;d;" has five fields and reads 0.
    if (fields.size() < 4 || fields.size() > 6)
        V_FAULT((boost::format("Ошибка разбора строки: %1%") % ToUtf8(text)).str());
    entry.name = fields[0];
    entry.server = fields[1];
    entry.database = fields[2];
    entry.ridesFolder = fields[3];
    entry.backupDays = fields.size() >= 5 ? ReadDatabaseEntryNumber(fields[4])
                                          : DATABASE_ENTRY_DEFAULT_BACKUP_DAYS;
    entry.checkDays = fields.size() == 6 ? ReadDatabaseEntryNumber(fields[5]) : VDatabaseEntry::NEVER;
    return entry;
}
