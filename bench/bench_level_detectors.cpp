// The twist and level detectors alone, against VMeanCalculatorExperiment over
// the same frames in the same run: 400,000 frames at 0.25 m (100 km of the
// synthetic 300-km way). The level carries small irregularities of 5 to 30 m
// in tenths of a millimetre, a level deviation of 20 to 60 m every 200 m (12
// to 32 mm) and a dip of 4 to 12 m every 200 m between them (8 to 22 mm), so
// that twists and level records of every degree are built. The members are
// those of the geometry set: under "ЦДИ-436/р" the twist detector, the
// episode level detector and level 75; under "ЦП-617" the level analyser.
// They are flushed every 1000 m, as the set does at km boundaries. Target:
// at most 3 times the mean calculator's time per frame.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"
#include "bench/wave_stream_kit.h"

#include "baselib/singleton.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/level_detectors.h"
#include "calclib/detection/twist_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr size_t FRAMES = 400000;
constexpr double FLUSH_EVERY = 1000.0;

using namespace wavestream;

// The channels of frame f at x.
void FillFrame(VRtParameter& f, double x)
{
    const float level = Tenths(Bump(x, 200, 30, 20, 40, 12, 20) - Bump(x, 200, 130, 4, 8, 8, 14) +
                               Ripple(x, 0.4));
    f.level.Set(level, false);
    f.anpLevel.Set(level, false);
    for (VRtFloatChannel* ch : {&f.midLevel, &f.width, &f.midRichLeft, &f.midRichRight, &f.curv,
                                &f.midCurv, &f.pitLeft, &f.pitRight, &f.richLeft, &f.richRight})
        ch->Set(Tenths(Ripple(x, 0.7)), false);
}

// The pool of frames the benchmarks walk.
class FramePool : public VFramePool<void (*)(VRtParameter&, double)>
{
public:
    FramePool() : VFramePool(&FillFrame) {}
};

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
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(MakeSyntheticAprinfo());
    situation.SetInitialized();
    LoadDetectTables();
    done = true;
}

size_t recordCount[2] = {0, 0};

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

using VMember = VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>;

void BM_LevelDetectors(benchmark::State& state)
{
    const bool instruction436p = state.range(0) == 0;
    UseWay(instruction436p ? L"ЦДИ-436/р" : L"ЦП-617");
    FramePool pool;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<VMember>> members;
        if (instruction436p)
        {
            members.push_back(std::make_unique<VDistortionOverstepDetector>());
            members.push_back(std::make_unique<VLevelOverstepDetector436>());
            members.push_back(std::make_unique<VLevel75OverstepDetector>());
        }
        else
            members.push_back(std::make_unique<VLevelAnalyser>());
        size_t records = 0;
        double nextFlush = FIRST + FLUSH_EVERY;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            const VRtParameterPtr& frame = pool.Frame(i);
            if (frame->absCoord >= nextFlush)
            {
                nextFlush += FLUSH_EVERY;
                for (auto& m : members)
                {
                    m->Flush();
                    records += Drain(*m, true);
                }
            }
            for (auto& m : members)
            {
                m->Put(frame);
                records += Drain(*m, false);
            }
        }
        for (auto& m : members)
        {
            m->Finish();
            m->Flush();
            records += Drain(*m, true);
        }
        recordCount[instruction436p ? 0 : 1] = records;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
    state.counters["records"] = double(recordCount[instruction436p ? 0 : 1]);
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
            released += Drain(calculator, false);
        }
        calculator.Flush();
        released += Drain(calculator, true);
        benchmark::DoNotOptimize(released);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}
} // namespace

BENCHMARK(BM_LevelDetectors)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double means = reporter.rates["BM_MeanCalculatorExperiment"];
    bool met = means > 0;
    const char* const names[] = {"BM_LevelDetectors/0", "BM_LevelDetectors/1"};
    const char* const labels[] = {"ЦДИ-436/р", "ЦП-617"};
    for (int k = 0; k < 2; ++k)
    {
        const double rate = reporter.rates[names[k]];
        if (rate <= 0 || means <= 0)
        {
            met = false;
            continue;
        }
        const bool ok = means / rate <= 3;
        met = met && ok;
        std::printf("us per frame: level detectors (%s) %.3f, VMeanCalculatorExperiment %.3f "
                    "(%.2f x, target <= 3); %zu records\n",
                    labels[k], 1e6 / rate, 1e6 / means, means / rate, recordCount[k]);
    }
    std::printf("target %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
