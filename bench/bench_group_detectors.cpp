// The group-and-combination stage of the geometry set over the single
// oversteps of a replayed ride (the whole-chain benchmark's frames: every
// 200 m a pit of each rail, a twist and an alignment deviation of each rail,
// so that pits and alignment deviations lie close enough to pair).
//
// A ride of 200 km passes VMeanCalculatorExperiment and the geometry set, as
// in a ride; the pit, twist and alignment records it gives are kept. The
// stage (the members the options choose, in a second geometry set) then
// takes those records, flushed at every km border, and is timed alone.
//
// BM_GroupStage: the stage's CPU time per frame of the ride against the mean
// calculator's per frame in the same run (target: at most 0.2), and whether
// the combination detectors give the same records with their candidates
// bounded to 2 km and unbounded (target: the same).
#include "bench/detection_chain_frames.h"

#include "baselib/singleton.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/detection/group_detectors.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int32_t GDB_KMS = 200;

struct VGdbRide
{
    std::vector<VBasicOverstepPtr> singles;
    double meanSeconds = 0;
    size_t frames = 0;
};

void GdbTake(VDataOut<VBasicOverstepPtr>& out, std::vector<VBasicOverstepPtr>& singles, bool all)
{
    while (all ? !out.Empty() : out.Ready())
    {
        const VBasicOverstepPtr& r = out.Front();
        if (IsPitType(r) || IsDistortionType(r) || IsGroupMemberType(r))
            singles.push_back(r);
        out.Pop();
    }
}

// The frames through the mean calculator (timed) and the geometry set.
VGdbRide GdbRide(int32_t kms)
{
    VGdbRide ride;
    VDcbNoise noise;
    VMeanCalculatorExperiment mean;
    VGeometryOverstepDetector geometry;
    std::vector<VRtParameterPtr> computed;
    const auto take = [&](bool all)
    {
        while (all ? !mean.Empty() : mean.Ready())
        {
            computed.push_back(mean.Front());
            mean.Pop();
        }
    };
    const auto detect = [&]
    {
        for (const VRtParameterPtr& f : computed)
        {
            geometry.Put(f);
            GdbTake(geometry, ride.singles, false);
        }
        ride.frames += computed.size();
        computed.clear();
    };
    for (int32_t km = 0; km < kms; ++km)
    {
        const std::vector<VRtParameterPtr> frames = DcbKmFrames(km, noise);
        const double t0 = DcbThreadCpu();
        for (const VRtParameterPtr& f : frames)
        {
            mean.Put(f);
            take(false);
        }
        ride.meanSeconds += DcbThreadCpu() - t0;
        detect();
    }
    const double t0 = DcbThreadCpu();
    mean.Flush();
    take(true);
    ride.meanSeconds += DcbThreadCpu() - t0;
    detect();
    geometry.Finish();
    geometry.Flush();
    GdbTake(geometry, ride.singles, true);
    return ride;
}

// The records through a stage, flushed whenever the km changes and at the
// end; what it gives, in order.
template <class Stage>
std::vector<VBasicOverstepPtr> GdbThrough(Stage& stage, const std::vector<VBasicOverstepPtr>& in)
{
    std::vector<VBasicOverstepPtr> out;
    double km = in.empty() ? 0 : std::floor(in.front()->GetAbsCoord() / DCB_KM);
    const auto drain = [&](bool all)
    {
        while (all ? !stage.Empty() : stage.Ready())
        {
            out.push_back(stage.Front());
            stage.Pop();
        }
    };
    for (const VBasicOverstepPtr& r : in)
    {
        const double k = std::floor(r->GetAbsCoord() / DCB_KM);
        if (k != km)
        {
            km = k;
            stage.Flush();
            drain(true);
        }
        stage.Put(r);
        drain(false);
    }
    stage.Flush();
    drain(true);
    return out;
}

