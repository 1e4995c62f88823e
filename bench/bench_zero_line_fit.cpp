// The zero-line fit over a synthetic 100-km ride: 100 curves of 300 m to
// 2 km (lengths spread evenly on a log scale, mean about 900 m) with one to
// three circular parts (4 to 8 nodes) and 50 m of straight at each end,
// profiles every 0.25 m with noise (about 400,000 frames in all), each
// detected and optimised with steps 10 and 1.
//
// The baseline of the same run is, per curve, the number of objective
// evaluations times the time of one fit-error pass over its extended
// profile, timed alone: an evaluation should cost little more than that
// pass. Counters: evaluations, memo hits, baseline seconds and the ratio of
// the optimisation time to the baseline.
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/calc/zero_line_optimizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double SPACING = 0.25;

struct BenchNoise
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    double operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state % 2000001) / 1000000.0 - 1.0;
    }
};

double ZeroLineValue(double radius)
{
    return 50000.0 / radius / 1.4017381553125878;
}

// The profile of one curve of the given length with straights of the given
// length at each end; parts circular parts, transitions of 60 to 120 m but
// never longer than the circular parts.
VNodeSequence MakeCurve(double start, double length, int parts, double straight, BenchNoise& rnd)
{
    VNodeSequence shape;
    const double begin = start + straight;
    const double end = begin + length;
    const double transition = std::min(60 + 30 * (rnd() + 1), length / (2 * parts + 1));
    shape.push_back({begin, 0});
    const double inner = (length - transition * (parts + 1)) / parts;
    double x = begin + transition;
    for (int k = 0; k < parts; ++k)
    {
        const double value = ZeroLineValue(400 + 300 * (rnd() + 1) + 300 * k);
        shape.push_back({x, value});
        shape.push_back({x + inner, value});
        x += inner + transition;
    }
    shape.push_back({end, 0});

    VNodeSequence profile;
    size_t piece = 1;
    for (double p = start; p <= end + straight; p += SPACING)
    {
        while (piece < shape.size() - 1 && p > shape[piece].x)
            ++piece;
        double y = 0;
        if (p > shape.front().x && p < shape.back().x)
        {
            const point_t& a = shape[piece - 1];
            const point_t& b = shape[piece];
            y = a.y + (b.y - a.y) * (p - a.x) / (b.x - a.x);
        }
        profile.push_back({p, y + 3 * rnd()});
    }
    return profile;
}

struct BenchCurve
{
    VNodeSequence profile;
    size_t nodes = 0; // generating nodes
};

std::vector<BenchCurve> MakeRide()
{
    BenchNoise rnd;
    std::vector<BenchCurve> curves;
    double x = 0;
    for (int i = 0; i < 100; ++i)
    {
        // Spread evenly on a log scale, in an order unrelated to the parts.
        const double u = ((i * 37) % 100 + 0.5) / 100;
        const double length = 300 * std::pow(2000.0 / 300.0, u);
        const int parts = 1 + i % 3;
        curves.push_back({MakeCurve(x, length, parts, 50, rnd), static_cast<size_t>(2 * parts + 2)});
        x = curves.back().profile.back().x;
    }
    return curves;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_ZeroLineFitRide(benchmark::State& state)
{
    const std::vector<BenchCurve> ride = MakeRide();
    size_t frames = 0;
    double metres = 0;
    for (const BenchCurve& c : ride)
    {
        frames += c.profile.size();
        metres += c.profile.back().x - c.profile.front().x;
    }
    double evaluations = 0, hits = 0, baseline = 0, optimizing = 0, detecting = 0;
    double asGenerated = 0;
    for (auto _ : state)
    {
        evaluations = hits = baseline = optimizing = detecting = asGenerated = 0;
        for (const BenchCurve& curve : ride)
        {
            const VNodeSequence& profile = curve.profile;
            const auto d0 = std::chrono::steady_clock::now();
            const VNodeSequence nodes = DetectZeroLineNodes(profile);
            detecting += Seconds(std::chrono::steady_clock::now() - d0);
            if (nodes.size() == curve.nodes)
                ++asGenerated;
            const auto t0 = std::chrono::steady_clock::now();
            VZeroLineOptimizer optimizer(profile, nodes, VZeroLineBounds(), VZeroLineFitSettings(),
                                         false);
            optimizer.Optimize(10, 1);
            optimizing += Seconds(std::chrono::steady_clock::now() - t0);
            evaluations += static_cast<double>(optimizer.GetEvaluations());
            hits += static_cast<double>(optimizer.GetMemoHits());

            // One fit-error pass timed alone, over the same profile.
            constexpr int passes = 20;
            double sink = 0;
            const auto t1 = std::chrono::steady_clock::now();
            for (int k = 0; k < passes; ++k)
                sink += optimizer.ComputeFitError();
            benchmark::DoNotOptimize(sink);
            baseline += Seconds(std::chrono::steady_clock::now() - t1) / passes *
                        static_cast<double>(optimizer.GetEvaluations());
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["km"] = metres / 1000;
    // Curves whose detected node count is the generating one.
    state.counters["curves_as_generated"] = asGenerated;
    state.counters["evaluations"] = evaluations;
    state.counters["memo_hits"] = hits;
    state.counters["detect_s"] = detecting;
    state.counters["optimise_s"] = optimizing;
    state.counters["baseline_s"] = baseline;
    state.counters["ratio"] = optimizing / baseline;
}
BENCHMARK(BM_ZeroLineFitRide)->Unit(benchmark::kSecond)->Iterations(1);

// One 1-km curve with two circular parts (6 nodes), from its detected
// nodes; such a curve passes in about 14 s at 250 km/h.
void BM_ZeroLineFitOneKmSixNodes(benchmark::State& state)
{
    BenchNoise rnd;
    const VNodeSequence profile = MakeCurve(0, 1000, 2, 150, rnd);
    const VNodeSequence nodes = DetectZeroLineNodes(profile);
    size_t evaluations = 0;
    for (auto _ : state)
    {
        VZeroLineOptimizer optimizer(profile, nodes, VZeroLineBounds(), VZeroLineFitSettings(), false);
        optimizer.Optimize(10, 1);
        evaluations = optimizer.GetEvaluations();
        benchmark::DoNotOptimize(optimizer.GetValue());
    }
    state.counters["nodes"] = static_cast<double>(nodes.size());
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["pass_at_250_s"] = 14.4;
}
BENCHMARK(BM_ZeroLineFitOneKmSixNodes)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
