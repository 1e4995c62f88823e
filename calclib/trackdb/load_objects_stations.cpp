/*
 * Two loading steps: one lays a way's stations along the section with stages in the spaces between
 * them, the other turns the answer of a speed procedure into speed records. Both write their
 * statement into the shared context, run it with Query and read the answer by column position, so
 * a select list and the column numbers below it must change together. They differ on an empty
 * answer: without stations the list is left as it was, while without speeds the gap filling still
 * runs and decides whether the load is in error.
 */
#include "calclib/trackdb/load_objects.h"

#include <string>

namespace
{
const std::wstring UNKNOWN_STATION = L"????";

// A stage is marked by isThere false and code 0, and its axis is the midpoint: from 1000 to 3000
// it lies at 2000.
VAprinfoPntRecord MakeStage(double from, double to, const std::wstring& name,
                            const std::wstring& nameReverse)
{
    VAprinfoPntRecord stage;
    stage.base = from;
    stage.end = to;
    stage.isThere = false;
    stage.axis = (to + from) / 2;
    stage.code = 0;
    stage.name = name;
    stage.nameReverse = nameReverse;
    return stage;
}

// The train category of speed column 0..12: speed1..speed3 are categories
// 0..2, speed4 on are 4..13; no column feeds category 3.
VTrainCategory SpeedColumnCategory(size_t column)
{
    return static_cast<VTrainCategory>(column < 3 ? column : column + 1);
}
} // namespace

void LoadStationStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql
        << L"select t.code, t.name, s.start_km, s.start_m, s.end_km, s.end_m, s.axis_km, s.axis_m "
        << L"from adm_station t inner join tpl_station_section s on t.id = s.adm_station_id "
        << L"inner join tpl_station_section_period p on p.id = s.tpl_station_section_period_id "
        << L"where " << context.WayDateFilter() << L" " << L"order by s.axis_km, s.axis_m;";
    const size_t rows = context.Query();
    if (rows == 0)
        return;

    // Every row is a station, in the section or not; the stretches between
    // them are stages named after their two ends.
    std::wstring previousName = UNKNOWN_STATION;
    // Starting at the section's base makes the piece before the first station a stage too, with
    // the unknown name at its outer end. With base 0 and stations at 1000-1400 and 3000-3200 the
    // loop adds stages 0-1000 and 1400-3000, which relies on the rows arriving in order along the
    // way.
    double previousEnd = apr.absCoordBase;
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        std::wstring code = GetFieldWString(h.GetField(r, 0), std::locale::classic());
        std::wstring name = GetFieldWString(h.GetField(r, 1), std::locale::classic());
        double start = context.AbsCoord(r, 2, 3);
        double end = context.AbsCoord(r, 4, 5);
        double axis = context.AbsCoord(r, 6, 7);

        // Stations that touch or overlap get no stage between them, so no stage of zero or
        // negative length is added here.
        if (start > previousEnd)
            apr.pntList.Add(MakeStage(previousEnd, start, previousName + L" - " + name,
                                      name + L" - " + previousName));

        VAprinfoPntRecord station;
        station.base = start;
        station.end = end;
        station.isThere = true;
        station.axis = axis;
        // Leading digits of the code ("12Б" is 12); a code without them, or
        // one beyond the 32-bit range, raises and ends the load.
        station.code = std::stoi(code);
        station.name = name;
        station.nameReverse = name;
        apr.pntList.Add(station);

        previousName = name;
        previousEnd = end;
    }
    apr.pntList.Add(MakeStage(previousEnd, apr.absCoordEnd, previousName + L" - " + UNKNOWN_STATION,
                              UNKNOWN_STATION + L" - " + previousName));
    apr.pntList.MakeContinuous(apr.absCoordBase, apr.absCoordEnd);
}

void LoadSpeedStep(VAprinfoLoadContext& context)
{
    VAprinfo& apr = context.aprinfo;
    context.sql << L"select speed1, speed2, speed3, speed4, speed5, speed6, speed7, speed8, "
                   L"speed9, speed10, speed11, speed12, speed13, start_abs, end_abs "
                << L"from GET_SPEEDS_SECTIONS(" << context.wayId << L", "
                << (context.instruction436p ? 0 : 1) << L", '" << context.dateText << L"');";
    const size_t rows = context.Query();
    for (size_t r = 0; r < rows; ++r)
    {
        const VIBDataHandlerParameter& h = context.handler;
        VAprinfoSpeedRecord record;
        // The procedure answers absolute coordinates already.
        record.base = GetFieldDouble(h.GetField(r, 13));
        record.end = GetFieldDouble(h.GetField(r, 14));
        if (!apr.IsRecordInside(record))
            continue;
        // Columns 13 and 14 hold the bounds, so the speeds stop at column 12.
        for (size_t column = 0; column < 13; ++column)
        {
            int64_t speed = GetFieldInt(h.GetField(r, column));
            // A speed of zero or less leaves its category as the new record had it, and the record
            // is still added even if no column sets a speed.
            if (speed > 0)
                record.spd.SetSpeed(SpeedColumnCategory(column), static_cast<int32_t>(speed));
        }
        apr.speedList.Add(record);
    }

    std::wstring text;
    // A failure does not stop the step: it raises the error flag and puts the new text ahead of
    // the earlier message, which is kept. The status below becomes 1 in both cases.
    if (!apr.speedList.FillSpeedGaps(apr.absCoordBase, apr.absCoordEnd, &apr, text))
    {
        apr.error = true;
        apr.message = L"Отсутствуют скорости по приказу:" + text + L"\n" + apr.message;
    }
    apr.speedStatus = 1;
}
