// The live processing of a ride: ProcessPoint over 400,000 frames (100 km of
// the synthetic way at 0.25 m, every option at its default, the ride store in
// a temporary folder) against the full decoding of the same frames' 512
// bytes in the same run. Target: the processing at most 40 times the
// decoding, over the least CPU time of three runs of each, the runs
// interleaved in random order (the machine is shared: one run of each, back
// to back, swung the ratio by half). Each default stage alone over the same
// frames gives its microseconds per frame: the budget that later stages
// have left. Exit status 1 when the target is not met.
#include "rt/ride/id.h"
#include "rt/ride/ride_processor.h"
#include "rt/ride/start_ride_data.h"

#include "baselib/folders.h"
#include "baselib/platform/file_system.h"
#include "baselib/singleton.h"
#include "calclib/live/coord_corrector.h"
#include "calclib/live/filters.h"
#include "calclib/live/frame_decoder.h"
#include "calclib/live/joint_calculator.h"
#include "calclib/live/marker_detector.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/profile_calculator.h"
#include "calclib/live/switch_detector.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include "bench/ms_reporter.h"
#include "bench/rate_reporter.h"
#include "bench/raw_frame_pool.h"
#include "bench/synthetic_aprinfo.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int64_t RIDE_FRAMES = 400'000;
constexpr size_t RIDE_POOL = benchframes::POOL;

// The decoded pool; frame i of the ride is pool[i % POOL] moved to 0.25 i m.
const std::vector<VRtParameter>& Pool()
{
    static const std::vector<VRtParameter> pool = []
    {
        std::vector<VRtParameter> out;
        for (const VRtRawFrame& raw : benchframes::Frames())
        {
            VRtImportedParameter record;
            record.DecodeFull(raw);
            out.emplace_back(record);
        }
        return out;
    }();
    return pool;
}

VRtParameter RideFrameAt(int64_t i)
{
    VRtParameter f = Pool()[static_cast<size_t>(i) % RIDE_POOL];
    f.frameNumber = static_cast<uint32_t>(i);
    f.absCoord = 0.25 * static_cast<double>(i);
    f.correctedCoord = f.absCoord;
    return f;
}

// A profile folder of its own, the options at their defaults and the
// synthetic way as the situation.
const VAprinfo& Prepare()
{
    static const VAprinfo aprinfo = []
    {
        std::string pattern = (fs::temp_directory_path() / "rideproc_XXXXXX").string();
        const fs::path profile = mkdtemp(pattern.data());
        setenv("USERPROFILE", profile.c_str(), 1);
        std::atexit([] { fs::remove_all(fs::path(getenv("USERPROFILE"))); });
        fs::create_directories(
            platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath()));
        for (VOptions* group : std::initializer_list<VOptions*>{
                 &VSingleton<VDetectOptions>::Instance(), &VSingleton<VCalcOptions>::Instance()})
        {
            group->SetDefaults();
            group->SetInitialized(true);
        }
        VAprinfo a = MakeSyntheticAprinfo();
        // One division over the whole way: without one every frame lies
        // outside the km list and the whole ride stays in one km record.
        VAprinfoDivisionRecord division;
        division.base = 0;
        division.end = a.absCoordEnd;
        division.isThere = true;
        division.pchCode = L"12";
        a.divisionList.Add(division);
        VSituation& situation = VSingleton<VSituation>::Instance();
        situation = VSituation(a);
        situation.SetInitialized();
        return a;
    }();
    return aprinfo;
}

void BM_RideProcessPoint(benchmark::State& state)
{
    const VAprinfo& aprinfo = Prepare();
    Pool();
    VRtStartRideData ride;
    ride.route.resize(1);
    const fs::path root = fs::path(getenv("USERPROFILE")) / "rides";
    fs::create_directories(root);
    for (auto _ : state)
    {
        VRtRideProcessor processor(root.wstring(), L"bench");
        processor.Build(aprinfo, ride, 0);
        for (int64_t i = 0; i < RIDE_FRAMES; ++i)
        {
            processor.ProcessPoint(RideFrameAt(i));
            processor.TakeOversteps();
            processor.TakeExpressOversteps();
            processor.TakeKmRecords();
            processor.TakeZazors();
            processor.ClearResults();
        }
        processor.FinishSection();
        processor.FinalizeStore();
        state.PauseTiming();
        fs::remove_all(platform::ToNativePath(GetRideFolderPath(0)));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RIDE_FRAMES);
}
BENCHMARK(BM_RideProcessPoint)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_RideDecodeFull(benchmark::State& state)
{
    const auto& frames = benchframes::Frames();
    for (auto _ : state)
        for (int64_t i = 0; i < RIDE_FRAMES; ++i)
        {
            VRtImportedParameter record;
            record.DecodeFull(frames[static_cast<size_t>(i) % RIDE_POOL]);
            benchmark::DoNotOptimize(&record);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * RIDE_FRAMES);
}
// Several rounds: one round of the decoding is short enough for a busy
// machine to skew it.
BENCHMARK(BM_RideDecodeFull)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

