// Points per second through the wave chain of the distortion, pit and
// alignment detectors (constant filter, extremum search, wave search, wave
// filter) on a noisy signal sampled every 0.25 m, against the same points
// through a chain of four pass-through stages. The fastest ride gives about
// 280 frames per second per channel; the chain must keep far ahead of that.
#include "baselib/wave.h"

#include "rate_reporter.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// At 0.25 m per point this is 100 km of signal (400000 * 0.25 = 100000 m), all of it processed in
// each iteration of both benchmarks.
constexpr size_t kPoints = 400000;

const std::vector<VPoint>& Signal()
{
    // Built once, on the first call, from a fixed seed, so both benchmarks read identical points.
    // Both call this before their timed loop, which keeps the generation out of the measurement.
    static const std::vector<VPoint> points = []
    {
        std::mt19937_64 rng(7);
        std::normal_distribution<double> noise(0, 0.5);
        std::vector<VPoint> out;
        out.reserve(kPoints);
        for (size_t i = 0; i < kPoints; ++i)
        {
            double c = 0.25 * double(i);
            double v = 6 * std::sin(c / 7) + 3 * std::sin(c / 2.3) + noise(rng);
            // Values come in tenths of a millimetre, so short flat steps occur.
            out.emplace_back(c, std::round(v * 10) / 10);
        }
        return out;
    }();
    return points;
}

// With drain false, stops as soon as the source no longer reports Ready; with drain true, goes on
// until it is Empty, so items it was still holding back move on too. Each item is handed over
// before Pop removes it.
template <class From, class To> void Move(From& from, To& to, bool drain)
{
    while (drain ? !from.Empty() : from.Ready())
    {
        to.Put(from.Front());
        from.Pop();
    }
}

void BM_WavePipeline(benchmark::State& state)
{
    const auto& in = Signal();
    size_t waves = 0;
    for (auto _ : state)
    {
        // New stages for each iteration, so nothing held from the end of one pass reaches the
        // next.
        VConstantFilter constant(30, true);
        VFindExtremum extremum(1, 30);
        VFindWave finder(30, 0, VFindWave::CheckInRange);
        VWaveFilter filter(1, 6, 6);
        // Runs from the first stage to the last, so that one call can carry an item through the
        // whole chain.
        auto cascade = [&](bool drain)
        {
            Move(constant, extremum, drain);
            Move(extremum, finder, drain);
            Move(finder, filter, drain);
            while (drain ? !filter.Empty() : filter.Ready())
            {
                benchmark::DoNotOptimize(filter.Front());
                filter.Pop();
                ++waves;
            }
        };
        for (const auto& p : in)
        {
            constant.Put(p);
            cascade(false);
        }
        // The order matters: each stage is ended only after the one before it has been ended and
        // drained into it, so the last points still reach the wave filter.
        constant.Flush();
        cascade(true);
        extremum.Finish();
        cascade(true);
        finder.Finish();
        cascade(true);
        filter.Finish();
        cascade(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * in.size()));
    // The count runs over all iterations, hence the division to get waves per pass.
    state.counters["waves"] = double(waves) / double(state.iterations());
}
BENCHMARK(BM_WavePipeline)->Unit(benchmark::kMillisecond);

void BM_FourPassThroughStages(benchmark::State& state)
{
    const auto& in = Signal();
    for (auto _ : state)
    {
        VDataChain<VPoint> chain;
        for (int i = 0; i < 4; ++i)
            chain.Add(boost::make_shared<VDummyProcessor<VPoint>>());
        for (const auto& p : in)
        {
            chain.Put(p);
            // Emptied after each Put, as in the wave chain, so output does not pile up.
            while (chain.Ready())
            {
                benchmark::DoNotOptimize(chain.Front());
                chain.Pop();
            }
        }
        chain.Flush();
        while (!chain.Empty())
            chain.Pop();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_FourPassThroughStages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double wave = reporter.rates["BM_WavePipeline"];
    const double pass = reporter.rates["BM_FourPassThroughStages"];
    // Without a positive rate for both benchmarks there is no ratio to judge, and the program
    // returns 0.
    if (wave > 0 && pass > 0)
    {
        // The stricter limit decides: at 50000000 pass-through points/s the wave chain needs
        // 500000, while below 20000000 the fixed 200000 governs.
        bool met = wave >= pass / 100 && wave >= 200000;
        std::printf("wave chain: %.0f points/s; four pass-through stages: %.0f points/s; "
                    "ratio 1/%.1f; target (>= 1/100 and >= 200000 points/s) %s\n",
                    wave, pass, pass / wave, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 0;
}
