// Measurement-file container and data blocks against their baselines, in
// one run: saving blocks against a sequential write of the same bytes,
// building the directory against memmem over the same mapping, deleting the
// first block against a memmove of the tail, packing and unpacking against
// plain ZSTD_compress / ZSTD_decompress.
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace
{
namespace fs = std::filesystem;

// A temporary folder for the run's files, removed at the end.
struct VBenchFolder
{
    fs::path path;
    VBenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "o5fbench_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~VBenchFolder() { fs::remove_all(path); }
} benchFolder;

const fs::path& Folder()
{
    return benchFolder.path;
}

// Parameter-like floats: a slow wave with measurement noise in 0.1 steps.
std::vector<float> Signal(size_t n, unsigned seed)
{
    std::vector<float> v(n);
    uint32_t r = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i)
    {
        r = r * 1664525u + 1013904223u;
        double noise = static_cast<double>(r >> 28) - 7.5;
        v[i] = static_cast<float>(std::round(100 * std::sin(i * 1e-4) + noise) / 10);
    }
    return v;
}

constexpr size_t FRAMES = 2'000'000;
constexpr int FLOAT_BLOCKS = 60;

const std::vector<float>& Floats()
{
    static const std::vector<float> v = Signal(FRAMES, 1);
    return v;
}

const std::vector<double>& Coordinates()
{
    static const std::vector<double> v = []
    {
        std::vector<double> c(FRAMES);
        for (size_t i = 0; i < FRAMES; ++i)
            c[i] = 1000.0 + 0.25 * i;
        return c;
    }();
    return v;
}

// The ride's blocks, filled once: filling them is the codecs' work, not the
// save's, and refilling fresh buffers between the saves would stretch every
// iteration far beyond its baseline's.
const std::vector<std::unique_ptr<VDataBlock>>& RideBlocks()
{
    static const std::vector<std::unique_ptr<VDataBlock>> blocks = []
    {
        std::vector<std::unique_ptr<VDataBlock>> v;
        for (int i = 0; i <= FLOAT_BLOCKS; ++i)
        {
            auto block = std::make_unique<VDataBlock>();
            if (i < FLOAT_BLOCKS)
            {
                block->Allocate(100 + i, VALUE_FLOAT, FRAMES * 4, FRAMES, 4, i, false, false);
                std::memcpy(block->GetWritableData(), Floats().data(), FRAMES * 4);
            }
            else
            {
                block->Allocate(BLOCK_TYPE_ABS_COORD, VALUE_DOUBLE, FRAMES * 8, FRAMES, 8, 0, false,
                                false);
                std::memcpy(block->GetWritableData(), Coordinates().data(), FRAMES * 8);
            }
            v.push_back(std::move(block));
        }
        return v;
    }();
    return blocks;
}

// Creates the file and saves the ride's blocks into it, as a ride is written.
bool SaveRide(const std::wstring& path)
{
    VBaseDataFile file;
    file.Open(path, 3);
    for (const auto& block : RideBlocks())
    {
        if (!block->Save(file))
            return false;
    }
    file.Close();
    return true;
}

