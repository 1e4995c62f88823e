// The four pit and alignment detectors (left and right pits, left and right
// alignment) alone, against VMeanCalculatorExperiment over the same frames in
// the same run: 400,000 frames at 0.25 m (100 km of the synthetic 300-km way,
// under "ЦДИ-436/р"). Every signal carries small irregularities of 5 to 30 m
// (about a millimetre from crest to trough) in tenths of a millimetre; the
// pit signals also a dip of 4 to 12 m every 150 m, 8 to 30 mm deep, the
// alignment signals a slow sway and a bend of 10 to 30 m every 400 m, 10 to
// 40 mm high, so that records of every degree are built and graded. Frames come from a pool that is
// refilled as the stream walks on (the same cost for both runs). Target: the detectors take at most
// 3 times the mean calculator's time per frame.
//
// BM_ChainFrames: the same four detectors over the 100-km ride of the
// whole-chain benchmark (its frames, under each instruction), fed with the
// mean calculator's output as in a ride; the thread's CPU time of each km for
// the calculator and for the detectors, the least over the repetitions. Same
// target.
#include "bench/detection_chain_frames.h"
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"
#include "bench/wave_stream_kit.h"

#include "baselib/singleton.h"
#include "calclib/detection/alignment_detectors.h"
#include "calclib/detection/pit_detectors.h"
#include "calclib/live/getters.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr size_t FRAMES = 400000;
using namespace wavestream;

// The channels of frame f at x.
void FillFrame(VRtParameter& f, double x)
{
    const auto pit = [&](double phase, double offset)
    { return Tenths(-Bump(x, 150, offset, 4, 8, 8, 22) + Ripple(x, phase)); };
    const auto rich = [&](double phase, double offset) {
        return Tenths(6 * std::sin(x / 97) + Bump(x, 400, offset, 10, 20, 10, 30) +
                      Ripple(x, phase));
    };
    f.pitLeft.Set(pit(0.1, 20), false);
    f.pitRight.Set(pit(0.7, 95), false);
    f.richLeft.Set(rich(1.3, 50), false);
    f.richRight.Set(rich(2.1, 250), false);
    for (VRtFloatChannel* ch :
         {&f.level, &f.midLevel, &f.width, &f.midRichLeft, &f.midRichRight, &f.curv, &f.midCurv})
        ch->Set(Tenths(Ripple(x, 0.4)), false);
}

// The pool of frames the benchmarks walk.
class FramePool : public VFramePool<void (*)(VRtParameter&, double)>
{
public:
    FramePool() : VFramePool(&FillFrame) {}
};

void UseWayOnce()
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
    // As the geometry set does before it builds its members.
    LoadDetectTables();
    done = true;
}

size_t recordCount = 0;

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

void BM_PitAndAlignmentDetectors(benchmark::State& state)
{
    UseWayOnce();
    FramePool pool;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<VWaveOverstepDetector>> detectors;
        detectors.push_back(std::make_unique<VPitOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VPitOverstepDetector>(1));
        detectors.push_back(std::make_unique<VRichOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VRichOverstepDetector>(1));
        size_t records = 0;
        for (size_t i = 0; i < FRAMES; ++i)
        {
            const VRtParameterPtr& frame = pool.Frame(i);
            for (auto& d : detectors)
            {
                d->Put(frame);
                records += Drain(*d, false);
            }
        }
        for (auto& d : detectors)
        {
            d->Finish();
            records += Drain(*d, true);
        }
        recordCount = records;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
    state.counters["records"] = double(recordCount);
}

