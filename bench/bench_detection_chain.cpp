// The whole detection chain: frames at 0.25 m over the 300-km synthetic way,
// each frame given to the four detector sets (geometry, extra, service,
// express) and their ready records drained as the ride thread does, under
// each instruction, against VMeanCalculatorExperiment over the same frames in
// the same run (the calculator's output is what the sets get, as in a ride).
//
// The frames follow the way's passport curves and carry noise (the four
// gauge channels agree but for their own noise), and every 200 m one
// deviation of each family: gauge widening and narrowing, left and
// right pits, level and twist, left and right alignment, wear, rail gaps,
// body accelerations, profile, rail canting and a stretch of corrupt gauge.
//
// BM_Chain: a ride of 100 km (400,000 frames); frames per second of the
// chain and of the mean calculator, their ratio and the slowest frame of the
// chain (wall time of its four Puts and drains).
// BM_ChainGrowth: a ride of 200 km; the chain's cost per frame over its last
// 10 km against its first 10 km.
// Targets: the chain at most 15 times the mean calculator per frame; the
// last 10 km at most 1.2 times the first. Times are the thread's CPU time of
// each km (frames are made outside it); each figure is the least over the
// repetitions, as the machine is shared.
#include "bench/detection_chain_frames.h"

#include "baselib/singleton.h"
#include "calclib/detection/detector_sets.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int32_t DCB_GROWTH_KMS = 200;
constexpr int32_t DCB_EDGE_KMS = 10;

// The four sets, fed and drained as the ride thread does after a frame.
class VDcbChain
{
public:
    void Put(const VRtParameterPtr& frame)
    {
        for (VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>* set : Sets())
        {
            set->Put(frame);
            while (set->Ready())
            {
                benchmark::DoNotOptimize(set->Front());
                set->Pop();
                ++records;
            }
        }
    }

    // Finish of geometry, extra and service, then each set flushed and
    // drained.
    void End()
    {
        geometry.Finish();
        extra.Finish();
        service.Finish();
        for (VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>* set : Sets())
        {
            set->Flush();
            while (!set->Empty())
            {
                set->Pop();
                ++records;
            }
        }
    }

    size_t records = 0;

private:
    std::array<VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>*, 4> Sets()
    {
        return {&geometry, &extra, &service, &express};
    }

    VGeometryOverstepDetector geometry;
    VExtraOverstepDetector extra;
    VServiceOverstepDetector service;
    VRTExpressDetector express;
};

struct VDcbRide
{
    // CPU seconds of each km.
    std::vector<double> chainPerKm;
    std::vector<double> meanPerKm;
    double slowestFrame = 0;
    double slowestCoord = 0;
    size_t frames = 0;
    size_t records = 0;
};

// A ride of the number of kms under the instruction.
VDcbRide DcbRide(int32_t kms, const wchar_t* instruction)
{
    DcbUseWayOnce();
    VSingleton<VDetectOptions>::Instance().SetValue(L"INSTRUCTION", instruction);
    VDcbRide ride;
    VDcbNoise noise;
    VMeanCalculatorExperiment mean;
    VDcbChain chain;
    std::vector<VRtParameterPtr> computed;
    const auto runChain = [&]
    {
        for (const VRtParameterPtr& f : computed)
        {
            const auto a = std::chrono::steady_clock::now();
            chain.Put(f);
            const auto b = std::chrono::steady_clock::now();
            const double spent = std::chrono::duration<double>(b - a).count();
            if (spent > ride.slowestFrame)
            {
                ride.slowestFrame = spent;
                ride.slowestCoord = f->absCoord;
            }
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
            while (mean.Ready())
            {
                computed.push_back(mean.Front());
                mean.Pop();
            }
        }
        const double t1 = DcbThreadCpu();
        runChain();
        const double t2 = DcbThreadCpu();
        ride.meanPerKm.push_back(t1 - t0);
        ride.chainPerKm.push_back(t2 - t1);
    }
    // The end of the data: the calculator's held frames, then the sets'.
    const double t0 = DcbThreadCpu();
    mean.Flush();
    while (!mean.Empty())
    {
        computed.push_back(mean.Front());
        mean.Pop();
    }
    const double t1 = DcbThreadCpu();
    runChain();
    chain.End();
    const double t2 = DcbThreadCpu();
    ride.meanPerKm.back() += t1 - t0;
    ride.chainPerKm.back() += t2 - t1;
    ride.records = chain.records;
    return ride;
}

