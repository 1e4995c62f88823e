/*
 * Five steps that place objects on the section: bridges and tunnels as stretches, insulated
 * joints, profile marks and crossings as points. The bridge and tunnel steps write their own
 * statement and hand it, through the context, to one shared loader; the other three run and read
 * theirs themselves. Kilometre and metre columns become absolute coordinates first, and the
 * section test on those coordinates decides whether a row is kept. Stretches get a stricter rule
 * than crossings, which are judged by their middle alone.
 */
#include "calclib/trackdb/load_objects.h"

namespace
{
// Bridges and tunnels: a structure wholly inside the section with its
// protection zones; the list then becomes a partition of the section.
void LoadStructures(VAprinfoLoadContext& context, VAprinfoParameter<VAprinfoIndexRecord>& list)
{
    VAprinfo& apr = context.aprinfo;
    // Runs the statement the caller has already put into the context. Its columns must be the
    // name, then start kilometre and metre, then end kilometre and metre.
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        // The name is not kept, but a row whose name cannot be read is as
        // unreadable as any other.
        GetFieldWString(context.handler.GetField(r, 0), std::locale::classic());
        double start = context.AbsCoord(r, 1, 2);
        double end = context.AbsCoord(r, 3, 4);
        // Both limits are inclusive, and a structure that crosses one is dropped whole, not cut.
        // In a section 1000-5000 a bridge at 1000-1200 stays, while one at 4900-5100 goes together
        // with its zones.
        if (!(start >= apr.absCoordBase && end <= apr.absCoordEnd))
            continue;
        VAprinfoIndexRecord structure;
        structure.base = start;
        structure.end = end;
        structure.value = 1;
        list.Add(structure);
        // The zones come from the structure's own bounds and are not tested against the section
        // here; the merge after the loop is given the section's limits.
        list.AddRange(MakeProtectionZones(start, end));
    }
    // The test counts rows read, not structures kept: if all rows fall outside, the merge still
    // runs, and with no rows the list stays untouched.
    if (rows > 0)
        list.MergeZones(apr.absCoordBase, apr.absCoordEnd);
}
} // namespace

void LoadBridgeStep(VAprinfoLoadContext& context)
{
    context.sql << L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from bld_bridge_section t inner join bld_bridge_section_period p "
                << L"on t.bld_bridge_section_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m";
    LoadStructures(context, context.aprinfo.bridgeList);
}

// Tunnels get the same value 1 as bridges, so what tells the two apart is the list they are stored
// in.
void LoadTunnelStep(VAprinfoLoadContext& context)
{
    context.sql << L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m "
                << L"from bld_tunnel_section t inner join bld_tunnel_section_period p "
                << L"on t.bld_tunnel_section_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.start_km, t.start_m;";
    LoadStructures(context, context.aprinfo.tonnelList);
}

void LoadInsulatedJointStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.km, t.m "
                << L"from apr_insulated_joint t inner join apr_insulated_joint_period p "
                << L"on t.apr_insulated_joint_period_id = p.id " << L"where "
                << context.WayDateFilter() << L" " << L"order by t.km, t.m;";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoBasicLabel joint;
        // The coordinate must be set before the test, which takes the whole label.
        joint.coord = context.AbsCoord(r, 0, 1);
        if (apr.IsLabelInside(joint))
            apr.insJointList.Add(joint);
    }
}

void LoadProfileMarkStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.profil, t.km, t.m "
                << L"from apr_profmarks t inner join apr_profmarks_period p "
                << L"on t.apr_profmarks_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.km, t.m";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        VAprinfoProfLabel mark;
        mark.coord = context.AbsCoord(r, 1, 2);
        if (!apr.IsLabelInside(mark))
            continue;
        // Read after the section test, so the value field of a mark outside the section is never
        // touched. It is stored in single precision.
        mark.value = static_cast<float>(GetFieldDouble(context.handler.GetField(r, 0)));
        apr.profList.Add(mark);
    }
}

void LoadCrossingStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select t.name, t.start_km, t.start_m, t.end_km, t.end_m, t.enu_side_id "
                << L"from apr_crossings t inner join apr_crossings_period p "
                << L"on t.apr_crossings_period_id = p.id " << L"where " << context.WayDateFilter()
                << L" " << L"order by t.start_km, t.start_m";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        double start = context.AbsCoord(r, 1, 2);
        double end = context.AbsCoord(r, 3, 4);
        VAprinfoCrossing crossing;
        // The crossing is reduced to its middle plus a length: 1200-1210 becomes coordinate 1205
        // with length 10. One that straddles the section's limit is therefore kept or dropped by
        // where its middle lies.
        crossing.coord = (start + end) / 2;
        if (!apr.IsLabelInside(crossing))
            continue;
        crossing.name = GetFieldWString(h.GetField(r, 0), std::locale::classic());
        int64_t side = GetFieldInt(h.GetField(r, 5));
        // Just the sign of the side is kept, so -2 becomes -1, 5 becomes 1 and 0 stays 0.
        crossing.side = side < 0 ? -1 : side > 0 ? 1 : 0;
        crossing.len = end - start;
        apr.crossingList.Add(crossing);
    }
}