void BM_MeanCalculatorExperiment(benchmark::State& state)
{
    UseWayOnce();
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

// The four detectors as the geometry set holds them, fed one frame and
// drained.
class VFourDetectors
{
public:
    VFourDetectors()
    {
        detectors.push_back(std::make_unique<VPitOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VPitOverstepDetector>(1));
        detectors.push_back(std::make_unique<VRichOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VRichOverstepDetector>(1));
    }
    void Put(const VRtParameterPtr& frame)
    {
        for (auto& d : detectors)
        {
            d->Put(frame);
            records += Drain(*d, false);
        }
    }
    void Finish()
    {
        for (auto& d : detectors)
        {
            d->Finish();
            records += Drain(*d, true);
        }
    }

    size_t records = 0;

private:
    std::vector<std::unique_ptr<VWaveOverstepDetector>> detectors;
};

// Per instruction: the least CPU seconds per frame of the detectors and of
// the calculator over the repetitions, and the records of the last ride.
std::map<int64_t, double> chainFramesDetectors;
std::map<int64_t, double> chainFramesMeans;
std::map<int64_t, size_t> chainFramesRecords;

void BM_ChainFrames(benchmark::State& state)
{
    UseWayOnce();
    const int64_t instruction = state.range(0);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    const std::wstring before = options.GetOption(L"INSTRUCTION")->GetValue();
    options.SetValue(L"INSTRUCTION", DCB_INSTRUCTIONS[instruction]);
    for (auto _ : state)
    {
        VFourDetectors detectors;
        const VDcbRun run = DcbReplayThroughMean(
            [&](const VRtParameterPtr& f) { detectors.Put(f); }, [&] { detectors.Finish(); });
        const double meanSeconds = run.meanSeconds, detectorSeconds = run.detectorSeconds;
        const size_t frames = run.frames;

        state.SetIterationTime(detectorSeconds);
        const double n = static_cast<double>(frames);
        state.counters["detectors_us_per_frame"] = detectorSeconds / n * 1e6;
        state.counters["mean_us_per_frame"] = meanSeconds / n * 1e6;
        state.counters["ratio"] = detectorSeconds / meanSeconds;
        state.counters["records"] = static_cast<double>(detectors.records);
        DcbKeepLeast(chainFramesDetectors, instruction, detectorSeconds / n);
        DcbKeepLeast(chainFramesMeans, instruction, meanSeconds / n);
        chainFramesRecords[instruction] = detectors.records;
    }
    options.SetValue(L"INSTRUCTION", before);
}

// The least work any wave search over these frames must do: read the four
// points of each frame, find the turning points of each signal and look at
// every opposite turning point of the last 30 m (the alignment pairs them all,
// and each such pair is a wave the later stages must at least see). No
// allocation, no wave built. Its time bounds from below what the detectors
// can reach on white-noise frames.
class VTurningPairsFloor
{
public:
    VTurningPairsFloor()
        : getters{VPointGetter(GetFramePit(-1)), VPointGetter(GetFramePit(1)),
                  VPointGetter(GetFrameRich(-1)), VPointGetter(GetFrameRich(1))}
    {
    }
    void Put(const VRtParameterPtr& frame)
    {
        for (size_t i = 0; i < signals.size(); ++i)
            signals[i].Put(getters[i](*frame), pairs);
    }

    uint64_t pairs = 0;

private:
    using VPointGetter = std::function<VPoint(const VRtParameter&)>;
    struct Signal
    {
        struct Turn
        {
            double x, v;
            int32_t kind;
        };
        std::array<Turn, 1024> ring{};
        size_t head = 0, count = 0;
        VPoint last{};
        int32_t slope = 0;
        bool started = false;

        void Put(const VPoint& p, uint64_t& pairs)
        {
            if (p.corrupt)
                return;
            if (!started)
            {
                last = p;
                started = true;
                return;
            }
            const int32_t s = p.value > last.value ? 1 : p.value < last.value ? -1 : 0;
            if (s != 0 && slope != 0 && s != slope)
                Turn(last, slope > 0 ? 1 : -1, pairs);
            if (s != 0)
                slope = s;
            last = p;
        }
        void Turn(const VPoint& p, int32_t kind, uint64_t& pairs)
        {
            while (count > 0 && std::fabs(p.coordinate - ring[head].x) > 30)
            {
                head = (head + 1) % ring.size();
                --count;
            }
            for (size_t k = 0; k < count; ++k)
            {
                const struct Turn& t = ring[(head + k) % ring.size()];
                if (t.kind != kind && (kind > 0 ? p.value > t.v : p.value < t.v))
                    ++pairs;
            }
            if (count == ring.size())
            {
                head = (head + 1) % ring.size();
                --count;
            }
            ring[(head + count) % ring.size()] = {p.coordinate, p.value, kind};
            ++count;
        }
    };
    std::array<VPointGetter, 4> getters;
    std::array<Signal, 4> signals;
};

std::map<int64_t, double> floorSeconds;

void BM_ChainFramesFloor(benchmark::State& state)
{
    UseWayOnce();
    const int64_t instruction = state.range(0);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    const std::wstring before = options.GetOption(L"INSTRUCTION")->GetValue();
    options.SetValue(L"INSTRUCTION", DCB_INSTRUCTIONS[instruction]);
    for (auto _ : state)
    {
        VTurningPairsFloor floor;
        const VDcbRun run =
            DcbReplayThroughMean([&](const VRtParameterPtr& f) { floor.Put(f); }, [] {});
        state.SetIterationTime(run.detectorSeconds);
        const double n = static_cast<double>(run.frames);
        state.counters["floor_us_per_frame"] = run.detectorSeconds / n * 1e6;
        state.counters["mean_us_per_frame"] = run.meanSeconds / n * 1e6;
        state.counters["ratio"] = run.detectorSeconds / run.meanSeconds;
        state.counters["pairs"] = static_cast<double>(floor.pairs);
        DcbKeepLeast(floorSeconds, instruction, run.detectorSeconds / n);
        DcbKeepLeast(chainFramesMeans, instruction, run.meanSeconds / n);
    }
    options.SetValue(L"INSTRUCTION", before);
}
} // namespace

