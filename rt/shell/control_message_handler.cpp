/*
 * Carries a parsed control message through to a stopped, started or switched ride.
 * HandleControlMessage works on the shared ride-start record in place: ChooseDatabases writes the
 * database of the sections, ReadDirectionName then opens that database to fill in the direction
 * name, and only after this does the host get the record or its first section. The order of these
 * steps is therefore fixed. Database probes use a local connection opened by OpenRoadDatabase, and
 * a failed probe becomes a log line and a false answer, so the search can go on with the next
 * candidate.
 */
#include "rt/shell/control_message_handler.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/config_importer.h"
#include "calclib/trackdb/load.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_settings.h"

#include <locale>
#include <stdexcept>

namespace
{
// The progress window may be missing: every call goes through here.
class VControlMessageProgress
{
public:
    explicit VControlMessageProgress(std::unique_ptr<VProgressInterface> window)
        : window(std::move(window))
    {
    }
    void Message(const std::wstring& text)
    {
        if (window)
            window->SetMessage(0, text.c_str());
    }
    void Range(size_t range)
    {
        if (window)
            window->SetRange(0, static_cast<int32_t>(range));
    }
    void Position(size_t position)
    {
        if (window)
            window->SetPosition(0, static_cast<int32_t>(position));
    }

private:
    std::unique_ptr<VProgressInterface> window;
};

// A section without a way gives an empty text, so log and progress lines can be put together
// without a test.
std::wstring HandlerSectionDescription(const VRtRouteSection& section)
{
    return section.way ? section.way->GetDescription() : std::wstring();
}

std::wstring HandlerSectionName(const VRtRouteSection& section)
{
    return section.way ? section.way->GetName() : std::wstring();
}

void LogRoadDatabaseUnopened(const VIBDatabase& database)
{
    VLogMessage(1) << L"Не удалось открыть базу " << ToWide(database.GetConnectString());
}

// The direction name of each section from its own database.
void ReadDirectionName(VRtRouteSection& section)
{
    if (!section.way)
        return;
    VRtWayRecord& way = *section.way;
    VLogMessage(4) << L"Определяем имя направления с кодом " << way.directionCode;
    VIBDatabase database;
    // On this and the other early return the section keeps the direction name it came with.
    if (!OpenRoadDatabase(database, section.database))
    {
        LogRoadDatabaseUnopened(database);
        return;
    }
    int64_t code = 0;
    if (!ParseDirectionCode(way.directionCode, code))
    {
        // Nothing runs for a code that is no number: it cannot name a row.
        VLogMessage(1) << L"Отсутствует запись имени направления";
        database.Disconnect();
        return;
    }
    try
    {
        VIBTransaction transaction;
        database.StartTransaction(transaction);
        VIBDataHandlerParameter rows;
        database.ExecuteQuery(transaction, L"select name from adm_direction where code = ?",
                              VIBValues{code}, rows);
        // Several rows only cause a warning; the name is then taken from the first one.
        if (rows.GetRowCount() > 1)
            VLogMessage(2) << L"Не уникальная запись имени направления";
        if (rows.GetRowCount() == 0)
            VLogMessage(1) << L"Отсутствует запись имени направления";
        else
        {
            way.directionName = GetFieldWString(rows.GetField(0, 0), std::locale::classic());
            VLogMessage(4) << way.directionName;
        }
        database.CommitTransaction(transaction);
    }
    catch (const VException&)
    {
        // The handlers log and do not rethrow, so a failed query still reaches the Disconnect
        // below, and the remaining sections get their turn.
        VLogMessage(1) << L"Ошибка чтения имени направления (" << database.GetErrorMessage() << L")";
    }
    catch (const std::exception&)
    {
        VLogMessage(1) << L"Ошибка чтения имени направления (" << database.GetErrorMessage() << L")";
    }
    database.Disconnect();
}

// The ride is stopped before the frame's database is moved to the configured entry, so the
// connection does not change under a running ride. The move is needed because LoadAprinfo may have
// connected the frame to a section's database.
void StopByControlMessage(const VRtControlMessageSettings& settings, VRtControlMessageHost& host)
{
    host.SetStatusText(L"Автоматическая остановка поездки");
    host.StopRide(false);
    host.ConnectToDatabaseEntry(settings.databaseEntry);
}

// Steps 4 and 5: the database of every section.
void ChooseDatabases(VRtStartRideData& record, const std::wstring& id,
                     const VRtControlMessageSettings& settings, VControlMessageProgress& progress)
{
    const std::vector<VDatabaseEntry> list = ReadDatabaseList(settings.databaseListPath);
    // The candidate that is tried first. The search by section moves it to each new hit, so
    // neighbouring sections in one database need few probes: if sections 0 and 1 both lie only in
    // the third list entry, section 0 probes the configured entry and then three from the list,
    // section 1 just the third.
    VDatabaseEntry current = settings.databaseEntry;
    auto assignAll = [&record](const VDatabaseEntry& entry)
    {
        for (VRtRouteSection& s : record.route)
            s.database = entry;
    };

    // Nothing is assigned for this identifier; the search by section further down decides, unless
    // section 0 already names a database.
    if (id == L"default")
    {
    }
    else if (id.empty())
    {
        VLogMessage(3) << L"Не указан dbid, при поездке будет использована заранее выбранная "
                          L"пользователем база";
        assignAll(settings.databaseEntry);
    }
    else
    {
        const std::wstring searching = L"Поиск базы по ID: " + id;
        VLogMessage(3) << searching;
        progress.Message(searching);
        // The configured entry is asked before the list, so a match here costs a single
        // connection.
        if (IsDatabaseId(current, id))
            VLogMessage(3) << L"Выбрана текущая база: " << current.GetConnectString();
        else
        {
            progress.Range(list.size());
            for (size_t k = 0; k < list.size(); ++k)
            {
                progress.Position(k);
                if (IsDatabaseId(list[k], id))
                {
                    VLogMessage(3) << L"Выбрана база: " << list[k].GetConnectString();
                    current = list[k];
                    assignAll(current);
                    break;
                }
            }
        }
        // Reached with or without a match. When no list entry carries the identifier, current is
        // still the configured entry, and the sections get that one if it names a database.
        if (!current.database.empty())
            assignAll(current);
    }

    // assignAll gives every section the same entry, so after it a look at section 0 is enough. An
    // entry with an empty database name does not count as a choice and leads on to the search by
    // way.
    if (!record.route.empty() && !record.route[0].database.database.empty())
        return;
    progress.Position(0);
    progress.Range(record.route.size());
    for (size_t k = 0; k < record.route.size(); ++k)
    {
        VRtRouteSection& section = record.route[k];
        const std::wstring searching =
            L"Поиск базы по участку направления-пути: " + HandlerSectionDescription(section);
        VLogMessage(3) << searching;
        progress.Message(searching);
        progress.Position(k);
        if (HasWayInDatabase(current, section))
            VLogMessage(3) << L"Выбрана текущая база: " << current.GetConnectString();
        else
        {
            progress.Range(list.size());
            // The first fitting entry in list order wins. If none fits, current stays as it was,
            // and the next section starts again from the last good choice.
            bool found = false;
            for (const VDatabaseEntry& entry : list)
                if (HasWayInDatabase(entry, section))
                {
                    VLogMessage(3) << L"Выбрана база: " << entry.GetConnectString();
                    current = entry;
                    found = true;
                    break;
                }
            // No database knows the way: the section keeps its empty entry.
            if (!found)
                continue;
        }
        section.database = current;
    }
    progress.Position(record.route.size());
}

// Step 11: the running ride gets section 0.
void SwitchRunningRide(VRtStartRideData& record, VRtControlMessageHost& host)
{
    if (record.route.empty())
    {
        VLogMessage(1) << L"Недостаточно данных для старта поездки";
        return;
    }
    VRtRouteSection& first = record.route[0];
    VAprinfo aprinfo;
    // The section's database entry must be settled by now, as the host connects to it for this
    // load. On failure the operator gets a message box and the running ride is left as it is.
    if (!host.LoadAprinfo(aprinfo, first, record.rideDate))
    {
        host.GetNotices().Notify(VNoticeKind::Error, HandlerSectionName(first), aprinfo.message);
        return;
    }
    // A load can succeed and still bring a message; that one goes to the log only.
    if (!aprinfo.message.empty())
        VLogMessage(1) << aprinfo.message;
    // Attached before the hand-over, because EmergencyChroute receives nothing but the section and
    // so must find the loaded data in it.
    first.aprinfo = std::make_shared<VAprinfo>(aprinfo);
    host.EmergencyChroute(first);
    VLogMessage(3) << L"Назначена смена направления-пути -> " << HandlerSectionName(first);
}
} // namespace