using VBenchStage = boost::shared_ptr<VDataProcessor<VRtParameterPtr, VRtParameterPtr>>;

// One stage alone over the ride's frames; the frame copies are made outside
// the measured time.
void RunStageAlone(benchmark::State& state, const std::function<VBenchStage()>& make)
{
    Prepare();
    Pool();
    constexpr int64_t BATCH = 4096;
    std::vector<VRtParameterPtr> batch;
    batch.reserve(BATCH);
    for (auto _ : state)
    {
        state.PauseTiming();
        VBenchStage stage = make();
        state.ResumeTiming();
        for (int64_t first = 0; first < RIDE_FRAMES; first += BATCH)
        {
            state.PauseTiming();
            batch.clear();
            for (int64_t i = first; i < std::min(first + BATCH, RIDE_FRAMES); ++i)
                batch.push_back(boost::make_shared<VRtParameter>(RideFrameAt(i)));
            state.ResumeTiming();
            for (const VRtParameterPtr& frame : batch)
            {
                stage->Put(frame);
                while (stage->Ready())
                    stage->Pop();
            }
        }
        stage->Flush();
        while (!stage->Empty())
            stage->Pop();
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RIDE_FRAMES);
    // The inverse of a rate in millions of frames per second.
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * RIDE_FRAMES) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T, class... Args> void BM_RideStage(benchmark::State& state, Args... args)
{
    RunStageAlone(state, [=] { return VBenchStage(boost::make_shared<T>(args...)); });
}

// The ride-store element on a store section of its own.
void BM_RideStoreElement(benchmark::State& state)
{
    Prepare();
    std::unique_ptr<VRtRideStore> store;
    RunStageAlone(state,
                  [&]
                  {
                      store = std::make_unique<VRtRideStore>();
                      store->OpenSection(Prepare(), L"", L"", L"", VFileName(L"/r.dfx"),
                                         VDateTime(), 0, VRtRideId(L"m", L"g", L"f"));
                      return VBenchStage(boost::make_shared<VParameterWriter>(*store, nullptr));
                  });
    store->FinalizeAll();
    store.reset();
    fs::remove_all(platform::ToNativePath(GetRideFolderPath(0)));
}
BENCHMARK(BM_RideStoreElement)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_RideStage, VJointCalculator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VJointValidator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VTrashFilter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VGPSTimeInterpolation)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VVerifyTime)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VProfileCalculator)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VMeanCalculatorExperiment)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VMarkerDetector)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VCoordCorrector)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VCorrectionVerificator)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
void BM_RideStageLevelWeightLeft(benchmark::State& state)
{
    BM_RideStage<VLevelWeightCalculator>(state, int32_t{-1});
}
BENCHMARK(BM_RideStageLevelWeightLeft)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VSwitchDetector)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VJointDetector)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RideStage, VInvalidCoordFilter)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    VMsPerRunReporter reporter;
    RunInterleaved(argc, argv, reporter);
    // Milliseconds per iteration of 400,000 frames each.
    const double process = reporter.leastCpu["BM_RideProcessPoint"];
    const double decode = reporter.leastCpu["BM_RideDecodeFull"];
    if (process <= 0 || decode <= 0)
        return 0; // a filtered run
    const double ratio = process / decode;
    std::printf("ProcessPoint %.2f us per frame, DecodeFull %.3f us per frame (the least of "
                "three runs each): %.1f times (target at most 40): %s\n",
                process * 1e3 / RIDE_FRAMES, decode * 1e3 / RIDE_FRAMES, ratio,
                ratio <= 40 ? "met" : "NOT met");
    return ratio <= 40 ? 0 : 1;
}
