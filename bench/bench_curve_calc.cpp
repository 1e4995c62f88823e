// The curve window's rate-of-change ("Пси") queries over a window of 4,000
// frames (1 km at 0.25 m) and of 8,000 frames on the synthetic way: the
// largest rate of one category (GetMaxPsi) and its runs above the norm
// (FindPsiRuns), against one pass that asks every frame's speed
// (GetFrameSpeed) and acceleration (GetAnp) in the same run. Each query does
// a speed lookup, two bisections and two accelerations per frame.
// Targets: each query at most 5 times that pass at 4,000 frames, and the
// time at 8,000 frames at most 2.2 times that at 4,000. Run with
// --benchmark_repetitions=5 on a quiet core (taskset -c N).
#include "bench/ms_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr double CCB_STEP = 0.25;
// The window starts on a straight before a curve of the synthetic way, so
// that it holds transitions, circular parts and straights.
constexpr double CCB_BEGIN = 75000.0;
constexpr VTrainCategory CCB_CATEGORY = static_cast<VTrainCategory>(0);

void CcbUseWayOnce()
{
    static bool done = false;
    if (done)
        return;
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(MakeSyntheticAprinfo());
    situation.SetInitialized();
    done = true;
}

// A window over a curve of radius 600 with a level ramping to 100 mm and
// back: 50-m transitions, a circular part between, straights around, with
// some ripple so that the rate changes from frame to frame.
VCurveCalc CcbWindow(size_t frames)
{
    VCurveCalc window;
    for (size_t i = 0; i < frames; ++i)
    {
        const double x = CCB_BEGIN + static_cast<double>(i) * CCB_STEP;
        const double t = std::fmod(x - CCB_BEGIN, 500.0);
        const double ramp = t < 100 ? 0 : t < 150 ? (t - 100) / 50 : t < 350 ? 1 : t < 400 ? (400 - t) / 50 : 0;
        const double ripple = 0.5 * std::sin(x * 0.7);
        VCurveCalcFrame f;
        f.curvature = VPoint(x, 83.3 * ramp + ripple);
        f.level = VPoint(x, 100.0 * ramp + ripple);
        f.curvatureF = f.curvatureS = f.curvature;
        f.levelF = f.levelS = f.level;
        f.course = VPoint(x, 0);
        f.wear = f.wearPpr = VPoint(x, 0);
        window.AddFrame(f);
    }
    return window;
}

void BM_SpeedAndAnpPass(benchmark::State& state)
{
    CcbUseWayOnce();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const VCurveCalc window = CcbWindow(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        double sum = 0;
        for (const VCurveCalcFrame& f : window.GetFrames())
        {
            const int32_t speed = VCurveCalc::GetFrameSpeed(f.GetCoord(), CCB_CATEGORY, situation);
            sum += f.GetAnp(CCB_CATEGORY, speed);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_GetMaxPsi(benchmark::State& state)
{
    CcbUseWayOnce();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const VCurveCalc window = CcbWindow(static_cast<size_t>(state.range(0)));
    double value = 0;
    for (auto _ : state)
    {
        const VPoint p = window.GetMaxPsi(CCB_CATEGORY, situation);
        benchmark::DoNotOptimize(p);
        value = p.value;
    }
    state.counters["psi"] = value;
}

void BM_FindPsiRuns(benchmark::State& state)
{
    CcbUseWayOnce();
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const VCurveCalc window = CcbWindow(static_cast<size_t>(state.range(0)));
    size_t runs = 0;
    for (auto _ : state)
    {
        const auto found = window.FindPsiRuns(CCB_CATEGORY, situation);
        runs = found.size();
        benchmark::DoNotOptimize(runs);
    }
    state.counters["runs"] = static_cast<double>(runs);
}
} // namespace

#define CCB_SIZES ->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_SpeedAndAnpPass) CCB_SIZES;
BENCHMARK(BM_GetMaxPsi) CCB_SIZES;
BENCHMARK(BM_FindPsiRuns) CCB_SIZES;
#undef CCB_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The least CPU time over the repetitions (--benchmark_repetitions): the
    // machine is shared, and the least disturbed run tells the code's cost.
    auto ms = [&](const std::string& name, int frames)
    { return reporter.leastCpu[name + "/" + std::to_string(frames)]; };
    const double base = ms("BM_SpeedAndAnpPass", 4000);
    if (base <= 0)
        return 1;
    std::printf("largest rate %.2f, runs above the norm %.0f (4,000 frames)\n",
                reporter.ms["BM_GetMaxPsi/4000:psi"], reporter.ms["BM_FindPsiRuns/4000:runs"]);
    bool met = true;
    for (const char* name : {"BM_GetMaxPsi", "BM_FindPsiRuns"})
    {
        const double small = ms(name, 4000);
        const double large = ms(name, 8000);
        if (small <= 0 || large <= 0)
        {
            std::printf("%s: not measured\n", name);
            met = false;
            continue;
        }
        const double ratio = small / base;
        const double growth = large / small;
        const bool ok = ratio <= 5 && growth <= 2.2;
        met = met && ok;
        std::printf("%-16s %5.2f x the speed and acceleration pass (target <= 5), 8000/4000 %.2f "
                    "(target <= 2.2) %s\n",
                    name, ratio, growth, ok ? "met" : "NOT met");
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