std::vector<VDatabaseEntry> ReadDatabaseList(const std::wstring& path)
{
    std::vector<VDatabaseEntry> list;
    const VConfigImporter importer(path);
    const VMultiData& tree = importer.GetTree();
    // Numbers start at 1 and a gap ends the reading: with Database1, Database2 and Database4
    // present, the fourth is not read. A skipped entry shifts the positions, so if Database2
    // cannot be split, list[1] holds Database3.
    for (size_t n = 1;; ++n)
    {
        const std::wstring* value = tree.FindText(L"Database" + std::to_wstring(n));
        if (!value)
            break;
        try
        {
            list.push_back(ParseDatabaseEntry(*value));
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << ToWide(e.what());
        }
    }
    return list;
}

bool OpenRoadDatabase(VIBDatabase& database, const VDatabaseEntry& entry)
{
    const VIBSettings& login = GetIBSettings();
    const std::string server = ToNarrow(entry.server);
    const std::string path = ToNarrow(entry.database);
    try
    {
        if (server.empty())
            database.Attach("", path.c_str(), login.stationLogin.c_str(),
                            login.stationPassword.c_str(), VIBDatabase::SV_3, true);
        else
            database.Connect(server.c_str(), path.c_str(), login.stationLogin.c_str(),
                             login.stationPassword.c_str(), true);
    }
    catch (const VException& e)
    {
        // Details are logged at the low-priority level 4 only; callers in this file add their own
        // level 1 line with the connect string.
        VLogMessage(4) << e.GetFullText();
    }
    catch (const std::exception& e)
    {
        VLogMessage(4) << ToWide(e.what());
    }
    // The answer comes from the connection itself, so it holds for both ways of opening and after
    // a caught exception.
    return database.IsConnected();
}

