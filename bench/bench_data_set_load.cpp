// Opening a measurement file of 400,000 frames into a data set and loading
// LEVEL (with the coordinate, the speeds of the open and the fault words
// that it needs), against reading the bytes of the same four blocks and
// computing their checksum. Target: at most twice the baseline.
#include "calclib/data_set.h"
#include "calclib/data_type_registry.h"
#include "o5flib/checksum.h"
#include "o5flib/data_block.h"
#include "o5flib/main_file.h"

#include <benchmark/benchmark.h>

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

// The same blocks' bytes copied out of the file and checksummed.
void BM_ReadBlocksAndChecksum(benchmark::State& state)
{
    const std::wstring path = WidePath();
    const int32_t types[] = {11, 100, 13, GetDataTypeBlockType(29)};
    for (auto _ : state)
    {
        VMainFile file;
        file.Open(path, 1);
        uint32_t sum = 0;
        for (int32_t type : types)
        {
            const int64_t index = file.FindBlock(type, 0);
            VBlockEntry* entry = file.LoadBlock(static_cast<uint64_t>(index));
            const uint64_t length = GetHeaderU32(entry->header, BH_STORED_LENGTH);
            std::vector<uint8_t> bytes(length);
            std::memcpy(bytes.data(), entry->data, length);
            sum ^= BlockChecksum(bytes.data(), length);
            file.UnloadBlock(static_cast<uint64_t>(index));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadBlocksAndChecksum)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
