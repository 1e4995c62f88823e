// The curve judgements alone, against VMeanCalculatorExperiment over the same
// frames in the same run: 400,000 frames at 0.25 m (100 km of the synthetic
// way, a right-hand curve of radius 600 m every 750 m, 400 m long with 100 m
// transitions, its zero lines fitted). The frames carry the curve's
// curvature with half its level, so that each curve gives unbalanced
// acceleration, rate and taper records and their summaries. The summary
// detector runs under "ЦДИ-436/р", the zone detector under "ЦП-617"; both
// are flushed every 1000 m, as the set does at km boundaries. Target: at
// most 5 times the mean calculator's time per frame; the slowest curve pass
// is reported.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"
#include "bench/wave_stream_kit.h"

#include "baselib/singleton.h"
#include "calclib/detection/curve_summary_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/replay/way.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
constexpr size_t FRAMES = 400000;
constexpr double FLUSH_EVERY = 1000.0;
// Curves start at 100, 850, 1600 m and so on. Each has 100 m of rise, 200 m at full value and 100
// m of fall, followed by 350 m of straight.
constexpr double CURVE_EVERY = 750.0;
constexpr double CURVE_FIRST = 100.0;
constexpr double CURVE_LENGTH = 400.0;
constexpr double CURVE_TRANSITION = 100.0;
constexpr double CURVE_RADIUS = 600.0;
constexpr float CURVE_LEVEL = 100.0f;

using namespace wavestream;

// 0 to 1 along the curve's trapezium at x.
double CurveShare(double x)
{
    // Distance from the start of the current curve. Adding one period keeps the fmod argument
    // positive ahead of the first curve: x = 50 gives 700, a straight, and x = 150 gives 50, a
    // share of 0.5.
    const double in = std::fmod(x - CURVE_FIRST + CURVE_EVERY, CURVE_EVERY);
    if (in >= CURVE_LENGTH)
        return 0;
    // The smallest of the rising side, the flat top and the falling side, so 350 m into a curve
    // gives (400 - 350) / 100 = 0.5.
    return std::min({in / CURVE_TRANSITION, 1.0, (CURVE_LENGTH - in) / CURVE_TRANSITION});
}

void FillFrame(VRtParameter& f, double x)
{
    const double share = CurveShare(x);
    // At full share this is 50000 / 600 = 83.3, with a small ripple so that neighbouring frames
    // differ.
    const float curvature = static_cast<float>(share * 50000.0 / CURVE_RADIUS + Ripple(x, 0.3) / 10);
    // Half of CURVE_LEVEL, so 50 at full share, while UseWay fits the zero lines with the whole
    // 100.
    const float level = static_cast<float>(share * CURVE_LEVEL / 2 + Ripple(x, 0.6) / 10);
    for (VRtFloatChannel* ch : {&f.curv, &f.midCurv, &f.anpCurv, &f.anpCurvHs})
        ch->Set(curvature, false);
    for (VRtFloatChannel* ch : {&f.level, &f.anpLevel, &f.anpLevelHs, &f.midLevel})
        ch->Set(level, false);
    for (VRtFloatChannel* ch : {&f.width, &f.midWidth, &f.midWidthFront, &f.midWidthBack})
        ch->Set(static_cast<float>(1520 + Ripple(x, 0.8)), false);
}

// Binds FillFrame to the kit's pool, so both benchmarks draw their frames from the same function.
class FramePool : public VFramePool<void (*)(VRtParameter&, double)>
{
public:
    FramePool() : VFramePool(&FillFrame) {}
};

// Selects the instruction on every call, because the benchmarks need different ones, but prepares
// the way, its zero lines and the tables only once per process.
void UseWay(const wchar_t* instruction)
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetValue(L"INSTRUCTION", instruction);
    detect.SetInitialized(true);
    static bool done = false;
    if (done)
        return;
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    VSituation& situation = replaykit::UseReplayWay(MakeSyntheticAprinfo());
    const double last = FIRST + static_cast<double>(FRAMES) * STEP;
    // Fits a line for every curve that begins before the end of the frames. The first gets 100,
    // 200, 400 and 500 m, the same corners that CurveShare produces, so the way and the frames
    // agree.
    for (double base = CURVE_FIRST; base < last; base += CURVE_EVERY)
        replaykit::FitCurveZeroLines(situation, base, base + CURVE_TRANSITION,
                                     base + CURVE_LENGTH - CURVE_TRANSITION, base + CURVE_LENGTH,
                                     CURVE_RADIUS, CURVE_LEVEL);
    LoadDetectTables();
    done = true;
}