bool IsDatabaseId(const VDatabaseEntry& entry, const std::wstring& id)
{
    VIBDatabase database;
    if (!OpenRoadDatabase(database, entry))
    {
        LogRoadDatabaseUnopened(database);
        return false;
    }
    // Starts as false, so an identifier that cannot be read counts as a mismatch while the
    // connection is still closed below.
    bool same = false;
    try
    {
        same = GetDatabaseId(database) == id;
    }
    catch (const VException& e)
    {
        VLogMessage(1) << e.GetFullText();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << ToWide(e.what());
    }
    database.Disconnect();
    return same;
}

bool HasWayInDatabase(const VDatabaseEntry& entry, const VRtRouteSection& section)
{
    VIBDatabase database;
    if (!OpenRoadDatabase(database, entry))
    {
        LogRoadDatabaseUnopened(database);
        return false;
    }
    // Kept in a variable so that the connection can be closed before returning, which also ends
    // the transaction that FindWayByDirection leaves open.
    const bool found = FindWayByDirection(database, section);
    database.Disconnect();
    return found;
}

bool FindWayByDirection(VIBDatabase& database, const VRtRouteSection& section)
{
    const std::wstring description = HandlerSectionDescription(section);
    const std::wstring connect = ToWide(database.GetConnectString());
    // A missing way is replaced by a default record, so the lines below need no null test.
    const VRtWayRecord way = section.way ? *section.way : VRtWayRecord();
    int64_t code = 0;
    if (!ParseDirectionCode(way.directionCode, code))
    {
        VLogMessage(2) << description << L": запись не найдена";
        return false;
    }
    // Only kilometres are compared; the metres of the two points play no part.
    const int64_t first = way.range.start.km;
    const int64_t last = way.range.end.km;
    VIBDataHandlerParameter rows;
    try
    {
        // The transaction ends with the connection.
        VIBTransaction transaction;
        database.StartTransaction(transaction);
        // The ten values must follow the question marks. Each end of the section is tested on its
        // own for start_km <= km <= end_km, written as "less or equal" pairs. A way from km 10 to
        // 50 thus covers a section from 12 to 50, and also one running from 50 down to 12, but not
        // one from 45 to 51. Both ends have to lie in the same row of GET_WAY_COORD_DP.
        database.ExecuteQuery(
            transaction,
            L"select count(adm_way.id) from adm_way inner join adm_direction on "
            L"adm_way.adm_direction_id = adm_direction.id "
            L"inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
            L"where adm_direction.code = ? and adm_way.code = ? "
            L"and (gwp.start_km < ? or gwp.start_km = ?) and (gwp.end_km > ? or gwp.end_km = ?) "
            L"and (gwp.start_km < ? or gwp.start_km = ?) and (gwp.end_km > ? or gwp.end_km = ?)",
            VIBValues{code, way.wayCode, first, first, first, first, last, last, last, last}, rows);
    }
    catch (const VException& e)
    {
        VLogMessage(1) << L"Ошибка чтения направления-пути " << description << L" из " << connect
                       << L" (" << database.GetErrorMessage() << L") " << e.GetFullText();
        return false;
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"Ошибка чтения направления-пути " << description << L" из " << connect
                       << L" (" << database.GetErrorMessage() << L")" << ToWide(e.what());
        return false;
    }
    // A count returns one row even when nothing matches, so an unknown way shows up as 0 in that
    // row, and no row at all is treated as a read error.
    if (rows.GetRowCount() == 0)
    {
        VLogMessage(1) << L"Ошибка чтения пути-направления из " << connect
                       << L" (отсутствует запись)";
        return false;
    }
    const int64_t n = GetFieldInt(rows.GetField(0, 0));
    if (n > 1)
        VLogMessage(2) << description << L": не уникальная запись";
    else if (n == 1)
        VLogMessage(4) << description << L": уникальная запись";
    else
        VLogMessage(2) << description << L": запись не найдена";
    // Several matches are logged as a warning above but still count as found.
    return n != 0;
}

