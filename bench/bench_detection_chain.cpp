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
#include "bench/synthetic_aprinfo.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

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
constexpr double DCB_STEP = 0.25;
// Rides start at km 11 of the way, ascending.
constexpr double DCB_START = 10000;
constexpr double DCB_KM = 1000;
constexpr int32_t DCB_RIDE_KMS = 100;
constexpr int32_t DCB_GROWTH_KMS = 200;
constexpr int32_t DCB_EDGE_KMS = 10;
constexpr double DCB_CYCLE = 200;
constexpr float DCB_SPEED = 80;
const wchar_t* const DCB_INSTRUCTIONS[] = {L"ЦДИ-436/р", L"ЦП-617"};

// One deviation placed at the same offset in every 200 m.
struct VDcbDeviation
{
    replaykit::VFrameChannel channel;
    double offset;
    double length;
    float amplitude;
    enum
    {
        RUN,
        HALF_WAVE,
        FLAG
    } shape;
};

const VDcbDeviation DCB_DEVIATIONS[] = {
    {&VRtParameter::width, 5, 5, 35, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::width, 20, 5, -12, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::pitLeft, 35, 6, 30, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::pitRight, 50, 6, -30, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::level, 65, 15, 35, VDcbDeviation::RUN},
    {&VRtParameter::level, 90, 8, 25, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::richLeft, 105, 20, 45, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::richRight, 130, 20, -45, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::gradient, 130, 20, 8, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::wearLeft, 155, 10, 22, VDcbDeviation::RUN},
    {&VRtParameter::wearRight, 155, 10, 22, VDcbDeviation::RUN},
    {&VRtParameter::zazorLeft, 170, 0.5, 40, VDcbDeviation::RUN},
    {&VRtParameter::zazorRight, 172, 0.5, 40, VDcbDeviation::RUN},
    {&VRtParameter::uskVert, 180, 1, 3, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::usrHor, 185, 1, 2, VDcbDeviation::HALF_WAVE},
    {&VRtParameter::width, 195, 2, 0, VDcbDeviation::FLAG},
};
// Rail canting lies in the profile block, which the synthesiser does not
// reach: placed by the frame maker.
constexpr double DCB_CANTING_OFFSET = 188;
constexpr double DCB_CANTING_LENGTH = 5;
constexpr float DCB_CANTING = 4;

void DcbUseWayOnce()
{
    static bool done = false;
    if (done)
        return;
    VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    detect.SetDefaults();
    detect.SetInitialized(true);
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    calc.SetDefaults();
    calc.SetInitialized(true);
    replaykit::UseReplayWay(MakeSyntheticAprinfo());
    done = true;
}

// A small deterministic noise in [-0.5, 0.5).
class VDcbNoise
{
public:
    float Next()
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>((seed >> 40) % 1000) / 1000.0f - 0.5f;
    }

private:
    uint64_t seed = 0x2545F4914F6CDD1Dull;
};

// The frames of one km of the ride (index km from the start).
std::vector<VRtParameterPtr> DcbKmFrames(int32_t km, VDcbNoise& noise)
{
    const double first = DCB_START + km * DCB_KM;
    const size_t count = static_cast<size_t>(DCB_KM / DCB_STEP);
    replaykit::VFrameSynth synth(first, first + (count - 1) * DCB_STEP, DCB_STEP, DCB_SPEED);
    synth.Base(&VRtParameter::width, 1520)
        .Base(&VRtParameter::widthFront, 1520)
        .Base(&VRtParameter::widthBack, 1520)
        .Base(&VRtParameter::level, 0)
        .Base(&VRtParameter::curv, 0)
        .Base(&VRtParameter::pitLeft, 0)
        .Base(&VRtParameter::pitRight, 0)
        .Base(&VRtParameter::richLeft, 0)
        .Base(&VRtParameter::richRight, 0);
    for (double cycle = first; cycle < first + DCB_KM; cycle += DCB_CYCLE)
        for (const VDcbDeviation& d : DCB_DEVIATIONS)
        {
            const double a = cycle + d.offset;
            const double b = a + d.length;
            if (d.shape == VDcbDeviation::RUN)
                synth.Run(d.channel, a, b, d.amplitude);
            else if (d.shape == VDcbDeviation::HALF_WAVE)
                synth.HalfWave(d.channel, a, b, d.amplitude);
            else
                synth.Flag(d.channel, a, b);
        }

    const VSituation& situation = VSingleton<VSituation>::Instance();
    std::vector<VRtParameterPtr> frames;
    frames.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        VRtParameterPtr f = synth.Frame(i);
        const double x = f->absCoord;
        const uint64_t index = static_cast<uint64_t>(km) * count + i;
        f->frameIndex = index;
        f->frameNumber = static_cast<uint32_t>(index);
        f->dpp = static_cast<int32_t>(index);
        f->frameDirection = f->kmDirection = index == 0 ? 0 : 1;
        // The time the car needs at its speed; GNSS time of day alike.
        const double seconds = (x - DCB_START) / (DCB_SPEED / 3.6);
        f->rideTime = static_cast<uint32_t>(seconds * 1000);
        f->gpsTime.value = 36000 + seconds;
        f->curv.value += static_cast<float>(situation.GetPassportPlan(x));
        f->level.value += static_cast<float>(situation.GetPassportLevel(x));
        for (VRtFloatChannel* c : {&f->width, &f->level, &f->curv, &f->pitLeft, &f->pitRight,
                                   &f->richLeft, &f->richRight})
            c->value += noise.Next();
        // The other gauge channels measure the same gauge, each with a
        // noise of its own.
        for (VRtFloatChannel* c : {&f->widthFront, &f->widthBack, &f->ppr.pprWidth})
            c->value = f->width.value + 0.2f * noise.Next();
        const double inCycle = x - first - DCB_CYCLE * std::floor((x - first) / DCB_CYCLE);
        if (inCycle >= DCB_CANTING_OFFSET && inCycle <= DCB_CANTING_OFFSET + DCB_CANTING_LENGTH)
            f->ppr.pprPodLeft.value += DCB_CANTING;
        frames.push_back(f);
    }
    return frames;
}

double DcbThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
