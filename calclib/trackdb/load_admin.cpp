/*
 * Fills the administrative lists of one way from the database, one function for each step of the
 * load. A typical step writes its statement into context.sql, runs it through Query and turns the
 * rows into records whose kilometre and metre pairs have become absolute coordinates. The rows
 * stay in context.handler, shared by the steps, so they last only until the next query into it.
 * ChooseDivisionSourceStep must run before LoadDivisionStep, which picks its statement by
 * context.usePdb. Range lists end in a pass that covers the stretches between records, so their
 * rows are read in order of their start.
 */
#include "calclib/trackdb/load_admin.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"

#include <cmath>

// An empty answer means the coordinate is accepted. A missing kilometre alone does not make it
// wrong; text comes back only when the metre falls outside the record that GetKm supplies.
std::wstring VAprinfo::CheckWayCoord(const VWayCoord& coord) const
{
    // A km outside the list is only noted; GetKm makes one up to check the
    // metre against.
    if (!IsKmInside(coord.km))
        VLogMessage(4) << WayCoordToString(coord) << L": отсутствует километр";
    const VAprinfoKmRecord km = GetKm(coord.km);
    // Both limits belong to the kilometre: with start_m 0 and len 950, metres 0 and 950 pass and
    // 951 is reported. The absolute value matters for a negative len, which would otherwise put
    // the upper limit below start_m and reject every metre.
    if (coord.m < km.start_m || coord.m > km.start_m + std::fabs(km.len))
        return WayCoordToString(coord) + L": некорректный метр на км";
    return std::wstring();
}

namespace
{
// The classic locale keeps the text independent of the regional settings of the process.
std::wstring Text(const VIBDataHandlerParameter& h, size_t row, size_t column)
{
    return GetFieldWString(h.GetField(row, column), std::locale::classic());
}

// Narrows to 32 bits, so it suits codes and speeds; the road id of a distance goes to an int64_t
// parameter and is read without this helper.
int32_t Int(const VIBDataHandlerParameter& h, size_t row, size_t column)
{
    return static_cast<int32_t>(GetFieldInt(h.GetField(row, column)));
}

// The row's range from the four columns at startColumn (start km, start
// metre, end km, end metre) into record. Both ends are checked against the
// km list first, so that a wrong boundary is reported even for a range
// outside the section; the answers join boundaries, one line each. True when
// the range overlaps the section.
bool ReadCheckedRange(const VAprinfoLoadContext& context, size_t row, size_t startColumn,
                      VAprinfoBasicRecord& record, std::wstring& boundaries)
{
    const VAprinfo& apr = context.aprinfo;
    const VWayCoord start = ReadWayCoord(context.handler, row, startColumn, startColumn + 1);
    const VWayCoord end = ReadWayCoord(context.handler, row, startColumn + 2, startColumn + 3);
    for (const VWayCoord& c : {start, end})
    {
        // A wrong metre adds a line but does not drop the row: the range is still converted and
        // tested below, so a reported distance or division can also be in the list.
        std::wstring answer = apr.CheckWayCoord(c);
        if (!answer.empty())
            boundaries += answer + L"\n";
    }
    record.base = apr.GetAbsCoord(start);
    record.end = apr.GetAbsCoord(end);
    // On false the record already holds its base and end; callers skip it, but keep the boundary
    // lines gathered so far.
    return apr.IsRecordInside(record);
}

void ReportBoundaries(VAprinfo& apr, const wchar_t* title, const std::wstring& text)
{
    if (text.empty())
        return;
    // error is raised only when there is something to report. The text already ends in a line
    // feed, so the one added here leaves a blank line after the block.
    apr.error = true;
    apr.message += title + text + L"\n";
}

// The operator system's version for a road; a failure only goes to the log.
std::wstring ReadForsatVersion(VAprinfoLoadContext& context, int64_t roadId)
{
    const std::wstring statement =
        L"select max(forsat_ver) from srv_forsat where adm_road_id = " + std::to_wstring(roadId);
    // A separate handler is essential: the caller is still walking the distance rows in
    // context.handler, and a query into that one would replace them.
    VIBDataHandlerParameter versions;
    try
    {
        // Calls the database directly because context.Query would put a failure into message and
        // set error.
        context.db.ExecuteQuery(context.transaction, statement, versions);
        // An aggregate without grouping gives one row even when no version matches the road; its
        // value is then NULL.
        if (versions.GetRowCount() == 1)
            return Text(versions, 0, 0);
    }
    catch (...)
    {
        // Nothing is rethrown, so after a failure the distance is kept with an empty version and
        // the load continues.
        VLog::Instance().Write(
            VLogRecord(FormatDbError(statement, context.db.GetErrorMessage()), 1));
    }
    return std::wstring();
}

// The gap-and-record chain of test runs and subgrade deformations: a gap
// record (record as cleared) before, between and after the rows' records.
template <class Record, class Fill>
void AddChain(VAprinfoLoadContext& context, VAprinfoParameter<Record>& list, size_t rows,
              size_t startColumn, Fill fill)
{
    // For a section from 0 to 1000 and rows 200 to 300 and 500 to 600, the list receives gap 0 to
    // 200, the first row, gap 300 to 500, the second row and gap 600 to 1000. Rows must come
    // sorted by start, since each gap runs from the previous end to the next start. There is no
    // overlap test here; the section limits are applied by MakeContinuous at the end.
    VAprinfo& apr = context.aprinfo;
    Record gap;
    gap.base = apr.absCoordBase;
    for (size_t r = 0; r < rows; ++r)
    {
        // Coordinates and fill both read context.handler, so fill must not run a query into it.
        const double start = context.AbsCoord(r, startColumn, startColumn + 1);
        const double end = context.AbsCoord(r, startColumn + 2, startColumn + 3);
        gap.end = start;
        list.Add(gap);
        Record record;
        record.isThere = true;
        record.base = start;
        record.end = end;
        fill(record, r);
        list.Add(record);
        // The same gap record is reused: only its limits change, and its other fields stay as
        // constructed.
        gap.base = end;
    }
    gap.end = apr.absCoordEnd;
    list.Add(gap);
    list.MakeContinuous(apr.absCoordBase, apr.absCoordEnd);
}
} // namespace

void LoadDistanceStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    // The reading below goes by column position: 0 to 6 are codes and names, 7 to 10 the range, 11
    // the road id. A change in the select list must be matched there. The way is the only
    // condition; no date is applied.
    context.sql << L"select adm_distantion.code, adm_nod.code, adm_road.code, "
                << L"adm_distantion.name, enu_dist_name.name, adm_nod.name, adm_road.name, "
                << L"tpl_dist_section.start_km, tpl_dist_section.start_m, "
                << L"tpl_dist_section.end_km, tpl_dist_section.end_m, adm_road.id "
                << L"from adm_distantion inner join tpl_dist_section "
                << L"on adm_distantion.id = tpl_dist_section.adm_distantion_id "
                << L"inner join tpl_dist_section_period "
                << L"on tpl_dist_section.tpl_dist_section_period_id = tpl_dist_section_period.id "
                << L"inner join adm_nod on adm_distantion.adm_nod_id = adm_nod.id "
                << L"inner join adm_road on adm_nod.adm_road_id = adm_road.id "
                << L"inner join enu_dist_name on adm_distantion.enu_dist_name_id = "
                   L"enu_dist_name.id "
                << L"where tpl_dist_section_period.adm_way_id = " << context.wayId << L" "
                << L"order by start_km, start_m;";
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    std::wstring boundaries;
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        VAprinfoDistRecord distance;
        // Rows outside the section are left before their texts are read, which also spares them
        // the version query.
        if (!ReadCheckedRange(context, r, 7, distance, boundaries))
            continue;
        distance.pchCode = Text(h, r, 0);
        distance.nodCode = Int(h, r, 1);
        distance.roadCode = Int(h, r, 2);
        distance.pchName = Text(h, r, 3);
        distance.distType = Text(h, r, 4);
        distance.nodName = Text(h, r, 5);
        distance.roadName = Text(h, r, 6);
        // One extra query runs for each distance kept, even when several belong to the same road.
        distance.forsatVer = ReadForsatVersion(context, GetFieldInt(h.GetField(r, 11)));
        apr.pchList.Add(distance);
    }
    ReportBoundaries(apr, L"Границы дистанций:\n", boundaries);
    apr.pchList.MakeContinuous(apr.absCoordBase, apr.absCoordEnd);
}

