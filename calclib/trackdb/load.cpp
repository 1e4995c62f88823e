/*
 * Fills a VAprinfo with one way's track data for one date, reading it from the database inside a
 * single transaction. LoadFromDatabase finds the way, then runs the list steps through LoadLists
 * and the administrative steps after them, checks the coverage, commits and fills the defaults.
 * The steps share a VAprinfoLoadContext: a step writes its SQL into the context's stream, calls
 * Query and reads the rows from the context's handler before the next query replaces them. A
 * failed statement does not stop the load; it adds to the message, sets the error flag and looks
 * like an empty result. The km list has to come before whatever needs absolute coordinates, since
 * LoadKmListStep also sets the bounds of the way.
 */
#include "calclib/trackdb/load.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"

#include <boost/format.hpp>

#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <stdexcept>

// Both date bounds are inclusive, so a period that starts or ends on the very date still counts.
// For alias p, date 2024-03-05 and way 1 the result is (p.adm_way_id = 1 and p.start_date <=
// '2024-03-05' and p.end_date >= '2024-03-05'). The outer parentheses let a caller join it to
// other conditions. The date goes in as given, so it must already be in the form the database
// reads, as IsoDateW supplies it.
std::wstring MakeWayDateFilter(const std::wstring& alias, const std::wstring& date, int64_t wayId)
{
    std::wostringstream out;
    out << L"(";
    // A negative id means no way is chosen and leaves the date condition alone; id 0 still counts
    // as a way.
    if (wayId >= 0)
        out << alias << L".adm_way_id = " << wayId << L" and ";
    out << alias << L".start_date <= '" << date << L"' and " << alias << L".end_date >= '" << date
        << L"')";
    return out.str();
}

// The blank line separates the statement from the server's text. There is no newline at the end;
// Run adds it when it appends the result to the message.
std::wstring FormatDbError(const std::wstring& statement, const std::wstring& error)
{
    return L"Ошибка БД: " + statement + L"\n\n" + error;
}

// Joins two columns of one row into a coordinate. The columns are passed in because the queries
// place their km and metre pairs differently: the way query has its start in columns 4 and 5 and
// its end in 6 and 7.
VWayCoord ReadWayCoord(const VIBDataHandlerParameter& handler, size_t row, size_t kmColumn,
                       size_t metreColumn)
{
    VWayCoord coord;
    coord.km = static_cast<int32_t>(GetFieldInt(handler.GetField(row, kmColumn)));
    coord.m = static_cast<float>(GetFieldDouble(handler.GetField(row, metreColumn)));
    return coord;
}

// A null date becomes a default VDateTime, so open dates do not reach the conversion.
VDateTime ReadDateTime(const VIBField& field)
{
    if (IsFieldNull(field))
        return VDateTime();
    return VDateTime(GetFieldTm(field));
}

// Builds the zones that lie before and after an object [a, b], not the object itself. For a = 1000
// and b = 1060 the length is 60 and the zones are [800, 1000] and [1060, 1260]. The zones are not
// cut to the way's bounds, so they may reach past either end of it.
std::vector<VAprinfoIndexRecord> MakeProtectionZones(double a, double b)
{
    std::vector<VAprinfoIndexRecord> zones;
    double length = b - a;
    // Exactly 25 still gets zones. Reversed ends give a negative length and so also an empty
    // result.
    if (length < 25)
        return zones;
    // The longer reach starts at a length of exactly 100: 99 gives 200 on each side, 100 gives
    // 500.
    double z = length < 100 ? 200 : 500;
    VAprinfoIndexRecord before, after;
    before.base = a - z;
    before.end = a;
    before.value = 2;
    after.base = b;
    after.end = b + z;
    after.value = 2;
    zones.push_back(before);
    zones.push_back(after);
    return zones;
}

