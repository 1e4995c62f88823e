// The two mean calculators and the brute-force reference over the same
// stream, in one run: 11,000 frames at 0.25 m steps over the synthetic way
// with high-speed trains, reported in microseconds per frame. Each run of a
// calculator is checked against the reference's outputs (every value within
// 1e-5 relative, every mark equal) and fails when it differs. Targets:
// VMeanCalculatorExperiment at most a fifth of the reference's time,
// VMeanCalculator at most 1.5 times it.
#include "bench/rate_reporter.h"
#include "calclib/tests/live/mean_reference.h"

#include "baselib/singleton.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace meanref;

namespace
{
constexpr size_t FRAMES = 11000;

void UseSituationOnce()
{
    static bool done = false;
    if (done)
        return;
    sitfix::Options();
    meanref::UseHighSpeedSituation();
    done = true;
}

const std::vector<VRtParameterPtr>& Stream()
{
    static const std::vector<VRtParameterPtr> frames = []
    {
        StreamSpec spec;
        spec.count = FRAMES;
        spec.start = 100;
        spec.jump = 0.25;
        spec.standstillPermille = 0;
        return RandomStream(spec);
    }();
    return frames;
}

const std::vector<VRtParameterPtr>& Expected(Rule rule)
{
    static const std::vector<VRtParameterPtr> cut = Reference(Rule::CUT, Stream());
    static const std::vector<VRtParameterPtr> symmetric = Reference(Rule::SYMMETRIC, Stream());
    return rule == Rule::CUT ? cut : symmetric;
}

template <class Run> void Measure(benchmark::State& state, Rule rule, Run run)
{
    UseSituationOnce();
    Expected(rule);
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto frames = Clone(Stream());
        state.ResumeTiming();
        const auto out = run(frames);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        const std::string mismatch = FirstMismatch(out, Expected(rule));
        state.ResumeTiming();
        if (!mismatch.empty())
        {
            state.SkipWithError(mismatch.c_str());
            break;
        }
    }
    // Frames per second; the summary line gives microseconds per frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}

template <Rule rule> void BM_Reference(benchmark::State& state)
{
    Measure(state, rule,
            [](const std::vector<VRtParameterPtr>& frames)
            {
                VMeanReference r(rule);
                for (const VRtParameterPtr& f : frames)
                    r.Put(f);
                r.Flush();
                return r.released;
            });
}

void BM_MeanCalculator(benchmark::State& state)
{
    Measure(state, Rule::CUT,
            [](const std::vector<VRtParameterPtr>& frames)
            {
                VMeanCalculator c;
                return RunThrough(c, frames);
            });
}

void BM_MeanCalculatorExperiment(benchmark::State& state)
{
    Measure(state, Rule::SYMMETRIC,
            [](const std::vector<VRtParameterPtr>& frames)
            {
                VMeanCalculatorExperiment c;
                return RunThrough(c, frames);
            });
}
} // namespace

BENCHMARK(BM_Reference<Rule::CUT>)->Name("BM_ReferenceCut")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference<Rule::SYMMETRIC>)
    ->Name("BM_ReferenceSymmetric")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanCalculatorExperiment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each calculator against the reference of its own window rules.
    const double cut = reporter.rates["BM_ReferenceCut"];
    const double symmetric = reporter.rates["BM_ReferenceSymmetric"];
    const double plain = reporter.rates["BM_MeanCalculator"];
    const double experiment = reporter.rates["BM_MeanCalculatorExperiment"];
    if (cut > 0 && symmetric > 0 && plain > 0 && experiment > 0)
    {
        const double us = 1e6;
        const bool met = plain * 1.5 >= cut && experiment >= 5 * symmetric;
        std::printf("us per frame: VMeanCalculator %.3f, its reference %.3f (%.2f x, target "
                    "<= 1.5); VMeanCalculatorExperiment %.3f, its reference %.3f (%.3f x, "
                    "target <= 0.2); targets %s\n",
                    us / plain, us / cut, cut / plain, us / experiment, us / symmetric,
                    symmetric / experiment, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
