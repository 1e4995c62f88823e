// The stored overstep list of a measurement file (block 210, a key tree of
// 47 keys per record). Loading the list from the file should cost at most
// five times one VMultiData::Load of the same block (BM_OverstepListLoad
// against BM_OverstepTreeLoad, 100,000 records), and 10,000 records should
// load in about a tenth of the time of 100,000 (no quadratic step).
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/oversteps/overstep_lists.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr int32_t kBenchOverstepBlock = 210;

// A measurement file holding n stored oversteps, one per n; made once.
const std::string& OverstepFile(uint64_t n)
{
    static std::map<uint64_t, std::string> files;
    auto found = files.find(n);
    if (found != files.end())
        return found->second;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_oversteps_" + std::to_string(n) + ".o5f"))
                                 .string();
    std::filesystem::remove(path);
    VOverstepList list;
    for (uint64_t i = 0; i < n; ++i)
    {
        auto o = std::make_shared<VOverstepAnalysis>();
        o->absCoord = static_cast<double>(i % 5000) * 3.0;
        o->start = o->absCoord - 2;
        o->end = o->absCoord + 2;
        o->wayCoord = VWayCoord(static_cast<int32_t>(i / 300), static_cast<float>(i % 1000));
        o->type = 5 + static_cast<uint32_t>(i % 3);
        o->degree = i % 4;
        o->value = 10 + static_cast<double>(i % 17);
        o->length = 3;
        o->spdPrk = VSpeeds(120, 80);
        o->spdRestriction = o->spdPrk;
        o->AddComment(L"ис");
        o->hash = HashOverstepDescription(o->GetDescription());
        list.Add(o);
    }
    VBaseDataFile file;
    file.Open(std::wstring(path.begin(), path.end()), 3);
    if (!list.Save(file, kBenchOverstepBlock))
        std::abort();
    file.Close();
    return files.emplace(n, path).first->second;
}

std::wstring Wide(const std::string& path)
{
    return std::wstring(path.begin(), path.end());
}

void BM_OverstepTreeLoad(benchmark::State& state)
{
    VBaseDataFile file;
    file.Open(Wide(OverstepFile(static_cast<uint64_t>(state.range(0)))), 1);
    for (auto _ : state)
    {
        VDataBlock block;
        if (!block.Load(file, kBenchOverstepBlock, true))
        {
            state.SkipWithError("no block");
            return;
        }
        VMultiData tree;
        benchmark::DoNotOptimize(tree.Load(block));
    }
}
BENCHMARK(BM_OverstepTreeLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OverstepListLoad(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    VBaseDataFile file;
    file.Open(Wide(OverstepFile(n)), 1);
    for (auto _ : state)
    {
        VOverstepList list;
        if (!list.Load(file, kBenchOverstepBlock, n))
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(list.GetCount());
    }
}
BENCHMARK(BM_OverstepListLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
