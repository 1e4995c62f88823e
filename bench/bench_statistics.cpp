// The km and picket statistics of a 100-km ride (400,000 frames 0.25 m
// apart over the synthetic way, its 800 switches, a sideway every 10 km, all
// thirteen channels with waves and corrupt frames), against one streaming
// pass that keeps a running mean of each of the thirteen channels over the
// mean base in the same run. Targets: the statistics at most 10 times the
// streaming pass, and under 1 s.
#include "bench/rate_reporter.h"
#include "bench/synthetic_aprinfo.h"

#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/ride_statistics.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr uint64_t FRAMES = 400000;

struct BenchRide
{
    VAprinfo aprinfo = MakeSyntheticAprinfo();
    VAbsCoordData coord;
    std::array<VParameter, 13> channels;
    VPlanElemList plan;
    VSidewayList sideways;

    BenchRide()
    {
        coord.Create(FRAMES, 0, 0.0);
        for (uint64_t i = 0; i < FRAMES; ++i)
            coord.GetItem(i) = 0.25 * static_cast<double>(i);
        for (size_t k = 0; k < channels.size(); ++k)
        {
            VParameter& p = channels[k];
            p.Create(FRAMES, 0, 0.0f);
            const double period = 37.0 + 11.0 * static_cast<double>(k);
            for (uint64_t i = 0; i < FRAMES; ++i)
            {
                const double x = coord.GetItem(i);
                p.GetItem(i) = static_cast<float>(5 + 4 * std::sin(x / period) +
                                                  0.3 * std::sin(x * 1.7));
                if ((i + k) % 211 == 0)
                    p.GetCorrupt()->Set(i);
            }
        }
        for (int i = 0; i < 200; ++i)
        {
            VPlanElement e;
            e.absFirst = 300.0 + 500.0 * i;
            e.absLast = e.absFirst + 200.0;
            e.kind = 3 + i % 3;
            plan.AddItem(e);
        }
        plan.SetLoaded(true);
        for (uint64_t i = 0; i < 10; ++i)
        {
            VSideway s;
            s.first = 40000 * i + 1000;
            s.last = s.first + 800;
            s.kind = 1;
            sideways.AddItem(s);
        }
        sideways.SetLoaded(true);
    }

    bool Load(VStatistics& s) const
    {
        const auto& c = channels;
        return s.Load(aprinfo, coord, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                      c[10], c[11], c[12], plan, sideways);
    }
};

const BenchRide& Ride()
{
    static const BenchRide ride;
    return ride;
}

void BM_Statistics(benchmark::State& state)
{
    const BenchRide& ride = Ride();
    for (auto _ : state)
    {
        VStatistics s;
        if (!ride.Load(s) || s.kmStats.GetCount() != 100)
        {
            state.SkipWithError("statistics failed");
            break;
        }
        benchmark::DoNotOptimize(s.kmStats.GetItems().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}

// A running mean of each channel over the frames within half the mean base
// on either side, kept with one add and one remove per frame.
void BM_StreamingMeans(benchmark::State& state)
{
    const BenchRide& ride = Ride();
    const double half = MEAN_PARAMETER_BASE::Instance().value / 2;
    const double* c = ride.coord.GetValues().data();
    std::vector<float> out(FRAMES);
    for (auto _ : state)
    {
        double total = 0;
        for (const VParameter& p : ride.channels)
        {
            const float* v = p.GetValues().data();
            uint64_t lo = 0;
            uint64_t hi = 0;
            double sum = 0;
            for (uint64_t k = 0; k < FRAMES; ++k)
            {
                while (hi < FRAMES && c[hi] <= c[k] + half)
                    sum += v[hi++];
                while (c[lo] < c[k] - half)
                    sum -= v[lo++];
                out[k] = static_cast<float>(sum / static_cast<double>(hi - lo));
            }
            total += out[FRAMES / 2];
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(FRAMES));
}
} // namespace

BENCHMARK(BM_StreamingMeans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double stats = reporter.rates["BM_Statistics"];
    const double stream = reporter.rates["BM_StreamingMeans"];
    if (stats > 0 && stream > 0)
    {
        const double statsMs = 1e3 * static_cast<double>(FRAMES) / stats;
        const double streamMs = 1e3 * static_cast<double>(FRAMES) / stream;
        const bool met = statsMs <= 10 * streamMs && statsMs < 1000;
        std::printf("statistics %.1f ms, streaming means %.1f ms (%.2f x, target <= 10, "
                    "under 1000 ms); targets %s\n",
                    statsMs, streamMs, statsMs / streamMs, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