// Takes one mean and deviation pair from a row and files it under the given type. The caller's
// record is reused: its mo and sko are overwritten while its other fields go along as they are, so
// the caller must set the position before the first call for a row.
void AddCheckSectionValues(
    VAprinfoControlAreaRecord& record,
    std::map<int32_t, VAprinfoParameter<VAprinfoControlAreaRecord>>& sections, int32_t type,
    const VIBDataHandlerParameter& handler, size_t row, size_t meanColumn, size_t deviationColumn)
{
    const VIBField& mean = handler.GetField(row, meanColumn);
    // Without a mean there is nothing to compare with, so no record is added, and the caller's
    // record keeps the values of the call before.
    if (IsFieldNull(mean))
        return;
    const VIBField& deviation = handler.GetField(row, deviationColumn);
    record.mo = static_cast<float>(GetFieldDouble(mean));
    // A missing deviation does not drop the record; it is stored with 0.
    record.sko = IsFieldNull(deviation) ? 0.0f : static_cast<float>(GetFieldDouble(deviation));
    auto list = sections.find(type);
    // The map must already hold a list for the type. An unknown type is an error in the calling
    // code, not in the data, so it throws instead of creating a new list.
    if (list == sections.end())
        throw std::out_of_range("invalid map<K, T> key");
    list->second.Add(record);
}

// The one place where the context's queries are executed and their failures caught. A null values
// pointer means the statement has no parameters. An exception from the database goes no further:
// it becomes a message, the error flag and a row count of 0, so callers can loop over the rows
// without a check of their own, but must look at the flag to tell a failure from an empty table.
size_t VAprinfoLoadContext::Run(const std::wstring& statement, const VIBValues* values,
                                const std::wstring& shown, VIBDataHandlerParameter& into)
{
    size_t rows = 0;
    try
    {
        // Replaced before the query runs, so that rows of an earlier statement cannot be read as
        // the result of one that failed.
        into = VIBDataHandlerParameter();
        if (values)
            db.ExecuteQuery(transaction, statement, *values, into);
        else
            db.ExecuteQuery(transaction, statement, into);
        // Counted inside the try block, so a failure while counting is reported like a failed
        // query.
        rows = into.GetRowCount();
    }
    catch (...)
    {
        // The message carries the shown text, because a statement with bound values has only
        // question marks where the reader needs the codes. It is appended, so the reports of
        // earlier steps stay.
        aprinfo.message += FormatDbError(shown, db.GetErrorMessage()) + L"\n";
        aprinfo.error = true;
        rows = 0;
    }
    return rows;
}

// Reads into the context's own handler, which the next such call overwrites. A step that must run
// a second query while still going through its rows needs the overload with a separate handler.
size_t VAprinfoLoadContext::Query()
{
    return Query(handler);
}

size_t VAprinfoLoadContext::Query(VIBDataHandlerParameter& into)
{
    // The text is taken out and the stream emptied before the statement runs, so the next step
    // starts with a blank stream whether or not this one fails. Emptying the buffer does not reset
    // the stream's state flags; clear() does that.
    std::wstring statement = sql.str();
    sql.str(std::wstring());
    sql.clear();
    return Run(statement, nullptr, statement, into);
}

// For statements with bound values. Whatever text was waiting in the stream is dropped, so it
// cannot end up in front of the next step's SQL.
size_t VAprinfoLoadContext::Query(const std::wstring& statement, const VIBValues& values,
                                  const std::wstring& shown)
{
    sql.str(std::wstring());
    sql.clear();
    return Run(statement, &values, shown, handler);
}

void LoadModeStep(VAprinfoLoadContext& context)
{
    context.aprinfo.mode = L"База данных ОРТЕКС-5";
    if (context.instruction436p)
        context.aprinfo.mode += L" (ЦДИ-436/р)";
}

