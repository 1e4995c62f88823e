// The rail, picket-corruption, profile and acceleration detectors of one
// ride against VMeanCalculatorExperiment over the same frames, in one run:
// 11,000 frames at 0.25 m steps over the synthetic way with high-speed
// trains, with wear, joints every 25 m (fused ones among them), profile
// differences, accelerations and corrupt readings, reported in microseconds
// per frame. Target: the detectors at most 3 times the mean calculator.
#include "bench/rate_reporter.h"
#include "calclib/tests/live/mean_reference.h"

#include "baselib/singleton.h"
#include "calclib/detection/pk_corrupt_detector.h"
#include "calclib/detection/profile_detectors.h"
#include "calclib/detection/wear_detectors.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
// At 0.25 m a step this is 2,750 m of way. Both benchmarks also count it as the items of one
// iteration, so their rates are frames per second and can be divided by each other.
constexpr size_t RAIL_FRAMES = 11000;

// Called by both benchmarks before their timed loops, so either one can run alone under a filter.
// The flag matters because the benchmark library may enter a function several times while it
// settles the iteration count.
void UseRailSituationOnce()
{
    static bool done = false;
    if (done)
        return;
    sitfix::Options();
    meanref::UseHighSpeedSituation();
    done = true;
}

// Sets both corruption flags from one argument, so a frame of this stream cannot have them
// disagree on a channel written here.
void SetReading(VRtFloatChannel& channel, float value, bool corrupt)
{
    channel.value = value;
    channel.corrupt = corrupt;
    channel.handCorrupt = corrupt;
}

// Built on the first call and shared afterwards. The fixed seed makes the readings written here
// repeat from run to run of one build, so two measurements compare the same work.
const std::vector<VRtParameterPtr>& RailStream()
{
    static const std::vector<VRtParameterPtr> frames = []
    {
        meanref::StreamSpec spec;
        spec.count = RAIL_FRAMES;
        spec.start = 100;
        spec.jump = 0.25;
        spec.standstillPermille = 0;
        std::vector<VRtParameterPtr> stream = meanref::RandomStream(spec);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> wear(5.0f, 25.0f);
        std::uniform_real_distribution<float> gap(0.0f, 40.0f);
        std::uniform_real_distribution<float> signal(-1.0f, 1.0f);
        std::uniform_int_distribution<int> permille(0, 999);
        for (size_t i = 0; i < stream.size(); ++i)
        {
            VRtParameter& f = *stream[i];
            // The draw is a whole number from 0 to 999, so "< 10" marks about one wear reading in
            // a hundred as corrupt. The pit channels below use 300, about three in ten.
            SetReading(f.ppr.pprWearIntLeft, wear(random), permille(random) < 10);
            SetReading(f.ppr.pprWearIntRight, wear(random), permille(random) < 10);
            // A joint every 25 m, every fourth one fused; no joint between.
            const bool joint = i % 100 == 0;
            // Frame 0 and frame 400 read 0, frames 100, 200 and 300 read a random gap below 40,
            // and frame 101 reads -1. Both rails get the same reading, so the detectors of either
            // side meet the joints at the same frames.
            const float reading = joint ? (i % 400 == 0 ? 0.0f : gap(random)) : -1.0f;
            SetReading(f.zazorLeft, reading, false);
            SetReading(f.zazorRight, reading, false);
            SetReading(f.tempLeft, 20, false);
            SetReading(f.tempRight, 20, false);
            SetReading(f.profile, 6.0f * signal(random), false);
            SetReading(f.midProfile, 0, false);
            SetReading(f.accelHorizontal, 0.4f * signal(random), false);
            SetReading(f.accelVertical, 0.4f * signal(random), false);
            SetReading(f.accelHorizontalExtra, 60 * signal(random), false);
            SetReading(f.accelVerticalExtra, 60 * signal(random), false);
            SetReading(f.pitLeft, signal(random), permille(random) < 300);
            SetReading(f.pitRight, signal(random), permille(random) < 300);
        }
        return stream;
    }();
    return frames;
}

using VRailDetector = VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>;

