// The gauge detectors of each instruction ("ЦДИ-436/р": widening, narrowing
// and taper by episodes; "ЦП-617": run by run), each set with the two express
// width detectors, against VMeanCalculatorExperiment over the same frames in
// the same run: 400,000 frames at 0.25 m (100 km of the synthetic 300-km way,
// its speeds and switches). Every 200 m the width carries a degree-2 and a
// degree-3 widening, a short degree-4 piece, a narrowing, a step that tapers
// and a widening beyond the express threshold, so that every detector finds
// and builds records. Frames come from a pool refilled as the stream walks
// on (the same cost for all runs). Target: each gauge set takes at most 4
// times the mean calculator's time per frame.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "baselib/data_chain.h"
#include "baselib/singleton.h"
#include "calclib/detection/gauge_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr size_t FRAMES = 400000;
constexpr size_t POOL = 32768;
constexpr double STEP = 0.25;

// The width offset from 1520 mm at x.
float WidthOffset(double x)
{
    const double t = std::fmod(x, 200.0);
    if (t >= 10 && t < 18)
        return 15; // degree 2 under "ЦДИ-436/р", 3 under "ЦП-617"
    if (t >= 18 && t < 19)
        return 18;
    if (t >= 40 && t < 40.5)
        return 22;
    if (t >= 60 && t < 66)
        return -7;
    if (t >= 100 && t < 130)
        return 8; // a step up and, 30 m on, down: two tapers
    if (t >= 150 && t < 153)
        return 30; // express
    return 0;
}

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
        const float w = 1520 + WidthOffset(x);
        f->absCoord = x;
        f->speed = 60;
        f->curveSide = 0;
        f->marks.clear();
        f->meansDone = false;
        for (VRtFloatChannel* ch : {&f->width, &f->widthFront, &f->widthBack})
            ch->Set(w, false);
        return f;
    }

private:
    std::vector<VRtParameterPtr> frames;
};

void UseWay(const wchar_t* instruction)
{
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetValue(L"INSTRUCTION", instruction);
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    static bool situationDone = false;
    if (situationDone)
        return;
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(MakeSyntheticAprinfo());
    situation.SetInitialized();
    situationDone = true;
}

using VGaugeDetector = VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>;

size_t Drain(VGaugeDetector& d, bool all)
{
    size_t n = 0;
    while (all ? !d.Empty() : d.Ready())
    {
        benchmark::DoNotOptimize(d.Front()->value);
        d.Pop();
        ++n;
    }
    return n;
}

size_t records436 = 0;
size_t records617 = 0;

template <bool I436> void BM_GaugeDetectors(benchmark::State& state)
{
    UseWay(I436 ? L"ЦДИ-436/р" : L"ЦП-617");
    FramePool pool;
    for (auto _ : state)
    {
        std::vector<boost::shared_ptr<VGaugeDetector>> set;
        if (I436)
        {
            set.push_back(boost::make_shared<VWidenOverstepDetector436>());
            set.push_back(boost::make_shared<VNarrowOverstepDetector436>());
            set.push_back(boost::make_shared<VOtvodWidthOverstepDetector436>());
        }
        else
        {
            set.push_back(boost::make_shared<VWidenOverstepDetector>());
            set.push_back(boost::make_shared<VNarrowOverstepDetector>());
            set.push_back(boost::make_shared<VOtvodWidthOverstepDetector>());
        }
        set.push_back(boost::make_shared<VWidenExpressDetector>(MakeWidenExpressCondition()));
        set.push_back(boost::make_shared<VNarrowExpressDetector>(MakeNarrowExpressCondition()));
        size_t records = 0;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            const VRtParameterPtr& f = pool.Frame(i);
            for (const auto& d : set)
            {
                d->Put(f);
                records += Drain(*d, false);
            }
        }
        for (const auto& d : set)
        {
            d->Flush();
            records += Drain(*d, true);
        }
        (I436 ? records436 : records617) = records;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}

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
            while (calculator.Ready())
            {
                calculator.Pop();
                ++released;
            }
        }
        calculator.Flush();
        while (!calculator.Empty())
        {
            calculator.Pop();
            ++released;
        }
        benchmark::DoNotOptimize(released);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}
} // namespace

BENCHMARK(BM_GaugeDetectors<true>)->Name("BM_GaugeDetectors436")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaugeDetectors<false>)->Name("BM_GaugeDetectors617")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double g436 = reporter.rates["BM_GaugeDetectors436"];
    const double g617 = reporter.rates["BM_GaugeDetectors617"];
    const double means = reporter.rates["BM_MeanCalculatorExperiment"];
    if (g436 > 0 && g617 > 0 && means > 0)
    {
        const bool met = 4 * g436 >= means && 4 * g617 >= means;
        std::printf("us per frame: gauge detectors \"ЦДИ-436/р\" %.3f (%.2f x, %zu records), "
                    "\"ЦП-617\" %.3f (%.2f x, %zu records), VMeanCalculatorExperiment %.3f; "
                    "target <= 4 x: %s\n",
                    1e6 / g436, means / g436, records436, 1e6 / g617, means / g617, records617,
                    1e6 / means, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