// Builds the km list in three passes: default lengths from the section, corrections from the
// non-standard kms, then positions. With a section from km 0 metre 100 to km 4 metre 1000 and a
// default of 1000, kms 0 to 4 each get 1000 m, and the bounds come out as 100 and 5000. Records
// are appended, so the list must be empty at the start, and section and the default km length must
// be set.
void LoadKmListStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    const VWaySection& section = apr.section;

    // Regular kms from the section's first km to the one before its last;
    // the last only when the section ends inside it.
    for (int32_t k = section.start.km; k < section.end.km; ++k)
    {
        VAprinfoKmRecord km;
        km.km = k;
        km.start_m = 1;
        km.len = static_cast<float>(apr.GetDefaultKmLength());
        apr.kmList.Add(km);
    }
    // A section that ends at metre 0 does not reach into its last km: an end of km 4 metre 0
    // leaves km 3 as the last record. When the section starts and ends in one km, the loop above
    // adds nothing and this is the only record.
    if (section.end.m > 0)
    {
        VAprinfoKmRecord km;
        km.km = section.end.km;
        km.start_m = 1;
        // Only the part up to the section's end is known here; a non-standard row for this km
        // replaces it below.
        km.len = section.end.m;
        apr.kmList.Add(km);
    }

    // Non-standard kms.
    context.sql << L"select t.km, t.start_m, t.end_m, t.len "
                << L"from tpl_nst_km t inner join tpl_nst_km_period p "
                << L"on t.tpl_nst_km_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" order by t.km";
    // If this statement fails the row count is 0 and the kms simply keep the lengths set above.
    size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        int64_t km = GetFieldInt(h.GetField(r, 0));
        int64_t start = GetFieldInt(h.GetField(r, 1));
        int64_t end = GetFieldInt(h.GetField(r, 2));
        int64_t len = GetFieldInt(h.GetField(r, 3));
        if (start == 0 && end != 0)
            start = 1;
        int64_t length = end - start;
        // The row states its length twice, as end - start and as len. A difference of up to one
        // metre is accepted and end - start is used. Beyond that the row is logged and len wins:
        // start 1, end 1200 and len 900 differ by 299, so the km gets 900 m.
        if (std::llabs(end - len - start) > 1)
        {
            VLogMessage(1) << L"км " << km << L"; start " << start << L"; end " << end << L"; len "
                           << len;
            length = len;
        }
        // A km outside the section finds no record and is ignored. If two rows name the same km,
        // the later one overwrites the earlier.
        for (VAprinfoKmRecord& record : apr.kmList)
        {
            if (record.km == km)
            {
                record.len = static_cast<float>(length);
                record.start_m = static_cast<float>(start);
                break;
            }
        }
    }

    // Positions, then ends and pickets.
    double base = 0;
    bool first = true;
    for (VAprinfoKmRecord& record : apr.kmList)
    {
        // Only the first km takes its position from its number; each later one starts where the
        // one before ends. A long km therefore shifts what follows: with km 0 first and km 2 of
        // 1200 m among kms of 1000 m, km 3 starts at 3201 instead of 3001.
        base = first ? static_cast<double>(record.km) * 1000 + record.start_m : base;
        record.base = base;
        base += record.len;
        first = false;
    }
    const size_t count = apr.kmList.GetCount();
    // A second pass, because a record's end is the base of the next one, which is known only after
    // the first pass.
    for (size_t i = 0; i < count; ++i)
    {
        VAprinfoKmRecord& record = apr.kmList.GetItem(i);
        // Taking the neighbour's base itself leaves no gap or overlap between kms through
        // rounding. The last km has no neighbour and uses its own length.
        record.end = i + 1 < count ? apr.kmList.GetItem(i + 1).base : record.base + record.len;
        record.len = static_cast<float>(record.end - record.base);
        // Called last for the record, when its base, end and length are final.
        record.FillPickets();
    }

    // Must follow the passes above, since the kms get their positions there. IsRecordInside and
    // the coverage check work from these two bounds.
    apr.absCoordBase = apr.GetAbsCoord(section.start);
    apr.absCoordEnd = apr.GetAbsCoord(section.end);
}

// Tests for overlap, not for full containment, and touching ends do not count. With bounds 100 and
// 5000 a record [4999, 5100] is inside, while [5000, 5100] is not.
bool VAprinfo::IsRecordInside(const VAprinfoBasicRecord& record) const
{
    return record.base < absCoordEnd && absCoordBase < record.end;
}

// Returns true when there was nothing to report and false when at least one message was logged and
// added. New lines go after the text already there.
bool VAprinfo::AppendLoadMessages(const std::vector<std::wstring>& messages, std::wstring& text)
{
    if (messages.empty())
        return true;
    for (const std::wstring& m : messages)
    {
        VLog::Instance().Write(VLogRecord(m, 1));
        text += m + L"\n";
    }
    return false;
}

// Runs the steps in the order of their table on a context of its own, so what a caller sets in
// another context does not reach them. The result is true whenever no step throws; failed
// statements show only in error and message.
bool VAprinfo::LoadLists(VIBDatabase& db, VIBTransaction& transaction, int64_t wayId,
                         const std::wstring& dateText, bool instruction436p)
{
    VAprinfoLoadContext context(*this, db, transaction, wayId, dateText, instruction436p);
    for (const VAprinfoLoadStep& step : GetListLoadSteps())
        step.run(context);
    return true;
}

