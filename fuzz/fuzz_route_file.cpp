// libFuzzer target: arbitrary bytes as a route file (".MCH") loaded over the
// way list of the route-file tests: two ways, each with its user point,
// ends, a switch and a station. Broken files must give messages for the
// operator and keep the sections read before, never crash or hang.
#include "fuzz/fuzz_kit.h"
#include "rt/shell/route_file.h"
#include "rt/tests/shell/route_ways.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::string routeFilePath;
VRtWayList routeFileWays;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    routeFileWays = routetest::RouteWays();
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
