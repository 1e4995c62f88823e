// The curve search and the marking of one curve.
//
// BM_FindCurve: VFindCurve over the smoothed curvature of a synthetic ride
// (a point every 0.25 m, 100 curves to each 100 km, alternating sides),
// against one run search with one condition over the same points in the
// same run (counter "ratio"); 400,000 and 800,000 points, so that the two
// times show how the search scales.
//
// BM_MarkCurve: MarkCurve of a 1-km curve with both repositories, against
// its three candidates built one by one in the same run: the counter
// "ratio" divides the marking time by the larger of the slowest candidate
// and their sum over min(3, cores). "threads_ms" is the three builds on
// three plain threads, the most a loaded machine allows.
#include "baselib/search.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/calc/find_curve.h"
#include "calclib/calc/zero_line.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
struct CurvesNoise
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state % 2000001) / 1000000.0 - 1.0;
    }
};

// Curvature with a curve every 1000 m: 150 m transitions and a 400 m
// circular part of 60 to 120 units, sides alternating, noise of 0.3.
std::vector<VPoint> Ride(size_t points)
{
    CurvesNoise rnd;
    std::vector<VPoint> ride;
    ride.reserve(points);
    double height = 0;
    for (size_t i = 0; i < points; ++i)
    {
        const double x = 0.25 * static_cast<double>(i);
        const double t = std::fmod(x, 1000.0);
        const int64_t curve = static_cast<int64_t>(x / 1000.0);
        if (t == 0)
            height = (90 + 30 * rnd()) * (curve % 2 ? -1 : 1);
        double y = 0;
        if (t >= 100 && t < 250)
            y = height * (t - 100) / 150;
        else if (t >= 250 && t < 650)
            y = height;
        else if (t >= 650 && t < 800)
            y = height * (800 - t) / 150;
        ride.emplace_back(x, y + 0.3 * rnd());
    }
    return ride;
}

double CurvesSeconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_FindCurve(benchmark::State& state)
{
    const std::vector<VPoint> ride = Ride(static_cast<size_t>(state.range(0)));
    double search = 0, baseline = 0;
    size_t curves = 0, runs = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        VFindCurve find(2.0);
        curves = 0;
        for (const VPoint& p : ride)
        {
            find.Put(p);
            while (find.Ready())
            {
                benchmark::DoNotOptimize(find.Front().points.size());
                find.Pop();
                ++curves;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        VFindExcess excess;
        const VCurveCondition positive(2.0, false, 1e300, false);
        runs = 0;
        for (const VPoint& p : ride)
        {
            excess.Put(p, positive);
            while (excess.Ready())
            {
                benchmark::DoNotOptimize(excess.Front()->GetPoints().size());
                excess.Pop();
                ++runs;
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        search += CurvesSeconds(t1 - t0);
        baseline += CurvesSeconds(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["curves"] = static_cast<double>(curves);
    state.counters["baseline_runs"] = static_cast<double>(runs);
    state.counters["search_ms"] = search / n * 1e3;
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = search / baseline;
}
BENCHMARK(BM_FindCurve)->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);

using Points = VZeroLine::VPointSequence;

// A 1-km right curve (two circular parts) with 100 m of straight at each
// end, a point every 0.25 m.
Points MarkProfile()
{
    CurvesNoise rnd;
    Points p;
    for (double x = 0; x <= 1200; x += 0.25)
    {
        double y = 0;
        if (x > 100 && x < 250)
            y = 60 * (x - 100) / 150;
        else if (x >= 250 && x < 550)
            y = 60;
        else if (x >= 550 && x < 650)
            y = 60 + 30 * (x - 550) / 100;
        else if (x >= 650 && x < 950)
            y = 90;
        else if (x >= 950 && x < 1100)
            y = 90 * (1100 - x) / 150;
        p.push_back({x, y + 2 * rnd()});
    }
    return p;
}

void BM_MarkCurve(benchmark::State& state)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    const Points profile = MarkProfile();
    Points sides, marks;
    for (const point_t& q : profile)
    {
        sides.push_back({q.x, 1});
        marks.push_back({q.x, q.x * 4});
    }
    VZeroLine line(VAprinfoParameter<VAprinfoPlanCurve>(), std::make_shared<VZeroLineTraitsPlan>(true));
    line.AddToMainRepository({{110, 0}, {240, 58}, {560, 58}, {640, 92}, {960, 92}, {1090, 0}});
    line.AddToAdditionalRepository({{120, 0}, {260, 75}, {930, 75}, {1080, 0}});
    const VSpeeds speeds(120, 80);
    double marking = 0, slowest = 0, sum = 0, parallel = 0;
    size_t chosen = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        line.BuildAutoCandidate(profile, profile, sides, profile, 10, 10, speeds, false);
        const auto t1 = std::chrono::steady_clock::now();
        line.BuildRepositoryCandidate(profile, profile, sides, profile, speeds, false, false);
        const auto t2 = std::chrono::steady_clock::now();
        line.BuildRepositoryCandidate(profile, profile, sides, profile, speeds, false, true);
        const auto t3 = std::chrono::steady_clock::now();
        // The same three builds on three threads of their own, without the
        // marking around them: what the machine allows for the parallel part.
        {
            std::thread a([&] { line.BuildAutoCandidate(profile, profile, sides, profile, 10, 10, speeds, false); });
            std::thread b([&] { line.BuildRepositoryCandidate(profile, profile, sides, profile, speeds, false, false); });
            std::thread c([&] { line.BuildRepositoryCandidate(profile, profile, sides, profile, speeds, false, true); });
            a.join();
            b.join();
            c.join();
        }
        const auto t3b = std::chrono::steady_clock::now();
        parallel += CurvesSeconds(t3b - t3);
        VZeroLine marked = line;
        Points out;
        marked.MarkCurve(out, profile, profile, sides, marks, profile, 10, 10, speeds, false, true);
        const auto t4 = std::chrono::steady_clock::now();
        chosen = out.size();
        const double a = CurvesSeconds(t1 - t0), b = CurvesSeconds(t2 - t1),
                     c = CurvesSeconds(t3 - t2);
        slowest += std::max({a, b, c});
        sum += a + b + c;
        marking += CurvesSeconds(t4 - t3b);
    }
    const double n = static_cast<double>(state.iterations());
    const double cores = std::min(3.0, static_cast<double>(std::max(1u, std::thread::hardware_concurrency())));
    const double bound = std::max(slowest, sum / cores);
    state.counters["nodes"] = static_cast<double>(chosen);
    state.counters["mark_ms"] = marking / n * 1e3;
    state.counters["slowest_ms"] = slowest / n * 1e3;
    state.counters["sum_ms"] = sum / n * 1e3;
    state.counters["ratio"] = marking / bound;
    state.counters["threads_ms"] = parallel / n * 1e3;
    state.counters["ratio_to_threads"] = marking / parallel;
    state.counters["pass_at_250_s"] = 14.4;
}
BENCHMARK(BM_MarkCurve)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