double DcbSum(const std::vector<double>& v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += v[i];
    return s;
}

// Least over the repetitions, per figure; the records of the last ride.
std::map<std::string, double> dcbLeast;
std::map<std::string, double> dcbLast;

void DcbKeep(const std::string& name, double value)
{
    auto [it, added] = dcbLeast.emplace(name, value);
    if (!added)
        it->second = std::min(it->second, value);
}

std::string DcbName(const char* what, int64_t instruction)
{
    return std::string(what) + "/" + std::to_string(instruction);
}

void BM_Chain(benchmark::State& state)
{
    const int64_t instruction = state.range(0);
    for (auto _ : state)
    {
        const VDcbRide ride = DcbRide(DCB_RIDE_KMS, DCB_INSTRUCTIONS[instruction]);
        const double chain = DcbSum(ride.chainPerKm, 0, ride.chainPerKm.size());
        const double mean = DcbSum(ride.meanPerKm, 0, ride.meanPerKm.size());
        state.SetIterationTime(chain);
        const double frames = static_cast<double>(ride.frames);
        state.counters["chain_frames_per_s"] = frames / chain;
        state.counters["mean_frames_per_s"] = frames / mean;
        state.counters["ratio"] = chain / mean;
        state.counters["slowest_frame_us"] = ride.slowestFrame * 1e6;
        state.counters["slowest_frame_at_m"] = ride.slowestCoord;
        state.counters["records"] = static_cast<double>(ride.records);
        DcbKeep(DcbName("chain_us", instruction), chain / frames * 1e6);
        DcbKeep(DcbName("mean_us", instruction), mean / frames * 1e6);
        DcbKeep(DcbName("slowest_us", instruction), ride.slowestFrame * 1e6);
        dcbLast[DcbName("records", instruction)] = static_cast<double>(ride.records);
    }
}

void BM_ChainGrowth(benchmark::State& state)
{
    const int64_t instruction = state.range(0);
    for (auto _ : state)
    {
        const VDcbRide ride = DcbRide(DCB_GROWTH_KMS, DCB_INSTRUCTIONS[instruction]);
        const size_t n = ride.chainPerKm.size();
        // The last km also holds the end of the data: the 10 km before it.
        const double first = DcbSum(ride.chainPerKm, 0, DCB_EDGE_KMS);
        const double last = DcbSum(ride.chainPerKm, n - 1 - DCB_EDGE_KMS, n - 1);
        state.SetIterationTime(DcbSum(ride.chainPerKm, 0, n));
        state.counters["first_10km_us_per_frame"] =
            first / (DCB_EDGE_KMS * DCB_KM / DCB_STEP) * 1e6;
        state.counters["last_10km_us_per_frame"] = last / (DCB_EDGE_KMS * DCB_KM / DCB_STEP) * 1e6;
        state.counters["growth"] = last / first;
        DcbKeep(DcbName("growth", instruction), last / first);
    }
}
} // namespace

BENCHMARK(BM_Chain)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ChainGrowth)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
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
        const std::string instruction = i == 0 ? "ЦДИ-436/р" : "ЦП-617";
        const auto chain = dcbLeast.find(DcbName("chain_us", i));
        const auto mean = dcbLeast.find(DcbName("mean_us", i));
        if (chain != dcbLeast.end() && mean != dcbLeast.end())
        {
            measured = true;
            const double ratio = chain->second / mean->second;
            const bool ok = ratio <= 15;
            met = met && ok;
            std::printf(
                "%s: chain %.3f us per frame (%.0f frames/s), mean calculator %.3f us "
                "(%.0f frames/s), %.2f x (target <= 15) %s; slowest frame %.1f us; %.0f records\n",
                instruction.c_str(), chain->second, 1e6 / chain->second, mean->second,
                1e6 / mean->second, ratio, ok ? "met" : "NOT met",
                dcbLeast[DcbName("slowest_us", i)], dcbLast[DcbName("records", i)]);
        }
        const auto growth = dcbLeast.find(DcbName("growth", i));
        if (growth != dcbLeast.end())
        {
            measured = true;
            const bool ok = growth->second <= 1.2;
            met = met && ok;
            std::printf("%s: last 10 km of 200 against the first 10 km %.3f x (target <= 1.2) %s\n",
                        instruction.c_str(), growth->second, ok ? "met" : "NOT met");
        }
    }
    std::printf("targets %s\n", measured && met ? "met" : "NOT met");
    return measured && met ? 0 : 1;
}
