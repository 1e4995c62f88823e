// An extraordinary switch-over of a running ride onto the synthetic 300-km
// way, with the immediate rule and the coordinate continuing: a stage in
// the express detector's place, on the ride thread, hands the section in at
// a frame of the fast replay, and times from the first frame it sees while
// the switch-over is pending (the point that carries it) to the first frame
// of the new section. The baseline, in the same run: one copy of that
// a-priori information, one VSituation built from it and one ride-store
// section opened with it. Target: the switch-over at most 3 times the
// baseline (medians; both timed in every iteration with a steady clock, so
// that the ride's start and end stay out).
#include "rt/ride/ride_processor.h"
#include "rt/ride/store.h"
#include "rt/tests/replay/replay_kit.h"

#include "bench/raw_frame_pool.h"
#include "bench/synthetic_aprinfo.h"

#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// 1 km of frames at 0.25 m; the section is handed in at frame 2,000.
constexpr int64_t SWITCH_FRAMES = 4000;
constexpr int64_t SWITCH_AT = 2000;
// 2026-06-01 10:00:00 UTC.
constexpr uint32_t SWITCH_TIME = 1780308000u;

struct SwitchBenchGround
{
    fs::path profile;
    fs::path spool;
    fs::path inm;
    std::shared_ptr<VAprinfo> first;
    // The section handed in: way 2 on the same ground, the same 300 kms.
    VRtRouteSection extra;
};

std::shared_ptr<VAprinfo> SwitchWay(const std::wstring& name)
{
    VAprinfo a = MakeSyntheticAprinfo();
    VAprinfoDivisionRecord division;
    division.base = 0;
    division.end = a.absCoordEnd;
    division.isThere = true;
    division.pchCode = L"12";
    a.divisionList.Add(division);
    a.wayName = name;
    return std::make_shared<VAprinfo>(std::move(a));
}

const SwitchBenchGround& Ground()
{
    static const SwitchBenchGround ground = []
    {
        SwitchBenchGround g;
        std::string pattern = (fs::temp_directory_path() / "routeswitch_XXXXXX").string();
        g.profile = mkdtemp(pattern.data());
        setenv("USERPROFILE", g.profile.c_str(), 1);
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        replaykit::UseDefaultOptions();
        g.spool = g.profile / "spool";
        fs::create_directories(g.spool);

        g.first = SwitchWay(L"1");
        g.extra.way->directionCode = L"10801";
        g.extra.way->wayCode = L"2";
        g.extra.start->coord = VWayCoord(100, 0);
        g.extra.end->coord = VWayCoord(300, 0);
        g.extra.aprinfo = SwitchWay(L"2");
        g.extra.rideId = VRtRideId(L"", L"", L"");

        g.inm = g.profile / "ride.inm";
        std::ofstream out(g.inm, std::ios::binary);
        const auto& pool = benchframes::Frames();
        for (int64_t i = 0; i < SWITCH_FRAMES; ++i)
        {
            VRtRawFrame f = pool[static_cast<size_t>(i) % pool.size()];
            const double path = 0.25 * static_cast<double>(i);
            benchframes::Put(f, rtframe::ABS_COORD, 50000.0 + path);
            benchframes::Put(f, rtframe::WAY_PASSED, 10.0 + path);
            benchframes::Put(f, rtframe::DPP, static_cast<int32_t>(1000 + i));
            const uint32_t t = SWITCH_TIME + static_cast<uint32_t>(path / (60.0 / 3.6));
            benchframes::Put<uint16_t>(f, rtframe::TIME_LOW, static_cast<uint16_t>(t & 0xFFFF));
            benchframes::Put<uint16_t>(f, rtframe::TIME_HIGH, static_cast<uint16_t>(t >> 16));
            out.write(reinterpret_cast<const char*>(f.bytes.data()), VRtRawFrame::SIZE);
        }
        return g;
    }();
    return ground;
}

// The switch-over as the ride thread lives it.
struct SwitchTiming
{
    std::atomic<bool> done{false};
    Clock::time_point begin, end;
};

