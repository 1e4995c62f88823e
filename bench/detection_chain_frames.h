// The frames of the whole-chain benchmark: 0.25 m apart over the 300-km
// synthetic way from km 11, following the way's passport curves, with noise
// and, every 200 m, one deviation of each family. Shared by the benchmarks
// that measure the chain and parts of it on the same frames.
#pragma once

#include "bench/synthetic_aprinfo.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include "baselib/singleton.h"
#include "calclib/live/mean_calculator.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

namespace
{
constexpr double DCB_STEP = 0.25;
// Rides start at km 11 of the way, ascending.
constexpr double DCB_START = 10000;
constexpr double DCB_KM = 1000;
constexpr int32_t DCB_RIDE_KMS = 100;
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

inline void DcbUseWayOnce()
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
inline std::vector<VRtParameterPtr> DcbKmFrames(int32_t km, VDcbNoise& noise)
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

inline double DcbThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keeps the least of the values given for a key (over the repetitions).
template <class Key> void DcbKeepLeast(std::map<Key, double>& least, const Key& key, double value)
{
    const auto [it, added] = least.emplace(key, value);
    if (!added)
        it->second = std::min(it->second, value);
}

// The thread CPU seconds of the mean calculator and of the detectors fed with
// its output over the whole ride, and the frames they were given.
struct VDcbRun
{
    double meanSeconds = 0;
    double detectorSeconds = 0;
    size_t frames = 0;
};

// Replays the ride km by km through VMeanCalculatorExperiment, as in a ride,
// and hands each km of its output to put(frame); finish() after the
// calculator's flush. Making the frames is timed for neither.
template <class Put, class Finish> VDcbRun DcbReplayThroughMean(Put put, Finish finish)
{
    VDcbRun run;
    VDcbNoise noise;
    VMeanCalculatorExperiment mean;
    std::vector<VRtParameterPtr> computed;
    const auto runDetectors = [&]
    {
        const double t0 = DcbThreadCpu();
        for (const VRtParameterPtr& f : computed)
            put(f);
        run.detectorSeconds += DcbThreadCpu() - t0;
        run.frames += computed.size();
        computed.clear();
    };
    const auto take = [&](bool all)
    {
        while (all ? !mean.Empty() : mean.Ready())
        {
            computed.push_back(mean.Front());
            mean.Pop();
        }
    };
    for (int32_t km = 0; km < DCB_RIDE_KMS; ++km)
    {
        const std::vector<VRtParameterPtr> kmFrames = DcbKmFrames(km, noise);
        const double t0 = DcbThreadCpu();
        for (const VRtParameterPtr& f : kmFrames)
        {
            mean.Put(f);
            take(false);
        }
        run.meanSeconds += DcbThreadCpu() - t0;
        runDetectors();
    }
    const double t0 = DcbThreadCpu();
    mean.Flush();
    take(true);
    run.meanSeconds += DcbThreadCpu() - t0;
    runDetectors();
    const double t1 = DcbThreadCpu();
    finish();
    run.detectorSeconds += DcbThreadCpu() - t1;
    return run;
}
} // namespace
