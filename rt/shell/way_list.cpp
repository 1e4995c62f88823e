/*
 * Loads the ways with one query, then hangs the switches and station sections of two more queries
 * on them by way id and km range, so the ways must come first. All three run in one transaction
 * and fill a local list, which reaches the caller after everything has succeeded. A point is one
 * shared object held both by its own field or list and by the way's general point list, so a
 * change made through one is seen through the other. The display texts are made last, when all
 * points are attached.
 */
#include "rt/shell/way_list.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "baselib/progress_interface.h"
#include "dblib/ib_database.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <locale>
#include <utility>

namespace
{
using Clock = std::chrono::steady_clock;

double WayLoadSeconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A null progress is allowed, so the loaders report their steps without testing for it.
void ReportWayStep(VProgressInterface* progress, const std::wstring& text, int32_t position)
{
    if (!progress)
        return;
    progress->SetMessage(0, text.c_str());
    progress->SetPosition(0, position);
    progress->Update();
}

std::shared_ptr<VWayPoint> MakeWayPoint(int32_t kind, const VWayCoord& coord)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = coord;
    return point;
}

// Both ends are inclusive, so a coordinate on the joint of two ranges of one way lies in both, and
// the caller's search order decides. A range whose start lies after its end holds nothing.
bool WayHolds(const VRtWayRecord& way, const VWayCoord& x)
{
    return CompareWayCoord(way.range.start, x) <= 0 && CompareWayCoord(x, way.range.end) <= 0;
}

// A result row read by column index, texts in the classic locale.
class VWayRow
{
public:
    VWayRow(const VIBDataHandlerParameter& rows, size_t row) : rows(rows), row(row) {}
    int64_t Int(size_t column) const { return GetFieldInt(rows.GetField(row, column)); }
    std::wstring Text(size_t column) const
    {
        return GetFieldWString(rows.GetField(row, column), std::locale::classic());
    }
    // A coordinate takes two neighbouring columns, the km and then the metre: Coord(4) reads
    // columns 4 and 5. The queries must keep these pairs together.
    VWayCoord Coord(size_t kmColumn) const
    {
        return VWayCoord(static_cast<int32_t>(Int(kmColumn)),
                         static_cast<float>(GetFieldDouble(rows.GetField(row, kmColumn + 1))));
    }

private:
    // A reference, not a copy: the row object must not outlive the result set it reads.
    const VIBDataHandlerParameter& rows;
    size_t row;
};

// LoadWayRows reads these columns by number, so a change of their order must be made there too.
// Each row becomes an entry of its own; a way id with several coordinate ranges therefore fills
// several entries, which is why the other loaders match by id and range together.
const wchar_t* const WAY_LIST_QUERY =
    L"select distinct adm_way.id, adm_direction.code, adm_way.code, adm_direction.name, "
    L"gwp.start_km, gwp.start_m, gwp.end_km, gwp.end_m, adm_direction.enu_dir_type_id "
    L"from adm_way inner join adm_direction on adm_way.adm_direction_id = adm_direction.id "
    L"inner join GET_WAY_COORD_DP gwp on gwp.adm_way_id = adm_way.id "
    L"order by adm_direction.code, adm_way.code, gwp.start_km, gwp.start_m;";

// The date is pasted between quotes as text, so it must be a plain date like the one LoadWayList
// makes. The ordering by way and coordinate is what makes the "previous way first" search of
// LoadWaySwitches pay off.
std::wstring WaySwitchQuery(const std::wstring& today)
{
    return L"select swp.adm_way_id, sw.km, sw.m, obj.stype, sw.num, side.s_name, dir.name2 "
           L"from tpl_switch sw "
           L"inner join enu_point_object_type obj on sw.enu_point_object_type_id=obj.id "
           L"inner join enu_side side on sw.enu_side_id=side.id "
           L"inner join enu_switch_dir dir on sw.enu_switch_dir_id=dir.id "
           L"inner join tpl_switch_period swp on sw.tpl_switch_period_id=swp.id "
           L"where swp.start_date < '" +
           today + L"' and swp.end_date > '" + today + L"' " +
           L"order by swp.adm_way_id, sw.km, sw.m;";
}

