// Lookups by coordinate run once or more per measured frame: FindItem and
// FindKmIndex over the synthetic 300-km way, for 10^6 sequential coordinates,
// each against std::lower_bound over the same keys in the same run (target:
// at most twice it, well under 1 us per lookup). The deep copy of the whole
// container, made at ride start and for every data set, is timed as well.
#include "bench/synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

const VAprinfo& Way()
{
    static const VAprinfo a = MakeSyntheticAprinfo();
    return a;
}

const std::vector<double>& Coordinates()
{
    static const std::vector<double> xs = MakeRideCoordinates();
    return xs;
}

// The km number of each coordinate as the ride would ask it (numbers beyond
// both ends are not held).
const std::vector<int32_t>& KmNumbers()
{
    static const std::vector<int32_t> kms = []
    {
        std::vector<int32_t> out;
        for (double x : Coordinates())
            out.push_back(static_cast<int32_t>(std::floor(x / 1000.0)) + 1);
        return out;
    }();
    return kms;
}

template <class List> std::vector<double> Ends(const List& list)
{
    std::vector<double> out;
    for (const auto& r : list)
        out.push_back(r.end);
    return out;
}

void Report(benchmark::State& state, size_t lookups)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lookups));
}

template <class List> void FindItem(benchmark::State& state, const List& list)
{
    const auto& xs = Coordinates();
    for (auto _ : state)
    {
        size_t hits = 0;
        for (double x : xs)
            hits += list.FindItem(x) != BAD_INDEX;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, xs.size());
}

void LowerBound(benchmark::State& state, const std::vector<double>& ends)
{
    const auto& xs = Coordinates();
    for (auto _ : state)
    {
        size_t sum = 0;
        for (double x : xs)
            sum += std::lower_bound(ends.begin(), ends.end(), x) - ends.begin();
        benchmark::DoNotOptimize(sum);
    }
    Report(state, xs.size());
}

void BM_FindItemKm(benchmark::State& state)
{
    FindItem(state, Way().kmList);
}
void BM_LowerBoundKm(benchmark::State& state)
{
    LowerBound(state, Ends(Way().kmList));
}
void BM_FindItemSpeed(benchmark::State& state)
{
    FindItem(state, Way().speedList);
}
void BM_LowerBoundSpeed(benchmark::State& state)
{
    LowerBound(state, Ends(Way().speedList));
}
void BM_FindItemSwitch(benchmark::State& state)
{
    FindItem(state, Way().switchList);
}
void BM_LowerBoundSwitch(benchmark::State& state)
{
    LowerBound(state, Ends(Way().switchList));
}
void BM_FindItemCurve(benchmark::State& state)
{
    FindItem(state, Way().crvPassport.curvePlanList);
}
void BM_LowerBoundCurve(benchmark::State& state)
{
    LowerBound(state, Ends(Way().crvPassport.curvePlanList));
}
BENCHMARK(BM_FindItemKm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerBoundKm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItemSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerBoundSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItemSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerBoundSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindItemCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerBoundCurve)->Unit(benchmark::kMillisecond);

void BM_FindKmIndex(benchmark::State& state)
{
    const VAprinfo& a = Way();
    const auto& kms = KmNumbers();
    for (auto _ : state)
    {
        size_t hits = 0;
        for (int32_t k : kms)
            hits += a.FindKmIndex(k) != BAD_INDEX;
        benchmark::DoNotOptimize(hits);
    }
    Report(state, kms.size());
}
BENCHMARK(BM_FindKmIndex)->Unit(benchmark::kMillisecond);

void BM_LowerBoundKmNumber(benchmark::State& state)
{
    std::vector<int32_t> numbers;
    for (const auto& r : Way().kmList)
        numbers.push_back(r.km);
    const auto& kms = KmNumbers();
    for (auto _ : state)
    {
        size_t sum = 0;
        for (int32_t k : kms)
            sum += std::lower_bound(numbers.begin(), numbers.end(), k) - numbers.begin();
        benchmark::DoNotOptimize(sum);
    }
    Report(state, kms.size());
}
BENCHMARK(BM_LowerBoundKmNumber)->Unit(benchmark::kMillisecond);

void BM_DeepCopy(benchmark::State& state)
{
    const VAprinfo& a = Way();
    for (auto _ : state)
    {
        VAprinfo copy(a);
        benchmark::DoNotOptimize(copy.kmList.GetCount());
    }
}
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
