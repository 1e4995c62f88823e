// Saving a 400,000-frame data set (ABS_COORD, SPEED, the four fault blocks
// and ten float channels changed) into a new measurement file, against
// writing the same bytes sequentially and computing their checksums in the
// same run. Target: the save at most 3 times the baseline; a rescan of the
// growing file for every block would show here.
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "o5flib/checksum.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr uint64_t Frames = 400'000;
constexpr int FloatChannels = 10;

const fs::path& Folder()
{
    static const fs::path folder = []
    {
        std::string pattern = (fs::temp_directory_path() / "dssave_XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

// The changed types: coordinate, speed, fault words, the first float channels.
std::vector<int32_t> ChangedTypes()
{
    std::vector<int32_t> codes = {4, 7, 155, 156, 157, 158};
    codes.insert(codes.end(), GenericFloatTypes.begin(), GenericFloatTypes.begin() + FloatChannels);
    return codes;
}

template <class P, class T> void Fill(P& p, T first, T step)
{
    p.Create(Frames, 1, T{});
    auto& v = p.GetValues();
    for (uint64_t i = 0; i < Frames; ++i)
        v[i] = first + static_cast<T>(i % 5000) * step;
}

VDataSet& Ride()
{
    static VDataSet& ds = []() -> VDataSet&
    {
        auto* d = new VDataSet;
        d->header[MAIN_FILE_SECOND_ID_TEXT - 68] = 'x';
        d->absCoord.Create(Frames, 0, 0.0);
        for (uint64_t i = 0; i < Frames; ++i)
            d->absCoord.GetValues()[i] = 1000.0 + 0.25 * static_cast<double>(i);
        Fill(d->speed, 40.0f, 0.01f);
        Fill(d->corruptBlock, 0u, 1u);
        Fill(d->handCorruptBlock, 0u, 0u);
        Fill(d->corruptExtBlock, 0u, 2u);
        Fill(d->handCorruptExtBlock, 0u, 0u);
        for (int k = 0; k < FloatChannels; ++k)
            Fill(d->GetParameter(GenericFloatTypes[k]), -10.0f + k, 0.003f);
        return *d;
    }();
    return ds;
}

void Prepare(VDataSet& ds, const fs::path& path)
{
    ds.file.Close();
    fs::remove(path);
    for (int32_t code : ChangedTypes())
        ds.MarkChanged(code);
}

void BM_SaveDataSet(benchmark::State& state)
{
    const fs::path path = Folder() / "ride.o5f";
    VDataSet& ds = Ride();
    // One untimed save: the first pass over fresh page cache costs more.
    Prepare(ds, path);
    ds.Save(path.wstring());
    for (auto _ : state)
    {
        state.PauseTiming();
        Prepare(ds, path);
        state.ResumeTiming();
        if (!ds.Save(path.wstring()))
            state.SkipWithError("save failed");
    }
    ds.file.Close();
}
BENCHMARK(BM_SaveDataSet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same bytes (file header, block headers and data) written in order,
// each block's checksum computed as the save does.
void BM_WriteSameBytesAndChecksum(benchmark::State& state)
{
    const fs::path path = Folder() / "plain.bin";
    VDataSet& ds = Ride();
    std::vector<std::pair<const void*, uint64_t>> blocks;
    blocks.emplace_back(ds.absCoord.GetValues().data(), Frames * 8);
    blocks.emplace_back(ds.speed.GetValues().data(), Frames * 4);
    for (const auto* p :
         {&ds.corruptBlock, &ds.handCorruptBlock, &ds.corruptExtBlock, &ds.handCorruptExtBlock})
        blocks.emplace_back(p->GetValues().data(), Frames * 4);
    for (int k = 0; k < FloatChannels; ++k)
        blocks.emplace_back(ds.GetParameter(GenericFloatTypes[k]).GetValues().data(), Frames * 4);
    std::vector<uint8_t> header(1088, 1);
    auto write = [&]
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        bool ok = ::write(fd, header.data(), 1088) == 1088;
        uint32_t sum = 0;
        for (const auto& [data, length] : blocks)
        {
            sum ^= BlockChecksum(static_cast<const uint8_t*>(data), length);
            ok &= ::write(fd, header.data(), 128) == 128;
            ok &= ::write(fd, data, length) == static_cast<ssize_t>(length);
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
        return ok;
    };
    write();
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
        if (!write())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteSameBytesAndChecksum)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Keeps the real time per iteration of every run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double save = 0, baseline = 0;
    for (const auto& [name, s] : reporter.seconds)
    {
        if (name.starts_with("BM_SaveDataSet"))
            save = s;
        else if (name.starts_with("BM_WriteSameBytesAndChecksum"))
            baseline = s;
    }
    if (save > 0 && baseline > 0)
        std::printf("save %.1f ms, baseline %.1f ms: ratio %.2f (target at most 3)\n", save * 1e3,
                    baseline * 1e3, save / baseline);
    fs::remove_all(Folder());
    return 0;
}
