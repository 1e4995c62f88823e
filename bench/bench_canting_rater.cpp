// The canting and rail inclination detectors and the km rater over the
// 100-km ride of the whole-chain benchmark (its frames, under each
// instruction), fed with VMeanCalculatorExperiment's output as in a ride;
// the thread's CPU time of the calculator and of the measured part, the
// least over the repetitions.
//
// BM_CantingDetectors: the four detectors (canting and inclination of both
// rails), flushed at every km as the extra set does. Target: at most 1.5
// times the mean calculator's time per frame.
//
// BM_KmRater: the km records that the km processor fills from the same
// frames and the four detectors' records (about 4,000 frames a km), each
// rated once. Target: the rater per km at most 0.5 times the mean
// calculator's time for that km's frames.
#include "bench/detection_chain_frames.h"
#include "bench/rate_reporter.h"
#include "calclib/tests/situation/fixture.h"

#include "calclib/detection/canting_detectors.h"
#include "calclib/detection/km_rater.h"
#include "calclib/live/km_processor.h"
#include "calclib/norms/detect_tables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace
{
void UseCantingWayOnce()
{
    static bool done = false;
    if (done)
        return;
    DcbUseWayOnce();
    // One division over the whole way, so that the km processor cuts a
    // record per km as on a real way.
    VAprinfo way = MakeSyntheticAprinfo();
    way.divisionList.Add(sitfix::Division(0, way.absCoordEnd, L"12", L"3"));
    replaykit::UseReplayWay(way);
    // As the geometry set does before it builds its members.
    LoadDetectTables();
    done = true;
}

// The four detectors as the extra set holds them: each frame in, the ready
// records out; a flush at every km.
class VSlopeDetectors
{
public:
    VSlopeDetectors()
    {
        detectors.push_back(std::make_unique<VCantingOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VCantingOverstepDetector>(1));
        detectors.push_back(std::make_unique<VNPKOverstepDetector>(-1));
        detectors.push_back(std::make_unique<VNPKOverstepDetector>(1));
    }
    template <class Sink> void Put(const VRtParameterPtr& frame, Sink& sink)
    {
        SetSlopes(*frame);
        const int64_t km = static_cast<int64_t>((frame->absCoord - DCB_START) / DCB_KM);
        if (km != lastKm)
        {
            Drain(true, sink);
            lastKm = km;
        }
        for (auto& d : detectors)
            d->Put(frame);
        Drain(false, sink);
    }
    template <class Sink> void Finish(Sink& sink) { Drain(true, sink); }

    size_t records = 0;

private:
    // The frame maker leaves the rail-profile block unmeasured: the channels
    // are made measured here, 1:20, with a left canting steeper than 1:11
    // over the frame maker's canting stretch (5 m every 200 m) and a right
    // inclination flatter than 1:61 over 2 m every 200 m.
    static void SetSlopes(VRtParameter& f)
    {
        const double inCycle = std::fmod(f.absCoord - DCB_START, DCB_CYCLE);
        const bool steep = inCycle >= DCB_CANTING_OFFSET &&
                           inCycle <= DCB_CANTING_OFFSET + DCB_CANTING_LENGTH;
        f.ppr.pprPodLeft.Set(steep ? 9.5f : 5.0f, false);
        f.ppr.pprPodRight.Set(5, false);
        f.ppr.pprNakLeft.Set(5, false);
        f.ppr.pprNakRight.Set(inCycle >= 60 && inCycle <= 62 ? 0.5f : 5.0f, false);
    }

    template <class Sink> void Drain(bool flush, Sink& sink)
    {
        for (auto& d : detectors)
        {
            if (flush)
                d->Flush();
            for (; flush ? !d->Empty() : d->Ready(); d->Pop())
            {
                sink(d->Front());
                ++records;
            }
        }
    }

    std::vector<std::unique_ptr<VRailSlopeDetector>> detectors;
    int64_t lastKm = -1;
};

struct VLeast
{
    std::map<int64_t, double> measured;
    std::map<int64_t, double> means;
    std::map<int64_t, size_t> count;
};
VLeast detectorRuns;
VLeast raterRuns;

// Sets the instruction of the benchmark's argument for its lifetime.
class VInstructionScope
{
public:
    explicit VInstructionScope(int64_t instruction)
        : options(VSingleton<VDetectOptions>::Instance()),
          before(options.GetOption(L"INSTRUCTION")->GetValue())
    {
        options.SetValue(L"INSTRUCTION", DCB_INSTRUCTIONS[instruction]);
    }
    ~VInstructionScope() { options.SetValue(L"INSTRUCTION", before); }

private:
    VDetectOptions& options;
    std::wstring before;
};

void BM_CantingDetectors(benchmark::State& state)
{
    UseCantingWayOnce();
    const int64_t instruction = state.range(0);
    VInstructionScope scope(instruction);
    for (auto _ : state)
    {
        VSlopeDetectors detectors;
        const auto sink = [](const VBasicOverstepPtr& r) { benchmark::DoNotOptimize(r); };
        const VDcbRun run = DcbReplayThroughMean(
            [&](const VRtParameterPtr& f) { detectors.Put(f, sink); },
            [&] { detectors.Finish(sink); });
        const double n = static_cast<double>(run.frames);
        state.SetIterationTime(run.detectorSeconds);
        state.counters["detectors_us_per_frame"] = run.detectorSeconds / n * 1e6;
        state.counters["mean_us_per_frame"] = run.meanSeconds / n * 1e6;
        state.counters["ratio"] = run.detectorSeconds / run.meanSeconds;
        state.counters["records"] = static_cast<double>(detectors.records);
        DcbKeepLeast(detectorRuns.measured, instruction, run.detectorSeconds / n);
        DcbKeepLeast(detectorRuns.means, instruction, run.meanSeconds / n);
        detectorRuns.count[instruction] = detectors.records;
    }
}

void BM_KmRater(benchmark::State& state)
{
    UseCantingWayOnce();
    const int64_t instruction = state.range(0);
    VInstructionScope scope(instruction);
    for (auto _ : state)
    {
        VSlopeDetectors detectors;
        VRTKmProcessor kms;
        VKmRater rater;
        double raterSeconds = 0;
        size_t rated = 0;
        size_t added = 0;
        const auto rate = [&](bool all)
        {
            while (all ? !kms.Empty() : kms.Ready())
            {
                const VRTKmDataPtr km = kms.Front();
                kms.Pop();
                const size_t before = km->oversteps.size();
                const double t0 = DcbThreadCpu();
                rater.Put(km);
                raterSeconds += DcbThreadCpu() - t0;
                for (; !rater.Empty(); rater.Pop())
                    ++rated;
                added += km->oversteps.size() - before;
            }
        };
        const auto sink = [&](const VBasicOverstepPtr& r) { kms.Put(r); };
        const VDcbRun run = DcbReplayThroughMean(
            [&](const VRtParameterPtr& f)
            {
                kms.Put(f);
                detectors.Put(f, sink);
                rate(false);
            },
            [&]
            {
                detectors.Finish(sink);
                kms.Flush();
                rate(true);
            });
        // The measured part is the rater alone; the calculator per km of
        // rated frames.
        const double perKm = raterSeconds / static_cast<double>(rated);
        const double meanPerKm = run.meanSeconds / static_cast<double>(DCB_RIDE_KMS);
        state.SetIterationTime(raterSeconds);
        state.counters["rater_us_per_km"] = perKm * 1e6;
        state.counters["mean_us_per_km"] = meanPerKm * 1e6;
        state.counters["ratio"] = perKm / meanPerKm;
        state.counters["kms"] = static_cast<double>(rated);
        state.counters["added"] = static_cast<double>(added);
        DcbKeepLeast(raterRuns.measured, instruction, perKm);
        DcbKeepLeast(raterRuns.means, instruction, meanPerKm);
        raterRuns.count[instruction] = added;
    }
}
} // namespace

BENCHMARK(BM_CantingDetectors)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmRater)
    ->Arg(0)
    ->Arg(1)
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
    bool met = true;
    bool measured = false;
    const auto report = [&](const VLeast& runs, const char* what, const char* unit, double scale,
                            double target, const char* counted)
    {
        for (const auto& [instruction, seconds] : runs.measured)
        {
            measured = true;
            const double mean = runs.means.at(instruction);
            const bool ok = seconds / mean <= target;
            met = met && ok;
            std::printf("%s, %s: %.3f %s, VMeanCalculatorExperiment %.3f (%.2f x, target <= %.1f); "
                        "%zu %s; target %s\n",
                        what, instruction == 0 ? "ЦДИ-436/р" : "ЦП-617", seconds * scale, unit,
                        mean * scale, seconds / mean, target, runs.count.at(instruction), counted,
                        ok ? "met" : "NOT met");
        }
    };
    report(detectorRuns, "canting and inclination detectors", "us per frame", 1e6, 1.5, "records");
    report(raterRuns, "km rater", "us per km", 1e6, 0.5, "records added");
    std::printf("targets %s\n", measured && met ? "met" : "NOT met");
    return measured && met ? 0 : 1;
}
