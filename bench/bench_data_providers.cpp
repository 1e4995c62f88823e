// The data providers against the plain containers they wrap. Targets, each
// as the ratio printed at the end:
// - GetVisibleRange over an ordered provider of 1,000,000 points: at most 3
//   times std::lower_bound plus std::upper_bound over a vector of the same X;
// - filling a VVectorData with the 10,000 points of a km: at most 1.5 times
//   push_back into a reserved std::vector<VDataPoint>;
// - Sort plus RemoveDrawn of 2,000 events: at most 1.5 times std::stable_sort
//   of the same records.
#include "rate_reporter.h"

#include "calclib/aprinfo/aprinfo.h"
#include "grlib/live_providers.h"
#include "grlib/point_providers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// The marks provider reckons three marks to a km, so the number of kms is 1000000 / 3 + 1 =
// 333334, which at three each makes 1,000,002 marks.
constexpr int64_t kBenchOrderedPoints = 1000000;
constexpr int64_t kBenchKmPoints = 10000;
constexpr int64_t kBenchEvents = 2000;

// Kms of 1000 m with two pickets each: the marks of an ordered provider of
// a million points.
const VCoordinatesData& BenchMarks()
{
    // Built once, on the first call, and then shared by both search benchmarks; each calls this
    // before its timed loop, so the building is never measured.
    static const VCoordinatesData provider = [] {
        VAprinfo aprinfo;
        const int32_t kms = static_cast<int32_t>(kBenchOrderedPoints / 3 + 1);
        aprinfo.kmList.Reserve(kms);
        for (int32_t k = 0; k < kms; ++k)
        {
            VAprinfoKmRecord km;
            km.km = k + 1;
            // Kms join without gaps and ascend, which the binary searches over X rely on: k = 2
            // gives km 3 from 2000 to 3000, with pickets from 2000 to 2500 and from 2500 to 3000.
            km.base = k * 1000.0;
            km.end = km.base + 1000;
            km.len = 1000;
            for (int32_t p = 0; p < 2; ++p)
            {
                VAprinfoPkRecord pk;
                pk.km = km.km;
                pk.pk = p + 1;
                pk.base = km.base + p * 500;
                pk.end = pk.base + 500;
                pk.len = 500;
                km.pk.push_back(pk);
            }
            aprinfo.kmList.Add(std::move(km));
        }
        return VCoordinatesData(aprinfo, VOptionalRange());
    }();
    return provider;
}

// Windows of 200 m anywhere in the data, the same sequence for both.
std::vector<double> BenchWindows()
{
    // The fixed seed makes every call return the same windows, so both search benchmarks look up
    // identical ranges.
    std::mt19937_64 random(7);
    // The integer division gives 333333 kms, so left stays below 333,332,800 and the right edge,
    // 200 m on, still falls inside the data.
    std::uniform_real_distribution<double> left(0, kBenchOrderedPoints / 3 * 1000.0 - 200);
    std::vector<double> windows(4096);
    for (double& w : windows)
        w = left(random);
    return windows;
}

