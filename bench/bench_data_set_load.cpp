// Opening a measurement file of 400,000 frames into a data set and loading
// LEVEL (with the coordinate, the speeds of the open and the fault words
// that it needs), against reading the bytes of the same four blocks and
// computing their checksum. Target: at most twice the baseline.
//
// A data set holds what it loaded, so every load takes its memory afresh;
// the per-block baseline frees each copy before the next and so reuses
// pages the allocator kept. Where the allocator hands memory back to the
// system between rounds, those fresh pages dominate the load's time, so the
// held baseline (the four copies kept together) is the like-for-like one.
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/checksum.h"
#include "o5flib/data_block.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t Frames = 400'000;

template <class T> void Write(VBaseDataFile& file, int32_t blockType, int32_t valueType, T first)
{
    VDataBlock block;
    block.Allocate(blockType, valueType, Frames * sizeof(T), Frames, sizeof(T), 0, false, false);
    T* data = reinterpret_cast<T*>(block.GetWritableData());
    for (uint64_t i = 0; i < Frames; ++i)
        data[i] = first + static_cast<T>(i % 1000);
    block.Save(file);
}

const std::string& RideFile()
{
    static const std::string path = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dsload_XXXXXX").string();
        const std::string dir = mkdtemp(pattern.data());
        const std::string file = dir + "/ride.o5f";
        VBaseDataFile f;
        f.Open(std::wstring(file.begin(), file.end()), 3);
        Write<double>(f, 11, VALUE_DOUBLE, 1000.0);
        Write<float>(f, 100, VALUE_FLOAT, 60.0f);
        Write<uint32_t>(f, 13, VALUE_UINT32, 0u);
        Write<float>(f, GetDataTypeBlockType(29), VALUE_FLOAT, -5.0f);
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        f.Close();
        std::atexit(
            [] { std::filesystem::remove_all(std::filesystem::path(RideFile()).parent_path()); });
        return file;
    }();
    return path;
}

std::wstring WidePath()
{
    const std::string& p = RideFile();
    return std::wstring(p.begin(), p.end());
}

void BM_OpenAndLoadLevel(benchmark::State& state)
{
    const VFileName name(WidePath());
    for (auto _ : state)
    {
        VDataSet ds;
        ds.OpenFile(name, 1);
        const bool loaded = ds.Load(29);
        benchmark::DoNotOptimize(loaded);
        benchmark::DoNotOptimize(ds.GetParameter(29).GetValues().data());
    }
}
BENCHMARK(BM_OpenAndLoadLevel)->Unit(benchmark::kMillisecond);

// The same blocks' bytes copied out of the file and checksummed. Each copy
// is freed before the next block is read unless held is set; held, the
// copies stay until all four are read, as a loaded data set keeps its data.
uint32_t ReadBlocksAndChecksum(const std::wstring& path, bool held)
{
    const int32_t types[] = {11, 100, 13, GetDataTypeBlockType(29)};
    VMainFile file;
    file.Open(path, 1);
    uint32_t sum = 0;
    std::vector<std::vector<uint8_t>> kept;
    for (int32_t type : types)
    {
        const int64_t index = file.FindBlock(type, 0);
        VBlockEntry* entry = file.LoadBlock(static_cast<uint64_t>(index));
        const uint64_t length = GetHeaderU32(entry->header, BH_STORED_LENGTH);
        std::vector<uint8_t> bytes(length);
        std::memcpy(bytes.data(), entry->data, length);
        sum ^= BlockChecksum(bytes.data(), length);
        file.UnloadBlock(static_cast<uint64_t>(index));
        if (held)
            kept.push_back(std::move(bytes));
    }
    return sum;
}

void BM_ReadBlocksAndChecksum(benchmark::State& state)
{
    const std::wstring path = WidePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBlocksAndChecksum(path, false));
}
BENCHMARK(BM_ReadBlocksAndChecksum)->Unit(benchmark::kMillisecond);

void BM_ReadBlocksAndChecksumHeld(benchmark::State& state)
{
    const std::wstring path = WidePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBlocksAndChecksum(path, true));
}
BENCHMARK(BM_ReadBlocksAndChecksumHeld)->Unit(benchmark::kMillisecond);

// The load and both baselines timed in turn, round after round, so that the
// load of a shared machine weighs on all of them alike; the counters are
// the medians of the per-round ratios.
void BM_LoadToBaselineRatio(benchmark::State& state)
{
    const VFileName name(WidePath());
    const std::wstring path = WidePath();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto&& f)
    {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> perBlock;
    std::vector<double> held;
    for (auto _ : state)
    {
        const double load = seconds(
            [&]
            {
                VDataSet ds;
                ds.OpenFile(name, 1);
                benchmark::DoNotOptimize(ds.Load(29));
            });
        const double a =
            seconds([&] { benchmark::DoNotOptimize(ReadBlocksAndChecksum(path, false)); });
        const double b =
            seconds([&] { benchmark::DoNotOptimize(ReadBlocksAndChecksum(path, true)); });
        perBlock.push_back(load / a);
        held.push_back(load / b);
    }
    state.counters["ratio_per_block"] = median(perBlock);
    state.counters["ratio_held"] = median(held);
}
BENCHMARK(BM_LoadToBaselineRatio)->Unit(benchmark::kMillisecond)->Iterations(41);
} // namespace

BENCHMARK_MAIN();
