// Searches and sliding means over a ride of two million frames.
//
// The coordinate search interpolates within its bracket, so on the nearly
// even steps of a ride it must not be slower than a binary lower bound over
// the same coordinates (10^6 look-ups per iteration, the same queries).
// A 200-frame mean slid forward frame by frame with the running sum must be
// at least 20 times faster than summing every window afresh.
#include "calclib/dataset/series_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr size_t Frames = 2'000'000;
constexpr size_t Queries = 1'000'000;
constexpr uint64_t Window = 200;

const VAbsCoordData& Ride()
{
    static const VAbsCoordData ride = []
    {
        VAbsCoordData c;
        c.Create(Frames, 0, 0.0);
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> step(0.2375, 0.2625); // 0.25 m +- 5 %
        double x = 120000;
        for (auto& v : c.GetValues())
        {
            v = x;
            x += step(gen);
        }
        return c;
    }();
    return ride;
}

const std::vector<double>& QueryCoords()
{
    static const std::vector<double> queries = []
    {
        const auto& c = Ride().GetValues();
        std::mt19937 gen(9);
        std::uniform_real_distribution<double> where(c.front(), c.back());
        std::vector<double> q(Queries);
        for (auto& x : q)
            x = where(gen);
        return q;
    }();
    return queries;
}

void BM_FindIndex(benchmark::State& state)
{
    const auto& ride = Ride();
    const auto& queries = QueryCoords();
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (double x : queries)
            sum += ride.FindIndex(x, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Queries);
}
BENCHMARK(BM_FindIndex)->Unit(benchmark::kMillisecond);

void BM_LowerBound(benchmark::State& state)
{
    const auto& c = Ride().GetValues();
    const auto& queries = QueryCoords();
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (double x : queries)
            sum += std::lower_bound(c.begin(), c.end(), x) - c.begin();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Queries);
}
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMillisecond);

VParameter& Signal()
{
    static VParameter p = []
    {
        VParameter s;
        s.Create(Frames, 0, 0.0f);
        std::mt19937 gen(13);
        std::uniform_real_distribution<float> value(1, 50);
        for (auto& v : s.GetValues())
            v = value(gen);
        return s;
    }();
    return p;
}

void SlideWindow(benchmark::State& state, bool running)
{
    VParameter& p = Signal();
    p.SetRunningSum(running);
    for (auto _ : state)
    {
        p.ResetCache();
        double sum = 0;
        for (uint64_t a = 0; a + Window <= Frames; ++a)
            sum += p.GetMean(a, a + Window - 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (Frames - Window + 1));
}

void BM_SlidingMeanRunningSum(benchmark::State& state)
{
    SlideWindow(state, true);
}
BENCHMARK(BM_SlidingMeanRunningSum)->Unit(benchmark::kMillisecond);

void BM_SlidingMeanFresh(benchmark::State& state)
{
    SlideWindow(state, false);
}
BENCHMARK(BM_SlidingMeanFresh)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
