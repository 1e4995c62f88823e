/*
 * Fills the container's lists of repairs, rail types, fastenings, joint sections, traffic, way
 * classes, line classes and GNSS labels for one way. A step puts its select into context.sql, runs
 * it through Query or LoadRanges and reads the rows by column number, so the column order of a
 * select and the code that reads it must change together. Range lists are completed over the
 * loaded section by FillGaps or, for repairs and joint sections, by explicit records for the
 * stretches between, followed by MakeContinuous. The GNSS labels are points and are not completed.
 */
#include "calclib/trackdb/load_objects.h"

namespace
{
// The repair records and the repair-free gaps between them, in the order of
// the rows; a gap only where a repair starts after the previous one's end,
// and always one after the last.
void AddRepairChain(VAprinfoLoadContext& context, size_t rows)
{
    VAprinfo& apr = context.aprinfo;
    const VIBDataHandlerParameter& h = context.handler;
    // The chain starts at the base of the section, so a first repair that begins later gets a gap
    // before it. In a section 0 to 10000, repairs 2000 to 3000 and 3000 to 3500 give a gap 0 to
    // 2000, the two repairs with nothing between them, and a gap 3500 to 10000.
    double previousEnd = apr.absCoordBase;
    // One record serves for all gaps: only its range changes before each Add, and the other
    // fields, isThere among them, keep their defaults.
    VAprinfoRepairRecord gap;
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoRepairRecord repair;
        repair.isThere = true;
        repair.start_date = ReadDateTime(h.GetField(r, 0));
        repair.end_date = ReadDateTime(h.GetField(r, 1));
        repair.base = context.AbsCoord(r, 2, 3);
        repair.end = context.AbsCoord(r, 4, 5);
        repair.type_id = static_cast<int32_t>(GetFieldInt(h.GetField(r, 6)));
        repair.type_descr = GetFieldWString(h.GetField(r, 7), std::locale::classic());
        if (repair.base > previousEnd)
        {
            gap.base = previousEnd;
            gap.end = repair.base;
            apr.repairList.Add(gap);
        }
        previousEnd = repair.end;
        apr.repairList.Add(repair);
    }
    gap.base = previousEnd;
    gap.end = apr.absCoordEnd;
    apr.repairList.Add(gap);
    apr.repairList.MakeContinuous(apr.absCoordBase, apr.absCoordEnd);
}
} // namespace

// Both selects return the same eight columns in the same order, because AddRepairChain reads
// either result by number. In the second, projects that share a point overlap: an earlier one
// ending at km 5 m 100 is dropped if a later-starting project begins at km 5 m 100, and stays if
// that begins at m 101. Projects with equal start dates do not displace each other, since the date
// comparison is strict.
void LoadRepairs(VAprinfoLoadContext& context, bool fromSections)
{
    if (fromSections)
    {
        // The left joins keep a section whose project or repair type is not found; its joined
        // columns are then null.
        context.sql << L"select r.start_date, r.end_date, s.start_km, s.start_m, s.end_km, "
                       L"s.end_m, r.enu_repair_type_id, t.name  "
                    << L"from get_repair_sections(" << context.wayId << L") s "
                    << L"left join repair_project r on r.id=s.repair_id "
                    << L"left join enu_repair_type t on t.id=r.enu_repair_type_id;";
    }
    else
    {
        // A project stays unless a later-starting project of the way
        // overlaps it.
        context.sql
            << L"select start_date, end_date, start_km, start_m, end_km, end_m, "
               L"enu_repair_type_id, name "
            << L"from repair_project rp inner join enu_repair_type ert on enu_repair_type_id = "
               L"ert.id "
            << L"where adm_way_id = " << context.wayId << L" " << L"and not exists ("
            << L"select start_date, start_km, start_m, end_km, end_m from repair_project rp1 "
            << L"where rp.adm_way_id = rp1.adm_way_id and rp.start_date < rp1.start_date "
            << L"and not ("
            << L"(rp.end_km < rp1.start_km or (rp.end_km = rp1.start_km and rp.end_m < "
               L"rp1.start_m)) or "
            << L"(rp.start_km > rp1.end_km or (rp.start_km = rp1.end_km and rp.start_m > "
               L"rp1.end_m))"
            << L"))" << L" order by start_km, start_m;";
    }
    // The chain is skipped when there are no rows; otherwise the list would get one repair-free
    // gap over the whole section.
    const size_t rows = context.Query();
    if (rows > 0)
        AddRepairChain(context, rows);
}

