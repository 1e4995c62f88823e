// Recording 400,000 frames into a ride-store section in a temporary folder,
// against one sequential write of the same number of bytes (397 per frame)
// into one file of the same folder, in the same run. Target: the store at
// most 1.5 times the baseline.
#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Both benchmarks handle Frames * BytesPerFrame bytes per iteration, 400,000 * 397 = 158,800,000,
// and report that figure, so their bytes per second compare directly.
constexpr uint64_t Frames = 400'000;
constexpr uint64_t BytesPerFrame = 397;

// The first call makes a fresh folder, points USERPROFILE at it and only then asks VFolders for
// the temporary folder; later calls return the stored path.
const fs::path& Temp()
{
    static const fs::path temp = []
    {
        std::string pattern = (fs::temp_directory_path() / "ridestore_XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the writable string.
        const fs::path profile = mkdtemp(pattern.data());
        setenv("USERPROFILE", profile.c_str(), 1);
        const fs::path t = platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath());
        fs::create_directories(t);
        // atexit takes a plain function without captures, so the handler reads the folder back
        // from USERPROFILE.
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        return t;
    }();
    return temp;
}

void BM_RideStoreWriteFrames(benchmark::State& state)
{
    // Called only for its side effect: USERPROFILE must be set before the store opens a section.
    Temp();
    VRtParameter frame;
    frame.rfidLabel = 0;
    VAprinfo apr;
    for (auto _ : state)
    {
        VRtRideStore store;
        store.OpenSection(apr, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(), 0,
                          VRtRideId(L"m", L"g", L"f"));
        for (uint64_t i = 0; i < Frames; ++i)
        {
            // Steps of 0.25: frame 4 lies at 1001.0, the last one at 100,999.75.
            frame.absCoord = 1000.0 + 0.25 * static_cast<double>(i);
            frame.frameNumber = static_cast<uint32_t>(i);
            store.WriteFrame(frame);
        }
        // Finalizing is inside the timed part; removing the folder is not.
        store.FinalizeAll();
        state.PauseTiming();
        fs::remove_all(platform::ToNativePath(GetRideFolderPath(0)));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Frames * BytesPerFrame));
}

void BM_SequentialWriteBaseline(benchmark::State& state)
{
    const std::vector<char> bytes(Frames * BytesPerFrame, 'x');
    const fs::path path = Temp() / "baseline.bin";
    for (auto _ : state)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        size_t done = 0;
        // write may accept fewer bytes than asked, so the loop goes on from done; zero or an error
        // ends it.
        while (done < bytes.size())
        {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Frames * BytesPerFrame));
}
} // namespace

BENCHMARK(BM_SequentialWriteBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RideStoreWriteFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