// The three coordinate pairs start at columns 3, 5 and 7: the section's start, axis and end.
std::wstring WayStationQuery(const std::wstring& today)
{
    return L"select ssp.adm_way_id, st.name, st.code, ss.start_km, ss.start_m, "
           L"ss.axis_km, ss.axis_m, ss.end_km, ss.end_m "
           L"from tpl_station_section ss inner join adm_station st "
           L"on ss.adm_station_id = st.id "
           L"inner join tpl_station_section_period ssp "
           L"on ss.tpl_station_section_period_id = ssp.id "
           L"where ssp.start_date < '" +
           today + L"' and ssp.end_date > '" + today + L"' " +
           L"order by ssp.adm_way_id, ss.start_km, ss.start_m;";
}

void LoadWayRows(VIBDatabase& database, VIBTransaction& transaction, bool buildRoutes,
              VProgressInterface* progress, VRtWayList& list)
{
    VIBDataHandlerParameter rows;
    database.ExecuteQuery(transaction, WAY_LIST_QUERY, rows);
    ReportWayStep(progress,
           L"Загрузка объектов: главные и станционные пути [" +
               std::to_wstring(rows.GetRowCount()) + L"]",
           1);
    list.reserve(rows.GetRowCount());
    for (size_t i = 0; i < rows.GetRowCount(); ++i)
    {
        const VWayRow row(rows, i);
        VRtWayEntry entry;
        entry.way = std::make_shared<VRtWayRecord>();
        VRtWayRecord& way = *entry.way;
        way.wayId = row.Int(0);
        way.directionCode = row.Text(1);
        way.wayCode = row.Text(2);
        way.directionName = row.Text(3);
        way.range = VWaySection(row.Coord(4), row.Coord(6));
        const int64_t type = row.Int(8);
        // The range is tested on the 64-bit value, before narrowing. A type of 7 becomes -1, while
        // 0, 1 and 2 are kept.
        way.directionType = type >= 0 && type <= 2 ? static_cast<int32_t>(type) : -1;
        entry.description = way.GetDescription();
        // Without buildRoutes the point pointers stay null and the point lists stay empty.
        if (buildRoutes)
        {
            entry.userPoint = MakeWayPoint(POINT_USER, VWayCoord(0, 0));
            entry.wayStart = MakeWayPoint(POINT_WAY_BEGIN, way.range.start);
            entry.wayEnd = MakeWayPoint(POINT_WAY_END, way.range.end);
            // These are the same objects as in the three fields above, not copies. The switches
            // and stations are appended behind them later.
            entry.points = {entry.userPoint, entry.wayStart, entry.wayEnd};
        }
        list.push_back(std::move(entry));
    }
}

// Each switch goes to the first way of its id whose range holds it; the
// rows come ordered by way and coordinate, so the way of the previous row
// is tried first.
void LoadWaySwitches(VIBDatabase& database, VIBTransaction& transaction, const std::wstring& today,
                  VProgressInterface* progress, VRtWayList& list)
{
    const Clock::time_point start = Clock::now();
    ReportWayStep(progress, L"Загрузка объектов: стрелки", 2);
    VIBDataHandlerParameter rows;
    database.ExecuteQuery(transaction, WaySwitchQuery(today), rows);
    ReportWayStep(progress, L"Загрузка объектов: стрелки [" + std::to_wstring(rows.GetRowCount()) + L"]",
           3);
    size_t skipped = 0;
    // Points into the list, which is sound as long as this function adds no entries: growth of the
    // vector would leave it dangling.
    VRtWayEntry* last = nullptr;
    for (size_t i = 0; i < rows.GetRowCount(); ++i)
    {
        const VWayRow row(rows, i);
        const int64_t wayId = row.Int(0);
        const VWayCoord coord = row.Coord(1);
        auto matches = [&](const VRtWayEntry& entry)
        { return entry.way->wayId == wayId && WayHolds(*entry.way, coord); };
        // The previous row's way wins whenever it matches, also on a joint shared with another
        // range of the same id. Otherwise the whole list is searched from its beginning.
        VRtWayEntry* found = last && matches(*last) ? last : nullptr;
        for (size_t w = 0; !found && w < list.size(); ++w)
            if (matches(list[w]))
                found = &list[w];
        if (!found)
        {
            // A row that fits no way is counted and logged at the end; it does not stop the load.
            ++skipped;
            continue;
        }
        last = found;
        auto point = MakeWayPoint(POINT_SWITCH, coord);
        char number[32];
        // The number is the row's place in the query result from 1, skipped rows included: if the
        // second of three rows is skipped, the other two get 1 and 3.
        std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(i + 1));
        point->shortName.assign(number, number + std::char_traits<char>::length(number));
        std::wstring num = row.Text(4);
        // With number 12, side S and direction D the text is "12 (S/D)"; with an empty number it
        // is "N/A (S/D)".
        point->fullText =
            (num.empty() ? std::wstring(L"N/A") : num) + L" (" + row.Text(5) + L"/" + row.Text(6) + L")";
        found->switches.push_back(point);
        found->points.push_back(point);
    }
    if (skipped > 0)
        VLogMessage(2) << L"Пропущено стрелок: " << skipped;
    VLogMessage(3) << L"Загрузка стрелок, сек: " << WayLoadSeconds(start);
}

