// The level zero line and the level deviation of a ride, and the marking of
// its curves from the live chain's zero lines.
//
// BM_LevelZeroLine: LEVEL_ZLINE (with the straight-level norms of the
// a-priori information) and DIFF_LEVEL of a synthetic ride, a frame every
// 0.25 m and a curve in every kilometre (100 curves on 400,000 frames),
// against one pass that reads LEVEL and the coordinate of every frame into a
// new parameter, in the same run (counter "ratio"). 400,000 and 800,000 frames:
// main prints the ratio and the 800,000-frame time over the 400,000-frame
// one.
//
// BM_MarkCurves: MarkCurvesByZeroLines of 100 curves on 400,000 frames
// (each curve fitted in plan and level, then the plan, the level deviation
// and the rest rebuilt); "per_curve_ms" is its time divided by the curves.
#include "baselib/singleton.h"
#include "bench/synthetic_aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/level_zero_line.h"
#include "calclib/calc/zero_line.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
constexpr double LzlStep = 0.25;
constexpr uint64_t LzlFramesPerKm = 4000;

// Curve k of the ride: from 200 m into its kilometre, transitions of 60 m,
// a circular part of 300 m (R 800 m, level 100 mm), sides alternating.
struct LzlCurve
{
    uint64_t frames[4];
    double plan, level;
};

LzlCurve LzlCurveOf(uint64_t k)
{
    const uint64_t base = k * LzlFramesPerKm + 800;
    const double side = k % 2 ? -1 : 1;
    return {{base, base + 240, base + 1440, base + 1680}, side * 62.5, side * 100};
}

double LzlShape(const LzlCurve& c, uint64_t i)
{
    if (i <= c.frames[0] || i >= c.frames[3])
        return 0;
    if (i < c.frames[1])
        return double(i - c.frames[0]) / double(c.frames[1] - c.frames[0]);
    if (i <= c.frames[2])
        return 1;
    return double(c.frames[3] - i) / double(c.frames[3] - c.frames[2]);
}

double LzlNoise(uint64_t i)
{
    return std::sin(double(i) * 12.9898) * std::cos(double(i) * 4.1414);
}

void LzlCoords(VAbsCoordData& coords, uint64_t n)
{
    coords.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        coords.GetItem(i) = LzlStep * double(i);
    coords.SetLoaded(true);
}

// value(i, curve shape 0..1, plan, level) for every frame.
template <class F> void LzlFill(VParameter& p, uint64_t n, F value)
{
    p.Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
    {
        const LzlCurve c = LzlCurveOf(i / LzlFramesPerKm);
        p.GetItem(i) = static_cast<float>(value(i, LzlShape(c, i), c));
    }
    p.ResetCache();
    p.SetLoaded(true);
}

std::map<int64_t, double> lzlMilliseconds, lzlPassMilliseconds;

void BM_LevelZeroLine(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    const VAprinfo aprinfo = MakeSyntheticAprinfo();
    VAbsCoordData coords;
    LzlCoords(coords, n);
    VParameter level;
    LzlFill(level, n, [](uint64_t i, double s, const LzlCurve& c) { return c.level * s + 3 * LzlNoise(i); });
    VCurveList curves;
    for (uint64_t k = 0; k < n / LzlFramesPerKm; ++k)
    {
        const LzlCurve c = LzlCurveOf(k);
        VCurve curve;
        for (int j = 0; j < 4; ++j)
        {
            const bool inner = j == 1 || j == 2;
            curve.AddPlanMark(c.frames[j], inner ? c.plan : 0);
            curve.AddLevelMark(c.frames[j], inner ? c.level : 0);
        }
        curves.AddItem(curve);
    }
    curves.SetLoaded(true);

    double build = 0, baseline = 0, zlineTime = 0;
    float check = 0;
    for (auto _ : state)
    {
        VParameter zline, diff;
        const auto t0 = std::chrono::steady_clock::now();
        BuildLevelZeroLine(zline, coords, curves, &aprinfo);
        const auto tz = std::chrono::steady_clock::now();
        BuildLevelDeviation(diff, curves, level, coords);
        const auto t1 = std::chrono::steady_clock::now();
        // One derived parameter made the same way, in one pass.
        VParameter pass;
        pass.Create(n, 0, 0.0f);
        std::vector<float>& out = pass.GetValues();
        const std::vector<float>& in = level.GetValues();
        const std::vector<double>& x = coords.GetValues();
        for (uint64_t i = 0; i < n; ++i)
            out[i] = in[i] - static_cast<float>(x[i] * 1e-6);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.data());
        check += zline.GetItem(n / 2) + diff.GetItem(n / 2);
        build += std::chrono::duration<double>(t1 - t0).count();
        zlineTime += std::chrono::duration<double>(tz - t0).count();
        baseline += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["curves"] = static_cast<double>(curves.GetCount());
    state.counters["build_ms"] = build / iterations * 1e3;
    state.counters["zline_ms"] = zlineTime / iterations * 1e3;
    state.counters["pass_ms"] = baseline / iterations * 1e3;
    state.counters["ratio"] = build / baseline;
    lzlMilliseconds[state.range(0)] = build / iterations * 1e3;
    lzlPassMilliseconds[state.range(0)] = baseline / iterations * 1e3;
}
BENCHMARK(BM_LevelZeroLine)->Arg(400000)->Arg(800000)->Unit(benchmark::kMillisecond);

