// The way list of the route-file tests, built in code: two ways of one
// direction, each with its points. No test framework, so that the fuzz
// target of the route files loads over the same list.
#pragma once

#include "rt/shell/way_list.h"

#include <memory>
#include <string>

namespace routetest
{
inline std::shared_ptr<VWayPoint> RoutePoint(int32_t kind, int32_t km, float m)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = VWayCoord(km, m);
    return point;
}

// A way from 100 km 0 m to 110 km 0 m with its user point, a switch number 3
// and a station "Южная".
inline VRtWayEntry RouteWay(const std::wstring& direction, const std::wstring& way)
{
    VRtWayEntry entry;
    entry.way = std::make_shared<VRtWayRecord>();
    entry.way->directionCode = direction;
    entry.way->wayCode = way;
    entry.way->range = VWaySection(VWayCoord(100, 0), VWayCoord(110, 0));
    entry.userPoint = RoutePoint(POINT_USER, 0, 0);
    entry.wayStart = RoutePoint(POINT_WAY_BEGIN, 100, 0);
    entry.wayEnd = RoutePoint(POINT_WAY_END, 110, 0);
    auto sw = RoutePoint(POINT_SWITCH, 102, 100);
    sw->shortName = L"3";
    entry.switches.push_back(sw);
    entry.stations.push_back(std::make_shared<VRtStation>(
        L"Южная", L"77", VWayCoord(104, 0), VWayCoord(104, 500), VWayCoord(105, 0)));
    entry.points = {entry.userPoint, entry.wayStart, entry.wayEnd, sw,
                    entry.stations[0]->start, entry.stations[0]->axis, entry.stations[0]->end};
    return entry;
}

inline VRtWayList RouteWays()
{
    VRtWayList ways;
    ways.push_back(RouteWay(L"12345", L"1"));
    ways.push_back(RouteWay(L"12345", L"2"));
    return ways;
}
} // namespace routetest
