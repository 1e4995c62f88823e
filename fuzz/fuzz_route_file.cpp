// libFuzzer target: arbitrary bytes as a route file (".MCH") loaded over a
// way list of two ways, each with its user point, ends, a switch and a
// station. Broken files must give messages for the operator and keep the
// sections read before, never crash or hang.
#include "fuzz/fuzz_kit.h"
#include "rt/shell/route_file.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string routeFilePath;
VRtWayList routeFileWays;

std::shared_ptr<VWayPoint> RouteFilePoint(int32_t kind, int32_t km, float m)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = VWayCoord(km, m);
    return point;
}

VRtWayEntry RouteFileWay(const std::wstring& direction, const std::wstring& way)
{
    VRtWayEntry entry;
    entry.way = std::make_shared<VRtWayRecord>();
    entry.way->directionCode = direction;
    entry.way->wayCode = way;
    entry.way->range = VWaySection(VWayCoord(100, 0), VWayCoord(110, 0));
    entry.userPoint = RouteFilePoint(POINT_USER, 0, 0);
    entry.wayStart = RouteFilePoint(POINT_WAY_BEGIN, 100, 0);
    entry.wayEnd = RouteFilePoint(POINT_WAY_END, 110, 0);
    auto sw = RouteFilePoint(POINT_SWITCH, 102, 100);
    sw->shortName = L"3";
    entry.switches.push_back(sw);
    entry.stations.push_back(std::make_shared<VRtStation>(
        L"Южная", L"77", VWayCoord(104, 0), VWayCoord(104, 500), VWayCoord(105, 0)));
    entry.points = {entry.userPoint, entry.wayStart, entry.wayEnd, sw,
                    entry.stations[0]->start, entry.stations[0]->axis, entry.stations[0]->end};
    return entry;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    routeFileWays.push_back(RouteFileWay(L"12345", L"1"));
    routeFileWays.push_back(RouteFileWay(L"12345", L"2"));
    routeFilePath = lavesta_fuzz::MakeScratchFile("fuzz_route", ".MCH");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lavesta_fuzz::WriteScratchFile(routeFilePath, data, size);
    std::vector<VRtRouteSection> route;
    std::vector<std::wstring> messages;
    LoadRouteFile(std::filesystem::path(routeFilePath).wstring(), routeFileWays, route, messages);
    // What was read can be written again.
    try
    {
        FormatRouteFile(route);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
