// The frame of the detection chain against the plain work it wraps, each
// pair measured in one run with its ratio printed:
// - a VDataParallel of 12 pass-through children against the same twelve
//   Put-and-drain calls written out (target: at most 1.3 times);
// - the arranger at a record per 5 m over 100 km against a std::deque push
//   and pop of the same records by the same 150 m rule (at most 3 times);
// - the worst-overstep selector on 2,000,000 candidates in clusters of 1 to
//   5 against 1,000,000 of them (at most 2.2 times).
// Each ratio is of the least CPU time per iteration over the repetitions.
#include "baselib/data_chain.h"
#include "baselib/singleton.h"
#include "calclib/detection/data_parallel.h"
#include "calclib/detection/overstep_arranger.h"
#include "calclib/detection/worst_overstep_selector.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps the smallest CPU time per iteration of each benchmark over its
// repetitions: the machine is shared, and the least disturbed repetition is
// the one that tells the cost of the code.
class VLeastCpuReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
            {
                const std::string name = run.run_name.function_name +
                                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                const double ms = run.cpu_accumulated_time * 1e3 / double(run.iterations);
                auto [it, added] = least.emplace(name, ms);
                if (!added)
                    it->second = std::min(it->second, ms);
            }
    }

    std::map<std::string, double> least;
};

constexpr size_t PARALLEL_ITEMS = 100000;
constexpr int CHILDREN = 12;
constexpr double WAY_LENGTH = 100000.0;
constexpr double RECORD_STEP = 5.0;
// Pre-made candidates, fed round and round: the pool stays small while the
// number of candidates grows.
constexpr size_t SELECTOR_POOL = 20000;

VBasicOverstepPtr PlacedRecord(double start, double end, uint64_t degree, double value)
{
    auto o = std::make_shared<VBasicOverstep>(5, (start + end) / 2);
    o->start = start;
    o->end = end;
    o->degree = degree;
    o->value = value;
    o->length = end - start;
    return o;
}

const std::vector<VBasicOverstepPtr>& ParallelItems()
{
    static const std::vector<VBasicOverstepPtr> items = []
    {
        std::vector<VBasicOverstepPtr> v;
        for (size_t i = 0; i < 1000; ++i)
            v.push_back(PlacedRecord(i, i + 1.0, 1, 1));
        return v;
    }();
    return items;
}

using VOverstepChild = VDummyProcessor<VBasicOverstepPtr>;

void BM_ParallelOfTwelve(benchmark::State& state)
{
    const auto& items = ParallelItems();
    VDataParallel<VBasicOverstepPtr, VBasicOverstepPtr> parallel;
    for (int i = 0; i < CHILDREN; ++i)
        parallel.Add(boost::make_shared<VOverstepChild>());
    size_t taken = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < PARALLEL_ITEMS; ++i)
        {
            parallel.Put(items[i % items.size()]);
            while (parallel.Ready())
            {
                benchmark::DoNotOptimize(parallel.Front());
                parallel.Pop();
                ++taken;
            }
        }
    }
    benchmark::DoNotOptimize(taken);
}

// The children's output goes into one queue that the consumer then takes,
// as the parallel's own queue does. The children are the same objects,
// reached through the same interface, as the parallel's.
inline void PutAndDrain(VDataProcessor<VBasicOverstepPtr, VBasicOverstepPtr>& child,
                        const VBasicOverstepPtr& item, std::deque<VBasicOverstepPtr>& queue)
{
    child.Put(item);
    while (child.Ready())
    {
        queue.push_back(child.Front());
        child.Pop();
    }
}

void BM_TwelveWrittenOut(benchmark::State& state)
{
    const auto& items = ParallelItems();
    std::vector<boost::shared_ptr<VDataProcessor<VBasicOverstepPtr, VBasicOverstepPtr>>> children;
    for (int i = 0; i < CHILDREN; ++i)
        children.push_back(boost::make_shared<VOverstepChild>());
    auto &c0 = *children[0], &c1 = *children[1], &c2 = *children[2], &c3 = *children[3];
    auto &c4 = *children[4], &c5 = *children[5], &c6 = *children[6], &c7 = *children[7];
    auto &c8 = *children[8], &c9 = *children[9], &c10 = *children[10], &c11 = *children[11];
    std::deque<VBasicOverstepPtr> queue;
    size_t taken = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < PARALLEL_ITEMS; ++i)
        {
            const VBasicOverstepPtr& item = items[i % items.size()];
            PutAndDrain(c0, item, queue);
            PutAndDrain(c1, item, queue);
            PutAndDrain(c2, item, queue);
            PutAndDrain(c3, item, queue);
            PutAndDrain(c4, item, queue);
            PutAndDrain(c5, item, queue);
            PutAndDrain(c6, item, queue);
            PutAndDrain(c7, item, queue);
            PutAndDrain(c8, item, queue);
            PutAndDrain(c9, item, queue);
            PutAndDrain(c10, item, queue);
            PutAndDrain(c11, item, queue);
            while (!queue.empty())
            {
                benchmark::DoNotOptimize(queue.front());
                queue.pop_front();
                ++taken;
            }
        }
    }
    benchmark::DoNotOptimize(taken);
}