void BM_MarkCurves(benchmark::State& state)
{
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);

    const uint64_t n = static_cast<uint64_t>(state.range(0));
    VDataSet ds;
    ds.aprinfo = MakeSyntheticAprinfo();
    LzlCoords(ds.absCoord, n);
    ds.dpp.Create(n, 0, 0u);
    for (uint64_t i = 0; i < n; ++i)
        ds.dpp.GetItem(i) = static_cast<uint32_t>(i);
    ds.dpp.SetLoaded(true);
    auto level = [](uint64_t i, double s, const LzlCurve& c) { return c.level * s + 3 * LzlNoise(i); };
    LzlFill(ds.GetParameter(29), n, level);
    LzlFill(ds.GetParameter(140), n, level);
    LzlFill(ds.GetParameter(119), n, [](uint64_t, double s, const LzlCurve& c) { return c.plan * s; });
    LzlFill(ds.GetParameter(117), n,
            [](uint64_t i, double s, const LzlCurve& c) { return c.plan * s + 1.5 * LzlNoise(i + 3); });
    double course = 0;
    LzlFill(ds.GetParameter(113), n,
            [&](uint64_t, double s, const LzlCurve& c)
            {
                course += c.plan * s * LzlStep / 50000;
                return course;
            });

    // The chain's lines: each curve 5 m (20 frames) off, values in the
    // chain's scale; odometer counts are the frames.
    VZeroLine::VPointSequence plan{{0, 0}}, levelLine{{0, 0}};
    for (uint64_t k = 0; k < n / LzlFramesPerKm; ++k)
    {
        const LzlCurve c = LzlCurveOf(k);
        const int64_t shift[4] = {-20, 20, -20, 20};
        for (int j = 0; j < 4; ++j)
        {
            const bool inner = j == 1 || j == 2;
            const double x = double(int64_t(c.frames[j]) + shift[j]);
            plan.push_back({x, inner ? c.plan / 1.4017381553125878 : 0});
            levelLine.push_back({x, inner ? 0.9 * c.level : 0});
        }
    }
    plan.push_back({0, 0});
    levelLine.push_back({0, 0});
    ds.GetZeroLine(223) = VZeroLine(plan);
    ds.GetZeroLine(224) = VZeroLine(levelLine);

    double marking = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ds.MarkCurvesByZeroLines(nullptr, 22);
        marking += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double curves = static_cast<double>(ds.curveMarks.GetCount());
    // How far the fitted plan marks lie from the true ones (the chain's
    // lines were 5 m off).
    double offset = 0;
    size_t marks = 0;
    for (size_t k = 0; k < ds.curveMarks.GetCount(); ++k)
    {
        const VCurveMarks& plan = ds.curveMarks.GetItem(k).GetPlanMarks();
        const LzlCurve c = LzlCurveOf(k);
        for (size_t j = 0; j < plan.size() && j < 4; ++j, ++marks)
            offset += std::fabs(double(plan[j].index) - double(c.frames[j])) * LzlStep;
    }
    state.counters["plan_offset_m"] = marks > 0 ? offset / double(marks) : 0;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["curves"] = curves;
    state.counters["marking_ms"] = marking / iterations * 1e3;
    state.counters["per_curve_ms"] = curves > 0 ? marking / iterations * 1e3 / curves : 0;
}
BENCHMARK(BM_MarkCurves)->Arg(400000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The one pass scales with the memory the ride takes as well: its own
    // 800,000 over 400,000 ratio shows what the caches add.
    auto scaling = [](const std::map<int64_t, double>& ms)
    {
        const auto small = ms.find(400000);
        const auto large = ms.find(800000);
        return small != ms.end() && large != ms.end() && small->second > 0
                   ? large->second / small->second
                   : 0.0;
    };
    const double built = scaling(lzlMilliseconds);
    if (built > 0)
        std::printf("LEVEL_ZLINE + DIFF_LEVEL, 800,000 over 400,000 frames: %.2f (at most 2.2); "
                    "the one pass: %.2f\n",
                    built, scaling(lzlPassMilliseconds));
    return 0;
}
