// Lists of records are stored in one key tree (keys "index.field") and read
// back record by record with ExtractRecord. Extracting every record of a
// tree of 10,000 records of ten fields should cost at most five times one
// Load of the same tree from its block: BM_ExtractEveryRecord against
// BM_LoadBlock.
#include "calclib/options/multi_data.h"

#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr uint64_t RECORDS = 10000;

VMultiData MakeTree()
{
    const wchar_t* fields[] = {L"start", L"end",  L"km",   L"m",     L"speed",
                               L"kind",  L"name", L"side", L"value", L"degree"};
    VMultiData tree;
    for (uint64_t i = 0; i < RECORDS; ++i)
    {
        for (int f = 0; f < 10; ++f)
        {
            const std::wstring key = MakeRecordKey(L"", i, fields[f]);
            if (f == 6)
                tree.SetString(key, L"Запись " + std::to_wstring(i));
            else if (f % 2)
                tree.SetInt(key, static_cast<int64_t>(i * 10 + f));
            else
                tree.SetDouble(key, i * 0.5 + f);
        }
    }
    tree.SetRecordCount(RECORDS);
    return tree;
}

const VMultiData& Tree()
{
    static const VMultiData tree = MakeTree();
    return tree;
}

void BM_LoadBlock(benchmark::State& state)
{
    VDataBlock block;
    if (!Tree().Save(block, 0, 0))
    {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state)
    {
        VMultiData loaded;
        benchmark::DoNotOptimize(loaded.Load(block));
        benchmark::DoNotOptimize(loaded.GetCount());
    }
}
BENCHMARK(BM_LoadBlock)->Unit(benchmark::kMillisecond);

void BM_ExtractEveryRecord(benchmark::State& state)
{
    const VMultiData& tree = Tree();
    for (auto _ : state)
    {
        uint64_t fields = 0;
        for (uint64_t i = 0; i < RECORDS; ++i)
            fields += tree.ExtractRecord(i).GetCount();
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_ExtractEveryRecord)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Saving reads the tuning files: keep the run out of the user's own tree.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_XXXXXX").string();
    const std::filesystem::path profile = mkdtemp(pattern.data());
    setenv("USERPROFILE", profile.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(profile);
    return 0;
}
