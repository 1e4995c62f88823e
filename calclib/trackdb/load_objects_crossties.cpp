/*
 * Loads the sleeper classes, the straight side and the bolt-hole norm of a way into range lists of
 * the container. Each step writes its select into context.sql and has context.LoadRanges turn the
 * rows into records, directly or through LoadIndexRanges, with a callback that fills in the value.
 * The gaps between absCoordBase and absCoordEnd are then filled with a fixed default, so the
 * filling has to come after the loading.
 */
#include "calclib/trackdb/load_objects.h"

namespace
{
// Index records of the rows inside the section, value from column 0.
size_t LoadIndexRanges(VAprinfoLoadContext& context, VAprinfoParameter<VAprinfoIndexRecord>& list)
{
    // The value stands in column 0, so LoadRanges is told that the coordinates begin at column 1;
    // a select for this helper must keep that order.
    const auto value = [&](VAprinfoIndexRecord& record, size_t r)
    { record.value = static_cast<int32_t>(GetFieldInt(context.handler.GetField(r, 0))); };
    return context.LoadRanges(list, 1, value);
}

VAprinfoIndexRecord IndexFiller(int32_t value)
{
    VAprinfoIndexRecord filler;
    filler.value = value;
    return filler;
}

// The sleeper class of a cross-tie type of the database.
int32_t CrosstieClass(int64_t type)
{
    // Types not listed here, 0 included, get class 0.
    switch (type)
    {
    case 1:
        return 1;
    case 3:
    case 4:
        return 2;
    case 17:
        return 3;
    default:
        return 0;
    }
}
} // namespace

void LoadCrosstieStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.enu_crosstie_type_id, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_crosstie t inner join apr_crosstie_period p "
                << L"on t.apr_crosstie_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.start_km, t.start_m;";
    const auto read = [&](VAprinfoSpalaRecord& record, size_t r)
    {
        int64_t type = GetFieldInt(context.handler.GetField(r, 0));
        // The database type is kept beside the class because the mapping cannot be undone: types 3
        // and 4 both become class 2.
        record.value_original = static_cast<int32_t>(type);
        record.value = CrosstieClass(type);
    };
    const size_t rows = context.LoadRanges(apr.spalaList, 1, read);
    if (rows > 0)
    {
        VAprinfoSpalaRecord filler;
        filler.value = 2;
        filler.value_original = 2;
        apr.spalaList.FillGaps(apr.absCoordBase, apr.absCoordEnd, filler);
    }
}

void LoadStraightSideStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.enu_side_id, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_straight_side t inner join apr_straight_side_period p "
                << L"on t.apr_straight_side_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m";
    // The filler 1 is used only when something was loaded; otherwise the list is not completed
    // here.
    if (LoadIndexRanges(context, apr.threadStraightList) > 0)
        apr.threadStraightList.FillGaps(apr.absCoordBase, apr.absCoordEnd, IndexFiller(1));
}

void LoadBoltHoleStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select e.norma, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from apr_boltslot t inner join apr_boltslot_period p on "
                   L"t.apr_boltslot_period_id = p.id "
                << L"inner join enu_norma_diameter e on e.id = t.enu_norma_diameter_id "
                << L"where " << context.WayDateFilter() << L" "
                << L"order by t.start_km, t.start_m;";
    LoadIndexRanges(context, apr.holeList);
    // An empty list stays empty for the default filling.
    apr.holeList.FillGaps(apr.absCoordBase, apr.absCoordEnd, IndexFiller(36));
}
