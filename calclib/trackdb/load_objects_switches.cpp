/*
 * Loads switches and long rails, both as stretches tested against the section by their full
 * extent. A switch row gives one point, and its record has to be built before the test because the
 * constructor works out the extent. A long rail row gives both ends directly and goes to the left
 * or right list by its side; afterwards both lists are filled up over the section.
 */
#include "calclib/trackdb/load_objects.h"

#include "calclib/aprinfo/switch_record.h"

void LoadSwitchStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql
        << L"select t.km, t.m, t.enu_switch_dir_id, t.enu_side_id, t.num, e.mark, e.len, e.itype, "
           L"t.id "
        << L"from tpl_switch t inner join tpl_switch_period p on t.tpl_switch_period_id = p.id "
        << L"inner join enu_cross_mark e on t.enu_cross_mark_id = e.id " << L"where "
        << context.WayDateFilter() << L" " << L"order by t.km, t.m;";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        // The mark's own length and kind (columns 6 and 7) are not read: the
        // record derives the switch's extent from the mark's name.
        const VIBDataHandlerParameter& h = context.handler;
        // The identifier is narrowed to 32 unsigned bits, so a larger one would lose its upper
        // part.
        auto uid = static_cast<uint32_t>(GetFieldInt(h.GetField(r, 8)));
        std::wstring crossMark = GetFieldWString(h.GetField(r, 5), std::locale::classic());
        std::wstring num = GetFieldWString(h.GetField(r, 4), std::locale::classic());
        double point = context.AbsCoord(r, 0, 1);
        auto side = static_cast<int32_t>(GetFieldInt(h.GetField(r, 3)));
        auto dir = static_cast<int32_t>(GetFieldInt(h.GetField(r, 2)));
        VAprinfoSwitchRecord record(dir, side, point, num, crossMark, uid);
        // Taken by the extent, not by the point.
        if (apr.IsRecordInside(record))
            apr.switchList.Add(record);
    }
}

void LoadLongRailStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.id, t.enu_side_id, t.num, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_long_rails t inner join apr_long_rails_period p "
                << L"on t.apr_long_rails_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.start_km, t.start_m";
    // There is no early return on an empty answer, because the gap filling at the end must run for
    // both threads even when no rail is found.
    const size_t rows = context.Query();
    // One record, overwritten by each row and copied into the list of its
    // thread; the labels stay empty.
    VAprinfoWobRecord rail;
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        rail.isThere = true;
        rail.base = context.AbsCoord(r, 3, 4);
        rail.end = context.AbsCoord(r, 5, 6);
        // Leaving here with the shared record half overwritten does no harm: the next row sets
        // both ends before the test, and the number before the record is added.
        if (!apr.IsRecordInside(rail))
            continue;
        rail.num = GetFieldWString(h.GetField(r, 2), std::locale::classic());
        int64_t side = GetFieldInt(h.GetField(r, 1));
        // A negative side is the left thread and a positive one the right; a row with side 0 goes
        // into neither list.
        if (side < 0)
            apr.wobLeftList.Add(rail);
        else if (side > 0)
            apr.wobRightList.Add(rail);
    }
    // The default record serves as the pattern for the filled stretches. The loop's record would
    // not do, since it still carries the last row's number and its isThere mark.
    const VAprinfoWobRecord filler;
    apr.wobLeftList.FillGaps(apr.absCoordBase, apr.absCoordEnd, filler);
    apr.wobRightList.FillGaps(apr.absCoordBase, apr.absCoordEnd, filler);
}