BENCHMARK(BM_PitAndAlignmentDetectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainFrames)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainFramesFloor)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool met = true;
    bool measured = false;
    const double detectors = reporter.rates["BM_PitAndAlignmentDetectors"];
    const double means = reporter.rates["BM_MeanCalculatorExperiment"];
    if (detectors > 0 && means > 0)
    {
        measured = true;
        met = means / detectors <= 3;
        std::printf("us per frame: pit and alignment detectors %.3f, VMeanCalculatorExperiment "
                    "%.3f (%.2f x, target <= 3); %zu records; target %s\n",
                    1e6 / detectors, 1e6 / means, means / detectors, recordCount,
                    met ? "met" : "NOT met");
    }
    for (const auto& [instruction, seconds] : chainFramesDetectors)
    {
        measured = true;
        const double mean = chainFramesMeans[instruction];
        const bool ok = seconds / mean <= 3;
        met = met && ok;
        std::printf("whole-chain frames, %s: pit and alignment detectors %.3f us per frame, "
                    "VMeanCalculatorExperiment %.3f (%.2f x, target <= 3); %zu records; target "
                    "%s\n",
                    instruction == 0 ? "ЦДИ-436/р" : "ЦП-617", seconds * 1e6, mean * 1e6,
                    seconds / mean, chainFramesRecords[instruction], ok ? "met" : "NOT met");
    }
    // The floor is reported, never judged: it shows how near the target lies
    // to what these frames allow at all.
    for (const auto& [instruction, seconds] : floorSeconds)
        std::printf(
            "whole-chain frames, %s: floor (turning points and their 30 m pairs only) %.3f us "
            "per frame, %.2f x VMeanCalculatorExperiment\n",
            instruction == 0 ? "ЦДИ-436/р" : "ЦП-617", seconds * 1e6,
            seconds / chainFramesMeans[instruction]);
    std::printf("targets %s\n", measured && met ? "met" : "NOT met");
    return measured && met ? 0 : 1;
}