// Gives eight detectors from the loop over the sides, three single ones and six for corruption, 17
// in all. They are held through the common base, so the benchmark can drive them in one loop.
std::vector<std::unique_ptr<VRailDetector>> MakeRailDetectors()
{
    std::vector<std::unique_ptr<VRailDetector>> d;
    for (int32_t side : {-1, 1})
    {
        d.push_back(std::make_unique<VZazorOverstepDetector>(side));
        d.push_back(std::make_unique<VZeroZazorOverstepDetector>(side));
        d.push_back(std::make_unique<VWearExpressDetector>(side));
        d.push_back(std::make_unique<VZazorExpressDetector>(side));
    }
    d.push_back(std::make_unique<VWearOverstepDetector>());
    d.push_back(std::make_unique<VProfileOverstepDetector>());
    d.push_back(std::make_unique<VAccelerationOverstepDetector>());
    d.push_back(std::make_unique<VPkCorruptDetector<VWidthExtractor>>(0, 23, 25));
    d.push_back(std::make_unique<VPkCorruptDetector<VPitExtractor>>(-1, 24, 25));
    d.push_back(std::make_unique<VPkCorruptDetector<VPitExtractor>>(1, 25, 25));
    d.push_back(std::make_unique<VPkCorruptDetector<VLevelExtractor>>(0, 28, 25));
    d.push_back(std::make_unique<VPkCorruptDetector<VRichExtractor>>(-1, 26, 25));
    d.push_back(std::make_unique<VPkCorruptDetector<VRichExtractor>>(1, 27, 25));
    return d;
}

void BM_RailDetectors(benchmark::State& state)
{
    UseRailSituationOnce();
    const auto& frames = RailStream();
    size_t records = 0;
    for (auto _ : state)
    {
        // A fresh set for each iteration, so that nothing held from the end of the stream is
        // carried into its start. Their construction is timed too, spread over 11,000 frames.
        auto detectors = MakeRailDetectors();
        for (const VRtParameterPtr& f : frames)
            for (auto& d : detectors)
            {
                // Results are taken out after every frame, so finished records do not pile up
                // during the ride.
                d->Put(f);
                for (; d->Ready(); d->Pop())
                    ++records;
            }
        for (auto& d : detectors)
        {
            // No more frames follow, so the loop now runs until Empty() instead of stopping when
            // Ready() turns false, and the last records are counted too.
            d->Flush();
            for (; !d->Empty(); d->Pop())
                ++records;
        }
    }
    // A run without a single record would give a speed that says nothing about finding oversteps,
    // so it is turned into an error.
    if (records == 0)
        state.SkipWithError("the detectors found nothing: the stream does not exercise them");
    // The sum covers all iterations, so the division gives the records of one pass.
    state.counters["records"] =
        static_cast<double>(records) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(RAIL_FRAMES));
}

void BM_MeanCalculatorExperiment(benchmark::State& state)
{
    UseRailSituationOnce();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Copied with the clock stopped, so the cost of cloning stays out of the calculator's
        // time.
        const auto frames = meanref::Clone(RailStream());
        state.ResumeTiming();
        VMeanCalculatorExperiment c;
        const auto out = meanref::RunThrough(c, frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(RAIL_FRAMES));
}
} // namespace

BENCHMARK(BM_RailDetectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark left out by a filter leaves its rate at 0. The comparison is then skipped and
    // the exit code is 1, as for a missed target.
    const double rail = reporter.rates["BM_RailDetectors"];
    const double mean = reporter.rates["BM_MeanCalculatorExperiment"];
    if (rail > 0 && mean > 0)
    {
        const double us = 1e6;
        // Rates are the inverse of times, so the test is turned round: 2 million frames/s against
        // 5 million is 0.5 us against 0.2 us, a ratio of 2.5, and 6 >= 5 passes.
        const bool met = rail * 3 >= mean;
        std::printf("us per frame: rail detectors %.3f, VMeanCalculatorExperiment %.3f (%.2f x, "
                    "target <= 3); target %s\n",
                    us / rail, us / mean, mean / rail, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