// The first pass of a process over this much fresh page cache pays for
// memory the system has not handed out before (on a virtual machine with
// free-page reporting, several times the steady cost, and again for memory
// freed a few seconds earlier); the saves and their baseline each get one
// untimed pass first and then run back to back, so that both are measured
// in the same steady state.
void BM_SaveRide(benchmark::State& state)
{
    fs::path path = Folder() / "ride.o5f";
    RideBlocks();
    SaveRide(path.wstring());
    fs::remove(path);
    for (auto _ : state)
    {
        if (!SaveRide(path.wstring()))
            state.SkipWithError("save failed");
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FRAMES * (4 * FLOAT_BLOCKS + 8));
}
BENCHMARK(BM_SaveRide)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Baseline: the same bytes (headers and data) written sequentially.
void BM_SaveRideBaselineWrite(benchmark::State& state)
{
    fs::path path = Folder() / "plain.bin";
    std::vector<uint8_t> header(BLOCK_HEADER_SIZE + O5F_FILE_HEADER_SIZE, 1);
    auto writeRide = [&]
    {
        int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        bool ok = ::write(fd, header.data(), O5F_FILE_HEADER_SIZE) > 0;
        for (int i = 0; i < FLOAT_BLOCKS; ++i)
        {
            ok &= ::write(fd, header.data(), BLOCK_HEADER_SIZE) > 0;
            ok &= ::write(fd, Floats().data(), FRAMES * 4) == FRAMES * 4;
        }
        ok &= ::write(fd, header.data(), BLOCK_HEADER_SIZE) > 0;
        ok &= ::write(fd, Coordinates().data(), FRAMES * 8) == FRAMES * 8;
        ::close(fd);
        return ok;
    };
    writeRide();
    fs::remove(path);
    for (auto _ : state)
    {
        if (!writeRide())
            state.SkipWithError("write failed");
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FRAMES * (4 * FLOAT_BLOCKS + 8));
}
BENCHMARK(BM_SaveRideBaselineWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A 1 GiB file of 64 blocks; with "consistent" false every stored length is
// one byte short, so that the directory falls back to the byte scan.
constexpr uint64_t BIG_BLOCKS = 64;
constexpr uint64_t BIG_DATA = 16u << 20;

fs::path BigFile(bool consistent)
{
    fs::path path = Folder() / (consistent ? "big_ok.o5f" : "big_bad.o5f");
    if (fs::exists(path))
        return path;
    std::vector<float> data = Signal(BIG_DATA / 4, 7);
    std::vector<uint8_t> fileHeader(O5F_FILE_HEADER_SIZE, 0);
    std::memcpy(fileHeader.data(), "O5F", 4);
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    bool ok = ::write(fd, fileHeader.data(), fileHeader.size()) > 0;
    for (uint64_t i = 0; i < BIG_BLOCKS; ++i)
    {
        uint8_t h[BLOCK_HEADER_SIZE] = {};
        SetHeaderU32(h, BH_HEADER_LENGTH, BLOCK_HEADER_SIZE);
        SetHeaderU32(h, BH_STORED_LENGTH, static_cast<uint32_t>(BIG_DATA - (consistent ? 0 : 1)));
        SetHeaderU32(h, BH_TYPE, static_cast<uint32_t>(i));
        std::memcpy(h + BH_MARKER, BLOCK_MARKER, 8);
        ok &= ::write(fd, h, sizeof(h)) > 0;
        ok &= ::write(fd, data.data(), BIG_DATA) == static_cast<ssize_t>(BIG_DATA);
    }
    ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot write the test file");
    return path;
}

void BM_OpenBigFile(benchmark::State& state)
{
    fs::path path = BigFile(state.range(0) != 0);
    for (auto _ : state)
    {
        VBaseDataFile file;
        file.Open(path.wstring(), 1);
        if (file.GetBlockCount() != BIG_BLOCKS)
            state.SkipWithError("wrong block count");
    }
}
BENCHMARK(BM_OpenBigFile)->Arg(1)->Arg(0)->ArgName("consistent")->Unit(benchmark::kMillisecond);

// Baseline: memmem for the marker over a fresh mapping of the same file.
void BM_OpenBigFileBaselineMemmem(benchmark::State& state)
{
    fs::path path = BigFile(true);
    for (auto _ : state)
    {
        int fd = ::open(path.c_str(), O_RDONLY);
        size_t size = fs::file_size(path);
        auto* p = static_cast<const uint8_t*>(mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        size_t count = 0;
        for (const uint8_t* q = p; q < p + size;)
        {
            const void* hit = memmem(q, size - (q - p), "DATABLK", 7);
            if (!hit)
                break;
            ++count;
            q = static_cast<const uint8_t*>(hit) + 1;
        }
        munmap(const_cast<uint8_t*>(p), size);
        ::close(fd);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_OpenBigFileBaselineMemmem)->Unit(benchmark::kMillisecond);

void BM_DeleteFirstBlock(benchmark::State& state)
{
    fs::path source = BigFile(true);
    fs::path path = Folder() / "delete.o5f";
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        VBaseDataFile file;
        file.Open(path.wstring(), 2);
        state.ResumeTiming();
        file.DeleteBlock(0);
        state.PauseTiming();
        file.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteFirstBlock)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Baseline: memmove of the same tail in memory.
void BM_DeleteFirstBlockBaselineMemmove(benchmark::State& state)
{
    const size_t total = O5F_FILE_HEADER_SIZE + BIG_BLOCKS * (BLOCK_HEADER_SIZE + BIG_DATA);
    std::vector<uint8_t> buffer(total, 3);
    const size_t start = O5F_FILE_HEADER_SIZE, first = BLOCK_HEADER_SIZE + BIG_DATA;
    for (auto _ : state)
    {
        std::memmove(buffer.data() + start, buffer.data() + start + first, total - start - first);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeleteFirstBlockBaselineMemmove)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t PACK_FLOATS = 25'000'000; // 100 MB

const std::vector<float>& PackData()
{
    static const std::vector<float> v = Signal(PACK_FLOATS, 3);
    return v;
}

// Each save goes into a new file, as a ride's file is written.
void BM_SavePacked(benchmark::State& state)
{
    fs::path path = Folder() / "packed.o5f";
    VDataBlock block;
    block.Allocate(50, VALUE_FLOAT, PACK_FLOATS * 4, PACK_FLOATS, 4, 0, false, true);
    std::memcpy(block.GetWritableData(), PackData().data(), PACK_FLOATS * 4);
    for (auto _ : state)
    {
        VBaseDataFile file;
        file.Open(path.wstring(), 3);
        auto start = std::chrono::steady_clock::now();
        if (!block.Save(file))
            state.SkipWithError("save failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * PACK_FLOATS * 4);
}
BENCHMARK(BM_SavePacked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_SavePackedBaselineCompress(benchmark::State& state)
{
    const auto& data = PackData();
    std::vector<uint8_t> out(ZSTD_compressBound(PACK_FLOATS * 4));
    for (auto _ : state)
    {
        size_t n = ZSTD_compress(out.data(), out.size(), data.data(), PACK_FLOATS * 4, 3);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * PACK_FLOATS * 4);
}
BENCHMARK(BM_SavePackedBaselineCompress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_LoadPacked(benchmark::State& state)
{
    fs::path path = Folder() / "packed_load.o5f";
    VBaseDataFile file;
    file.Open(path.wstring(), 3);
    {
        VDataBlock block;
        block.Allocate(50, VALUE_FLOAT, PACK_FLOATS * 4, PACK_FLOATS, 4, 0, false, true);
        std::memcpy(block.GetWritableData(), PackData().data(), PACK_FLOATS * 4);
        block.Save(file);
    }
    VDataBlock block;
    for (auto _ : state)
    {
        if (!block.Load(file, 50, false))
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * PACK_FLOATS * 4);
}
BENCHMARK(BM_LoadPacked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadPackedBaselineDecompress(benchmark::State& state)
{
    const auto& data = PackData();
    std::vector<uint8_t> packed(ZSTD_compressBound(PACK_FLOATS * 4));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), data.data(), PACK_FLOATS * 4, 3));
    for (auto _ : state)
    {
        // The same fresh buffer as a load allocates.
        std::unique_ptr<uint8_t[]> out(new uint8_t[PACK_FLOATS * 4]);
        size_t n = ZSTD_decompress(out.get(), PACK_FLOATS * 4, packed.data(), packed.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * PACK_FLOATS * 4);
}
BENCHMARK(BM_LoadPackedBaselineDecompress)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