void HandleControlMessage(VControlMessageData& message, const VRtControlMessageSettings& settings,
                          VRtControlMessageHost& host)
{
    if (!message.isXml && !message.isJson)
    {
        VLogMessage(1) << L"Не опознанный формат посылки";
        return;
    }
    if (!message.complete || !message.record)
    {
        VLogMessage(1) << L"Недостаточно данных для старта поездки";
        return;
    }
    // Command 0 stops the ride and any other value takes the start path. The test comes after the
    // completeness check, so a stop message needs a record too, although StopByControlMessage does
    // not read it.
    if (message.command == 0)
    {
        StopByControlMessage(settings, host);
        return;
    }

    // A reference into the shared record: all changes made below reach the host through
    // message.record.
    VRtStartRideData& record = *message.record;
    host.SetStatusText(L"Автоматический запуск поездки");
    host.SetRideId(message.rideId);
    // Lives until this function returns, so the window is still there while the ride is started or
    // switched.
    VControlMessageProgress progress(
        host.CreateProgressWindow(L"Выбор базы данных", L"Подготовка данных"));

    ChooseDatabases(record, message.databaseId, settings, progress);
    for (VRtRouteSection& section : record.route)
        ReadDirectionName(section);
    for (const VRtRouteSection& section : record.route)
        VLogMessage(3) << L"Участок маршрута " << HandlerSectionDescription(section) << L": база "
                       << section.database.name << L" / подключение "
                       << section.database.GetConnectString() << L" / файлы "
                       << section.database.ridesFolder;
    record.settings.AutoStartFlag = true;

    // A running ride gets section 0 only. SetStartRideData is not called for it, so this function
    // does not replace the frame's current ride-start record then.
    if (!host.IsRideRunning())
    {
        host.SetStartRideData(message.record);
        host.StartRide(message.record);
    }
    else
        SwitchRunningRide(record, host);
}
