// Way coordinates, pickets and speeds are asked for every measured point:
// GetRealCoord, GetPk, GetSpeeds, GetSpeed and GetSmoothedSpeed over the
// synthetic 300-km way numbered upwards and downwards, for 10^6 sequential
// coordinates at 0.25 m steps inside the section and as many beyond both of
// its ends (target: at most 0.5 us a call, no dearer outside than inside).
// std::lower_bound over the km ends in the same run is the baseline.
// The point queries of the detectors and the live situation (gauge norm of
// straight track, rail thread, passport zero level and radius) run over the
// same way with its derived lines built, inside the section (target: well
// under 1 us a call).
#include "bench/synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

const VAprinfo& Way(bool downward)
{
    static const VAprinfo up = MakeSyntheticAprinfo();
    static const VAprinfo down = []
    {
        VAprinfo a = MakeSyntheticAprinfo();
        const int32_t count = int32_t(a.kmList.GetCount());
        int32_t i = 0;
        for (VAprinfoKmRecord& km : a.kmList)
        {
            km.km = count - i++;
            km.len = -1000.0f;
            km.FillPickets();
        }
        return a;
    }();
    return downward ? down : up;
}

// The upward way with its passport, plan and gauge lines built.
const VAprinfo& WayWithLines()
{
    static const VAprinfo a = []
    {
        VAprinfo way = MakeSyntheticAprinfo();
        way.crvPassport.CheckPlanOverlaps(way.absCoordBase, way.absCoordEnd, way);
        way.crvPassport.CheckLevelOverlaps(way.absCoordBase, way.absCoordEnd, way);
        way.FillDefaults();
        return way;
    }();
    return a;
}

// 10^6 coordinates inside the section, or half before and half beyond it.
const std::vector<double>& Coordinates(bool outside)
{
    static const auto make = [](bool out)
    {
        std::vector<double> xs;
        xs.reserve(1000000);
        if (out)
        {
            for (int i = 0; i < 500000; ++i)
                xs.push_back(-125000.0 + i * 0.25);
            for (int i = 0; i < 500000; ++i)
                xs.push_back(300000.0 + i * 0.25);
        }
        else
            for (int i = 0; i < 1000000; ++i)
                xs.push_back(25000.0 + i * 0.25);
        return xs;
    };
    static const std::vector<double> inside = make(false);
    static const std::vector<double> beyond = make(true);
    return outside ? beyond : inside;
}

// range(0): 0 upwards, 1 downwards; range(1): 0 inside, 1 outside.
template <class Query> void Run(benchmark::State& state, Query query)
{
    const VAprinfo& a = Way(state.range(0) != 0);
    const auto& xs = Coordinates(state.range(1) != 0);
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(query(a, x));
    state.SetItemsProcessed(int64_t(state.iterations() * xs.size()));
    state.SetLabel(std::string(state.range(0) ? "down" : "up") +
                   (state.range(1) ? " outside" : " inside"));
}

void BM_LowerBoundBaseline(benchmark::State& state)
{
    std::vector<double> ends;
    for (const auto& km : Way(false).kmList)
        ends.push_back(km.end);
    Run(state, [&](const VAprinfo&, double x)
        { return std::lower_bound(ends.begin(), ends.end(), x) - ends.begin(); });
}

void BM_GetRealCoord(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetRealCoord(x); });
}

void BM_GetPk(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetPk(x); });
}

void BM_GetSpeeds(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetSpeeds(x); });
}

void BM_GetSpeed(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetSpeed(0, x); });
}

// Category 2 has one speed along the whole way: the longest possible runs
// of equal speeds for the neighbour searches.
void BM_GetSmoothedSpeed(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x)
        { return a.GetSmoothedSpeed(0, x) + a.GetSmoothedSpeed(2, x); });
    state.SetItemsProcessed(state.items_processed() * 2);
}

template <class Query> void RunPoints(benchmark::State& state, Query query)
{
    const VAprinfo& a = WayWithLines();
    const auto& xs = Coordinates(false);
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(query(a, x));
    state.SetItemsProcessed(int64_t(state.iterations() * xs.size()));
}

void BM_GetNormWidthStraight(benchmark::State& state)
{
    RunPoints(state, [](const VAprinfo& a, double x) { return a.GetNormWidthStraight(x); });
}

void BM_GetThread(benchmark::State& state)
{
    RunPoints(state, [](const VAprinfo& a, double x) { return a.GetThread(x); });
}

void BM_GetPassportZeroLevel(benchmark::State& state)
{
    RunPoints(state, [](const VAprinfo& a, double x) { return a.GetPassportZeroLevel(x); });
}

void BM_GetPassportRadius(benchmark::State& state)
{
    RunPoints(state, [](const VAprinfo& a, double x) { return a.GetPassportRadius(x); });
}

void Cases(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LowerBoundBaseline)->Apply(Cases);
BENCHMARK(BM_GetRealCoord)->Apply(Cases);
BENCHMARK(BM_GetPk)->Apply(Cases);
BENCHMARK(BM_GetSpeeds)->Apply(Cases);
BENCHMARK(BM_GetSpeed)->Apply(Cases);
BENCHMARK(BM_GetSmoothedSpeed)->Apply(Cases);
BENCHMARK(BM_GetNormWidthStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPassportZeroLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPassportRadius)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
