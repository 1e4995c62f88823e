// The ride controller over a recorded ride: a fast replay (kind 1) of a
// 100-km frame file (400,000 frames at 0.25 m along the synthetic way,
// every option and setting at its default, the ride store in a temporary
// folder) from Start to DecodingFinished, against the frame receiver's
// replay of the same file alone (read, decode, queue, drained) in the same
// run. Target: the controller at most 60 times the receiver's time, over
// the least real time of three runs of each, the runs interleaved in random
// order (the machine is shared); exit status 1 when it is not met. Each
// reports frames per second and the process's peak resident size so far.
//
//   bench_ride_control [--km N] [--way W] [benchmark options]
//
// --km sets the ride's length in whole km (100 by default; 4,000 frames a
// km). The peak resident size is the process's, so lengths are compared by
// one run each. --way sets the way's length in whole km (1,002 by default:
// the longest ride and 2 more). The way's track data take memory of their
// own, so runs of several ride lengths are compared on one way; a shorter
// way makes a short run's start quicker.
#include "rt/tests/replay/replay_kit.h"

#include "bench/ms_reporter.h"
#include "bench/raw_frame_pool.h"
#include "bench/synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int64_t CONTROL_FRAMES_PER_KM = 4'000;
// The longest ride --km takes.
constexpr int64_t CONTROL_MAX_KM = 1'000;
int64_t controlFrames = 100 * CONTROL_FRAMES_PER_KM;
// The way's length in km; 0 for the default.
int64_t controlWayKm = 0;
// 2026-06-01 10:00:00 UTC.
constexpr uint32_t CONTROL_TIME = 1780308000u;

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A profile of its own (the ride folders go into its temporary folder), the
// options at their defaults, and the frame file: the frame pool moved along
// the way from km 1, one frame time per second of a 60 km/h ride.
struct ControlBenchGround
{
    fs::path profile;
    fs::path inm;
    std::shared_ptr<VAprinfo> aprinfo;
};

const ControlBenchGround& Ground()
{
    static const ControlBenchGround ground = []
    {
        ControlBenchGround g;
        std::string pattern = (fs::temp_directory_path() / "ridectl_XXXXXX").string();
        g.profile = mkdtemp(pattern.data());
        setenv("USERPROFILE", g.profile.c_str(), 1);
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        replaykit::UseDefaultOptions();

        // The way asked, else one that holds the longest ride.
        const int64_t wayKm = controlWayKm > 0 ? controlWayKm : CONTROL_MAX_KM + 2;
        VAprinfo a = MakeSyntheticAprinfo(static_cast<int32_t>(wayKm));
        // One division over the whole way, so that the km records close.
        VAprinfoDivisionRecord division;
        division.base = 0;
        division.end = a.absCoordEnd;
        division.isThere = true;
        division.pchCode = L"12";
        a.divisionList.Add(division);
        g.aprinfo = std::make_shared<VAprinfo>(std::move(a));

        g.inm = g.profile / "ride.inm";
        std::ofstream out(g.inm, std::ios::binary);
        const auto& pool = benchframes::Frames();
        for (int64_t i = 0; i < controlFrames; ++i)
        {
            VRtRawFrame f = pool[static_cast<size_t>(i) % pool.size()];
            const double path = 0.25 * static_cast<double>(i);
            benchframes::Put(f, rtframe::ABS_COORD, 1000.0 + path);
            benchframes::Put(f, rtframe::WAY_PASSED, 10.0 + path);
            benchframes::Put(f, rtframe::DPP, static_cast<int32_t>(1000 + i));
            const uint32_t t = CONTROL_TIME + static_cast<uint32_t>(path / (60.0 / 3.6));
            benchframes::Put<uint16_t>(f, rtframe::TIME_LOW, static_cast<uint16_t>(t & 0xFFFF));
            benchframes::Put<uint16_t>(f, rtframe::TIME_HIGH, static_cast<uint16_t>(t >> 16));
            out.write(reinterpret_cast<const char*>(f.bytes.data()), VRtRawFrame::SIZE);
        }
        return g;
    }();
    return ground;
}

