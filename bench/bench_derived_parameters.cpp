// The data-set computations over a loaded ride of 400,000 and 800,000
// frames 0.25 m apart (100 and 200 km, curves every 750 m as the synthetic
// a-priori way has them, a side way every tenth): the plan irregularities
// (JAGGY_PLAN), their horizontal acceleration, the unbalanced acceleration of
// two categories (ANP_REAL, passenger and empty freight) and the level weight
// (LEVEL_WEIGHT), each against one pass reading two floats per frame; the
// curve sections (CURVE_SECTIONS) against the curve search alone over the
// same points. Targets: each at most 20 times the pass, the curve sections at
// most 1.5 times the search, and 800,000 frames at most 2.2 times 400,000.
// Each figure is the least CPU time per iteration over the repetitions.
#include "bench/loaded_ride_kit.h"
#include "bench/ms_reporter.h"

#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/find_curve.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/corrupt_set.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/debug_values.h"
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
constexpr double DpStep = LoadedRideStep;

// Curvature (50000 / radius) and level (mm) of the synthetic way's curves:
// 400 m long from 100 m + 750 m * i, 100 m transitions, sides alternating.
struct DpShape
{
    double curv = 0;
    double level = 0;
};

DpShape DpCurveAt(double x)
{
    const double period = 750.0;
    const double from = x - 100.0;
    if (from < 0)
        return {};
    const int64_t i = static_cast<int64_t>(from / period);
    const double d = from - static_cast<double>(i) * period;
    if (d >= 400)
        return {};
    const double ramp = d < 100 ? d / 100 : d > 300 ? (400 - d) / 100 : 1.0;
    const double side = i % 2 == 0 ? 1.0 : -1.0;
    return {side * ramp * 50000.0 / 600.0, side * ramp * 100.0};
}

struct DpRide : VLoadedRide
{
    explicit DpRide(uint64_t n) : VLoadedRide("dp_bench", n)
    {
        const std::vector<double>& x = ds.absCoord.GetValues();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> curv(n), level(n), offset(n), course(n);
        double turn = 0;
        for (uint64_t i = 0; i < n; ++i)
        {
            const DpShape s = DpCurveAt(x[i]);
            curv[i] = static_cast<float>(s.curv) + noise(rng);
            level[i] = static_cast<float>(s.level) + noise(rng);
            offset[i] = static_cast<float>(3 * std::sin(x[i] / 37) + 2 * std::sin(x[i] / 11)) +
                        noise(rng);
            if (i > 0)
                turn += (curv[i - 1] + curv[i]) / 2 * DpStep / 50000.0;
            course[i] = static_cast<float>(turn);
        }
        auto fill = [&](int32_t code, const std::vector<float>& values) { Fill(code, values); };
        for (int32_t code : {30, 119, 121, 79})
            fill(code, curv);
        for (int32_t code : {120, 122, 78, 29})
            fill(code, level);
        fill(96, offset);
        fill(113, course);

        // Plan elements: straights and curves, every tenth curve a side way.
        VPlanElemList& elements = ds.GetPlanElemList(93);
        double at = 0;
        auto add = [&](int32_t kind, double a, double b)
        {
            VPlanElement e;
            e.kind = kind;
            e.absFirst = a;
            e.absLast = b;
            e.first = static_cast<uint32_t>(a / DpStep);
            e.last = static_cast<uint32_t>(b / DpStep);
            elements.AddItem(e);
        };
        for (int64_t i = 0; 100.0 + 750.0 * static_cast<double>(i) + 400 < x.back(); ++i)
        {
            const double a = 100.0 + 750.0 * static_cast<double>(i);
            add(PLAN_ELEMENT_STRAIGHT, at, a);
            add(i % 10 == 9 ? PLAN_ELEMENT_SIDEWAY : PLAN_ELEMENT_CURVE, a, a + 400);
            at = a + 400;
        }
        add(PLAN_ELEMENT_STRAIGHT, at, x.back());
        elements.SetLoaded(true);
        ds.loadedTypes[93] = false;
        // JAGGY_PLAN and CURVE_SECTIONS once, as the inputs of the
        // acceleration and the level weight.
        ok = ds.Load(111) && ds.Load(138);
    }

};

DpRide& DpRideOf(const benchmark::State& state)
{
    return LoadedRideOf<DpRide>(state);
}

void DpFinish(benchmark::State& state)
{
    LoadedRideFinish(state);
}

void BM_TwoFloatPass(benchmark::State& state)
{
    DpRide& r = DpRideOf(state);
    LoadedRideTwoFloatPass(state, r.ds.GetParameter(119).GetValues(),
                           r.ds.GetParameter(120).GetValues());
}

