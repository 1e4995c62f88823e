// The ride situation copies the current speed set for every frame. Copying a
// six-category set and reading one speed back should cost no more than three
// times the copy of a plain array of sixteen integers.
#include "calclib/aprinfo/speeds.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

VSpeeds SixCategories()
{
    VSpeeds s(140, 90, 80);
    s.SetSpeed(4, 250);
    s.SetSpeed(11, 90);
    s.SetSpeed(12, 100);
    return s;
}

void BM_CopyPlainArray(benchmark::State& state)
{
    struct Plain
    {
        int32_t v[16];
    };
    Plain src{};
    for (int i = 0; i < 16; ++i)
        src.v[i] = 100 + i;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&src);
        Plain copy = src;
        benchmark::DoNotOptimize(&copy);
        benchmark::DoNotOptimize(copy.v[1]);
    }
}
BENCHMARK(BM_CopyPlainArray);

void BM_CopySpeedSet(benchmark::State& state)
{
    VSpeeds src = SixCategories();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&src);
        VSpeeds copy = src;
        benchmark::DoNotOptimize(&copy);
        benchmark::DoNotOptimize(copy.GetSpeed(1).value);
    }
}
BENCHMARK(BM_CopySpeedSet);

} // namespace

BENCHMARK_MAIN();