// Accepts an optional sign followed by ASCII digits and nothing else: "+12001" gives 12001, while
// "12001 " with a trailing space, "12a" and a lone "-" are refused. On false the caller's code is
// left unchanged.
bool ParseDirectionCode(const std::wstring& text, int64_t& code)
{
    // Eighteen characters at most keep the number within 64 bits, whose largest value has nineteen
    // digits, so the conversion below cannot overflow.
    if (text.empty() || text.size() > 18)
        return false;
    size_t i = text[0] == L'-' || text[0] == L'+' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < L'0' || text[k] > L'9')
            return false;
    code = std::wcstoll(text.c_str(), nullptr, 10);
    return true;
}

namespace
{
// Strict order by km, then by metre; equal coordinates are not after each other. It needs no km
// lengths, so it works before the km list exists.
bool IsAfter(const VWayCoord& a, const VWayCoord& b)
{
    return a.km > b.km || (a.km == b.km && a.m > b.m);
}

// Recognises an all-zero time, which is no real date: the day of the month starts at 1, so even 1
// January 1900 does not match.
bool IsZero(const std::tm& tm)
{
    return tm.tm_year == 0 && tm.tm_mon == 0 && tm.tm_mday == 0 && tm.tm_hour == 0 &&
           tm.tm_min == 0 && tm.tm_sec == 0;
}

// Swallows its own failure because it runs while another exception is being handled; one escaping
// from here would take the place of the error that ended the load.
void Rollback(VIBDatabase& db, VIBTransaction& transaction)
{
    try
    {
        db.RollbackTransaction(transaction);
    }
    catch (...)
    {
        // The connection rolls back what stays open when it disconnects.
    }
}
} // namespace

