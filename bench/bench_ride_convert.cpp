// Converting a 100-km ride folder (400,000 frames written by the ride store)
// into a measurement file, against a baseline in the same run: every file of
// the folder read once, plus the data set's save of the same arrays into a
// new file. Target: the conversion at most 1.5 times the baseline.
// BM_CheckRideFile states what the conversion's last step costs, the sync of
// the file and its folder and the file read back against the folder, which
// the end of a ride waits for before the raw folder may go (it is part of
// BM_WriteFile); the end of a ride read nothing back before.
#include "rt/ride/convert.h"
#include "rt/ride/file_check.h"
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/detect_options.h"
#include "calclib/live/parameter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t Frames = 400'000;

struct Setup
{
    fs::path profile;
    fs::path target;
    std::wstring folder;
};

// The profile, the detection options and the recorded ride, made once.
const Setup& Ride()
{
    static const Setup setup = []
    {
        Setup s;
        std::string pattern = (fs::temp_directory_path() / "rideconvert_XXXXXX").string();
        s.profile = mkdtemp(pattern.data());
        setenv("USERPROFILE", s.profile.c_str(), 1);
        fs::create_directories(
            platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()));
        s.target = s.profile / "target";
        fs::create_directories(s.target);
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetDefaults();
        options.SetInitialized(true);

        VAprinfo apr;
        apr.dirCode = L"11001";
        apr.wayName = L"1";
        VRtRideStore store;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(int64_t(1700000000)),
                          0, VRtRideId(L"m", L"g", L"f"));
        VRtParameter f;
        for (uint32_t i = 0; i < Frames; ++i)
        {
            // Every channel varies, so that every array is stored.
            f.ForEachChannel(
                [&](const char*, auto& c)
                {
                    c.value = static_cast<std::decay_t<decltype(c.value)>>(i % 251 + 1);
                    c.corrupt = c.handCorrupt = (i % 1000) == 7;
                });
            f.frameNumber = i;
            f.absCoord = 1000.0 + 0.25 * i;
            f.wayPassed = 0.25 * i;
            f.speed = 80.0f + static_cast<float>(i % 13);
            f.gpsStatus = static_cast<uint16_t>(i % 3);
            f.dpp = static_cast<int32_t>(i);
            f.localTime = 1700000000u + i / 100;
            f.ortex5Time = i;
            f.zvSysCoord = i;
            f.rideTime = 1700000000u + i / 100;
            f.sideway = false;
            // Gap channels hold -1 between gaps: a rail gap every 25 m.
            for (VRtFloatChannel* gap : {&f.zazorLeft, &f.zazorRight, &f.magZazorLeft,
                                         &f.magZazorRight, &f.railLenLeft, &f.railLenRight,
                                         &f.ppr.pprZazorLeft, &f.ppr.pprZazorRight})
                gap->value = i % 100 == 0 ? 8.0f + static_cast<float>(i % 7) : -1.0f;
            f.buttonFlags.Clear();
            f.buttonFlags.Set(4, i % 4000 == 0);
            f.rfidLabel = i % 2000 == 0 ? 1000 + i : 0;
            store.WriteFrame(f);
        }
        store.FinalizeAll();
        s.folder = GetRideFolderPath(0);
        return s;
    }();
    return setup;
}

void BM_WriteFile(benchmark::State& state)
{
    const Setup& ride = Ride();
    for (auto _ : state)
    {
        VFileName file;
        uint32_t count = 0;
        std::wstring message;
        if (!WriteFile(ride.folder, file, platform::FromNativePath(ride.target),
                       platform::FromNativePath(ride.target), count, message, {}))
            state.SkipWithError("conversion failed");
        state.PauseTiming();
        fs::remove(platform::ToNativePath(file.GetFullPath()));
        state.ResumeTiming();
    }
}

// Reads every file of the folder once into memory.
uint64_t ReadFolder(const fs::path& folder, std::vector<char>& buffer)
{
    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        const uint64_t size = entry.file_size();
        if (buffer.size() < size)
            buffer.resize(size);
        uint64_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::read(fd, buffer.data() + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<uint64_t>(n);
        }
        ::close(fd);
        total += done;
    }
    return total;
}

void BM_ReadFilesAndSaveBaseline(benchmark::State& state)
{
    const Setup& ride = Ride();
    // The same arrays, taken from a converted file before timing.
    VFileName reference;
    {
        uint32_t count = 0;
        std::wstring message;
        if (!WriteFile(ride.folder, reference, platform::FromNativePath(ride.target),
                       platform::FromNativePath(ride.target), count, message, {}))
        {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    VDataSet data;
    data.OpenFile(reference, 1);
    std::vector<int32_t> codes = {4,   155, 156, 157, 158, 167, 168, 169, 14,  42,  43,  44,
                                  45,  171, 172, 177, 57,  58,  59,  60,  241, 242, 18,  10,
                                  240, 244, 245, 1,   21,  9,   208, 7};
    for (int32_t code : GenericFloatTypes)
        codes.push_back(code);
    std::vector<int32_t> loaded;
    for (int32_t code : codes)
        if (data.Load(code))
            loaded.push_back(code);
    data.file.Close();
    fs::remove(platform::ToNativePath(reference.GetFullPath()));

    std::vector<char> buffer;
    const fs::path copy = ride.target / "baseline.o5f";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadFolder(platform::ToNativePath(ride.folder), buffer));
        for (int32_t code : loaded)
            data.MarkChanged(code);
        data.MarkChanged(190);
        if (!data.Save(platform::FromNativePath(copy)))
            state.SkipWithError("save failed");
        state.PauseTiming();
        data.file.Close();
        fs::remove(copy);
        state.ResumeTiming();
    }
    state.counters["types"] = static_cast<double>(loaded.size());
}

void BM_CheckRideFile(benchmark::State& state)
{
    const Setup& ride = Ride();
    VFileName file;
    uint32_t count = 0;
    std::wstring message;
    if (!WriteFile(ride.folder, file, platform::FromNativePath(ride.target),
                   platform::FromNativePath(ride.target), count, message, {}))
    {
        state.SkipWithError("conversion failed");
        return;
    }
    // The per-frame rows the file holds, as the conversion lists them.
    std::vector<int32_t> rows;
    {
        VDataSet data;
        data.OpenFile(file, 1);
        std::vector<int32_t> codes = {155, 156, 157, 158, 167, 168, 169, 177, 57,
                                      58,  59,  60,  10,  240, 244, 245};
        for (int32_t code : GenericFloatTypes)
            codes.push_back(code);
        for (int32_t code : codes)
            if (data.HasBlock(code))
                rows.push_back(code);
    }
    for (auto _ : state)
    {
        std::wstring why;
        if (!CheckRideFile(file.GetFullPath(), ride.folder, count, rows, why))
            state.SkipWithError("check failed");
    }
    fs::remove(platform::ToNativePath(file.GetFullPath()));
    state.counters["rows"] = static_cast<double>(rows.size());
}
} // namespace

BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFilesAndSaveBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CheckRideFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
