// Point queries asked per measured point by the detectors and the live
// situation: the gauge norm of straight track, the rail thread, the passport
// zero level and the passport radius over the synthetic 300-km way with its
// derived lines built, for 10^6 sequential coordinates at 0.25 m steps
// (target: well under 1 us a call).
#include "bench/synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

const VAprinfo& Way()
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

const std::vector<double>& Coordinates()
{
    static const std::vector<double> xs = []
    {
        std::vector<double> out;
        out.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            out.push_back(25000.0 + i * 0.25);
        return out;
    }();
    return xs;
}

template <class Query> void Run(benchmark::State& state, Query query)
{
    const VAprinfo& a = Way();
    const auto& xs = Coordinates();
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(query(a, x));
    state.SetItemsProcessed(int64_t(state.iterations() * xs.size()));
}

void BM_GetNormWidthStraight(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetNormWidthStraight(x); });
}

void BM_GetThread(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetThread(x); });
}

void BM_GetPassportZeroLevel(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetPassportZeroLevel(x); });
}

void BM_GetPassportRadius(benchmark::State& state)
{
    Run(state, [](const VAprinfo& a, double x) { return a.GetPassportRadius(x); });
}

} // namespace

BENCHMARK(BM_GetNormWidthStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPassportZeroLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPassportRadius)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
