/*
 * Builds the SQL texts behind the track trees and ride lists, and runs none of them. The functions
 * returning VBoundStatement leave question marks in the text and carry the values beside it in the
 * same order. Those returning VRideListQueries give bare texts, one for way sections and one for
 * rides, with a title; having no values to bind, they write the codes into the text as quoted
 * literals. Both kinds share fragments that expect fixed aliases, such as t for the ride and w for
 * the way, so renaming an alias in a query breaks the fragments it uses.
 */
#include "uilib/database/track_queries.h"

#include "dblib/dbfunc.h"

#include <cmath>
#include <cwchar>

// The filter text that stands for no limit by road. It is passed in place of a road name and
// compared by content.
const wchar_t* const ALL_ROADS = L"Все дороги";

namespace
{
// For codes that go into the text itself instead of being bound; quoting keeps an apostrophe in a
// code from ending the literal.
std::wstring SqlText(const std::wstring& text)
{
    return SqlQuote(std::wstring_view(text));
}

std::wstring IntText(int32_t value)
{
    return std::to_wstring(value);
}

// The columns of every ride query: file, vehicle, date, start and end as
// "km км m м" for the ride's way and date.
const std::wstring RIDE_COLUMNS =
    L"t.filename, t.nvps, cast(t.date_trail as date), (select cast(km as varchar(8)) || ' км ' "
    L"|| cast(m as varchar(8)) || ' м' from get_realcoord_fast(t.ADM_WAY_ID, t.start_abs, "
    L"t.date_trail)), (select cast(km as varchar(8)) || ' км ' || cast(m as varchar(8)) || ' м' "
    L"from get_realcoord_fast(t.ADM_WAY_ID, t.end_abs, t.date_trail))";
// Built from RIDE_COLUMNS when the program starts. Constants of one source file are initialised
// from top to bottom, so a constant has to stand below the ones it is made of.
const std::wstring DISTINCT_RIDES = L"select distinct " + RIDE_COLUMNS;
// A DISTINCT result is ordered by a column of its own: the ride date.
const std::wstring DISTINCT_ORDER = L" order by 3 descending";

// The ride overlaps the section whose columns carry the prefix, both ends
// converted for the ride's date.
std::wstring Overlap(const std::wstring& s)
{
    // Written as "not entirely after and not entirely before", so touching ends count. For a
    // section from 100 to 200 and a ride from 200 to 300, neither 200 > 200 nor 300 < 100 holds,
    // and the ride is taken. When a coordinate has no conversion, the comparison is unknown and
    // the ride drops out. The query around it needs the aliases t and w.
    return L"not (t.start_abs > (select abscoord from get_abscoord_fast(w.id, " + s + L".end_km, " +
           s + L".end_m, t.date_trail)) or t.end_abs < (select abscoord from get_abscoord_fast(w.id, " +
           s + L".start_km, " + s + L".start_m, t.date_trail)))";
}

// A number of a section's bounds (metres truncated) appended as "%d".
void AppendInt(std::wstring& out, int32_t value)
{
    // Digits are written from the end of the buffer backwards, and no terminator is needed because
    // the range is appended. Ten digits and a sign are the longest result, so 16 places are
    // enough.
    wchar_t text[16];
    wchar_t* end = text + 16;
    wchar_t* at = end;
    // Widened to 64 bits because the lowest 32-bit value, -2147483648, has no positive counterpart
    // in 32 bits.
    int64_t v = value;
    const bool negative = v < 0;
    if (negative)
        v = -v;
    // The body runs at least once, so 0 gives "0". For -45 it writes 5, then 4, and the sign goes
    // in front afterwards.
    do
    {
        *--at = wchar_t(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        *--at = L'-';
    out.append(at, end);
}

// A text literal appended in place (as SqlQuote makes it).
void AppendQuoted(std::wstring& out, const std::wstring& text)
{
    // An apostrophe inside the text is doubled: O'K becomes 'O''K'.
    out += L'\'';
    for (wchar_t c : text)
    {
        if (c == L'\'')
            out += L'\'';
        out += c;
    }
    out += L'\'';
}

// The overlap for numbers of a section.
void AppendOverlap(std::wstring& out, const VSectionBounds& b)
{
    // The same test as Overlap, with numbers in place of column names, so a change to one belongs
    // in the other too. Metres lose their fraction: 250.9 goes in as 250. The closing blank lets
    // "or " or the end of the text follow.
    out += L"not (t.start_abs > (select abscoord from get_abscoord_fast(w.id, ";
    AppendInt(out, b.endKm);
    out += L", ";
    AppendInt(out, int32_t(b.endM));
    out += L", t.date_trail)) or t.end_abs < (select abscoord from get_abscoord_fast(w.id, ";
    AppendInt(out, b.startKm);
    out += L", ";
    AppendInt(out, int32_t(b.startM));
    out += L", t.date_trail))) ";
}

// Ends in an open comparison: the caller has to append a quoted direction code directly. Positions
// along the way are converted for the current date, unlike those in the ride conditions, which use
// the date of the ride.
const std::wstring DP_SECTIONS =
    L"select s.ADM_WAY_ID as ADM_WAY_ID, s.start_km as start_km, s.start_m as start_m, s.end_km as "
    L"end_km, s.end_m as end_m, cast((select abscoord from get_abscoord_fast(s.ADM_WAY_ID, "
    L"s.start_km, s.start_m, current_date)) as integer) as start_abs, cast((select abscoord from "
    L"get_abscoord_fast(s.ADM_WAY_ID, s.end_km, s.end_m, current_date)) as integer) as end_abs from "
    L"GET_WAY_COORD_DP s inner join ADM_WAY w on s.ADM_WAY_ID=w.id inner join ADM_DIRECTION d on "
    L"w.ADM_DIRECTION_ID=d.id where d.code=";
// Also ends in an open comparison. A way with several coordinate rows yields a ride once per row,
// and DISTINCT folds these into one.
const std::wstring DP_RIDES =
    DISTINCT_RIDES +
    L" from GET_WAY_COORD_DP s inner join ADM_WAY w on s.ADM_WAY_ID=w.id inner join ADM_DIRECTION d "
    L"on w.ADM_DIRECTION_ID=d.id inner join MSR_TRAIL t on t.ADM_WAY_ID=w.id where d.code=";
// The inner query looks at the w.id of the query around it, so the newest end date is found for
// each way separately. It can stand only where ADM_WAY has the alias w.
const std::wstring LATEST_PERIOD =
    L"(select max(tdp.end_date) from TPL_DIST_SECTION_PERIOD tdp inner join adm_way ad on "
    L"tdp.adm_way_id = ad.id and ad.id = w.id)";
// Ends in "where ", so at least one condition has to follow; GroupQueries adds one that is always
// false when it has no sections.
const std::wstring FROM_TRAIL_WAY_DIRECTION =
    L" from MSR_TRAIL t  inner join ADM_WAY w on w.id=t.ADM_WAY_ID inner join ADM_DIRECTION d on "
    L"d.id=w.ADM_DIRECTION_ID where ";

// The title of a way or section: "dir-way km км m м - km км m м".
std::wstring SpanTitle(const std::wstring& directionCode, const std::wstring& wayCode,
                       const VSectionBounds& b)
{
    // Metres are rounded here but truncated in WayItemLabel: 12.6 shows as 13 in a title and as 12
    // in a tree label.
    return directionCode + L"-" + wayCode + L" " + IntText(b.startKm) + L" км " +
           MetresRounded(b.startM) + L" м - " + IntText(b.endKm) + L" км " + MetresRounded(b.endM) +
           L" м";
}

// A distance section by direction, way and start (with the kind condition
// in the direction tree, without it in the road tree).
VRideListQueries DistSectionQueries(const std::wstring& directionCode, const std::wstring& wayCode,
                                    const std::wstring& condition, const VSectionBounds& b)
{
    // The connecting "and" is added only with a condition, so an empty one leaves no stray word in
    // the text.
    const std::wstring kind = condition.empty() ? std::wstring() : condition + L" and ";
    // Both queries pick the section by this start alone; its end is not compared. Metres are
    // rounded to a whole number before the comparison.
    const std::wstring start = L"ds.start_km=" + IntText(b.startKm) + L" and ds.start_m=" +
                               MetresRounded(b.startM);
    VRideListQueries q;
    // The title stays empty here, and the two callers set their own. Only the period with the
    // newest end date counts for the sections.
    q.sections =
        L"select dsp.ADM_WAY_ID as ADM_WAY_ID, ds.start_km as start_km, ds.start_m as start_m, "
        L"ds.end_km as end_km, ds.end_m as end_m, cast((select abscoord from "
        L"get_abscoord_fast(dsp.ADM_WAY_ID, ds.start_km, ds.start_m, current_date)) as integer) as "
        L"start_abs, cast((select abscoord from get_abscoord_fast(dsp.ADM_WAY_ID, ds.end_km, "
        L"ds.end_m, current_date)) as integer) as end_abs from TPL_DIST_SECTION ds inner join "
        L"TPL_DIST_SECTION_PERIOD dsp on ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id inner join ADM_WAY w "
        L"on w.id=dsp.ADM_WAY_ID inner join ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id where "
        L"d.code=" +
        SqlText(directionCode) + L" and w.code=" + SqlText(wayCode) + L" and " + kind +
        L"dsp.end_date=" + LATEST_PERIOD + L" and " + start +
        L" order by d.code, w.code, ds.start_km, ds.start_m";
    // There is no limit to the newest period here, so a section with the same start in several
    // periods can match a ride more than once; DISTINCT leaves one row. Overlap takes the bounds
    // from ds, not from the coordinate rows of s.
    q.rides = DISTINCT_RIDES +
              L" from GET_WAY_COORD_DP s inner join ADM_WAY w on s.ADM_WAY_ID=w.id inner join "
              L"ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id inner join TPL_DIST_SECTION_PERIOD dsp "
              L"on dsp.ADM_WAY_ID=w.id inner join TPL_DIST_SECTION ds on "
              L"ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id inner join MSR_TRAIL t on t.ADM_WAY_ID=w.id "
              L"where d.code=" +
              SqlText(directionCode) + L" and w.code=" + SqlText(wayCode) + L" and " + kind + start +
              L" and " + Overlap(L"ds") + DISTINCT_ORDER;
    return q;
}

// The part of a group's way-section query for one section, appended piece
// by piece: a group of hundreds of sections makes one long text.
void AppendGroupSection(std::wstring& out, const VTreeItemRecord& r)
{
    const VSectionBounds& b = r.bounds;
    // Truncated once, so that the metres shown as columns are the ones passed to the conversion.
    // With a start of 300.7 both get 300.
    const int32_t sM = int32_t(b.startM), eM = int32_t(b.endM);
    out += L"select ADM_DIRECTION.code as direction_code, ADM_WAY.code as way_code, ADM_WAY.id as "
           L"ADM_WAY_ID, ";
    AppendInt(out, b.startKm);
    out += L" as start_km, ";
    AppendInt(out, sM);
    out += L" as start_m, ";
    AppendInt(out, b.endKm);
    out += L" as end_km, ";
    AppendInt(out, eM);
    out += L" as end_m, cast ((select abscoord from get_abscoord_fast(ADM_WAY.id, ";
    AppendInt(out, b.startKm);
    out += L", ";
    AppendInt(out, sM);
    out += L", current_date)) as integer) as start_abs, cast ((select abscoord from "
           L"get_abscoord_fast(ADM_WAY.id, ";
    AppendInt(out, b.endKm);
    out += L", ";
    AppendInt(out, eM);
    out += L", current_date)) as integer) as end_abs  from ADM_WAY inner join ADM_DIRECTION on "
           L"ADM_WAY.ADM_DIRECTION_ID=ADM_DIRECTION.id where ADM_WAY.code=";
    // Way and direction codes together pick the way. The blank added at the end keeps the "union "
    // of GroupQueries apart from the literal.
    AppendQuoted(out, r.wayCode);
    out += L" and ADM_DIRECTION.code=";
    AppendQuoted(out, r.directionCode);
    out += L" ";
}

// The part of a group's ride query for one section.
void AppendGroupRide(std::wstring& out, const VTreeItemRecord& r)
{
    // The conditions are joined by "and", which binds tighter than "or", so GroupQueries can chain
    // these parts without brackets.
    out += L"d.code=";
    AppendQuoted(out, r.directionCode);
    out += L" and w.code=";
    AppendQuoted(out, r.wayCode);
    out += L" and ";
    AppendOverlap(out, r.bounds);
}
} // namespace

std::wstring MetresTruncated(double metres)
{
    // The fraction is cut off towards zero: 12.9 gives "12". The value has to fit into 32 bits.
    return std::to_wstring(static_cast<int32_t>(metres));
}

std::wstring MetresRounded(double metres)
{
    wchar_t text[64];
    // Prints no decimals, rounding to the nearest whole number: 12.6 gives "13".
    std::swprintf(text, 64, L"%0.0f", metres);
    return text;
}

std::wstring WayItemLabel(const std::wstring& wayCode, const VSectionBounds& b)
{
    // With way code 1 and bounds of 12 km 300.8 m to 15 km 40 m, the label reads "1 - 12 км 300 м
    // : 15 км 40 м ", with a blank at its end.
    return wayCode + L" - " + IntText(b.startKm) + L" км " + MetresTruncated(b.startM) + L" м : " +
           IntText(b.endKm) + L" км " + MetresTruncated(b.endM) + L" м ";
}

VBoundStatement RoadDistantionsStatement(const std::wstring& roadCode)
{
    return {L"select ADM_DISTANTION.code, ADM_DISTANTION.name, ENU_DIST_NAME.name from "
            L"ADM_DISTANTION inner join ENU_DIST_NAME on "
            L"ADM_DISTANTION.ENU_DIST_NAME_ID=ENU_DIST_NAME.ID where ADM_ROAD_ID=(select id from "
            L"ADM_ROAD where code=?) order by code",
            {roadCode}};
}

VBoundStatement RoadDistantionSectionsStatement(const std::wstring& roadCode,
                                                const std::wstring& distantionCode)
{
    // LATEST_PERIOD works here because ADM_WAY is listed as w. It holds no question mark, so the
    // two values still line up: the road code first, then the distantion code.
    return {L" select dir.code as dirCode, w.code as wCode, ds.start_km, ds.start_m, ds.end_km, "
            L"ds.end_m from TPL_DIST_SECTION ds, TPL_DIST_SECTION_PERIOD dsp, ADM_ROAD r, "
            L"ADM_DISTANTION d, ADM_WAY w, ADM_DIRECTION dir where ds.ADM_DISTANTION_ID=d.id and "
            L"ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id and d.ADM_ROAD_ID=r.id and dsp.end_date=" +
                LATEST_PERIOD +
                L" and w.id=dsp.ADM_WAY_ID and w.ADM_DIRECTION_ID=dir.id and r.code=? and "
                L"d.code=? order by dir.Code, w.Code",
            {roadCode, distantionCode}};
}

VBoundStatement DirectionWaysStatement(const std::wstring& directionCode,
                                       const std::wstring& roadFilter)
{
    // Both branches share these columns and this order, so a reader of the rows need not know
    // which one was used.
    const std::wstring columns =
        L"select w.code as wCode, c.start_km as st_km, c.start_m as st_m, c.end_km as end_km, "
        L"c.end_m as end_m, c.start_date as start_date, c.end_date as end_date from ";
    const std::wstring order = L"order by w.code, c.start_km, c.start_m ";
    // Without a road limit the bounds come from the whole-way source. Otherwise they come from the
    // source split by road, and the filter is matched against the road's name, not its code.
    if (roadFilter == ALL_ROADS)
        return {columns +
                    L"GET_WAY_COORD_DP c inner join ADM_WAY w on c.ADM_WAY_ID=w.id inner join "
                    L"ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id where d.code=? " +
                    order,
                {directionCode}};
    return {columns +
                L"GET_WAY_ROAD_COORD_DP c inner join ADM_WAY w on c.ADM_WAY_ID=w.id inner join "
                L"ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id inner join ADM_ROAD r on "
                L"c.ADM_ROAD_ID=r.id where d.code=? and r.name=? " +
                order,
            {directionCode, roadFilter}};
}

VBoundStatement WayDistantionSectionsStatement(const std::wstring& directionCode,
                                               const std::wstring& wayCode,
                                               const VSectionBounds& way, const std::tm& startDate,
                                               const std::tm& endDate,
                                               const std::wstring& roadFilter)
{
    // The bounds are bound as 64-bit integers, with the fraction of a metre dropped.
    const int64_t startKm = way.startKm, endKm = way.endKm;
    const int64_t startM = static_cast<int64_t>(way.startM), endM = static_cast<int64_t>(way.endM);
    // The section has to lie within the way, ends included, and its period within the dates. For a
    // way from 10 km 200 m to 15 km 300 m, a start at 10 km 200 m passes and one at 10 km 150 m
    // does not; an end at 15 km 301 m fails. Each kilometre is bound twice, since the text
    // compares it once for "beyond" and once for "equal".
    VBoundStatement s{
        L"select d.code, d.name, ds.start_km, ds.start_m, ds.end_km, ds.end_m, (select name from "
        L"enu_dist_name where enu_dist_name.id=d.enu_dist_name_id) from TPL_DIST_SECTION ds, "
        L"TPL_DIST_SECTION_PERIOD dsp, ADM_ROAD r, ADM_DISTANTION d, ADM_WAY w, ADM_DIRECTION dir "
        L"where ds.ADM_DISTANTION_ID=d.id and ds.TPL_DIST_SECTION_PERIOD_ID=dsp.id and "
        L"dsp.start_date>=? and dsp.end_date<=? and d.ADM_ROAD_ID=r.id  and dsp.ADM_WAY_ID=w.id and "
        L"w.ADM_DIRECTION_ID=dir.id and dir.code=? and w.code=? and (ds.start_km>? or "
        L"ds.start_km=? and not ds.start_m<?) and (ds.end_km<? or ds.end_km=? and not "
        L"ds.end_m>?)",
        {startDate, endDate, directionCode, wayCode, startKm, startKm, startM, endKm, endKm, endM}};
    // The extra question mark is the last in the text, so its value can simply be added at the
    // end. The blank after it keeps "order by" apart.
    if (roadFilter != ALL_ROADS)
    {
        s.text += L" and r.name=? ";
        s.values.emplace_back(roadFilter);
    }
    s.text += L"order by ds.start_km, ds.start_m";
    return s;
}

VBoundStatement StationParksStatement(const std::wstring& stationCode)
{
    return {L"select p.name as pName from STW_PARK p inner join ADM_STATION s on "
            L"s.id=p.ADM_STATION_ID where s.code=? order by p.name",
            {stationCode}};
}

VBoundStatement ParkWaysStatement(const std::wstring& parkName, const std::wstring& stationCode)
{
    // The park is looked up by name within one station. The values follow the text, park name
    // before station code, although the station stands higher in the tree.
    return {L"select sw.code from STW_WAY sw inner join STW_PARK p on p.id=sw.STW_PARK_ID inner "
            L"join ADM_STATION s on s.id=p.ADM_STATION_ID where p.name=? and s.code=?",
            {parkName, stationCode}};
}

VRideListQueries WholeDatabaseQueries()
{
    // Sections are converted at their own end date instead of today. The left joins on an
    // always-true condition keep a section even when its conversion gives no row. The ride query
    // reads one table without joins, so no ride repeats and the order can name the date column
    // itself.
    return {L"select s.ADM_WAY_ID as ADM_WAY_ID, s.start_km as start_km, s.start_m as start_m, "
            L"s.end_km as end_km, s.end_m as end_m, cast(sa.abscoord as integer) as start_abs,  "
            L"cast(ea.abscoord as integer) as end_abs  from GET_WAY_COORD_DATE_PERIOD s inner join "
            L"ADM_WAY w on w.id=s.ADM_WAY_ID inner join ADM_DIRECTION d on d.id=w.ADM_DIRECTION_ID "
            L"left join get_abscoord_fast(s.ADM_WAY_ID, s.start_km, s.start_m, s.end_date) sa on "
            L"1=1 left join get_abscoord_fast(s.ADM_WAY_ID, s.end_km, s.end_m, s.end_date) ea on "
            L"1=1 where s.end_date = (select max(p.end_date) from TPL_DIST_SECTION_PERIOD p where "
            L"p.adm_way_id=w.id) order by d.code, w.code",
            L"select " + RIDE_COLUMNS + L" from MSR_TRAIL t order by t.date_trail descending",
            L"Вся БД"};
}

std::wstring WayKindCondition(int32_t kind)
{
    // The brackets keep the "or" together when callers add more with "and". A missing type matches
    // neither case, because comparisons with null are not true. Callers need ADM_DIRECTION under
    // the alias d.
    return kind == 1 ? L"(d.enu_dir_type_id > 0) " : L"(d.enu_dir_type_id < 0 or d.enu_dir_type_id = 0) ";
}

std::wstring DirectionKindCondition(int32_t kind)
{
    // Here kind 2 goes with kind 1, while WayKindCondition puts it with the rest, so the two
    // functions cannot stand in for each other.
    return kind == 1 || kind == 2 ? L"d.enu_dir_type_id > 0 "
                                  : L"(d.enu_dir_type_id < 0 or d.enu_dir_type_id = 0) ";
}

int32_t WayKindSelectionKind(int32_t kind)
{
    // Follows the same split as WayKindCondition. If one of them changes alone, the stored kind no
    // longer agrees with the rides listed.
    return kind == 1 ? VSectionSelection::KIND_STATION : VSectionSelection::KIND_MAIN;
}

int32_t DirectionSelectionKind(int32_t kind)
{
    // The counterpart of DirectionKindCondition, with kinds 1 and 2 taken together in the same
    // way.
    return kind == 1 || kind == 2 ? VSectionSelection::KIND_STATION : VSectionSelection::KIND_MAIN;
}

VRideListQueries WayKindQueries(int32_t kind)
{
    // One condition serves both texts. It ends in a blank, so "order by" can follow directly.
    const std::wstring condition = WayKindCondition(kind);
    return {L"select s.ADM_WAY_ID as ADM_WAY_ID, s.start_km as start_km, s.start_m as start_m, "
            L"s.end_km as end_km, s.end_m as end_m, cast((select abscoord from "
            L"get_abscoord_fast(s.ADM_WAY_ID, s.start_km, s.start_m, current_date)) as integer) as "
            L"start_abs,  cast((select abscoord from get_abscoord_fast(s.ADM_WAY_ID, s.end_km, "
            L"s.end_m, current_date)) as integer) as end_abs  from GET_WAY_COORD_DP s inner join "
            L"ADM_WAY w on w.id=s.ADM_WAY_ID inner join ADM_DIRECTION d on d.id=w.ADM_DIRECTION_ID "
            L"where " +
                condition + L"order by d.code, w.code",
            L"select " + RIDE_COLUMNS + L" " + FROM_TRAIL_WAY_DIRECTION.substr(1) + condition +
                L"order by t.date_trail descending",
            kind == 1 ? L"Станционные пути" : L"Главные пути"};
}

VRideListQueries DirectionQueries(const std::wstring& directionCode, const std::wstring& condition)
{
    // The constants end in "d.code=", so the quoted code has to come first. The condition must not
    // be empty, or an "and" would be left with nothing to join.
    return {DP_SECTIONS + SqlText(directionCode) + L" and " + condition + L" order by d.code, w.code",
            DP_RIDES + SqlText(directionCode) + L" and " + condition + L" and " + Overlap(L"s") +
                DISTINCT_ORDER,
            directionCode};
}

VRideListQueries WayQueries(const std::wstring& directionCode, const std::wstring& wayCode,
                            const std::wstring& condition, const VSectionBounds& way)
{
    // Starts with the bare literal that completes "d.code=" in both constants. The coordinate row
    // is found by its start: 7 km 99.6 m is searched as 7 and 100.
    const std::wstring where = SqlText(directionCode) + L" and w.code=" + SqlText(wayCode) + L" and " +
                               condition + L" and s.start_km=" + IntText(way.startKm) +
                               L" and s.start_m=" + MetresRounded(way.startM);
    return {DP_SECTIONS + where + L" order by d.code, w.code, s.start_km, s.start_m",
            DP_RIDES + where + L" and " + Overlap(L"s") + DISTINCT_ORDER,
            SpanTitle(directionCode, wayCode, way)};
}

VRideListQueries WaySectionQueries(const std::wstring& directionCode, const std::wstring& wayCode,
                                   const std::wstring& condition, const VSectionBounds& section)
{
    // The condition limits the search to one kind of direction; the title names the way and the
    // span of the section.
    VRideListQueries q = DistSectionQueries(directionCode, wayCode, condition, section);
    q.title = SpanTitle(directionCode, wayCode, section);
    return q;
}

VRideListQueries RoadQueries(const std::wstring& roadCode, const std::wstring& roadName)
{
    // The sections are those of the road's distantions in the newest period of each way. The rides
    // instead go through the stretches of ways by road, and Overlap leaves out a ride that ran on
    // the same way but outside this road. A ride over two stretches matches twice and is listed
    // once.
    return {L"select w.id as ADM_WAY_ID, s.start_km as start_km, s.start_m as start_m, s.end_km as "
            L"end_km, s.end_m as end_m, cast((select abscoord from get_abscoord_fast(w.id, "
            L"s.start_km, s.start_m, current_date)) as integer) as start_abs, cast((select abscoord "
            L"from get_abscoord_fast(w.id, s.end_km, s.end_m, current_date)) as integer) as end_abs "
            L"from TPL_DIST_SECTION s inner join TPL_DIST_SECTION_PERIOD dsp on "
            L"TPL_DIST_SECTION_PERIOD_ID=dsp.id inner join ADM_WAY w on ADM_WAY_ID=w.id inner join "
            L"ADM_DIRECTION on ADM_DIRECTION_ID=ADM_DIRECTION.id inner join ADM_DISTANTION on "
            L"ADM_DISTANTION_ID=adm_distantion.id inner join ADM_ROAD on ADM_ROAD_ID=adm_road.id "
            L"where adm_road.code=" +
                SqlText(roadCode) + L" and dsp.end_date=" + LATEST_PERIOD +
                L" order by adm_distantion.code",
            DISTINCT_RIDES +
                L" from MSR_TRAIL t  inner join ADM_WAY w on t.ADM_WAY_ID=w.id inner join "
                L"ADM_DIRECTION d on w.ADM_DIRECTION_ID=d.id inner join get_way_road_coord_dp s "
                L"on s.ADM_WAY_ID=w.id inner join ADM_ROAD r on r.id=s.ADM_ROAD_ID where r.code=" +
                SqlText(roadCode) + L" and " + Overlap(L"s") + DISTINCT_ORDER,
            roadName};
}

VRideListQueries DistantionQueries(const std::wstring& roadCode, const std::wstring& roadName,
                                   const std::wstring& kindName,
                                   const std::wstring& distantionCode)
{
    // The bracket after the road code closes the inner select opened in the text below. The
    // distantion code is matched within that road, so an equal code on another road does not
    // count.
    const std::wstring codes = SqlText(roadCode) + L") and d.code=" + SqlText(distantionCode);
    return {L"select w.id as ADM_WAY_ID, s.start_km as start_km, s.start_m as start_m, s.end_km as "
            L"end_km, s.end_m as end_m, cast((select abscoord from get_abscoord_fast(w.id, "
            L"s.start_km, s.start_m, current_date)) as integer) as start_abs, cast((select abscoord "
            L"from get_abscoord_fast(w.id, s.end_km, s.end_m, current_date)) as integer) as end_abs "
            L"from TPL_DIST_SECTION s inner join TPL_DIST_SECTION_PERIOD p on "
            L"p.id=s.TPL_DIST_SECTION_PERIOD_ID inner join ADM_WAY w on w.id=p.ADM_WAY_ID inner join "
            L"ADM_DISTANTION d on d.id=s.ADM_DISTANTION_ID inner join ADM_DIRECTION dir on "
            L"dir.id=w.ADM_DIRECTION_ID where d.ADM_ROAD_ID=(select id from ADM_ROAD where code=" +
                codes + L" and p.end_date=" + LATEST_PERIOD + L" order by dir.code, w.code",
            DISTINCT_RIDES +
                L" from MSR_TRAIL t  inner join ADM_WAY w on w.id=t.ADM_WAY_ID inner join "
                L"TPL_DIST_SECTION_PERIOD p on p.ADM_WAY_ID=w.id inner join TPL_DIST_SECTION s on "
                L"s.TPL_DIST_SECTION_PERIOD_ID=p.id inner join ADM_DISTANTION d on "
                L"d.id=s.ADM_DISTANTION_ID inner join ADM_ROAD r on r.id=d.ADM_ROAD_ID where r.code=" +
                SqlText(roadCode) + L" and d.code=" + SqlText(distantionCode) + L" and " + Overlap(L"s") +
                DISTINCT_ORDER,
            roadName + L" " + kindName + L"-" + distantionCode};
}

VRideListQueries DistantionSectionQueries(const std::wstring& roadName,
                                          const std::wstring& kindName,
                                          const std::wstring& distantionCode,
                                          const VTreeItemRecord& section)
{
    VRideListQueries q =
        DistSectionQueries(section.directionCode, section.wayCode, std::wstring(), section.bounds);
    // The title names the distantion and the way but not the span, so sections of one way share a
    // title.
    q.title = roadName + L" " + kindName + L"-" + distantionCode + L" " + section.directionCode +
              L"-" + section.wayCode;
    return q;
}

VRideListQueries GroupQueries(const VSectionSelection& group)
{
    VRideListQueries q;
    q.title = group.GetName();
    q.rides = L"select distinct " + RIDE_COLUMNS + FROM_TRAIL_WAY_DIRECTION;
    const std::vector<VTreeItemRecord>& sections = group.GetSections();
    // An always-false condition keeps both texts valid and yields no rows. Without it the ride
    // query would end in a bare "where ".
    if (sections.empty())
    {
        q.sections = L"select ADM_DIRECTION.code as direction_code, ADM_WAY.code as way_code, "
                     L"ADM_WAY.id as ADM_WAY_ID, 0 as start_km, 0 as start_m, 0 as end_km, 0 as "
                     L"end_m, 0 as start_abs, 0 as end_abs  from ADM_WAY inner join ADM_DIRECTION "
                     L"on ADM_WAY.ADM_DIRECTION_ID=ADM_DIRECTION.id where 1<0 ";
        q.rides += L"1<0";
        return q;
    }
    // Room for an estimated length per section, so that a long text is not copied again and again
    // as it grows: 300 sections reserve 210000 characters. A part longer than estimated still
    // fits, as the string grows by itself.
    q.sections.reserve(sections.size() * 700);
    q.rides.reserve(q.rides.size() + sections.size() * 260);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        // Separators go between the parts, not before the first. "union" also folds equal rows, so
        // a section added twice appears once.
        if (i > 0)
        {
            q.sections += L"union ";
            q.rides += L"or ";
        }
        AppendGroupSection(q.sections, sections[i]);
        AppendGroupRide(q.rides, sections[i]);
    }
    // A union is ordered by column position: direction code, way code, start kilometre and start
    // metre. Column 3 is the way's key and is passed over; moving a column in AppendGroupSection
    // changes what these numbers mean.
    q.sections += L" order by 1, 2, 4, 5";
    return q;
}

VRideListQueries GroupSectionQueries(const VSectionSelection& group,
                                     const VTreeItemRecord& section)
{
    const VSectionBounds& b = section.bounds;
    // Truncated as in GroupQueries, so a section gets the same numbers alone as within its group.
    const std::wstring sKm = IntText(b.startKm), sM = MetresTruncated(b.startM), eKm = IntText(b.endKm),
                       eM = MetresTruncated(b.endM);
    VRideListQueries q;
    q.sections = L"select ADM_WAY.id as ADM_WAY_ID, " + sKm + L" as start_km, " + sM +
                 L" as start_m, " + eKm + L" as end_km, " + eM +
                 L" end_m, cast((select abscoord from get_abscoord_fast(ADM_WAY.id, " + sKm + L", " +
                 sM + L", current_date)) as integer) as start_abs, cast((select abscoord from "
                       L"get_abscoord_fast(ADM_WAY.id, " +
                 eKm + L", " + eM +
                 L", current_date)) as integer) as end_abs  from ADM_WAY where code=" +
                 SqlText(section.wayCode) +
                 L" and ADM_DIRECTION_ID=(select id from ADM_DIRECTION where code=" +
                 SqlText(section.directionCode) + L") ";
    q.rides = L"select distinct " + RIDE_COLUMNS + FROM_TRAIL_WAY_DIRECTION;
    // A single part needs no "or". Only the name is taken from the group, so the title does not
    // tell its sections apart.
    AppendGroupRide(q.rides, section);
    q.title = group.GetName();
    return q;
}
