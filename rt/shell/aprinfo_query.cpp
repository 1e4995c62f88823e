/*
 * Composes SQL text for stretches of way and runs none of it. Each select gives the start and end
 * as km and whole metres, and again as absolute coordinates that get_abscoord_fast works out for
 * the current date. One function serves a single route section, the other chains one select per
 * list element. The values are formatted straight into the text, with codes passed through
 * SqlQuote or turned into a number first.
 */
#include "rt/shell/aprinfo_query.h"

#include "dblib/dbfunc.h"
#include "rt/ride/start_ride_data.h"

#include <boost/format.hpp>

#include <cwchar>

namespace
{
// The cast cuts towards zero: 512.9 gives 512. The value has to fit into int32_t.
int32_t WholeMetres(float m)
{
    return static_cast<int32_t>(m);
}
} // namespace

std::wstring MakeWaySectionQuery(const VRtRouteSection& section)
{
    // The pointers are tested before the kinds, which are read through them.
    if (!section.way || !section.start || !section.end || section.start->kind == POINT_NOT_GIVEN ||
        section.end->kind == POINT_NOT_GIVEN)
        return {};
    const int32_t startKm = section.start->coord.km;
    const int32_t startM = WholeMetres(section.start->coord.m);
    const int32_t endKm = section.end->coord.km;
    const int32_t endM = WholeMetres(section.end->coord.m);
    // The arguments must keep the order of the placeholders: both points as columns, both again
    // for get_abscoord_fast, then the way code before the direction code. boost::wformat throws
    // when their number does not match.
    return (boost::wformat(
                L"select a_w.id as adm_way_id, %i as start_km, %i as start_m, %i as end_km, "
                L"%i as end_m, cast((SELECT ABSCOORD FROM get_abscoord_fast(a_w.id, %i, %i, "
                L"CURRENT_DATE)) as integer) as start_abs, cast((SELECT ABSCOORD FROM "
                L"get_abscoord_fast(a_w.id, %i, %i, CURRENT_DATE)) as integer) as end_abs from "
                L"ADM_WAY a_w inner join ADM_DIRECTION a_d on a_d.id = a_w.adm_direction_id "
                L"where a_w.code = %s and a_d.code = %s") %
            startKm % startM % endKm % endM % startKm % startM % endKm % endM %
            SqlQuote(section.way->wayCode) % SqlQuote(section.way->directionCode))
        .str();
}

std::wstring MakeWayListQuery(const VRtWayList& ways)
{
    std::wstring out;
    for (size_t i = 0; i < ways.size(); ++i)
    {
        // Precondition: each element of the list holds a way record, as the pointer is
        // dereferenced directly.
        const VRtWayRecord& way = *ways[i].way;
        const VWayCoord& begin = way.range.start;
        const VWayCoord& end = way.range.end;
        // The direction code is numeric in the track database; a code that is
        // not a number counts as 0, as it always did.
        const long directionCode = std::wcstol(way.directionCode.c_str(), nullptr, 10);
        // The direction code goes in as the parsed number, so leading zeros are lost: 012 is
        // looked up as '12'.
        out += (boost::wformat(
                    L"select ADM_DIRECTION.code as direction_code, ADM_WAY.code as way_code, "
                    L"ADM_WAY.id as ADM_WAY_ID, %d as start_km, %d as start_m, %d as end_km, "
                    L"%d as end_m, (select abscoord from get_abscoord_fast(ADM_WAY.id, %d, %d, "
                    L"current_date)) as start_abs, (select abscoord from "
                    L"get_abscoord_fast(ADM_WAY.id, %d, %d, current_date)) as end_abs  from "
                    L"ADM_WAY inner join ADM_DIRECTION on "
                    L"ADM_WAY.ADM_DIRECTION_ID=ADM_DIRECTION.id where ADM_WAY.code=%s and "
                    L"ADM_DIRECTION.code='%d' ") %
                begin.km % WholeMetres(begin.m) % end.km % WholeMetres(end.m) % begin.km %
                WholeMetres(begin.m) % end.km % WholeMetres(end.m) % SqlQuote(way.wayCode) %
                directionCode)
                   .str();
        // Each part ends with a space, so the keyword can follow directly. A plain union also
        // merges equal rows, so a way listed twice with the same range yields one row.
        if (i + 1 < ways.size())
            out += L"union ";
    }
    return out;
}
