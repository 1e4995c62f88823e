// The symmetric alignment recalculation over a synthetic 20-km ride at
// 0.25 m (straights and curves of 600 to 2,000 m with 60 m transitions, the
// rails' asymmetric versines from the geometry with 0.3 mm of noise), against
// one recalculation of a full buffer (the span just below the recalculation
// threshold, 209.6 m with the defaults) timed alone on eight buffers cut from
// the same ride. Target: the ride at most 1.5 times its recalculations times
// one recalculation. The frame rate is printed beside the 280 frames/s of
// 250 km/h. Each figure is the least CPU time per iteration over the
// repetitions.
#include "bench/ms_reporter.h"

#include "calclib/calc/rich_calculator.h"
#include "calclib/options/debug_values.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double RcStep = 0.25;
constexpr double RcLength = 20000.0;
constexpr size_t RcBuffers = 8;

// Curvature (50000 / radius) along the ride: a curve every 1,000 m, 400 m
// long with 60 m transitions, the radius cycling from 600 to 2,000 m, sides
// alternating.
double RcCurvature(double x)
{
    const int64_t i = static_cast<int64_t>(x / 1000.0);
    const double d = x - static_cast<double>(i) * 1000.0 - 300.0;
    if (d < 0 || d >= 400)
        return 0;
    const double radius = 600.0 + 200.0 * static_cast<double>(i % 8);
    const double ramp = d < 60 ? d / 60 : d > 340 ? (400 - d) / 60 : 1.0;
    return (i % 2 == 0 ? 1.0 : -1.0) * ramp * 50000.0 / radius;
}

struct RcRide
{
    RcRide()
    {
        VRichCalculator probe;
        const double arms = probe.GetFrontArm() * probe.GetBackArm() / 100.0;
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> noise(-0.3, 0.3);
        for (size_t i = 0; static_cast<double>(i) * RcStep <= RcLength; ++i)
        {
            const double x = 1000.0 + static_cast<double>(i) * RcStep;
            const double curv = RcCurvature(x - 1000.0);
            auto f = boost::make_shared<VRtParameter>();
            f->absCoord = x;
            f->speed = 250;
            f->curv.Set(static_cast<float>(curv), false);
            frames.push_back(f);
            // The right rail curves the other way.
            left.push_back(static_cast<float>(curv * arms + noise(rng)));
            right.push_back(static_cast<float>(-curv * arms + noise(rng)));
        }
    }

    // The calculator writes its results into the frames: every run starts
    // from the measured values.
    void Reset(size_t i) const
    {
        frames[i]->richLeft.Set(left[i], false);
        frames[i]->richRight.Set(right[i], false);
    }

    std::vector<VRtParameterPtr> frames;
    std::vector<float> left;
    std::vector<float> right;
};

const RcRide& RcRideOnce()
{
    static const RcRide ride;
    return ride;
}

void BM_RichRide(benchmark::State& state)
{
    const RcRide& ride = RcRideOnce();
    uint64_t recalculations = 0;
    size_t released = 0;
    for (auto _ : state)
    {
        VRichCalculator calc;
        released = 0;
        for (size_t i = 0; i < ride.frames.size(); ++i)
        {
            ride.Reset(i);
            calc.Put(ride.frames[i]);
            for (; !calc.Empty(); calc.Pop())
                ++released;
        }
        calc.Flush();
        for (; !calc.Empty(); calc.Pop())
            ++released;
        recalculations = calc.GetRecalculations();
    }
    if (released != ride.frames.size())
        state.SkipWithError("frames lost");
    state.counters["recalculations"] = static_cast<double>(recalculations);
    state.counters["frames"] = static_cast<double>(ride.frames.size());
}

// Calculators holding a full buffer each (one frame short of the
// recalculation), cut from eight places of the ride.
std::vector<std::unique_ptr<VRichCalculator>> RcFullBuffers(const RcRide& ride)
{
    std::vector<std::unique_ptr<VRichCalculator>> buffers;
    const size_t n = ride.frames.size();
    for (size_t b = 0; b < RcBuffers; ++b)
    {
        auto calc = std::make_unique<VRichCalculator>();
        const double limit = 4 * calc->GetEdge() + RICH_CALC_BUFFER::Instance().value;
        const size_t from = b * (n - 2000) / RcBuffers;
        for (size_t i = from; i < n; ++i)
        {
            if (ride.frames[i]->absCoord - ride.frames[from]->absCoord > limit)
                break;
            ride.Reset(i);
            calc->Put(ride.frames[i]);
        }
        buffers.push_back(std::move(calc));
    }
    return buffers;
}

void BM_RichRecalculation(benchmark::State& state)
{
    const RcRide& ride = RcRideOnce();
    auto buffers = RcFullBuffers(ride);
    double span = 0;
    for (const auto& calc : buffers)
    {
        if (calc->GetRecalculations() != 0 || !calc->Empty())
        {
            state.SkipWithError("buffer recalculated while filling");
            return;
        }
        const auto& in = calc->GetInput();
        span += in.back().frame->absCoord - in.front().frame->absCoord;
    }
    for (auto _ : state)
        for (const auto& calc : buffers)
        {
            calc->Initialise();
            calc->Relax();
            calc->ComputeResults();
        }
    state.counters["buffers"] = static_cast<double>(buffers.size());
    state.counters["span"] = span / static_cast<double>(buffers.size());
}
} // namespace

BENCHMARK(BM_RichRecalculation)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichRide)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ride = reporter.leastCpu["BM_RichRide"];
    const double all = reporter.leastCpu["BM_RichRecalculation"];
    const double buffers = reporter.ms["BM_RichRecalculation:buffers"];
    const double recalculations = reporter.ms["BM_RichRide:recalculations"];
    const double frames = reporter.ms["BM_RichRide:frames"];
    if (ride <= 0 || all <= 0 || buffers <= 0 || recalculations <= 0)
    {
        std::printf("not measured\n");
        return 1;
    }
    const double one = all / buffers;
    const double ratio = ride / (recalculations * one);
    const bool met = ratio <= 1.5;
    std::printf("one recalculation of a %.1f m buffer %.3f ms; the ride %.1f ms with %.0f "
                "recalculations: %.2f x (target <= 1.5) %s\n",
                reporter.ms["BM_RichRecalculation:span"], one, ride, recalculations, ratio,
                met ? "met" : "NOT met");
    std::printf("%.0f frames/s (250 km/h at 0.25 m: 280 frames/s)\n", frames / (ride / 1000.0));
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