// A record every 5 m over 100 km; the detectors find them a little out of
// order, each pair of neighbours swapped.
const std::vector<VBasicOverstepPtr>& WayRecords()
{
    static const std::vector<VBasicOverstepPtr> records = []
    {
        std::vector<VBasicOverstepPtr> v;
        for (double x = 0; x < WAY_LENGTH; x += RECORD_STEP)
            v.push_back(PlacedRecord(x, x + 1, 1, 1));
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            std::swap(v[i], v[i + 1]);
        return v;
    }();
    return records;
}

void BM_Arranger(benchmark::State& state)
{
    const auto& records = WayRecords();
    size_t taken = 0;
    for (auto _ : state)
    {
        VAscendingOverstepArranger arranger;
        for (const VBasicOverstepPtr& r : records)
        {
            arranger.Put(r);
            arranger.Put(r->GetExactAbsCoord());
            while (arranger.Ready())
            {
                benchmark::DoNotOptimize(arranger.Front());
                arranger.Pop();
                ++taken;
            }
        }
        while (!arranger.Empty())
        {
            arranger.Pop();
            ++taken;
        }
    }
    benchmark::DoNotOptimize(taken);
}

void BM_DequeOfTheSameRecords(benchmark::State& state)
{
    const auto& records = WayRecords();
    size_t taken = 0;
    for (auto _ : state)
    {
        std::deque<VBasicOverstepPtr> queue;
        for (const VBasicOverstepPtr& r : records)
        {
            queue.push_back(r);
            const double current = r->GetExactAbsCoord();
            while (!queue.empty() && std::fabs(queue.front()->GetAbsCoord() - current) > 150)
            {
                benchmark::DoNotOptimize(queue.front());
                queue.pop_front();
                ++taken;
            }
        }
        while (!queue.empty())
        {
            queue.pop_front();
            ++taken;
        }
    }
    benchmark::DoNotOptimize(taken);
}

// Clusters of 1 to 5 candidates, 3 or 12 m apart inside a cluster (the
// close ones dropped by the selection), clusters 100 m apart.
const std::vector<VBasicOverstepPtr>& SelectorPool()
{
    static const std::vector<VBasicOverstepPtr> pool = []
    {
        std::vector<VBasicOverstepPtr> v;
        uint32_t seed = 12345;
        double x = 0;
        while (v.size() < SELECTOR_POOL)
        {
            seed = seed * 1103515245u + 12345u;
            const int size = 1 + static_cast<int>((seed >> 16) % 5);
            for (int i = 0; i < size && v.size() < SELECTOR_POOL; ++i)
            {
                seed = seed * 1103515245u + 12345u;
                const uint64_t degree = 1 + (seed >> 16) % 4;
                v.push_back(PlacedRecord(x, x + 2, degree, (seed >> 8) % 100));
                x += (seed >> 20) % 2 ? 5 : 14;
            }
            x += 100;
        }
        return v;
    }();
    return pool;
}

void BM_Selector(benchmark::State& state)
{
    const auto& pool = SelectorPool();
    const size_t count = static_cast<size_t>(state.range(0));
    size_t taken = 0;
    for (auto _ : state)
    {
        VWorstOverstepSelector selector(30, true);
        selector.SetDirection(-1);
        for (size_t i = 0; i < count; ++i)
        {
            selector.Put(pool[i % pool.size()]);
            while (selector.Ready())
            {
                benchmark::DoNotOptimize(selector.Front());
                selector.Pop();
                ++taken;
            }
        }
        selector.Flush();
        while (!selector.Empty())
        {
            selector.Pop();
            ++taken;
        }
    }
    benchmark::DoNotOptimize(taken);
}
} // namespace

BENCHMARK(BM_ParallelOfTwelve)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwelveWrittenOut)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arranger)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DequeOfTheSameRecords)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selector)->Arg(1000000)->Arg(2000000)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The selector ranks by the instruction of the detection options.
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);

    benchmark::Initialize(&argc, argv);
    VLeastCpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Pair
    {
        const char* what;
        const char* measured;
        const char* against;
        double target;
    };
    const Pair pairs[] = {
        {"VDataParallel of 12 against the calls written out", "BM_ParallelOfTwelve", "BM_TwelveWrittenOut", 1.3},
        {"arranger against a std::deque", "BM_Arranger", "BM_DequeOfTheSameRecords", 3.0},
        {"selector 2,000,000 against 1,000,000 candidates", "BM_Selector/2000000", "BM_Selector/1000000", 2.2},
    };
    bool allMet = true;
    for (const Pair& p : pairs)
    {
        const double a = reporter.least[p.measured];
        const double b = reporter.least[p.against];
        if (a <= 0 || b <= 0)
        {
            allMet = false;
            continue;
        }
        const bool met = a / b <= p.target;
        allMet = allMet && met;
        std::printf("%s: %.3f ms against %.3f ms CPU (least of the repetitions), %.2f x (target <= %.1f): %s\n",
                    p.what, a, b, a / b,
                    p.target, met ? "met" : "NOT met");
    }
    return allMet ? 0 : 1;
}