// A station section goes to the first way of its id whose range holds its
// start, else its axis, else its end.
void LoadWayStations(VIBDatabase& database, VIBTransaction& transaction, const std::wstring& today,
                  VProgressInterface* progress, VRtWayList& list)
{
    const Clock::time_point start = Clock::now();
    ReportWayStep(progress, L"Загрузка объектов: участки станций", 4);
    VIBDataHandlerParameter rows;
    database.ExecuteQuery(transaction, WayStationQuery(today), rows);
    ReportWayStep(progress,
           L"Загрузка объектов: участки станций [" + std::to_wstring(rows.GetRowCount()) + L"]",
           5);
    size_t skipped = 0;
    for (size_t i = 0; i < rows.GetRowCount(); ++i)
    {
        const VWayRow row(rows, i);
        const int64_t wayId = row.Int(0);
        const VWayCoord begin = row.Coord(3);
        const VWayCoord axis = row.Coord(5);
        const VWayCoord end = row.Coord(7);
        VRtWayEntry* found = nullptr;
        // One pass tests all three points against each entry, so list order comes first: an entry
        // that holds just the section's end is taken before a later one that holds its start.
        for (VRtWayEntry& entry : list)
            if (entry.way->wayId == wayId &&
                (WayHolds(*entry.way, begin) || WayHolds(*entry.way, axis) ||
                 WayHolds(*entry.way, end)))
            {
                found = &entry;
                break;
            }
        if (!found)
        {
            ++skipped;
            continue;
        }
        auto station = std::make_shared<VRtStation>(row.Text(1), row.Text(2), begin, axis, end);
        found->stations.push_back(station);
        // The station and the way's list share these three points.
        found->points.push_back(station->start);
        found->points.push_back(station->axis);
        found->points.push_back(station->end);
    }
    if (skipped > 0)
        VLogMessage(2) << L"Пропущено участков станций: " << skipped;
    VLogMessage(3) << L"Загрузка станций, сек: " << WayLoadSeconds(start);
}
} // namespace

VRtStation::VRtStation(const std::wstring& name, const std::wstring& code,
                       const VWayCoord& start, const VWayCoord& axis, const VWayCoord& end)
    : name(name), code(code)
{
    auto make = [&](int32_t kind, const VWayCoord& coord)
    {
        auto point = MakeWayPoint(kind, coord);
        point->name = name;
        point->shortName = code;
        return point;
    };
    // The parameters hide the members of the same names, so "this->" is needed to reach the
    // members.
    this->start = make(POINT_STATION_START, start);
    this->axis = make(POINT_STATION_AXIS, axis);
    this->end = make(POINT_STATION_END, end);
}

