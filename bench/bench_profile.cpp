// The profile computations over a loaded ride of 400,000 and 800,000 frames
// 0.25 m apart (100 and 200 km of the synthetic way, a profile mark every
// 250 m, every fourth beginning a vertical curve, a profile label every
// 2 km and the GPS altitude on): the profile (PROFILE with its bindings),
// the element slopes and the picket-part slopes, the ideal profile, the
// profile irregularities (JAGGY_PROFILE) and their vertical acceleration,
// each against one pass reading two floats per frame. Targets: each at most
// 20 times the pass, and 800,000 frames at most 2.2 times 400,000. The
// irregularities' window means come from prefix sums; a direct sum over each
// frame's window is reported beside them as the reference, and the
// trapezoid alone as the limit of any profile. Each figure is
// the least CPU time per iteration over the repetitions.
#include "bench/loaded_ride_kit.h"
#include "bench/ms_reporter.h"

#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/series_walks.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/options/speed_base.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct PbRide : VLoadedRide
{
    explicit PbRide(uint64_t n) : VLoadedRide("profile_bench", n)
    {
        const std::vector<double>& x = ds.absCoord.GetValues();
        const int32_t kms = static_cast<int32_t>(x.back() / 1000.0) + 2;
        for (int32_t k = 0; k < kms / 2; ++k)
        {
            VAprinfoProfLabel label;
            label.coord = 500.0 + 2000.0 * k;
            label.value = static_cast<float>(100 * std::sin(k / 3.0));
            ds.aprinfo.profList.Add(label);
        }
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        std::vector<float> gradient(n), level(n);
        VTemplateParameter<double>& altitude = ds.GetDoubleParameter(60);
        altitude.Create(n, 0, 0.0);
        for (uint64_t i = 0; i < n; ++i)
        {
            gradient[i] = static_cast<float>(4 * std::sin(x[i] / 700) + std::sin(x[i] / 37)) +
                          noise(rng);
            level[i] = static_cast<float>(50 * std::sin(x[i] / 300));
            altitude.GetValues()[i] = 150 + 10 * std::sin(x[i] / 5000);
        }
        altitude.SetLoaded(true);
        ds.loadedTypes[60] = false;
        Fill(28, gradient);
        Fill(29, level);
        ds.loadedTypes[1] = false;
        ds.GetPlanElemList(97).SetLoaded(true);
        ds.loadedTypes[97] = false;

        ok = ds.profile.Load(ds);
        ds.loadedTypes[83] = false;
        std::vector<VProfileMark>& marks = ds.profMarks.GetItems();
        for (uint64_t i = 0, k = 0; i < n; i += 1000, ++k)
        {
            VProfileMark m;
            m.index = i;
            m.absCoord = x[i];
            m.value = ds.profile.GetValues()[i];
            m.isCurve = k % 4 == 1;
            marks.push_back(m);
        }
        ds.profMarks.SetLoaded(true);
        ds.loadedTypes[24] = false;
        ok = ok && ds.profileSlopeElement.Load(ds) && ds.profileSlopeElement.IsLoaded();
        ds.loadedTypes[104] = false;
        ok = ok && ds.aproxProfile.Load(ds) && ds.jaggyProfile.Load(ds);
        ds.loadedTypes[112] = false;
        ds.loadedTypes[102] = false;
    }

};

PbRide& PbRideOf(const benchmark::State& state)
{
    return LoadedRideOf<PbRide>(state);
}

void BM_TwoFloatPass(benchmark::State& state)
{
    PbRide& r = PbRideOf(state);
    LoadedRideTwoFloatPass(state, r.ds.GetParameter(28).GetValues(),
                           r.ds.GetParameter(29).GetValues());
}

template <class T> void PbRun(benchmark::State& state, T& (*member)(VDataSet&))
{
    PbRide& r = PbRideOf(state);
    LoadedRideRun(state, r, member(r.ds));
}

void BM_Profile(benchmark::State& state)
{
    PbRun<VProfile>(state, [](VDataSet& ds) -> VProfile& { return ds.profile; });
}

void BM_SlopeElement(benchmark::State& state)
{
    PbRun<VSlopeList>(state, [](VDataSet& ds) -> VSlopeList& { return ds.profileSlopeElement; });
}

void BM_SlopePicketParts(benchmark::State& state)
{
    PbRun<VSlopeList>(state, [](VDataSet& ds) -> VSlopeList& { return ds.profileSlopeHpk; });
}

void BM_AproxProfile(benchmark::State& state)
{
    PbRun<VAproxProfile>(state, [](VDataSet& ds) -> VAproxProfile& { return ds.aproxProfile; });
}

