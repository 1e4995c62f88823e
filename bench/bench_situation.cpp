// The ride situation is asked for the km, the division and the speeds of
// every frame, several times per frame: GetKmNum, GetDivisionIndex and
// GetSpeeds over the synthetic 300-km way, for 10^6 frames at 0.25 m steps
// in four stretches, one before the way and one running beyond its end
// (target: at most 0.3 us a call). GetNormWidth, GetPassportLevel and
// GetAnpBase over the same frames are reported. std::lower_bound over the
// ends of the same km, division and speed records in the same run is the
// baseline.
#include "bench/synthetic_aprinfo.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
VAprinfo Way()
{
    VAprinfo a = MakeSyntheticAprinfo();
    // Divisions of 10 km with their codes.
    for (int i = 0; i < 30; ++i)
    {
        VAprinfoDivisionRecord d;
        d.base = i * 10000.0;
        d.end = d.base + 10000.0;
        d.isThere = true;
        d.distType = L"ПЧ";
        d.pchCode = std::to_wstring(10 + i / 5);
        d.pchuCode = std::to_wstring(i % 5 + 1);
        a.divisionList.Add(d);
    }
    a.crvPassport.CheckPlanOverlaps(a.absCoordBase, a.absCoordEnd, a);
    a.crvPassport.CheckLevelOverlaps(a.absCoordBase, a.absCoordEnd, a);
    a.FillDefaults();
    return a;
}

const VSituation& Situation()
{
    static const VSituation s = []
    {
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);
        return VSituation(Way());
    }();
    return s;
}

const std::vector<double>& Frames()
{
    static const std::vector<double> xs = MakeRideCoordinates();
    return xs;
}

template <class F> void RunOverFrames(benchmark::State& state, F query)
{
    const std::vector<double>& xs = Frames();
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(query(x));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}

void BM_GetKmNum(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetKmNum(x); });
}

void BM_GetDivisionIndex(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetDivisionIndex(x); });
}

void BM_GetSpeeds(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetSpeeds(x).GetSpeed(0); });
}

void BM_GetNormWidth(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetNormWidth(x); });
}

void BM_GetPassportLevel(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetPassportLevel(x); });
}

void BM_GetAnpBase(benchmark::State& state)
{
    const VSituation& s = Situation();
    RunOverFrames(state, [&s](double x) { return s.GetAnpBase(x); });
}

// The baseline: a plain binary search over the record ends of each list.
template <class T> std::vector<double> Ends(const VAprinfoParameter<T>& list)
{
    std::vector<double> ends;
    for (const T& r : list)
        ends.push_back(r.end);
    return ends;
}

void BM_LowerBoundBaseline(benchmark::State& state)
{
    const VAprinfo& a = Situation().GetAprinfo();
    const std::vector<double> kmEnds = Ends(a.kmList);
    const std::vector<double> divisionEnds = Ends(a.divisionList);
    const std::vector<double> speedEnds = Ends(a.speedList);
    const std::vector<double>* bases[] = {&kmEnds, &divisionEnds, &speedEnds};
    const std::vector<double>& ends = *bases[state.range(0)];
    RunOverFrames(state, [&ends](double x)
                  { return std::upper_bound(ends.begin(), ends.end(), x) - ends.begin(); });
}
} // namespace

BENCHMARK(BM_GetKmNum);
BENCHMARK(BM_GetDivisionIndex);
BENCHMARK(BM_GetSpeeds);
BENCHMARK(BM_GetNormWidth);
BENCHMARK(BM_GetPassportLevel);
BENCHMARK(BM_GetAnpBase);
BENCHMARK(BM_LowerBoundBaseline)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