void BM_ControllerReplay(benchmark::State& state)
{
    const ControlBenchGround& g = Ground();
    const fs::path spool = g.profile / "spool";
    fs::create_directories(spool);
    for (auto _ : state)
    {
        auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, g.inm.wstring(), g.aprinfo);
        VRtRideControl control(spool.wstring());
        if (!control.Start(data))
        {
            state.SkipWithError("the ride did not start");
            break;
        }
        // The ride's messages taken and dropped as the main window's display
        // takes them: left waiting, each km record's message would keep the
        // record and its frames to the ride's end.
        while (!control.DecodingFinished.is_set())
        {
            control.TakeMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.PauseTiming();
        control.Stop();
        control.TakeMessages();
        fs::remove_all(platform::ToNativePath(GetRideFolderPath(0)));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * controlFrames);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_ReceiverReplay(benchmark::State& state)
{
    const ControlBenchGround& g = Ground();
    for (auto _ : state)
    {
        auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, g.inm.wstring(), g.aprinfo);
        VRtReceiverASIO receiver;
        if (!receiver.Start(*data, L""))
        {
            state.SkipWithError("the replay did not start");
            break;
        }
        // Taken as the ride thread takes them: the whole queue at a time,
        // a short wait when it is empty.
        std::deque<VRtImportedParameter> taken;
        int64_t got = 0;
        while (got < controlFrames)
        {
            {
                std::lock_guard<std::mutex> lock(receiver.queueMutex);
                taken.swap(receiver.queue);
            }
            const auto now = static_cast<int64_t>(taken.size());
            got += now;
            benchmark::DoNotOptimize(now);
            taken.clear();
            if (got < controlFrames && now == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        receiver.Stop();
    }
    state.SetItemsProcessed(state.iterations() * controlFrames);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
// The receiver first: the peak resident size it reports is its own.
BENCHMARK(BM_ReceiverReplay)
    ->Iterations(3)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ControllerReplay)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // --km and --way are taken out before the benchmark library sees the
    // arguments.
    int kept = 1;
    const auto usage = []
    {
        std::fprintf(stderr, "usage: bench_ride_control [--km N] [--way W] [benchmark options]\n"
                             "N: the ride's length in whole km, 1 to 1000\n"
                             "W: the way's length in whole km, at least N + 2, at most 2000\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i)
    {
        const bool km = std::strcmp(argv[i], "--km") == 0;
        if (!km && std::strcmp(argv[i], "--way") != 0)
        {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
        if (n <= 0 || n > (km ? CONTROL_MAX_KM : 2'000) || *end != '\0')
            return usage();
        if (km)
            controlFrames = n * CONTROL_FRAMES_PER_KM;
        else
            controlWayKm = n;
        ++i;
    }
    if (controlWayKm > 0 && controlWayKm < controlFrames / CONTROL_FRAMES_PER_KM + 2)
        return usage();
    argc = kept;
    VMsPerRunReporter reporter;
    RunInterleaved(argc, argv, reporter);
    // Milliseconds per iteration: one ride each.
    const double controller = reporter.leastReal["BM_ControllerReplay"];
    const double receiver = reporter.leastReal["BM_ReceiverReplay"];
    if (controller <= 0 || receiver <= 0)
        return 0; // a filtered run
    const double frames = static_cast<double>(controlFrames);
    const double ratio = controller / receiver;
    std::printf("%lld km: controller %.0f frames/s, receiver's replay %.0f frames/s (the least "
                "of three runs each): %.1f times (target at most 60): %s\n",
                static_cast<long long>(controlFrames / CONTROL_FRAMES_PER_KM),
                frames / controller * 1e3, frames / receiver * 1e3, ratio,
                ratio <= 60 ? "met" : "NOT met");
    return ratio <= 60 ? 0 : 1;
}
