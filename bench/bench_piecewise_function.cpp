// Building a piecewise function from n points against one std::sort of n
// pieces: the build must stay within a small factor of the sort (target: at
// most 3 times at 100,000 points), not grow with a sort per added piece.
#include "baselib/piecewise_function.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<point_t> Points(size_t n)
{
    std::vector<point_t> points;
    points.reserve(n);
    for (size_t i = 0; i < n; ++i)
        points.push_back({double(i) * 0.25, std::sin(double(i) * 0.01)});
    return points;
}

void BuildFromPoints(benchmark::State& state)
{
    const auto points = Points(size_t(state.range(0)));
    for (auto _ : state)
    {
        VPiecewiseFunction f(points, false);
        benchmark::DoNotOptimize(f.GetPieces().data());
    }
    state.SetComplexityN(state.range(0));
}

void SortPieces(benchmark::State& state)
{
    const auto points = Points(size_t(state.range(0)) + 1);
    std::vector<VPiecewiseFunction::Piece> shuffled;
    for (size_t i = 1; i < points.size(); ++i)
        shuffled.push_back(
            {points[i - 1].x, true, points[i].x, true, VLine(points[i - 1], points[i])});
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto pieces = shuffled;
        state.ResumeTiming();
        std::sort(pieces.begin(), pieces.end(), VPiecewiseFunction::Before);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BuildFromPoints)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(SortPieces)->RangeMultiplier(10)->Range(1000, 100000);

BENCHMARK_MAIN();
