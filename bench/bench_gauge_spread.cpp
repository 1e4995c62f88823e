// The gauge spread (DIFF_WIDTH), its deviation (NSHAB_SDMI) and the sensor
// combination (ZSHP_SDMI) of a loaded ride over 200,000 and 1,000,000 frames
// 0.25 m apart, each against one pass computing a plain 10 m moving sum over
// one parameter in the same run. Targets: each at most 10 times the pass at
// 1,000,000 frames, and at 200,000 frames about a fifth of its time at
// 1,000,000 (at most 0.3 of it).
#include "bench/rate_reporter.h"

#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/gauge_spread.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double GsbStep = 0.25;
constexpr double GsbWindow = 10.0;

// A data set whose coordinates and source channels are in memory, the
// computed parameters unloaded before each run.
struct GsbRide
{
    explicit GsbRide(uint64_t n)
    {
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
        ds.absCoord.Create(n, 0, 0.0);
        for (uint64_t i = 0; i < n; ++i)
            ds.absCoord.GetItem(i) = 1000.0 + GsbStep * static_cast<double>(i);
        ds.absCoord.SetLoaded(true);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> noise(-2, 2);
        std::uniform_int_distribution<uint64_t> faulty(0, 999);
        for (int32_t type : {31, 32, 33, 65, 232, 233, 234, 235, 38, 39, 34, 35})
        {
            VParameter& p = ds.GetParameter(type);
            const float base = type <= 65 ? 1520.0f : 3.0f;
            p.Create(n, 0, base);
            for (float& v : p.GetValues())
                v = base + noise(rng);
            // About one faulty frame in a thousand.
            for (uint64_t i = 0; i < n; ++i)
                if (faulty(rng) == 0)
                    p.GetCorrupt()->Set(i);
        }
    }

    VDataSet ds;
};

GsbRide& Ride(uint64_t n)
{
    static std::map<uint64_t, std::unique_ptr<GsbRide>> rides;
    auto& r = rides[n];
    if (!r)
        r = std::make_unique<GsbRide>(n);
    return *r;
}

uint64_t GsbFrames(const benchmark::State& state)
{
    return static_cast<uint64_t>(state.range(0));
}

void GsbFinish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The plain moving sum: bounds advanced with the frames, one add and one
// subtract per frame.
void BM_MovingSumBaseline(benchmark::State& state)
{
    GsbRide& r = Ride(GsbFrames(state));
    const std::vector<double>& x = r.ds.absCoord.GetValues();
    const std::vector<float>& v = r.ds.GetParameter(31).GetValues();
    std::vector<float> out(x.size());
    for (auto _ : state)
    {
        double sum = 0;
        size_t from = 0, to = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            while (to < x.size() && x[to] <= x[i] + GsbWindow / 2)
                sum += v[to++];
            while (x[from] < x[i] - GsbWindow / 2)
                sum -= v[from++];
            out[i] = static_cast<float>(sum);
        }
        benchmark::DoNotOptimize(out.data());
    }
    GsbFinish(state);
}

template <class T> void GsbRun(benchmark::State& state, T VDataSet::*member)
{
    GsbRide& r = Ride(GsbFrames(state));
    T& p = r.ds.*member;
    for (auto _ : state)
    {
        p.Unload();
        if (!p.Load(r.ds))
            state.SkipWithError("not computed");
        benchmark::DoNotOptimize(p.GetValues().data());
    }
    GsbFinish(state);
}

void BM_DiffWidth(benchmark::State& state)
{
    GsbRun(state, &VDataSet::diffWidth);
}
void BM_NshabSdmi(benchmark::State& state)
{
    GsbRun(state, &VDataSet::nshabSdmi);
}
void BM_ZshpSdmi(benchmark::State& state)
{
    GsbRun(state, &VDataSet::zshpSdmi);
}
} // namespace

#define GSB_SIZES ->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MovingSumBaseline) GSB_SIZES;
BENCHMARK(BM_DiffWidth) GSB_SIZES;
BENCHMARK(BM_NshabSdmi) GSB_SIZES;
BENCHMARK(BM_ZshpSdmi) GSB_SIZES;
#undef GSB_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Rates are frames per second: a ratio of times is the inverse ratio of
    // rates.
    auto rate = [&](const std::string& name, int frames)
    { return reporter.rates[name + "/" + std::to_string(frames)]; };
    const double base = rate("BM_MovingSumBaseline", 1000000);
    if (base <= 0)
        return 1;
    bool met = true;
    for (const char* name : {"BM_DiffWidth", "BM_NshabSdmi", "BM_ZshpSdmi"})
    {
        const double small = rate(name, 200000);
        const double large = rate(name, 1000000);
        if (small <= 0 || large <= 0)
        {
            std::printf("%s: not measured\n", name);
            met = false;
            continue;
        }
        const double ratio = base / large;
        // Time at 200,000 over time at 1,000,000.
        const double share = (200000 / small) / (1000000 / large);
        const bool ok = ratio <= 10 && share <= 0.3;
        met = met && ok;
        std::printf("%-14s %6.2f x moving sum (target <= 10), 200k/1M time %.2f (about 0.2) %s\n",
                    name, ratio, share, ok ? "met" : "NOT met");
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