std::vector<std::wstring> MakePointTexts(const VRtWayEntry& entry)
{
    std::vector<std::wstring> texts;
    // One text per switch, four per station and two for the way's ends: one switch and two
    // stations make 1 + 8 + 2 = 11.
    texts.reserve(entry.switches.size() + entry.stations.size() * 4 + 2);
    auto ending = [&](const wchar_t* title, const std::shared_ptr<VWayPoint>& point)
    {
        // The metre is rounded to a whole number for display, so 300.6 shows as 301; the point
        // itself keeps its fraction.
        if (point)
            texts.push_back(title + std::to_wstring(point->coord.km) + L" км " +
                            std::to_wstring(std::lround(point->coord.m)) + L" м");
    };
    ending(L"Начало участка: ", entry.wayStart);
    for (const auto& sw : entry.switches)
        texts.push_back(sw->GetText(false));
    for (const auto& st : entry.stations)
    {
        texts.push_back(st->name + L" (" + st->code + L")");
        for (const VWayPoint* point : {st->start.get(), st->axis.get(), st->end.get()})
            texts.push_back(point->GetText(false));
    }
    ending(L"Конец участка: ", entry.wayEnd);
    return texts;
}

VRtWayEntry::VRtWayEntry(VRtWayEntry&& other) noexcept
{
    *this = std::move(other);
}

// A moved-from shared_ptr is null, but a moved-from string or vector need not be empty, so those
// are exchanged with empty ones. A member added to the class must be added here too, or it is lost
// whenever an entry is moved, as by push_back. The move constructor relies on this as well.
VRtWayEntry& VRtWayEntry::operator=(VRtWayEntry&& other) noexcept
{
    if (this != &other)
    {
        way = std::move(other.way);
        description = std::exchange(other.description, {});
        userPoint = std::move(other.userPoint);
        wayStart = std::move(other.wayStart);
        wayEnd = std::move(other.wayEnd);
        stations = std::exchange(other.stations, {});
        switches = std::exchange(other.switches, {});
        points = std::exchange(other.points, {});
        pointTexts = std::exchange(other.pointTexts, {});
    }
    return *this;
}

void LoadWayList(VIBDatabase& database, bool buildRoutes, VProgressInterface* progress,
                 VRtWayList& list)
{
    list.clear();
    const Clock::time_point start = Clock::now();
    if (progress)
    {
        progress->SetMessage(0, L"Загрузка объектов: главные и станционные пути");
        // The range matches the positions reported: 0 at the start, 1 for the ways, 2 and 3 for
        // the switches, 4 and 5 for the stations, 6 at the end. Without buildRoutes the bar goes
        // from 1 straight to 6. A new step needs a wider range.
        progress->SetRange(0, 6);
    }
    ReportWayStep(progress, L"Загрузка объектов: главные и станционные пути", 0);
    VDateTime now;
    now.SetCurrentTime();
    const std::string iso = now.IsoDateA();
    const std::wstring today(iso.begin(), iso.end());

    // Filled aside, so that an exception halfway destroys the partial entries and leaves the
    // caller's list as cleared above.
    VRtWayList loaded;
    VIBTransaction transaction;
    database.StartTransaction(transaction);
    try
    {
        LoadWayRows(database, transaction, buildRoutes, progress, loaded);
        VLogMessage(3) << L"Загрузка главных путей, сек: " << WayLoadSeconds(start);
        if (buildRoutes)
        {
            LoadWaySwitches(database, transaction, today, progress, loaded);
            LoadWayStations(database, transaction, today, progress, loaded);
            // Must follow both loaders, because the texts are built from the switches and stations
            // attached by them.
            for (VRtWayEntry& entry : loaded)
                entry.pointTexts = MakePointTexts(entry);
        }
        ReportWayStep(progress, L"Загрузка объектов: завершение операции", 6);
    }
    catch (...)
    {
        if (transaction.handle)
        {
            // An error of the rollback itself is swallowed, so that the caller gets the first
            // error, the one that explains the failure.
            try
            {
                database.RollbackTransaction(transaction);
            }
            catch (...)
            {
            }
        }
        throw;
    }
    // Nothing was written, so there is nothing to commit. The hand-over comes after the rollback:
    // if the rollback throws, the caller's list is still empty.
    database.RollbackTransaction(transaction);
    list = std::move(loaded);
}
