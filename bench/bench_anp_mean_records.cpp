// The mean unbalanced-acceleration records of all 14 train categories over
// one window of 4,000 frames (1 km at 0.25 m) on the circular part of a
// curve of radius 600 m with a level of 100 mm, each category's speed set so
// that its restriction must drop by 50 km/h (ten steps of 5 km/h), against
// one GetMeanAnp pass per category (every frame's speed looked up in the
// situation) in the same run.
// Targets: the records at most 1.2 times (lowering steps + 1) passes per
// category, and under 50 ms per window. Each record is checked to have
// dropped by exactly 50 km/h. Run with --benchmark_repetitions=5 on a quiet
// core (taskset -c N): the least CPU time over the repetitions is compared.
#include "bench/ms_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
constexpr size_t AMR_FRAMES = 4000;
constexpr double AMR_STEP = 0.25;
// The curve [800, 2400] of 3 km, circular over [1000, 2200]; the window
// lies inside its circular part.
constexpr double AMR_CURVE_BEGIN = 800;
constexpr double AMR_CIRCULAR_BEGIN = 1000;
constexpr double AMR_CIRCULAR_END = 2200;
constexpr double AMR_CURVE_END = 2400;
constexpr double AMR_WINDOW_BEGIN = 1100;
constexpr double AMR_RADIUS = 600;
constexpr float AMR_LEVEL = 100;
constexpr int32_t AMR_DROP = 50;
constexpr int32_t AMR_STEP_KMH = 5;
// A speed at which every category's mean breaks its norm.
constexpr int32_t AMR_HIGH_SPEED = 300;

using VCategorySpeeds = std::array<int32_t, TRAIN_CATEGORY_COUNT>;

// The synthetic way of 3 km with one curve and one speed record over it.
VAprinfo AmrAprinfo(const VCategorySpeeds& speeds)
{
    VAprinfo a = MakeSyntheticAprinfo(3);
    a.switchList.Clear();
    a.speedList.Clear();
    VAprinfoSpeedRecord s;
    s.base = 0;
    s.end = 3000;
    for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        s.spd.SetSpeed(c, speeds[c]);
    a.speedList.Add(s);
    a.crvPassport.curvePlanList.Clear();
    a.crvPassport.curveLevelList.Clear();
    const auto labels = [](float value)
    {
        return std::vector<VAprinfoCrvLabel>{
            VAprinfoCrvLabel(AMR_CURVE_BEGIN, 0), VAprinfoCrvLabel(AMR_CIRCULAR_BEGIN, value),
            VAprinfoCrvLabel(AMR_CIRCULAR_END, value), VAprinfoCrvLabel(AMR_CURVE_END, 0)};
    };
    VAprinfoPlanCurve plan;
    plan.base = AMR_CURVE_BEGIN;
    plan.end = AMR_CURVE_END;
    plan.isThere = true;
    plan.label = labels(static_cast<float>(50000.0 / AMR_RADIUS));
    plan.radius.resize(1);
    plan.radius[0].radius = AMR_RADIUS;
    a.crvPassport.curvePlanList.Add(plan);
    VAprinfoLevelCurve level;
    level.base = AMR_CURVE_BEGIN;
    level.end = AMR_CURVE_END;
    level.isThere = true;
    level.label = labels(AMR_LEVEL);
    level.radius.resize(1);
    level.radius[0].level = AMR_LEVEL;
    a.crvPassport.curveLevelList.Add(level);
    a.crvFact = a.crvPassport;
    return a;
}

VSituation& AmrUseSpeeds(const VCategorySpeeds& speeds)
{
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(AmrAprinfo(speeds));
    situation.SetInitialized();
    return situation;
}

// The circular part as measured, with some ripple, every channel valid.
const VCurveCalc& AmrWindow()
{
    static const VCurveCalc window = []
    {
        VCurveCalc w;
        for (size_t i = 0; i < AMR_FRAMES; ++i)
        {
            const double x = AMR_WINDOW_BEGIN + static_cast<double>(i) * AMR_STEP;
            const double ripple = 0.5 * std::sin(x * 0.7);
            VCurveCalcFrame f;
            f.curvature = VPoint(x, 50000.0 / AMR_RADIUS + ripple);
            f.level = VPoint(x, AMR_LEVEL + ripple);
            f.curvatureF = f.curvatureS = f.curvature;
            f.levelF = f.levelS = f.level;
            f.course = VPoint(x, 0);
            f.wear = f.wearPpr = VPoint(x, 0);
            w.AddFrame(f);
        }
        return w;
    }();
    return window;
}

// Each category's speed: 50 km/h above the restriction its record reaches
// from a speed at which it breaks the norm, so that the record at that
// speed lowers it by ten steps.
VCategorySpeeds& AmrSpeeds()
{
    static VCategorySpeeds speeds = []
    {
        VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetDefaults();
        detect.SetInitialized(true);
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
        VCategorySpeeds high;
        high.fill(AMR_HIGH_SPEED);
        const VSituation& situation = AmrUseSpeeds(high);
        VCategorySpeeds chosen;
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        {
            const VAnpAverageOverstep record(AmrWindow(), c, situation);
            chosen[c] = record.spdRestriction.GetSpeed(c) + AMR_DROP;
        }
        AmrUseSpeeds(chosen);
        return chosen;
    }();
    return speeds;
}

// The records of the 14 categories, each checked to have dropped by 50 km/h.
void BM_MeanRecords(benchmark::State& state)
{
    const VCategorySpeeds& speeds = AmrSpeeds();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const VCurveCalc& window = AmrWindow();
    double value = 0;
    for (auto _ : state)
    {
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
        {
            const VAnpAverageOverstep record(window, c, situation);
            benchmark::DoNotOptimize(record.absCoord);
            if (record.spdRestriction.GetSpeed(c) != speeds[c] - AMR_DROP)
            {
                const std::string what = "category " + std::to_string(c) + ": restriction " +
                                         std::to_string(record.spdRestriction.GetSpeed(c)) +
                                         " from " + std::to_string(speeds[c]);
                state.SkipWithError(what.c_str());
                return;
            }
            value = record.value;
        }
    }
    state.counters["anp"] = value;
}

// The same mean, once per category, each frame's speed looked up.
void BM_MeanAnpPasses(benchmark::State& state)
{
    AmrSpeeds();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const VCurveCalc& window = AmrWindow();
    for (auto _ : state)
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
            benchmark::DoNotOptimize(
                window.GetMeanAnp(c, std::numeric_limits<int32_t>::max(), situation));
}
} // namespace

BENCHMARK(BM_MeanRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanAnpPasses)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double records = reporter.leastCpu["BM_MeanRecords"];
    const double passes = reporter.leastCpu["BM_MeanAnpPasses"];
    if (records <= 0 || passes <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    constexpr double steps = AMR_DROP / AMR_STEP_KMH;
    const double ratio = records / passes;
    const bool met = ratio <= 1.2 * (steps + 1) && records < 50;
    std::printf(
        "14 mean records of %zu frames, %.0f lowering steps each (category 13's mean %.2f): "
        "%.3f ms CPU against %.3f ms for one pass of each category: %.2f passes per "
        "category (target <= %.1f); per window %.3f ms (target < 50): %s\n",
        AMR_FRAMES, steps, reporter.ms["BM_MeanRecords:anp"], records, passes, ratio,
        1.2 * (steps + 1), records, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
