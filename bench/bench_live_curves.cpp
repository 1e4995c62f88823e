// The four live curve detectors and the zero-line creator, chained as the
// main chain holds them, against VMeanCalculatorExperiment over the same
// frames in the same run: 400,000 frames at 0.25 m (100 km of the synthetic
// 300-km way) with 100 curves of 300 m to 2 km, alternately right and left,
// radius 600 to 3000 m, with 50-m transitions and a cant that follows the
// curvature. The zero-line fitting is replaced by a builder that counts its
// calls. Frames come from a pool that is refilled as the stream walks on (the
// same cost for both runs), so that the stream never sits in memory whole.
// Target: the curve elements take at most the mean calculator's time per
// frame. Also printed: the largest number of frames the curve elements held
// at once.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/data_chain.h"
#include "baselib/singleton.h"
#include "calclib/live/curve_detector.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/zero_line_creator.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr size_t FRAMES = 400000;
constexpr size_t POOL = 32768;
constexpr double STEP = 0.25;

struct CurveSpec
{
    double begin;
    double length;
    double curvature; // signed, of the circular part
};

const std::vector<CurveSpec>& Curves()
{
    static const std::vector<CurveSpec> curves = []
    {
        // Mostly 300 to 780 m, every tenth 2 km; the rest straight between.
        std::vector<double> lengths;
        double total = 0;
        for (int k = 0; k < 100; ++k)
        {
            lengths.push_back(k % 10 == 9 ? 2000.0 : 300.0 + (k % 9) * 60.0);
            total += lengths.back();
        }
        const double gap = (FRAMES * STEP - total) / 101;
        std::vector<CurveSpec> list;
        double x = gap;
        for (int k = 0; k < 100; ++k)
        {
            const double radius = 600.0 + (k * 7 % 25) * 100.0;
            list.push_back({x, lengths[k], (k % 2 ? -1.0 : 1.0) * 50000.0 / radius});
            x += lengths[k] + gap;
        }
        return list;
    }();
    return curves;
}

double CurvatureAt(double x)
{
    const auto& curves = Curves();
    auto it = std::upper_bound(curves.begin(), curves.end(), x,
                               [](double v, const CurveSpec& c) { return v < c.begin; });
    if (it == curves.begin())
        return 0;
    const CurveSpec& c = *(it - 1);
    const double t = x - c.begin;
    if (t > c.length)
        return 0;
    const double ramp = std::min({t, c.length - t, 50.0}) / 50.0;
    return c.curvature * ramp;
}

// The frames of the stream from a pool, refilled as the stream walks on.
class FramePool
{
public:
    FramePool()
    {
        for (size_t k = 0; k < POOL; ++k)
            frames.push_back(boost::make_shared<VRtParameter>());
    }
    const VRtParameterPtr& Frame(size_t i)
    {
        const VRtParameterPtr& f = frames[i % POOL];
        const double x = 1000.0 + static_cast<double>(i) * STEP;
        const float c = static_cast<float>(CurvatureAt(x));
        f->absCoord = x;
        f->curveSide = 0;
        f->marks.clear();
        f->meansDone = false;
        for (VRtFloatChannel* ch : {&f->curv, &f->midCurv})
            ch->Set(c, false);
        for (VRtFloatChannel* ch : {&f->richLeft, &f->richRight, &f->midRichLeft, &f->midRichRight})
            ch->Set(c / 1.4017382f, false);
        for (VRtFloatChannel* ch : {&f->level, &f->midLevel})
            ch->Set(c * 1.2f, false);
        for (VRtFloatChannel* ch : {&f->levelWeightLeft, &f->levelWeightRight})
            ch->Set(1.0f, false);
        f->kurs.Set(0, true);
        return f;
    }

private:
    std::vector<VRtParameterPtr> frames;
};

class CountingBuilder : public VZeroLineCurveBuilder
{
public:
    void AddPlanZeroLineCurve(const std::deque<VRtParameterPtr>&, int32_t, bool) override
    {
        ++plan;
    }
    void AddLevelZeroLineCurve(const std::deque<VRtParameterPtr>&, int32_t, bool) override
    {
        ++level;
    }
    size_t plan = 0;
    size_t level = 0;
};

void UseWayOnce()
{
    static bool done = false;
    if (done)
        return;
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    // The course stays corrupt: the angle comes from the curvature.
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(MakeSyntheticAprinfo());
    situation.SetInitialized();
    done = true;
}

size_t largestHeld = 0;
size_t planCalls = 0;
size_t levelCalls = 0;
size_t curveFrames = 0;

// Takes what the stage releases; counts the frames and those on curves.
template <class Stage> void Drain(Stage& stage, bool all, size_t& released, size_t& onCurves)
{
    while (all ? !stage.Empty() : stage.Ready())
    {
        onCurves += stage.Front()->curveSide != 0 ? 1 : 0;
        ++released;
        stage.Pop();
    }
}

void BM_CurveElements(benchmark::State& state)
{
    UseWayOnce();
    FramePool pool;
    for (auto _ : state)
    {
        auto builder = std::make_shared<CountingBuilder>();
        VDataChain<VRtParameterPtr> chain;
        for (const auto& [side, passport] :
             {std::pair{-1, false}, std::pair{1, false}, std::pair{-1, true}, std::pair{1, true}})
            chain.Add(boost::make_shared<VCurveDetector>(side, passport));
        chain.Add(boost::make_shared<VZeroLineCreator>(builder));
        size_t onCurves = 0;
        size_t released = 0;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            chain.Put(pool.Frame(i));
            Drain(chain, false, released, onCurves);
            largestHeld = std::max(largestHeld, i + 1 - released);
        }
        chain.Flush();
        Drain(chain, true, released, onCurves);
        if (largestHeld + 1000 > POOL)
        {
            state.SkipWithError("the frames held outgrew the pool");
            break;
        }
        planCalls = builder->plan;
        levelCalls = builder->level;
        curveFrames = onCurves;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}

void BM_MeanCalculatorExperiment(benchmark::State& state)
{
    UseWayOnce();
    FramePool pool;
    for (auto _ : state)
    {
        VMeanCalculatorExperiment calculator;
        size_t released = 0, onCurves = 0;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            calculator.Put(pool.Frame(i));
            Drain(calculator, false, released, onCurves);
        }
        calculator.Flush();
        Drain(calculator, true, released, onCurves);
        benchmark::DoNotOptimize(released);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}
} // namespace

BENCHMARK(BM_CurveElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double curves = reporter.rates["BM_CurveElements"];
    const double means = reporter.rates["BM_MeanCalculatorExperiment"];
    if (curves > 0 && means > 0)
    {
        const bool met = curves >= means;
        std::printf("us per frame: curve detectors and zero-line creator %.3f, "
                    "VMeanCalculatorExperiment %.3f (%.2f x, target <= 1); largest number of "
                    "frames held %zu; %zu frames on curves, %zu plan and %zu level zero-line "
                    "calls; target %s\n",
                    1e6 / curves, 1e6 / means, means / curves, largestHeld, curveFrames,
                    planCalls, levelCalls, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