void BM_JaggyProfile(benchmark::State& state)
{
    PbRun<VJaggyProfile>(state, [](VDataSet& ds) -> VJaggyProfile& { return ds.jaggyProfile; });
}

void BM_AccelerationVertical(benchmark::State& state)
{
    PbRun<VAccelerationVertical>(
        state, [](VDataSet& ds) -> VAccelerationVertical& { return ds.jaggyAccelerationVertical; });
}

// The limit of any profile: the trapezoid alone, a serial sum over the
// frames, written as floats.
void BM_IntegrationOnly(benchmark::State& state)
{
    PbRide& r = PbRideOf(state);
    const std::vector<float>& g = r.ds.GetParameter(28).GetValues();
    const std::vector<double>& x = r.ds.absCoord.GetValues();
    std::vector<float> out(g.size());
    for (auto _ : state)
    {
        double s = 0;
        for (size_t i = 1; i < g.size(); ++i)
        {
            s += ((static_cast<double>(g[i - 1]) + g[i]) * (x[i] - x[i - 1]) / 2.0) / 10.0;
            out[i] = static_cast<float>(s);
        }
        benchmark::DoNotOptimize(out.data());
    }
    LoadedRideFinish(state);
}

// The reference of the irregularities' means: each frame's window summed
// directly over the same speed-dependent base.
void BM_JaggyDirectSum(benchmark::State& state)
{
    PbRide& r = PbRideOf(state);
    const std::vector<float>& p = r.ds.profile.GetValues();
    const std::vector<double>& x = r.ds.absCoord.GetValues();
    const JAGGY_BASE jaggyBase;
    std::vector<float> out(p.size());
    for (auto _ : state)
    {
        VSpeedBaseMean base(r.ds.aprinfo, jaggyBase);
        VFrameCursor from(r.ds.absCoord), to(r.ds.absCoord);
        for (size_t i = 0; i < p.size(); ++i)
        {
            const double h = base.At(x[i]) / 2;
            const int64_t a = from.Find(x[i] - h);
            const int64_t b = to.Find(x[i] + h);
            double sum = 0;
            for (int64_t k = a; a >= 0 && b >= a && k <= b; ++k)
                sum += p[static_cast<size_t>(k)];
            out[i] = a >= 0 && b > a ? static_cast<float>(sum / static_cast<double>(b - a + 1)) : 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    LoadedRideFinish(state);
}
} // namespace

#define PB_SIZES ->Arg(400000)->Arg(800000)->Repetitions(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TwoFloatPass) PB_SIZES;
BENCHMARK(BM_Profile) PB_SIZES;
BENCHMARK(BM_SlopeElement) PB_SIZES;
BENCHMARK(BM_SlopePicketParts) PB_SIZES;
BENCHMARK(BM_AproxProfile) PB_SIZES;
BENCHMARK(BM_JaggyProfile) PB_SIZES;
BENCHMARK(BM_AccelerationVertical) PB_SIZES;
BENCHMARK(BM_JaggyDirectSum) PB_SIZES;
BENCHMARK(BM_IntegrationOnly) PB_SIZES;
#undef PB_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ms = [&](const std::string& name, int frames)
    { return reporter.leastCpu[name + "/" + std::to_string(frames)]; };
    bool met = true;
    for (const char* name : {"BM_Profile", "BM_SlopeElement", "BM_SlopePicketParts",
                             "BM_AproxProfile", "BM_JaggyProfile", "BM_AccelerationVertical"})
    {
        const double small = ms(name, 400000);
        const double large = ms(name, 800000);
        const double floor = ms("BM_TwoFloatPass", 400000);
        if (small <= 0 || large <= 0 || floor <= 0)
        {
            std::printf("%s: not measured\n", name);
            met = false;
            continue;
        }
        const double ratio = small / floor;
        const double growth = large / small;
        const bool ok = ratio <= 20 && growth <= 2.2;
        met = met && ok;
        std::printf("%-26s %8.3f ms, %6.2f x BM_TwoFloatPass (target <= 20); 800k %.2f x 400k "
                    "(target <= 2.2) %s\n",
                    name, small, ratio, growth, ok ? "met" : "NOT met");
    }
    std::printf("%-26s %8.3f ms (direct-sum reference of JAGGY_PROFILE's window means)\n",
                "BM_JaggyDirectSum", ms("BM_JaggyDirectSum", 400000));
    std::printf("%-26s %8.3f ms (the trapezoid alone: the limit of any profile)\n",
                "BM_IntegrationOnly", ms("BM_IntegrationOnly", 400000));
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
