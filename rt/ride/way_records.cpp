/*
 * Turns way and point records into the texts shown for a route and into JSON fields, and orders
 * way coordinates. The point texts pass through PointKindToString, while stations and switches add
 * their own names.
 */
#include "rt/ride/way_records.h"

#include "baselib/way_texts.h"
#include "rt/net/markup_text.h"

std::wstring VRtWayRecord::GetName() const
{
    return directionCode + L"-" + wayCode + L" (" + directionName + L")";
}

std::wstring VRtWayRecord::GetDescription() const
{
    return GetName() + L" " + WayRangeToString(range);
}

std::wstring VRtWayRecord::GetJsonFields() const
{
    return L"\"siteid\": \"" + JsonEscape(siteId) + L"\", \"upnom\": \"" +
           JsonEscape(directionCode) + L"\", \"putnom\": \"" + JsonEscape(wayCode) + L"\"";
}

std::wstring PointKindToString(int32_t kind)
{
    // Indexed by the value of VWayPointKind, so the order here must follow the enum: kind 2,
    // POINT_STATION_AXIS, gives the third text.
    static const wchar_t* const texts[] = {L"начало пути",   L"начало",          L"ось",
                                           L"конец",         L"стрелка",         L"конец пути",
                                           L"произв. точка", L"точка не указана"};
    if (kind < 0 || kind > 7)
        return L"";
    return texts[kind];
}

std::wstring VWayPoint::GetText(bool withBinding) const
{
    std::wstring text = WayCoordToString(coord) + L": ";
    switch (kind)
    {
    // A station has three kinds of point, so the kind's text is added to its name; a switch
    // carries its whole wording in fullText.
    case POINT_STATION_START:
    case POINT_STATION_AXIS:
    case POINT_STATION_END:
        text += name + L" (" + shortName + L") - " + PointKindToString(kind);
        break;
    case POINT_SWITCH:
        text += fullText;
        break;
    default:
        text += PointKindToString(kind);
        break;
    }
    if (withBinding)
        text += binding != 0 ? L" [метка оп.]" : L" [нач.уч.]";
    return text;
}

std::wstring VWayPoint::GetShortText() const
{
    switch (kind)
    {
    case POINT_WAY_BEGIN:
        return L"<Нач.напр.>";
    case POINT_SWITCH:
        return L"<Стрелка/" + shortName + L">";
    case POINT_WAY_END:
        return L"<Конец напр.>";
    case POINT_USER:
        return L"<Произвольная точка>";
    case POINT_NOT_GIVEN:
        return L"<Неуказанная точка>";
    case POINT_STATION_START:
    case POINT_STATION_AXIS:
    case POINT_STATION_END:
        return L"<" + name + L"/" + PointKindToString(kind) + L">";
    default:
        return L"";
    }
}

// Metres count only within the same km and are not carried over: 12 km 1005 m comes before 13 km 0
// m, so the result is -1.
int CompareWayCoord(const VWayCoord& a, const VWayCoord& b)
{
    if (a.km != b.km)
        return a.km < b.km ? -1 : 1;
    if (a.m != b.m)
        return a.m < b.m ? -1 : 1;
    return 0;
}
