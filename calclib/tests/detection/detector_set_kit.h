// What the tests of the detector sets share: the options and a way made the
// process-wide situation, frames at given coordinates, and a spy member that
// counts what a set asks of it and emits records on demand.
#pragma once

#include "calclib/tests/norms/norm_fixture.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include "baselib/data_chain.h"
#include "baselib/singleton.h"
#include "calclib/live/parameter.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

namespace setkit
{
// Counts its calls; every Put emits a record at the frame's coordinate
// plus `offset` while `emit` is on.
class VSpyDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    void Put(const VRtParameterPtr& frame) override
    {
        ++puts;
        if (emit)
            output.push_back(std::make_shared<VBasicOverstep>(tag, frame->absCoord + offset));
    }
    void Flush() override { ++flushes; }
    void Finish() override { ++finishes; }

    bool emit = false;
    double offset = 0;
    uint32_t tag = 1;
    int puts = 0;
    int flushes = 0;
    int finishes = 0;
};

// A plain frame at x, moving at the speed (km/h, its sign the orientation).
inline VRtParameterPtr FrameAt(double x, float speed = 60)
{
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    f->rawAbsCoord = x;
    f->correctedCoord = x;
    f->speed = speed;
    f->valid = true;
    return f;
}

// Ripples of 1 mm over 6 m every 20 m of (from, to) on the channel, as a
// measured signal has, kept clear of the waves at the places (from 10 m
// before to 40 m after each): a level signal makes no extrema, and a wave
// leaves the wave filter once a later one arrives.
inline void AddRipples(replaykit::VFrameSynth& synth, replaykit::VFrameChannel channel,
                       double from, double to, const std::vector<double>& places)
{
    for (double a = from + 10; a + 10 < to; a += 20)
    {
        bool clear = true;
        for (double at : places)
            clear = clear && (a + 6 < at - 10 || a > at + 40);
        if (clear)
            synth.HalfWave(channel, a, a + 6, 1.0f);
    }
}

// The options at their defaults under the instruction (calculation options
// too) and the standard replay way as the situation.
class DetectorSetTest : public normfix::NormOptionsTest
{
protected:
    void SetUp() override
    {
        NormOptionsTest::SetUp();
        VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
        calc.SetDefaults();
        calc.SetInitialized(true);
        replaykit::UseReplayWay();
    }
    void TearDown() override
    {
        VSingleton<VCalcOptions>::Instance().SetInitialized(false);
        NormOptionsTest::TearDown();
    }

    static void SetDetectOption(const wchar_t* name, const wchar_t* value)
    {
        VSingleton<VDetectOptions>::Instance().SetValue(name, value);
    }
    static VSituation& Situation() { return VSingleton<VSituation>::Instance(); }

    template <class Set> static void PutAll(Set& set, const std::vector<VRtParameterPtr>& frames)
    {
        for (const auto& f : frames)
            set.Put(f);
    }
};
} // namespace setkit
