/*
 * Reads the gauge and level norms of straight track and the check sections of a way into the
 * container. The two norm steps differ only in select, target list and filler and share LoadNorms,
 * which expects the norm in column 0 and the coordinates in columns 1 to 4. The check section step
 * has its coordinates in columns 0 to 3 and distributes the values of a row by a column table.
 * Both paths drop rows that IsRecordInside rejects; only the norms are completed over the whole
 * section.
 */
#include "calclib/trackdb/load_objects.h"

namespace
{
// Norm rows over ranges; a row that continues the last record exactly with
// the same norm lengthens it. Completed with filler only when there were rows.
void LoadNorms(VAprinfoLoadContext& context, VAprinfoParameter<VAprinfoIndexRecord>& list,
               int32_t filler)
{
    VAprinfo& apr = context.aprinfo;
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoIndexRecord record;
        record.value = static_cast<int32_t>(GetFieldInt(context.handler.GetField(r, 0)));
        record.base = context.AbsCoord(r, 1, 2);
        record.end = context.AbsCoord(r, 3, 4);
        if (!apr.IsRecordInside(record))
            continue;
        if (!list.Empty())
        {
            VAprinfoIndexRecord& last = list.GetLastItem();
            // Rows 1000 to 1200 and 1200 to 1350, both with norm 1520, become one record 1000 to
            // 1350; a start of 1201 or a norm of 1524 gives a second record. The comparison is
            // exact and looks only at the last record, so it relies on the select's order by
            // start.
            if (last.end == record.base && last.value == record.value)
            {
                last.end = record.end;
                continue;
            }
        }
        list.Add(record);
    }
    // rows counts what the query returned, not what was kept, so the filling is also called when
    // the test above dropped every row.
    if (rows > 0)
    {
        VAprinfoIndexRecord fill;
        fill.value = filler;
        list.FillGaps(apr.absCoordBase, apr.absCoordEnd, fill);
    }
}

// Type, mean column and deviation column of each measured quantity.
struct CheckSectionColumns
{
    int32_t type;
    size_t mean, deviation;
};
// The column numbers follow the select in LoadCheckSectionStep: 0 to 3 are the coordinates, 4 to
// 25 the eleven pairs. The type is not the position of the pair: width comes first in the select
// but has type 1, and level follows with type 0. A new column order in the select must be repeated
// here.
constexpr CheckSectionColumns CHECK_SECTION_COLUMNS[] = {
    {1, 4, 5},   {0, 6, 7},   {2, 8, 9},   {3, 10, 11}, {4, 12, 13},  {5, 14, 15},
    {6, 16, 17}, {7, 18, 19}, {8, 20, 21}, {9, 22, 23}, {10, 24, 25},
};
} // namespace

void LoadWidthNormStep(VAprinfoLoadContext& context)
{
    context.sql << L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_norma_width t inner join apr_norma_width_period p "
                << L"on t.apr_norma_width_period_id = p.id "
                << L"inner join enu_norma_width e on t.enu_norma_width_id = e.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m";
    LoadNorms(context, context.aprinfo.nwidthStraightList, 1520);
}

void LoadLevelNormStep(VAprinfoLoadContext& context)
{
    context.sql << L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_norma_level t inner join apr_norma_level_period p "
                << L"on t.apr_norma_level_period_id = p.id " << L"inner join enu_norma_level e "
                << L"on t.enu_norma_level_id = e.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.start_km, t.start_m";
    LoadNorms(context, context.aprinfo.nlevelStraightList, 0);
}

void LoadCheckSectionStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.start_km, t.start_m, t.end_km, t.end_m, "
                << L"t.avg_width, t.sko_width, t.avg_level, t.sko_level, "
                << L"t.podukl_mo, t.podukl_sko, t.r_podukl_mo, t.r_podukl_sko, "
                << L"t.shgr_mo, t.shgr_sko, t.r_shgr_mo, t.r_shgr_sko, "
                << L"t.izn_ng_mo, t.izn_ng_sko, t.r_izn_ng_mo, t.r_izn_ng_sko, "
                << L"t.plecho_mo, t.plecho_sko, t.r_plecho_mo, t.r_plecho_sko, t.box_mo, t.box_sko "
                << L"from apr_check_sections t inner join apr_check_sections_period p "
                << L"on t.apr_check_sections_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m;";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoControlAreaRecord record;
        record.isThere = true;
        record.base = context.AbsCoord(r, 0, 1);
        record.end = context.AbsCoord(r, 2, 3);
        if (!apr.IsRecordInside(record))
            continue;
        for (const CheckSectionColumns& c : CHECK_SECTION_COLUMNS)
            AddCheckSectionValues(record, apr.checkSections, c.type, context.handler, r, c.mean,
                                  c.deviation);
    }
}