// Whether both detectors, bounded and unbounded, give records of the same
// types at the same places with the same members.
template <class Combination, class Condition>
bool GdbSameWithBound(const std::vector<VBasicOverstepPtr>& singles, size_t& pairs)
{
    VOverstepCombinationDetector<Combination, Condition> bounded;
    VOverstepCombinationDetector<Combination, Condition> unbounded(0);
    const auto a = GdbThrough(bounded, singles);
    const auto b = GdbThrough(unbounded, singles);
    pairs += a.size();
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = static_cast<const Combination&>(*a[i]);
        const auto& y = static_cast<const Combination&>(*b[i]);
        if (x.GetType() != y.GetType() || x.GetAbsCoord() != y.GetAbsCoord() ||
            x.first != y.first || x.second != y.second ||
            x.GetRestrictionSpeeds() != y.GetRestrictionSpeeds())
            return false;
    }
    return true;
}

std::map<std::string, double> gdbLeast;
std::map<std::string, double> gdbLast;

std::string GdbName(const char* what, int64_t instruction)
{
    return std::string(what) + "/" + std::to_string(instruction);
}

void BM_GroupStage(benchmark::State& state)
{
    const int64_t instruction = state.range(0);
    DcbUseWayOnce();
    VSingleton<VDetectOptions>::Instance().SetValue(L"INSTRUCTION",
                                                    DCB_INSTRUCTIONS[instruction]);
    for (auto _ : state)
    {
        const VGdbRide ride = GdbRide(GDB_KMS);
        VGeometryOverstepDetector stageOwner;
        VOverstepDetectorGroup& stage = stageOwner.GetCombinationGroup();
        const double t0 = DcbThreadCpu();
        const std::vector<VBasicOverstepPtr> groups = GdbThrough(stage, ride.singles);
        const double stageSeconds = DcbThreadCpu() - t0;
        state.SetIterationTime(stageSeconds);

        size_t pairs = 0;
        const bool same =
            GdbSameWithBound<VRichAndPitCombination, VRichAndPitCondition>(ride.singles, pairs) &&
            GdbSameWithBound<VRichAndDistortionCombination, VRichAndDistortionCondition>(
                ride.singles, pairs);

        const double frames = static_cast<double>(ride.frames);
        state.counters["stage_us_per_frame"] = stageSeconds / frames * 1e6;
        state.counters["mean_us_per_frame"] = ride.meanSeconds / frames * 1e6;
        state.counters["ratio"] = stageSeconds / ride.meanSeconds;
        state.counters["singles"] = static_cast<double>(ride.singles.size());
        state.counters["records"] = static_cast<double>(groups.size());
        state.counters["pairs"] = static_cast<double>(pairs);
        state.counters["same_with_bound"] = same ? 1 : 0;
        DcbKeepLeast(gdbLeast, GdbName("stage", instruction), stageSeconds / frames * 1e6);
        DcbKeepLeast(gdbLeast, GdbName("mean", instruction), ride.meanSeconds / frames * 1e6);
        gdbLast[GdbName("same", instruction)] = same ? 1 : 0;
        gdbLast[GdbName("singles", instruction)] = static_cast<double>(ride.singles.size());
        gdbLast[GdbName("records", instruction)] = static_cast<double>(groups.size());
        gdbLast[GdbName("pairs", instruction)] = static_cast<double>(pairs);
    }
}
} // namespace

BENCHMARK(BM_GroupStage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool met = true;
    bool measured = false;
    for (int64_t i = 0; i < 2; ++i)
    {
        const auto stage = gdbLeast.find(GdbName("stage", i));
        const auto mean = gdbLeast.find(GdbName("mean", i));
        if (stage == gdbLeast.end() || mean == gdbLeast.end())
            continue;
        measured = true;
        const double ratio = stage->second / mean->second;
        const bool same = gdbLast[GdbName("same", i)] == 1;
        met = met && ratio <= 0.2 && same;
        std::printf("%s: stage %.4f us per frame, mean calculator %.3f us, %.4f x (target <= "
                    "0.2) %s; %.0f singles, %.0f group and combination records, %.0f pairs, "
                    "bounded candidates give %s records\n",
                    i == 0 ? "ЦДИ-436/р" : "ЦП-617", stage->second, mean->second, ratio,
                    ratio <= 0.2 ? "met" : "NOT met", gdbLast[GdbName("singles", i)],
                    gdbLast[GdbName("records", i)], gdbLast[GdbName("pairs", i)],
                    same ? "the same" : "OTHER");
    }
    std::printf("targets %s\n", measured && met ? "met" : "NOT met");
    return measured && met ? 0 : 1;
}