void LoadRepairStep(VAprinfoLoadContext& context)
{
    LoadRepairs(context, LOAD_OLD_REPAIRS::Instance().value);
}

void LoadRailTypeStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, "
                << L"t.enu_rails_type_id, e.type_of_rail, e.rail_head "
                << L"from apr_rails_sections t inner join enu_rails_type e "
                << L"on t.enu_rails_type_id = e.id " << L"inner join apr_rails_sections_period p "
                << L"on t.apr_rails_sections_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m;";
    // The coordinates fill columns 0 to 3, which is why LoadRanges below gets 0 as the first
    // coordinate column and the values are read from column 4 on.
    const auto read = [&](VAprinfoRailRecord& rail, size_t r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        rail.value = static_cast<int32_t>(GetFieldInt(h.GetField(r, 4)));
        rail.descr = GetFieldWString(h.GetField(r, 5), std::locale::classic());
        rail.head = static_cast<int32_t>(GetFieldInt(h.GetField(r, 6)));
    };
    const size_t rows = context.LoadRanges(apr.railsType, 0, read);
    if (rows > 0)
    {
        // The usual rail where the database names none.
        VAprinfoRailRecord filler;
        filler.value = 2;
        filler.descr = L"р65";
        filler.head = 75;
        apr.railsType.FillGaps(apr.absCoordBase, apr.absCoordEnd, filler);
    }
}

void LoadRailFasteningStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, "
                << L"t.enu_brace_type_id, e.type_of_brace "
                << L"from apr_rails_brace t inner join enu_brace_type e "
                << L"on t.enu_brace_type_id = e.id " << L"inner join apr_rails_brace_period p "
                << L"on t.apr_rails_brace_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m;";
    const auto read = [&](VAprinfoIndexDescrRecord& brace, size_t r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        brace.value = static_cast<int32_t>(GetFieldInt(h.GetField(r, 4)));
        brace.descr = GetFieldWString(h.GetField(r, 5), std::locale::classic());
    };
    const size_t rows = context.LoadRanges(apr.railsBrace, 0, read);
    if (rows > 0)
    {
        // As with the rail types, the filler is used only when something was loaded; otherwise
        // railsBrace is not completed here.
        VAprinfoIndexDescrRecord filler;
        filler.value = 1;
        filler.descr = L"К2";
        apr.railsBrace.FillGaps(apr.absCoordBase, apr.absCoordEnd, filler);
    }
}

void LoadJointSectionStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_cham_joint t inner join apr_cham_joint_period p "
                << L"on t.apr_cham_joint_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m";
    // Returning on no rows leaves the list untouched. Going on would add one stretch of value 0
    // over the whole section, which is what happens when rows exist but each is dropped below.
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    // The stretch before each taken section (value 0, kept even when empty),
    // then the section (value 3); a row that starts before the previous
    // section's end or ends after the loaded section is dropped.
    VAprinfoChamJointRecord stretch;
    stretch.base = apr.absCoordBase;
    stretch.value = 0;
    // Moves only with a taken section. In a section 0 to 5000, the rows 0 to 100, 80 to 300 and
    // 400 to 600 give a stretch 0 to 0, the section 0 to 100, a stretch 100 to 400, the section
    // 400 to 600 and a stretch 600 to 5000; the row starting at 80 is dropped. A row starting
    // before absCoordBase is dropped too, since the value begins there.
    double previousEnd = apr.absCoordBase;
    for (size_t r = 0; r < rows; ++r)
    {
        const double s = context.AbsCoord(r, 0, 1);
        const double e = context.AbsCoord(r, 2, 3);
        if (!(s >= previousEnd && e <= apr.absCoordEnd))
            continue;
        stretch.end = s;
        apr.chamJointList.Add(stretch);
        VAprinfoChamJointRecord section;
        section.base = s;
        section.end = e;
        section.value = 3;
        apr.chamJointList.Add(section);
        stretch.base = e;
        stretch.value = 0;
        previousEnd = e;
    }
    // The stretch left over from the loop runs from the end of the last taken section to the end
    // of the loaded one.
    stretch.end = apr.absCoordEnd;
    apr.chamJointList.Add(stretch);
    apr.chamJointList.MakeContinuous(apr.absCoordBase, apr.absCoordEnd);
}

void LoadTrafficStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, t.traffic "
                << L"from apr_traffic t inner join apr_traffic_period p on "
                   L"t.apr_traffic_period_id = p.id "
                << L"where " << context.WayDateFilter() << L" "
                << L"order by t.start_km, t.start_m";
    const size_t rows = context.Query();
    // Rows are added as read, without a test against the section here; its bounds come in only
    // with FillGaps, which gets a default-constructed record as filler.
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoTrafficRecord traffic;
        traffic.base = context.AbsCoord(r, 0, 1);
        traffic.end = context.AbsCoord(r, 2, 3);
        traffic.traffic = GetFieldDouble(context.handler.GetField(r, 4));
        apr.trafficList.Add(traffic);
    }
    if (rows > 0)
        apr.trafficList.FillGaps(apr.absCoordBase, apr.absCoordEnd, VAprinfoTrafficRecord());
}

void LoadWayClassStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, t.enu_wayclass_id "
                << L"from apr_wayclass t inner join apr_wayclass_period p on "
                   L"t.apr_wayclass_period_id = p.id "
                << L"where " << context.WayDateFilter() << L" "
                << L" order by t.start_km, t.start_m";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoIndexRecord wayClass;
        wayClass.base = context.AbsCoord(r, 0, 1);
        wayClass.end = context.AbsCoord(r, 2, 3);
        wayClass.value = static_cast<int32_t>(GetFieldInt(context.handler.GetField(r, 4)));
        apr.wayClassList.Add(wayClass);
    }
    if (rows > 0)
        apr.wayClassList.FillGaps(apr.absCoordBase, apr.absCoordEnd, VAprinfoIndexRecord());
}

void LoadLineClassStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    // The table is selected by way id alone, without the period join and WayDateFilter, so the
    // date of the load has no influence on this list.
    context.sql << L"select start_km, start_m, end_km, end_m, enu_lineclass_id, "
                   L"enu_special_lines_id "
                << L"from apr_lineclass where adm_way_id = " << context.wayId
                << L" order by start_km, start_m;";
    const size_t rows = context.Query();
    if (rows == 0)
        return;
    // The names are looked up row by row; a failed lookup is reported like
    // any statement and leaves its texts empty.
    VIBDataHandlerParameter classNames;
    // context.handler must keep the outer rows for the whole loop, so the lookups read into
    // handlers of their own. Two lookups per row mean 20 further queries for 10 rows.
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        VAprinfoLineClassRecord record;
        record.base = context.AbsCoord(r, 0, 1);
        record.end = context.AbsCoord(r, 2, 3);
        record.value_line_class = static_cast<int32_t>(GetFieldInt(h.GetField(r, 4)));
        record.value_line_spec = static_cast<int32_t>(GetFieldInt(h.GetField(r, 5)));

        context.sql << L"select name from enu_lineclass where id = " << record.value_line_class;
        // Exactly one row is required; an id that is not in the table and an id found twice both
        // leave the name empty.
        if (context.Query(classNames) == 1)
            record.descr_line_class =
                GetFieldWString(classNames.GetField(0, 0), std::locale::classic());

        VIBDataHandlerParameter specialNames;
        context.sql << L"select name, s_name from enu_special_lines where id = "
                    << record.value_line_spec;
        if (context.Query(specialNames) == 1)
        {
            record.descr_line_spec =
                GetFieldWString(specialNames.GetField(0, 0), std::locale::classic());
            record.descr_line_spec_short =
                GetFieldWString(specialNames.GetField(0, 1), std::locale::classic());
        }
        apr.lineClassList.Add(record);
    }
    // The fillers are added after the loop, so no names are looked up for them and their fields
    // keep the defaults.
    apr.lineClassList.FillGaps(apr.absCoordBase, apr.absCoordEnd, VAprinfoLineClassRecord());
}

void LoadGnssStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.km, t.m, t.latitude, t.longitude, t.altitude "
                << L"from apr_gnss t inner join apr_gnss_period p on t.apr_gnss_period_id = p.id "
                << L"where " << context.WayDateFilter() << L" " << L" order by t.km, t.m";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        VAprinfoGNSSLabel label;
        // A label is a single point with one kilometre and metre pair. The list keeps the select's
        // order by km and m, and nothing here drops duplicates or labels outside the section.
        label.coord = context.AbsCoord(r, 0, 1);
        label.latitude = GetFieldDouble(h.GetField(r, 2));
        label.longitude = GetFieldDouble(h.GetField(r, 3));
        label.altitude = GetFieldDouble(h.GetField(r, 4));
        apr.gnssList.Add(label);
    }
}