class VSwitchProbe : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    VSwitchProbe(VRtRideControl& control, const VRtRouteSection& extra, SwitchTiming& timing)
        : control(control), extra(extra), timing(timing)
    {
    }
    void Put(const VRtParameterPtr& frame) override
    {
        ++seen;
        if (seen == SWITCH_AT)
            control.EmergencyChroute(extra);
        if (timing.done)
            return;
        if (!pending && control.ExtraChroute.is_set())
        {
            pending = true;
            timing.begin = Clock::now();
        }
        else if (pending && frame->sectionNumber == 1)
        {
            timing.end = Clock::now();
            timing.done = true;
        }
    }

private:
    VRtRideControl& control;
    const VRtRouteSection& extra;
    SwitchTiming& timing;
    int64_t seen = 0;
    bool pending = false;
};

void ClearRideOutputs(const SwitchBenchGround& g)
{
    for (uint64_t k = 0; k < 2; ++k)
        fs::remove_all(platform::ToNativePath(GetRideFolderPath(k)));
    for (const auto& entry : fs::directory_iterator(g.spool))
        fs::remove_all(entry.path());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One ride with the switch-over; its time in ms, or an error text.
std::string TimeSwitchOver(const SwitchBenchGround& g, double& ms)
{
    SwitchTiming timing;
    {
        VRtRideControl control(g.spool.wstring());
        control.SetProcessorSetup(
            [&](VRtRideProcessor& p)
            { p.SetExpressDetector(std::make_unique<VSwitchProbe>(control, g.extra, timing)); });
        auto data = replaykit::MakeReplayData(SOURCE_INM_FAST, g.inm.wstring(), g.first);
        data->settings.ImmediateChroute = true;
        data->settings.ExtraChrouteKeepGoing = true;
        if (!control.Start(data))
            return "the ride did not start";
        while (!control.DecodingFinished.is_set())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        control.Stop();
        if (data->route.size() != 2 || data->route[1].way->wayCode != L"2")
            return "the section was not handed over";
    }
    ClearRideOutputs(g);
    if (!timing.done)
        return "no frame of the new section";
    ms = std::chrono::duration<double, std::milli>(timing.end - timing.begin).count();
    return {};
}

double TimeCopySituationOpenSection(const SwitchBenchGround& g)
{
    double ms = 0;
    {
        VRtRideStore store;
        const auto begin = Clock::now();
        VAprinfo copy = *g.extra.aprinfo;
        VSituation situation(copy);
        store.OpenSection(copy, L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(), 0,
                          VRtRideId(L"m", L"g", L"f"));
        ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        benchmark::DoNotOptimize(situation);
    }
    ClearRideOutputs(g);
    return ms;
}

double switchMedian = 0, baseMedian = 0;

// Both in every iteration, their order alternating: the disk of a shared
// machine drifts, and paired samples see the same drift.
void BM_ExtraSwitchOverAgainstCopySituationSection(benchmark::State& state)
{
    const SwitchBenchGround& g = Ground();
    std::vector<double> switches, bases;
    for (auto _ : state)
    {
        double sw = 0, base = 0;
        const bool baseFirst = switches.size() % 2 == 0;
        if (baseFirst)
            base = TimeCopySituationOpenSection(g);
        const std::string error = TimeSwitchOver(g, sw);
        if (!error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!baseFirst)
            base = TimeCopySituationOpenSection(g);
        state.SetIterationTime(sw / 1e3);
        switches.push_back(sw);
        bases.push_back(base);
    }
    switchMedian = Median(switches);
    baseMedian = Median(bases);
    state.counters["switch_median_ms"] = switchMedian;
    state.counters["baseline_median_ms"] = baseMedian;
}

BENCHMARK(BM_ExtraSwitchOverAgainstCopySituationSection)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (switchMedian <= 0 || baseMedian <= 0)
        return 0; // a filtered run
    const double ratio = switchMedian / baseMedian;
    std::printf("Switch-over %.1f ms, copy + situation + store section %.1f ms (medians): %.2f "
                "times (target at most 3): %s\n",
                switchMedian, baseMedian, ratio, ratio <= 3 ? "met" : "NOT met");
    return ratio <= 3 ? 0 : 1;
}
