/*
 * Edits a route in place, mostly at its last section. A section opened at a point carries a
 * placeholder end of kind POINT_NOT_GIVEN, and IsRouteOpen looks for it to decide whether the next
 * point closes that section or starts another.
 */
#include "rt/shell/route_edit.h"

namespace
{
std::shared_ptr<VWayPoint> NewRoutePoint(int32_t kind, const VWayCoord& coord)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = coord;
    return point;
}
} // namespace

bool IsRouteOpen(const std::vector<VRtRouteSection>& route)
{
    return !route.empty() && (!route.back().end || route.back().end->kind == POINT_NOT_GIVEN);
}

std::wstring AddRoutePoint(std::vector<VRtRouteSection>& route,
                           const std::shared_ptr<VRtWayRecord>& way,
                           const std::shared_ptr<VWayPoint>& point)
{
    if (IsRouteOpen(route))
    {
        VRtRouteSection& open = route.back();
        // Ways are matched by their two codes, not by pointer, so another record of the same way
        // may close the section.
        if (open.way->directionCode != way->directionCode || open.way->wayCode != way->wayCode)
            return L"Точки начала и конца участка маршрута должны лежать на одном пути";
        open.end = point;
        return {};
    }
    // Both limits belong to the range: a point exactly at its start or end is accepted.
    if (point->kind == POINT_USER && (CompareWayCoord(point->coord, way->range.start) < 0 ||
                                      CompareWayCoord(point->coord, way->range.end) > 0))
        return L"Пользовательская точка должна лежать внутри участка";
    // The placeholder end marks the section as open for the next call.
    route.emplace_back(way, point, NewRoutePoint(POINT_NOT_GIVEN, VWayCoord()));
    return {};
}

std::wstring AddRouteWay(std::vector<VRtRouteSection>& route,
                         const std::shared_ptr<VRtWayRecord>& way)
{
    if (IsRouteOpen(route))
        return L"Не возможно добавить полный путь к незакрытому участку";
    route.emplace_back(way, NewRoutePoint(POINT_WAY_BEGIN, way->range.start),
                       NewRoutePoint(POINT_WAY_END, way->range.end));
    return {};
}

void DeleteFirstRouteSection(std::vector<VRtRouteSection>& route)
{
    if (!route.empty())
        route.erase(route.begin());
}

void DeleteLastRouteSection(std::vector<VRtRouteSection>& route)
{
    if (route.empty())
        return;
    // A closed section thus takes two calls to vanish: the first drops its end, the second removes
    // it.
    if (IsRouteOpen(route))
        route.pop_back();
    else
        route.back().end = NewRoutePoint(POINT_NOT_GIVEN, VWayCoord());
}

void ReverseLastRouteSection(std::vector<VRtRouteSection>& route)
{
    if (!route.empty())
        std::swap(route.back().start, route.back().end);
}
