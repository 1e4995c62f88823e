// Each family of detectors alone over the 100-km ride of the whole-chain
// benchmark (its frames, under each instruction), fed with the mean
// calculator's output as in a ride, against VMeanCalculatorExperiment on the
// same frames in the same run: the thread's CPU time of each km for the
// calculator and for the family, the least over the repetitions.
// Families and targets:
// - gauge: the widening, narrowing and taper detectors of the instruction
//   with the two express width detectors, at most 4 times;
// - twist and level: under "ЦДИ-436/р" the twist, episode level and level 75
//   detectors, under "ЦП-617" the level analyser, at most 3 times;
// - rail side: rail gaps and fused joints of both rails, the norm wear
//   ("ЦП-617") or the profile irregularities ("ЦДИ-436/р"), the express wear
//   and gap detectors of both rails, at most 3 times.
// The pit and alignment detectors are measured the same way by
// bench_wave_detectors.
#include "bench/detection_chain_frames.h"
#include "bench/rate_reporter.h"

#include "baselib/singleton.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/detection/gauge_detectors.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/level_detectors.h"
#include "calclib/detection/profile_detectors.h"
#include "calclib/detection/twist_detectors.h"
#include "calclib/detection/wear_detectors.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
enum Family : int64_t
{
    GAUGE = 0,
    LEVEL = 1,
    RAIL = 2,
};

const char* const FAMILY_NAMES[] = {"gauge", "twist and level", "rail side"};
const double FAMILY_TARGETS[] = {4, 3, 3};

// The family's detectors as the sets hold them under the instruction in
// force (read when made).
void AddFamily(VFrameDetectorGroup& group, int64_t family, bool is436)
{
    switch (family)
    {
    case GAUGE:
        if (is436)
        {
            group.Add(boost::make_shared<VWidenOverstepDetector436>());
            group.Add(boost::make_shared<VNarrowOverstepDetector436>());
            group.Add(boost::make_shared<VOtvodWidthOverstepDetector436>());
        }
        else
        {
            group.Add(boost::make_shared<VWidenOverstepDetector>());
            group.Add(boost::make_shared<VNarrowOverstepDetector>());
            group.Add(boost::make_shared<VOtvodWidthOverstepDetector>());
        }
        group.Add(boost::make_shared<VWidenExpressDetector>(MakeWidenExpressCondition()));
        group.Add(boost::make_shared<VNarrowExpressDetector>(MakeNarrowExpressCondition()));
        break;
    case LEVEL:
        if (is436)
        {
            group.Add(boost::make_shared<VDistortionOverstepDetector>());
            group.Add(boost::make_shared<VLevelOverstepDetector436>());
            group.Add(boost::make_shared<VLevel75OverstepDetector>());
        }
        else
            group.Add(boost::make_shared<VLevelAnalyser>());
        break;
    default:
        for (int32_t side : {-1, 1})
        {
            group.Add(boost::make_shared<VZazorOverstepDetector>(side));
            group.Add(boost::make_shared<VZeroZazorOverstepDetector>(side));
        }
        if (is436)
            group.Add(boost::make_shared<VProfileOverstepDetector>());
        else
            group.Add(boost::make_shared<VWearOverstepDetector>());
        for (int32_t side : {-1, 1})
        {
            group.Add(boost::make_shared<VWearExpressDetector>(side));
            group.Add(boost::make_shared<VZazorExpressDetector>(side));
        }
        break;
    }
}

size_t DrainFamily(VFrameDetectorGroup& group, bool all)
{
    size_t n = 0;
    while (all ? !group.Empty() : group.Ready())
    {
        benchmark::DoNotOptimize(group.Front());
        group.Pop();
        ++n;
    }
    return n;
}

// Per (family, instruction): the least CPU seconds per frame of the family
// and of the calculator over the repetitions, and the records of the last ride.
using VFamilyKey = std::pair<int64_t, int64_t>;
std::map<VFamilyKey, double> familySeconds;
std::map<VFamilyKey, double> meanSeconds;
std::map<VFamilyKey, size_t> familyRecords;

void BM_FamilyOverChainFrames(benchmark::State& state)
{
    DcbUseWayOnce();
    // The norm tables the sets load before their members are made.
    LoadDetectTables();
    const VFamilyKey key{state.range(0), state.range(1)};
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    const std::wstring before = options.GetOption(L"INSTRUCTION")->GetValue();
    options.SetValue(L"INSTRUCTION", DCB_INSTRUCTIONS[key.second]);
    for (auto _ : state)
    {
        VFrameDetectorGroup family;
        AddFamily(family, key.first, key.second == 0);
        size_t records = 0;
        const VDcbRun run = DcbReplayThroughMean(
            [&](const VRtParameterPtr& f)
            {
                family.Put(f);
                records += DrainFamily(family, false);
            },
            [&]
            {
                family.Finish();
                records += DrainFamily(family, true);
            });
        const double meanTime = run.meanSeconds, familyTime = run.detectorSeconds;
        const size_t frames = run.frames;

        state.SetIterationTime(familyTime);
        const double n = static_cast<double>(frames);
        state.counters["family_us_per_frame"] = familyTime / n * 1e6;
        state.counters["mean_us_per_frame"] = meanTime / n * 1e6;
        state.counters["ratio"] = familyTime / meanTime;
        state.counters["records"] = static_cast<double>(records);
        DcbKeepLeast(familySeconds, key, familyTime / n);
        DcbKeepLeast(meanSeconds, key, meanTime / n);
        familyRecords[key] = records;
    }
    options.SetValue(L"INSTRUCTION", before);
}
} // namespace

BENCHMARK(BM_FamilyOverChainFrames)
    ->ArgsProduct({{GAUGE, LEVEL, RAIL}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool met = !familySeconds.empty();
    for (const auto& [key, seconds] : familySeconds)
    {
        const double mean = meanSeconds[key];
        const double target = FAMILY_TARGETS[key.first];
        const bool ok = seconds / mean <= target;
        met = met && ok;
        std::printf("%s, %s: %.3f us per frame, VMeanCalculatorExperiment %.3f (%.2f x, target <= "
                    "%.0f); %zu records; %s\n",
                    FAMILY_NAMES[key.first], key.second == 0 ? "ЦДИ-436/р" : "ЦП-617", seconds * 1e6,
                    mean * 1e6, seconds / mean, target, familyRecords[key], ok ? "met" : "NOT met");
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
