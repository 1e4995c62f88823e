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
#include "bench/ms_reporter.h"
#include "bench/program_options.h"
#include "bench/synthetic_aprinfo.h"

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
constexpr double DpStep = 0.25;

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

struct DpRide
{
    explicit DpRide(uint64_t n)
    {
        SetDefaultProgramOptions();
        path = (std::filesystem::temp_directory_path() /
                ("dp_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".o5f"))
                   .string();
        std::vector<double> x(n);
        for (uint64_t i = 0; i < n; ++i)
            x[i] = DpStep * static_cast<double>(i);
        {
            // A ride file with its coordinates; everything else is put in
            // memory below.
            VBaseDataFile f;
            f.Open(std::wstring(path.begin(), path.end()), 3);
            VTemplateParameter<double> coords;
            coords.GetValues() = x;
            coords.Save(f, GetDataTypeBlockType(4));
            // Fault words, all clear: the measured channels read from memory
            // need them.
            VTemplateParameter<uint32_t> faults;
            faults.GetValues().assign(n, 0);
            faults.Save(f, BLOCK_TYPE_CORRUPT);
            f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
            f.Close();
        }
        ds.OpenFile(VFileName(std::wstring(path.begin(), path.end())), 1);
        ds.absCoord.GetValues() = x;
        const int32_t kms = static_cast<int32_t>(x.back() / 1000.0) + 2;
        ds.aprinfo = MakeSyntheticAprinfo(kms);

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
        auto fill = [&](int32_t code, const std::vector<float>& values)
        {
            VParameter& p = ds.GetParameter(code);
            p.Create(n, 0, 0.0f);
            p.GetValues() = values;
            p.SetLoaded(true);
            ds.loadedTypes[code] = false;
        };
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

    ~DpRide() { std::filesystem::remove(path); }

    std::string path;
    VDataSet ds;
    bool ok = false;
};

DpRide& DpRideOf(const benchmark::State& state)
{
    static std::map<int64_t, std::unique_ptr<DpRide>> rides;
    auto& r = rides[state.range(0)];
    if (!r)
        r = std::make_unique<DpRide>(static_cast<uint64_t>(state.range(0)));
    return *r;
}

void DpFinish(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One pass reading two floats per frame: the floor of any computation over
// the frames.
void BM_TwoFloatPass(benchmark::State& state)
{
    DpRide& r = DpRideOf(state);
    const std::vector<float>& a = r.ds.GetParameter(119).GetValues();
    const std::vector<float>& b = r.ds.GetParameter(120).GetValues();
    std::vector<float> out(a.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < a.size(); ++i)
            out[i] = a[i] * 0.5f - b[i];
        benchmark::DoNotOptimize(out.data());
    }
    DpFinish(state);
}

template <class T> void DpRun(benchmark::State& state, T& (*member)(VDataSet&))
{
    DpRide& r = DpRideOf(state);
    if (!r.ok)
    {
        state.SkipWithError("inputs not computed");
        return;
    }
    T& p = member(r.ds);
    for (auto _ : state)
    {
        p.Unload();
        if (!p.Load(r.ds))
            state.SkipWithError("not computed");
        benchmark::DoNotOptimize(p.GetValues().data());
    }
    DpFinish(state);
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
