/*
 * Answers service questions about a connected database: its identity, the age of its last backup
 * and check, and whether either is due. The database version selects the table and query to use,
 * and the due tests combine that version with the age in days. The age queries run in a
 * transaction of their own, while QuerySingleValue works in the caller's. The quoting helpers at
 * the end touch no database.
 */
#include "dblib/dbfunc.h"

#include "baselib/exception.h"

#include <climits>

namespace
{
// Runs the query in the transaction; the first column of its only row, or
// fallback when it gives another number of rows.
bool SingleInt(VIBDatabase& db, VIBTransaction& t, const char* sql, int32_t& value)
{
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, sql, h);
    if (h.GetRowCount() != 1)
        return false;
    // A NULL in the single row reads as 0 and still counts as a found value, so the caller does
    // not go on to its fallback.
    value = static_cast<int32_t>(GetFieldInt(h.GetField(0, 0)));
    return true;
}
} // namespace

std::wstring GetDatabaseId(VIBDatabase& db)
{
    if (!db.IsConnected())
        return std::wstring();
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, "select cast(db_id as varchar(32)) from srv_db_info;", h);
    std::wstring id;
    // With several rows the last one wins, and with none the id stays empty. The classic locale
    // keeps digit grouping out of the text.
    if (h.GetRowCount() > 0)
        id = GetFieldWString(h.GetField(h.GetRowCount() - 1, 0), std::locale::classic());
    db.CommitTransaction(t);
    return id;
}

int32_t GetDaysSinceBackup(VIBDatabase& db)
{
    VIBTransaction t;
    db.StartTransaction(t);
    uint32_t version = GetDatabaseVersion(db);
    int32_t days = 0;
    if (version >= 606)
    {
        // The newest backup row is asked first. Without one, the age is counted from the first row
        // of srv_version, and if that gives no single row either, it is 0.
        if (!SingleInt(db, t,
                       "select cast((cast(current_date+0.5 as timestamp) - time_backup) as "
                       "integer) from srv_backup where id=(select max(id) from srv_backup);",
                       days) &&
            !SingleInt(db, t,
                       "select cast((cast(current_date as timestamp) - date_comp) as integer) "
                       "from srv_version where id=(select min(id) from srv_version);",
                       days))
            days = 0;
    }
    else if (!SingleInt(db, t,
                        "select cast((cast(current_date as timestamp) - cast(last_backup as timestamp)) as "
                        "integer) "
                        "from srv_version where version=(select max(version) from srv_version);",
                        days))
        days = 0;
    db.CommitTransaction(t);
    return days;
}

int32_t GetDaysSinceCheck(VIBDatabase& db)
{
    // Versions up to 768 answer -1 without a query, which matches the 769 that IsCheckDue
    // requires.
    if (GetDatabaseVersion(db) <= 768)
        return -1;
    VIBTransaction t;
    db.StartTransaction(t);
    int32_t days = -1;
    if (!SingleInt(db, t,
                   // A timestamp less a date is no valid expression: both become timestamps.
                   "select cast((cast(current_date as timestamp) - cast(last_check as timestamp)) as "
                   "integer) from srv_version"
                   " where version=(select max(version) from srv_version) and "
                   "last_check is not null and last_check != '01-01-1970';",
                   days))
        days = -1;
    db.CommitTransaction(t);
    return days;
}

bool IsBackupDue(VIBDatabase& db, int32_t days)
{
    return static_cast<int32_t>(GetDatabaseVersion(db)) >= 594 && GetDaysSinceBackup(db) > days;
}

bool IsCheckDue(VIBDatabase& db, int32_t days)
{
    // INT32_MAX is the value of VDatabaseEntry::NEVER, so such an entry is never reported as due.
    if (static_cast<int32_t>(GetDatabaseVersion(db)) < 769 || days == INT32_MAX)
        return false;
    int32_t since = GetDaysSinceCheck(db);
    // The comparison is strict: with an interval of 30 days, day 30 is not yet due and day 31 is.
    // A missing check date (-1) counts as due at once.
    return since > days || since == -1;
}

void QuerySingleValue(const std::shared_ptr<VIBDatabase>& db, VIBTransaction& t,
                      const std::wstring& statement, std::list<std::wstring>& values)
{
    if (!db)
        ThrowNullPointer(__FILE__, __LINE__);
    VIBDataHandlerParameter h;
    db->ExecuteQuery(t, statement, h);
    if (h.GetColumnCount() != 1)
        ThrowFault("Запрос должен возвращать одно значение", __FILE__, __LINE__);
    // Rows are appended, so whatever the list held before stays in front of them. A NULL becomes
    // an empty text.
    for (size_t i = 0; i < h.GetRowCount(); ++i)
        values.push_back(GetFieldWString(h.GetField(i, 0), std::locale::classic()));
}

namespace
{
// Serves both character widths: O'Neil becomes 'O''Neil', and an empty text becomes two
// apostrophes.
template <class Char>
std::basic_string<Char> QuoteSqlText(std::basic_string_view<Char> text)
{
    std::basic_string<Char> quoted;
    quoted.reserve(text.size() + 2);
    quoted += Char('\'');
    for (Char c : text)
    {
        if (c == Char('\''))
            quoted += Char('\'');
        quoted += c;
    }
    quoted += Char('\'');
    return quoted;
}
} // namespace

std::wstring SqlQuote(std::wstring_view text)
{
    return QuoteSqlText(text);
}

std::string SqlQuote(std::string_view text)
{
    return QuoteSqlText(text);
}
