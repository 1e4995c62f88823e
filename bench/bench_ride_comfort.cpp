// The comfort indicator for discrete events (COMFORT_INDICATOR_DISCRETE) over
// 200,000 and 1,000,000 frames 0.25 m apart at speeds swinging between 0 and
// 250 km/h (windows up to 556 frames), against a plain 10 m moving sum over
// the same integral acceleration; and the rails of one rail line from 4,000
// rail lengths and 8,000 gaps. Targets: the indicator at most 20 times the
// moving sum, 1,000,000 frames at most 5.5 times 200,000; the rails well
// under the moving sum of 1,000,000 frames (at most a fifth). Each figure is
// the least CPU time per iteration over the repetitions.
#include "bench/ms_reporter.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/ride_comfort.h"
#include "calclib/dataset/series_data.h"
#include "calclib/oversteps/track_object_lists.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace
{
// At this step 200,000 frames cover 50 km and 1,000,000 cover 250 km, so both sizes pass through
// whole 20-km speed swings.
constexpr double RcStep = 0.25;

// Input arrays and one result array of equal length, indexed by frame. The benchmarks share `out`,
// and each run overwrites it.
struct RcRide
{
    explicit RcRide(uint64_t n)
    {
        coords.Create(n, 0, 0.0);
        usk.Create(n, 0, 0.0f);
        speed.Create(n, 0, 0.0f);
        out.Create(n, 0, 0.0f);
        // The fixed seed gives the same noise on every run, so figures from separate runs compare
        // the same input.
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.3f);
        for (uint64_t i = 0; i < n; ++i)
        {
            // Multiples of 0.25 are exact in a double, so the window comparisons in
            // BM_MovingSum10m have no rounding at their edges.
            const double x = 1000.0 + RcStep * static_cast<double>(i);
            coords.GetValues()[i] = x;
            usk.GetValues()[i] = 1.0f + std::fabs(noise(random));
            // 0 .. 250 km/h over every 20 km.
            speed.GetValues()[i] =
                static_cast<float>(125.0 - 125.0 * std::cos(x / 20000.0 * 2 * M_PI));
        }
    }

    VAbsCoordData coords;
    VParameter usk;
    VParameter speed;
    VParameter out;
};

// Both rides are built at the first call, whichever size is asked for, and kept until exit. Any n
// other than 200,000 gives the large ride, so a new size needs its own object here.
RcRide& RcRideOf(uint64_t n)
{
    static RcRide small(200000);
    static RcRide large(1000000);
    return n == 200000 ? small : large;
}

void BM_MovingSum10m(benchmark::State& state)
{
    RcRide& ride = RcRideOf(static_cast<uint64_t>(state.range(0)));
    const std::vector<double>& x = ride.coords.GetValues();
    const std::vector<float>& v = ride.usk.GetValues();
    std::vector<float>& out = ride.out.GetValues();
    for (auto _ : state)
    {
        // The window is closed at both ends: away from the ends of the ride it holds 41 frames, 20
        // on each side and the frame itself. Each frame is added once and subtracted at most once,
        // so the cost grows linearly with n.
        double sum = 0;
        uint64_t a = 0, b = 0;
        for (uint64_t i = 0; i < x.size(); ++i)
        {
            while (b < x.size() && x[b] <= x[i] + 5)
                sum += v[b++];
            // Needs no bound check: a stops at i at the latest, since x[i] is not below x[i] - 5.
            while (x[a] < x[i] - 5)
                sum -= v[a++];
            out[i] = static_cast<float>(sum);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ComfortIndicator(benchmark::State& state)
{
    RcRide& ride = RcRideOf(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state)
    {
        // Inside the timed loop, so its cost counts towards the indicator.
        ride.usk.ResetCache();
        CalcComfortIndicator(ride.usk, ride.speed, ride.coords, ride.out);
        benchmark::DoNotOptimize(ride.out.GetValues().data());
    }
}

void BM_RailsLeft(benchmark::State& state)
{
    RcRide& ride = RcRideOf(1000000);
    const uint64_t n = ride.coords.GetCount();
    VZazorList lengths, gaps;
    // 4,000 rails of 25 m closing every 62.5 m (250 frames) and 8,000 gaps.
    for (uint64_t k = 0; k < 4000; ++k)
        lengths.AddItem(VZazor{100 + 250 * k, 25, false});
    // Gaps come every 125 frames, so every second one falls on the frame of a rail length. The
    // last is at 100 + 125 * 7999 = 999,975, still below the n - 1 limit.
    for (uint64_t k = 0; k < 8000; ++k)
        gaps.AddItem(VZazor{std::min(n - 1, 100 + 125 * k), 10, false});
    lengths.SetLoaded(true);
    gaps.SetLoaded(true);
    VAprinfo aprinfo;
    VDPPData dpp;
    VParameter temperature, wear;
    for (auto _ : state)
    {
        // A new list for each iteration, so Build never starts from earlier rails.
        VRailList rails(-1);
        rails.Build(gaps, lengths, dpp, ride.coords, aprinfo, temperature, wear, 1);
        benchmark::DoNotOptimize(rails.GetItems().data());
        if (rails.GetItems().empty())
            state.SkipWithError("no rails built");
    }
}
} // namespace

// The sizes end up in the benchmark names that main looks up, so a change here must be made there
// and in RcRideOf too.
#define RC_SIZES ->Arg(200000)->Arg(1000000)->Repetitions(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MovingSum10m) RC_SIZES;
BENCHMARK(BM_ComfortIndicator) RC_SIZES;
#undef RC_SIZES
BENCHMARK(BM_RailsLeft)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ms = [&](const std::string& name) { return reporter.leastCpu[name]; };
    const double sumSmall = ms("BM_MovingSum10m/200000");
    const double sumLarge = ms("BM_MovingSum10m/1000000");
    const double small = ms("BM_ComfortIndicator/200000");
    const double large = ms("BM_ComfortIndicator/1000000");
    const double rails = ms("BM_RailsLeft");
    // Leaves before the divisions below when a figure is missing, as after a filtered run; that
    // also exits with 1.
    if (sumSmall <= 0 || sumLarge <= 0 || small <= 0 || large <= 0 || rails <= 0)
    {
        std::printf("targets NOT measured\n");
        return 1;
    }
    const double ratio = large / sumLarge;
    // Five times the frames at linear cost gives 5.0, so the limit of 5.5 leaves a tenth for other
    // growth: 10 ms against 52 ms is 5.2 and passes.
    const double growth = large / small;
    const double railShare = rails / sumLarge;
    const bool comfortMet = ratio <= 20 && growth <= 5.5;
    const bool railsMet = railShare <= 0.2;
    std::printf("COMFORT_INDICATOR_DISCRETE 1M %8.3f ms, %6.2f x the 10 m moving sum (target <= "
                "20); 1M %.2f x 200k (target <= 5.5) %s\n",
                large, ratio, growth, comfortMet ? "met" : "NOT met");
    std::printf("RAILS_LEFT 4000 rails      %8.3f ms, %6.3f x the moving sum of 1M (target <= "
                "0.2) %s\n",
                rails, railShare, railsMet ? "met" : "NOT met");
    const bool met = comfortMet && railsMet;
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