void ChooseDivisionSourceStep(VAprinfoLoadContext& context)
{
    // Brigade (ПДБ) sections unless the table of master (ПД) sections has
    // rows and the option says otherwise. The count is a fixed text: its
    // failure message shows no statement.
    context.usePdb = true;
    // The overload with bound values is used with none, as it is the one that takes the text to
    // show on failure. A failed count answers 0 rows, which leaves usePdb true.
    const size_t rows =
        context.Query(L"select count(id) from tpl_pd_section", VIBValues{}, std::wstring());
    // Both tests are needed: an empty table still gives one row, holding 0, while a failed query
    // gives no row to read.
    if (rows > 0 && GetFieldInt(context.handler.GetField(0, 0)) != 0)
        context.usePdb = VSingleton<VDetectOptions>::Instance().GetOption(L"USE_PDB")->Is(L"Да");
}

void LoadDivisionStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    const bool pdb = context.usePdb;
    // Both statements return the same eight trailing columns in the same order, from the master's
    // code to the distance type. The brigade statement puts code, name and range before them, the
    // master statement only the range.
    if (pdb)
        context.sql
            << L"select pdb.code, pdb.fio, pdbs.start_km, pdbs.start_m, pdbs.end_km, pdbs.end_m, "
            << L"pd.code, pd.fio, pchu.code, pchu.fio, pch.code, pch.name, pch.fio, edn.name from "
            << L"adm_pdb pdb inner join adm_pd pd on pdb.adm_pd_id = pd.id "
            << L"inner join adm_pchu pchu on pd.adm_pchu_id = pchu.id "
            << L"inner join adm_distantion pch on pchu.adm_distantion_id = pch.id "
            << L"inner join tpl_pdb_section pdbs on pdbs.adm_pdb_id = pdb.id "
            << L"inner join tpl_pdb_section_period pdbsp on pdbs.tpl_pdb_section_period_id = "
               L"pdbsp.id "
            << L"inner join enu_dist_name edn on pch.enu_dist_name_id = edn.id "
            << L"where pdbsp.adm_way_id = " << context.wayId << L" order by start_km, end_km;";
    else
        context.sql << L"select tpl_pd_section.start_km, tpl_pd_section.start_m, "
                       L"tpl_pd_section.end_km, tpl_pd_section.end_m, "
                    << L"adm_pd.code, adm_pd.fio, adm_pchu.code, adm_pchu.fio, "
                       L"adm_distantion.code, adm_distantion.name, adm_distantion.fio, edn.name "
                    << L"from adm_pd inner join adm_pchu on adm_pd.adm_pchu_id = adm_pchu.id "
                    << L"inner join adm_distantion on adm_pchu.adm_distantion_id = "
                       L"adm_distantion.id "
                    << L"inner join tpl_pd_section on tpl_pd_section.adm_pd_id = adm_pd.id "
                    << L"inner join tpl_pd_section_period on "
                       L"tpl_pd_section.tpl_pd_section_period_id = tpl_pd_section_period.id "
                    << L"inner join enu_dist_name edn on adm_distantion.enu_dist_name_id = edn.id "
                    << L"where tpl_pd_section_period.adm_way_id = " << context.wayId
                    << L" order by start_km, end_km;";
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    // Columns of the two statements: the ПД one lacks the brigade's two.
    const size_t at = pdb ? 6 : 4;
    std::wstring boundaries;
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        VAprinfoDivisionRecord division;
        division.isThere = true;
        // The range starts at column 2 after the brigade's code and name, or at column 0 without
        // them.
        if (!ReadCheckedRange(context, r, pdb ? 2 : 0, division, boundaries))
            continue;
        // With master sections the two brigade fields keep their constructed values.
        if (pdb)
        {
            division.pdbCode = Text(h, r, 0);
            division.pdbFio = Text(h, r, 1);
        }
        // With brigades the columns run from 6 to 13, otherwise from 4 to 11, so pchCode is column
        // 10 or 8.
        division.pdCode = Text(h, r, at);
        division.pdFio = Text(h, r, at + 1);
        division.pchuCode = Text(h, r, at + 2);
        division.pchuFio = Text(h, r, at + 3);
        division.pchCode = Text(h, r, at + 4);
        division.pchName = Text(h, r, at + 5);
        division.pchFio = Text(h, r, at + 6);
        division.distType = Text(h, r, at + 7);
        apr.divisionList.Add(division);
    }
    ReportBoundaries(apr, L"Границы подразделений:\n", boundaries);
    // When no division overlaps the section the list stays empty instead of being covered by
    // filler. Fillers are default records, while those from rows have isThere set.
    if (!apr.divisionList.Empty())
        apr.divisionList.FillGaps(apr.absCoordBase, apr.absCoordEnd, VAprinfoDivisionRecord());
}

void LoadTempSpeedStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.speed1, t.speed2, t.speed3, t.start_km, t.start_m, t.end_km, "
                   L"t.end_m, "
                << L"e.id, e.name, e.s_name, p.start_date, p.end_date "
                << L"from apr_tempspeed t inner join apr_tempspeed_period p "
                << L"on t.apr_tempspeed_period_id = p.id " << L"inner join enu_tempspeed_reason e "
                << L"on t.enu_tempspeed_reason_id = e.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.start_km, t.start_m";
    // LoadRanges calls this only for rows that overlap the section, with base and end already set.
    const auto read = [&](VAprinfoTempSpeedRecord& restriction, size_t r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        // No passenger speed from 0 or NULL; the freight speeds as stored,
        // 0 included.
        const int32_t passenger = Int(h, r, 0);
        // Stored speeds 0, 60 and 40 become -1, 60 and 40.
        restriction.spd = VSpeeds(passenger <= 0 ? -1 : passenger, Int(h, r, 1), Int(h, r, 2));
        restriction.reason_id = Int(h, r, 7);
        restriction.reason_full = Text(h, r, 8);
        restriction.reason_short = Text(h, r, 9);
        restriction.time_start = ReadDateTime(h.GetField(r, 10));
        restriction.time_end = ReadDateTime(h.GetField(r, 11));
    };
    // The count includes rows outside the section, so the filling also runs when rows were found
    // but none was taken.
    if (context.LoadRanges(apr.speedTmpList, 3, read) > 0)
        apr.speedTmpList.FillGaps(apr.absCoordBase, apr.absCoordEnd, VAprinfoTempSpeedRecord());
}

void LoadRfidStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.km, t.m, t.name " << L"from apr_rfid t inner join apr_rfid_period p "
                << L"on t.apr_rfid_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.km, t.m;";
    // Labels are points, not ranges, so there are no gaps to fill and zero rows need no special
    // case.
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoRFID label;
        label.coord = context.AbsCoord(r, 0, 1);
        label.name = Text(context.handler, r, 2);
        apr.rfidList.Add(label);
    }
}

void LoadTestrunStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    // Way and dates stand in the test run table itself, hence the filter on alias t instead of a
    // period table.
    context.sql << L"select t.enu_machine_type_id, t.start_km, t.start_m, t.end_km, t.end_m, "
                << L"t.start_date, t.end_date, t.speed1 from apr_testrun t " << L"where "
                << context.WayDateFilter(L"t") << L" " << L"order by t.start_km, t.start_m";
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    // The range starts at column 1, after the machine type.
    AddChain(context, apr.testrunList, rows, 1,
             [&](VAprinfoTestrunRecord& run, size_t r)
             {
                 const VIBDataHandlerParameter& h = context.handler;
                 run.machine = Int(h, r, 0);
                 run.date_start = ReadDateTime(h.GetField(r, 5));
                 run.date_end = ReadDateTime(h.GetField(r, 6));
                 // One speed for every category.
                 const int32_t speed = Int(h, r, 7);
                 run.spd = VSpeeds(speed, speed, speed);
             });
}

void LoadMarkerStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    apr.markers.Clear();
    // Direction codes are numbers in the database: a code that is none can
    // have no markers, and binding it would only fail the conversion.
    int64_t directionCode = 0;
    // The number serves only as a test; the loader gets the code as text. "24701" passes, "24701A"
    // does not.
    if (ParseDirectionCode(apr.dirCode, directionCode))
        apr.markers.LoadDbMarkers(context.db, apr.dirCode, apr.wayName);
    else
        apr.markers.loaded = true;
    // BuildPassport receives the whole container, so whatever it draws on has to be loaded before
    // this step.
    apr.markers_passport.Clear();
    apr.markers_passport.BuildPassport(apr);
}

void LoadSubgradeStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, t.comment "
                << L"from apr_deform_subgrade t inner join apr_deform_subgrade_period p "
                << L"on t.apr_deform_subgrade_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m;";
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    // Cleared so that the chain starts from an empty list, with its first gap at absCoordBase.
    apr.subgradeList.Clear();
    AddChain(context, apr.subgradeList, rows, 0,
             [&](VAprinfoObjectDescrRecord& deformation, size_t r)
             { deformation.descr = Text(context.handler, r, 4); });
}