void BM_ProviderVisibleRange(benchmark::State& state)
{
    const VDataProvider& p = BenchMarks();
    const std::vector<double> windows = BenchWindows();
    size_t i = 0;
    for (auto _ : state)
    {
        // The mask wraps the index after 4096 windows (4096 & 4095 is 0) and works only while the
        // number of windows is that power of two.
        const double left = windows[i++ & 4095];
        benchmark::DoNotOptimize(p.GetVisibleRange(left, 0, left + 200, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProviderVisibleRange);

void BM_VectorBounds(benchmark::State& state)
{
    const VDataProvider& marks = BenchMarks();
    // The X values are copied from the same provider before timing starts, so both benchmarks
    // search equal data and only the searches are compared.
    std::vector<double> xs(marks.GetCount());
    for (uint64_t i = 0; i < xs.size(); ++i)
        xs[i] = marks.GetX(i);
    const std::vector<double> windows = BenchWindows();
    size_t i = 0;
    for (auto _ : state)
    {
        const double left = windows[i++ & 4095];
        auto first = std::lower_bound(xs.begin(), xs.end(), left);
        // The upper bound lies past any X equal to left + 200, so the pair of iterators covers the
        // window with both edges included.
        auto last = std::upper_bound(xs.begin(), xs.end(), left + 200);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorBounds);

void BM_VectorDataFill(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new container in each iteration puts allocation and release into the measured time, as
        // in the plain vector's benchmark.
        VVectorData p;
        p.Reserve(kBenchKmPoints);
        for (int64_t i = 0; i < kBenchKmPoints; ++i)
            p.AddPoint(static_cast<double>(i) * 0.1, static_cast<double>(i & 63), 0);
        benchmark::DoNotOptimize(p.GetCount());
    }
    // One item is a whole fill, not one point; the plain fill counts the same way, so the ratio of
    // the two rates holds.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorDataFill);

void BM_PlainVectorFill(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<VDataPoint> points;
        points.reserve(kBenchKmPoints);
        for (int64_t i = 0; i < kBenchKmPoints; ++i)
        {
            VDataPoint& q = points.emplace_back();
            q.x = static_cast<double>(i) * 0.1;
            q.y = static_cast<double>(i & 63);
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainVectorFill);

// The events of a km in shuffled order, every third one drawn.
std::vector<VRTEventInfo> BenchEvents()
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> metre(0, 999);
    std::vector<VRTEventInfo> events(kBenchEvents);
    for (size_t i = 0; i < events.size(); ++i)
    {
        // With 2000 events on 1000 possible metres some positions must repeat, so the order by
        // kind comes into play.
        events[i].x = metre(random);
        events[i].kind = i % 3;
        events[i].metre_text = L"123";
        events[i].name_text = L"Пр.лв";
        // Drawn events are exactly those of kind 0: 667 of the 2000, leaving 1333 after the
        // removal.
        events[i].drawn = i % 3 == 0;
    }
    return events;
}

void BM_EventSortRemoveDrawn(benchmark::State& state)
{
    const std::vector<VRTEventInfo> source = BenchEvents();
    for (auto _ : state)
    {
        // Sorting destroys the shuffled order, so the events are rebuilt for each iteration with
        // the clock stopped; otherwise later rounds would sort sorted data.
        state.PauseTiming();
        VRTEventInfoData events;
        for (const VRTEventInfo& e : source)
            events.AddEvent(e.x, e.metre_text, e.name_text, e.kind).drawn = e.drawn;
        state.ResumeTiming();
        events.Sort();
        events.RemoveDrawn();
        benchmark::DoNotOptimize(events.GetCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventSortRemoveDrawn);

void BM_PlainStableSort(benchmark::State& state)
{
    const std::vector<VRTEventInfo> source = BenchEvents();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<VRTEventInfo> events = source;
        state.ResumeTiming();
        // Orders by position, then by kind: kinds 2 and 0 at metre 5 come out as 0, 2. Nothing is
        // removed here, so the cost of RemoveDrawn has to fit into the target's margin.
        std::stable_sort(events.begin(), events.end(),
                         [](const VRTEventInfo& a, const VRTEventInfo& b) {
                             return a.x != b.x ? a.x < b.x : a.kind < b.kind;
                         });
        benchmark::DoNotOptimize(events.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStableSort);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto report = [&reporter](const char* what, const char* ours, const char* plain,
                                    double target) {
        const double a = reporter.rates[ours], b = reporter.rates[plain];
        // A benchmark excluded by a filter leaves no positive rate, so its line is skipped and
        // nothing is divided by zero. Rates are inverse to times, hence plain over ours: 5 million
        // against 2 million per second prints 2.50.
        if (a > 0 && b > 0)
            std::printf("%s: ratio %.2f (target at most %.1f)\n", what, b / a, target);
    };
    // The names must match the registered functions exactly; after a rename the line would
    // silently vanish from the output.
    report("GetVisibleRange of 1,000,000 points", "BM_ProviderVisibleRange", "BM_VectorBounds", 3.0);
    report("VVectorData fill of 10,000 points", "BM_VectorDataFill", "BM_PlainVectorFill", 1.5);
    report("Sort + RemoveDrawn of 2,000 events", "BM_EventSortRemoveDrawn", "BM_PlainStableSort",
           1.5);
    // The exit code is 0 even when a target is missed; only the printed ratios show it.
    return 0;
}