// Carry results from the benchmark to main, indexed by its argument. Each iteration overwrites
// them, so the last one is printed.
size_t recordCount[2] = {0, 0};
double slowestPass[2] = {0, 0};

// Pops results from a stage and returns how many there were. With all false it takes only those
// the stage calls ready; with all true it empties the stage, which is meant for use after a flush.
template <class Stage> size_t Drain(Stage& stage, bool all)
{
    size_t n = 0;
    while (all ? !stage.Empty() : stage.Ready())
    {
        benchmark::DoNotOptimize(stage.Front());
        stage.Pop();
        ++n;
    }
    return n;
}

void BM_CurveDetectors(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    UseWay(k == 0 ? L"ЦДИ-436/р" : L"ЦП-617");
    FramePool pool;
    for (auto _ : state)
    {
        // A new detector for each iteration, so no state carries over from the previous run of the
        // way.
        std::unique_ptr<VCurveDetectorBase> detector;
        if (k == 0)
            detector = std::make_unique<VSummaryCurveOverstepDetector>();
        else
            detector = std::make_unique<VAnpOverstepDetectorOld>();
        size_t records = 0;
        double slowest = 0;
        double nextFlush = FIRST + FLUSH_EVERY;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            const VRtParameterPtr& frame = pool.Frame(i);
            // Checked before Put, so the frame that reaches the boundary falls after the flush. At
            // 0.25 m a flush comes every 4,000 frames.
            if (frame->absCoord >= nextFlush)
            {
                nextFlush += FLUSH_EVERY;
                detector->Flush();
                records += Drain(*detector, true);
            }
            // A frame that ends a curve runs its pass: the slowest frame is
            // the slowest pass.
            const auto start = std::chrono::steady_clock::now();
            // Only Put lies between the clock readings, so flushing and draining do not count
            // towards the slowest pass. They do count in the benchmark's total, as do the clock
            // readings themselves.
            detector->Put(frame);
            slowest = std::max(
                slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            records += Drain(*detector, false);
        }
        // The stream is ended first, then flushed, and only then drained in full, so that records
        // released by the last two calls are counted.
        detector->Finish();
        detector->Flush();
        records += Drain(*detector, true);
        recordCount[k] = records;
        slowestPass[k] = slowest;
    }
    // Frames over all iterations; the rate in frames per second that main compares comes from this
    // count.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
    state.counters["records"] = double(recordCount[k]);
}

// The yardstick: the same frames pass through the mean calculator with the same draining after
// each one, but without the flush at every kilometre.
void BM_MeanCalculatorExperiment(benchmark::State& state)
{
    UseWay(L"ЦДИ-436/р");
    FramePool pool;
    for (auto _ : state)
    {
        VMeanCalculatorExperiment calculator;
        size_t released = 0;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            calculator.Put(pool.Frame(i));
            released += Drain(calculator, false);
        }
        calculator.Flush();
        released += Drain(calculator, true);
        benchmark::DoNotOptimize(released);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}
} // namespace

// The arguments become the suffixes /0 and /1 that main looks up, and they also index recordCount
// and slowestPass.
BENCHMARK(BM_CurveDetectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double means = reporter.rates["BM_MeanCalculatorExperiment"];
    // Starts false when the baseline has no rate, so a run that filters it out cannot pass.
    bool met = means > 0;
    const char* const names[] = {"BM_CurveDetectors/0", "BM_CurveDetectors/1"};
    const char* const labels[] = {"curve summary, ЦДИ-436/р", "zones, ЦП-617"};
    for (int k = 0; k < 2; ++k)
    {
        const double rate = reporter.rates[names[k]];
        // Skips the line and fails the target, and keeps the divisions below from having a zero
        // divisor.
        if (rate <= 0 || means <= 0)
        {
            met = false;
            continue;
        }
        // Rates are frames per second, so the quotient is turned round to compare times: 2,000,000
        // against 500,000 means 0.5 us against 2 us per frame, a factor of 4, which meets the
        // target.
        const bool ok = means / rate <= 5;
        met = met && ok;
        std::printf("us per frame: %s %.3f, VMeanCalculatorExperiment %.3f (%.2f x, target <= 5); "
                    "%zu records; slowest curve pass %.3f ms\n",
                    labels[k], 1e6 / rate, 1e6 / means, means / rate, recordCount[k],
                    slowestPass[k] * 1e3);
    }
    std::printf("target %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