// Returns false, with the reason in message, when there is no connection, no way matches, or the
// way's row cannot be read. Other exceptions roll the transaction back and go on to the caller. A
// true result means the load ran to its end, not that all statements succeeded; error tells that.
bool VAprinfo::LoadFromDatabase(VIBDatabase& db, const std::wstring& dirCodeText,
                                const std::wstring& wayCode, const VWaySection& requested,
                                const VDateTime& date)
{
    Clear();
    message.clear();
    if (!db.IsConnected())
    {
        message = L"Отсутствует соединение с БД";
        return false;
    }
    dateRide = date;
    const std::wstring dateText = date.IsoDateW();
    dateMakeinfo = date;

    VWaySection wanted = requested;
    // The requested range may be given from its far end to its near one; the overlap test below
    // needs it in ascending order.
    if (IsAfter(wanted.start, wanted.end))
        std::swap(wanted.start, wanted.end);

    VIBTransaction transaction;
    db.StartTransaction(transaction);
    // From here on each way out has to finish the transaction: the early returns roll it back
    // themselves, and the handler at the end covers exceptions.
    try
    {
        // The way is not known yet, so the context starts with the negative id for none; it gets
        // the real one once the row is read.
        VAprinfoLoadContext context(*this, db, transaction, -1, dateText, false);

        context.sql << L"select default_km_length from srv_options";
        // With no row, or a failed statement, the default km length stays as it was.
        if (context.Query() > 0)
            defaultKmLength = static_cast<int32_t>(GetFieldInt(context.handler.GetField(0, 0)));

        // The way: the codes are bound; the message shows them in place.
        int64_t directionCode = 0;
        size_t rows = 0;
        // A code that is not a number sends no query at all; the row count stays 0 and the load
        // ends as for a way that is not in the database.
        if (ParseDirectionCode(dirCodeText, directionCode))
        {
            const std::wstring head =
                L"select adm_direction.code, adm_direction.name, adm_way.code,  "
                L"adm_way.id, gwp.start_km, gwp.start_m, gwp.end_km, gwp.end_m, "
                L"adm_direction.enu_dir_type_id "
                L"from adm_direction inner join adm_way on adm_way.adm_direction_id = "
                L"adm_direction.id "
                L"inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
                L"where adm_direction.code = ";
            // The two texts must stay in step: the first is executed with bound values, the second
            // appears only in an error message. For codes 12001 and 1 the shown text ends in =
            // 12001 and adm_way.code = '1'; which is the "way" entry of the tests' statement
            // table.
            rows = context.Query(
                head + L"? and adm_way.code = ?;", VIBValues{directionCode, wayCode},
                head + std::to_wstring(directionCode) + L" and adm_way.code = '" + wayCode + L"';");
        }
        // An index equal to the row count means none chosen, which also covers an empty result.
        size_t chosen = rows;
        VWayCoord wayStart, wayEnd;
        for (size_t r = 0; r < rows; ++r)
        {
            VWayCoord s = ReadWayCoord(context.handler, r, 4, 5);
            VWayCoord e = ReadWayCoord(context.handler, r, 6, 7);
            // The first way that shares more than a single point with the requested range is
            // taken. A way that ends at km 4 metre 1000 does not match a request that starts
            // there.
            if (!IsAfter(e, wanted.start) || !IsAfter(wanted.end, s))
                continue;
            chosen = r;
            wayStart = s;
            wayEnd = e;
            break;
        }
        if (chosen == rows)
        {
            message = L"Направление/путь отсутствуют в базе";
            db.RollbackTransaction(transaction);
            error = true;
            return false;
        }

        int64_t wayId = 0;
        // A field that cannot be converted gets a message of its own and a false result instead of
        // an exception to the caller.
        try
        {
            const VIBDataHandlerParameter& h = context.handler;
            // The chosen row must be read out completely before the next query, which reuses the
            // same handler.
            dirCode = GetFieldWString(h.GetField(chosen, 0), std::locale::classic());
            dirName = GetFieldWString(h.GetField(chosen, 1), std::locale::classic());
            wayName = GetFieldWString(h.GetField(chosen, 2), std::locale::classic());
            wayId = GetFieldInt(h.GetField(chosen, 3));
            section = VWaySection(wayStart, wayEnd);
            dirType = static_cast<int32_t>(GetFieldInt(h.GetField(chosen, 8)));
        }
        catch (...)
        {
            message = L"Ошибка при получении информации о пути";
            db.RollbackTransaction(transaction);
            error = true;
            return false;
        }
        // The administrative steps run on this context later and need the real id; LoadLists
        // receives it as an argument.
        context.wayId = wayId;
        VLogMessage(4) << dirCode << L"-" << wayName << L": way_id = " << wayId;

        // Road codes of the operator's system; the first value of a code stays.
        context.sql << L"select adm_road.code, adm_forsat_code.forsat_id "
                    << L"from adm_forsat_code inner join adm_road "
                    << L"on adm_forsat_code.adm_road_id = adm_road.id "
                    << L"where adm_forsat_code.adm_way_id = " << wayId << L";";
        rows = context.Query();
        forsatWayCode.clear();
        for (size_t r = 0; r < rows; ++r)
            forsatWayCode.emplace(
                GetFieldWString(context.handler.GetField(r, 0), std::locale::classic()),
                GetFieldWString(context.handler.GetField(r, 1), std::locale::classic()));

        // The last comparison date.
        context.sql << L"select date_comp from get_last_date_comp(" << wayId << L");";
        rows = context.Query();
        // Anything but exactly one row, a failed statement included, is only logged, and the load
        // goes on without setting dateComp here.
        if (rows == 1)
        {
            std::tm tm = GetFieldTm(context.handler.GetField(0, 0));
            // An all-zero time means there is no comparison date and is stored as an empty one.
            dateComp = IsZero(tm) ? VDateTime() : VDateTime(tm);
        }
        else
            VLog::Instance().Write(
                VLogRecord(L"Некорректный результат функции GET_LAST_DATE_COMP()", 2));

        bool instruction436p =
            VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance())
                .IsInstruction436p();
        bool result = LoadLists(db, transaction, wayId, dateText, instruction436p);
        if (!result)
        {
            db.RollbackTransaction(transaction);
            return false;
        }

        // This context was made before the option was read, and LoadLists used its own, so the
        // flag has to be set here for the administrative steps.
        context.instruction436p = instruction436p;
        for (const VAprinfoLoadStep& step : GetAdminLoadSteps())
            step.run(context);

        // Checked after the lists are loaded and before FillDefaults, so that gaps in the database
        // are reported and not hidden by default values.
        std::wstring coverage = CheckCoverage(VCoordRange(absCoordBase, absCoordEnd));
        // The coverage report goes in front of the messages the steps have collected.
        message = message.empty() ? coverage : coverage + message;

        // The commit ends the database work; FillDefaults then works on the loaded object without
        // the connection.
        db.CommitTransaction(transaction);
        FillDefaults();
        isLoaded = result;
        return result;
    }
    catch (...)
    {
        // Nothing of a failed load stays open in the connection.
        if (transaction.handle)
            Rollback(db, transaction);
        // Passes on the original exception, which the rollback above cannot replace.
        throw;
    }
}