template <class T> void DpRun(benchmark::State& state, T& (*member)(VDataSet&))
{
    DpRide& r = DpRideOf(state);
    LoadedRideRun(state, r, member(r.ds));
}

void BM_JaggyPlan(benchmark::State& state)
{
    DpRun<VJaggyPlan>(state, [](VDataSet& ds) -> VJaggyPlan& { return ds.jaggyPlan; });
}

void BM_AccelerationHorizontal(benchmark::State& state)
{
    DpRun<VAccelerationHorizontal>(
        state, [](VDataSet& ds) -> VAccelerationHorizontal& { return ds.jaggyAccelerationHorizontal; });
}

void BM_LevelWeight(benchmark::State& state)
{
    DpRun<VLevelWeight>(state, [](VDataSet& ds) -> VLevelWeight& { return ds.levelWeight; });
}

void BM_CurveSections(benchmark::State& state)
{
    DpRun<VCurveSections>(state, [](VDataSet& ds) -> VCurveSections& { return ds.curveSections; });
}

void DpAnp(benchmark::State& state, uint16_t category)
{
    DpRide& r = DpRideOf(state);
    VAnpReal anp;
    for (auto _ : state)
    {
        anp.Unload();
        if (!anp.Load(r.ds, category))
            state.SkipWithError("not computed");
        benchmark::DoNotOptimize(anp.GetValues().data());
    }
    DpFinish(state);
}

void BM_AnpRealPassenger(benchmark::State& state)
{
    DpAnp(state, 0);
}

void BM_AnpRealEmptyFreight(benchmark::State& state)
{
    DpAnp(state, 3);
}

// The curve search alone over the points the curve sections give it.
void BM_FindCurve(benchmark::State& state)
{
    DpRide& r = DpRideOf(state);
    const std::vector<double>& x = r.ds.absCoord.GetValues();
    const std::vector<float>& c = r.ds.GetParameter(119).GetValues();
    const auto [first, last] = r.ds.GetCurveSearchRange();
    const double threshold = CURVE_DETECTION_RANGE::Instance().value;
    uint64_t found = 0;
    for (auto _ : state)
    {
        std::unique_ptr<VFindCurveProcessor> search = MakeFindCurve(threshold);
        for (uint64_t k = first; k < last; ++k)
        {
            search->Put(VPoint(x[k], c[k]));
            while (!search->Empty())
            {
                benchmark::DoNotOptimize(search->Front().mean);
                search->Pop();
                ++found;
            }
        }
    }
    benchmark::DoNotOptimize(found);
    DpFinish(state);
}
} // namespace

#define DP_SIZES ->Arg(400000)->Arg(800000)->Repetitions(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TwoFloatPass) DP_SIZES;
BENCHMARK(BM_JaggyPlan) DP_SIZES;
BENCHMARK(BM_AccelerationHorizontal) DP_SIZES;
BENCHMARK(BM_AnpRealPassenger) DP_SIZES;
BENCHMARK(BM_AnpRealEmptyFreight) DP_SIZES;
BENCHMARK(BM_LevelWeight) DP_SIZES;
BENCHMARK(BM_FindCurve) DP_SIZES;
BENCHMARK(BM_CurveSections) DP_SIZES;
#undef DP_SIZES

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ms = [&](const std::string& name, int frames)
    { return reporter.leastCpu[name + "/" + std::to_string(frames)]; };
    bool met = true;
    auto check = [&](const char* name, const char* against, double limit)
    {
        const double small = ms(name, 400000);
        const double large = ms(name, 800000);
        const double floor = ms(against, 400000);
        if (small <= 0 || large <= 0 || floor <= 0)
        {
            std::printf("%s: not measured\n", name);
            met = false;
            return;
        }
        const double ratio = small / floor;
        const double growth = large / small;
        const bool ok = ratio <= limit && growth <= 2.2;
        met = met && ok;
        std::printf("%-26s %8.3f ms, %6.2f x %s (target <= %.1f); 800k %.2f x 400k (target <= "
                    "2.2) %s\n",
                    name, small, ratio, against, limit, growth, ok ? "met" : "NOT met");
    };
    for (const char* name : {"BM_JaggyPlan", "BM_AccelerationHorizontal", "BM_AnpRealPassenger",
                             "BM_AnpRealEmptyFreight", "BM_LevelWeight"})
        check(name, "BM_TwoFloatPass", 20);
    check("BM_CurveSections", "BM_FindCurve", 1.5);
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
