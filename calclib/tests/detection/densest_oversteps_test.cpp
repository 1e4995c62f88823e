// How many overstep records the detector sets give a frame at most: the
// figure the overstep list's bound (o5flib/block_bounds.h) stands on.
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/framework_kit.h"

#include "calclib/detection/detector_sets.h"
#include "o5flib/block_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{
class DensestOversteps : public setkit::DetectorSetTest
{
};

// Every channel a detector reads driven past its worst degree on every
// stretch of the period: runs of width, wear and gaps half a period long,
// half-waves of alternating sign on the pits, the alignment and the level.
replaykit::VFrameSynth Rough(double from, double to, double period)
{
    replaykit::VFrameSynth s(from, to);
    s.Base(&VRtParameter::width, 1520).Base(&VRtParameter::widthFront, 1520);
    s.Base(&VRtParameter::widthBack, 1520);
    int sign = 1;
    for (double a = from; a + period < to; a += period, sign = -sign)
    {
        const double h = period / 2;
        for (auto c : {&VRtParameter::width, &VRtParameter::widthFront, &VRtParameter::widthBack})
            s.Run(c, a, a + h, sign > 0 ? 40.0f : -25.0f);
        for (auto c : {&VRtParameter::wearLeft, &VRtParameter::wearRight, &VRtParameter::wear})
            s.Run(c, a, a + h, 30.0f);
        for (auto c : {&VRtParameter::zazorLeft, &VRtParameter::zazorRight,
                       &VRtParameter::magZazorLeft, &VRtParameter::magZazorRight})
            s.Run(c, a, a + h, 60.0f);
        for (auto c : {&VRtParameter::pitLeft, &VRtParameter::pitRight, &VRtParameter::richLeft,
                       &VRtParameter::richRight, &VRtParameter::level})
            s.HalfWave(c, a, a + h, sign * 60.0f);
        s.Ramp(&VRtParameter::level, a + h, a + period, sign * 40.0f, -sign * 40.0f);
    }
    return s;
}
} // namespace

// The gauge alone gives a record every metre at its densest (widenings and
// narrowings alternating every half metre); the bound allows twice that.
TEST_F(DensestOversteps, TheSetsGiveNoMoreRecordsAFrameThanTheListsBoundHolds)
{
    double densest = 0;
    for (double period : {1.0, 4.0, 10.0})
    {
        const replaykit::VFrameSynth synth = Rough(1000, 2000, period);
        VGeometryOverstepDetector geometry;
        VExtraOverstepDetector extra;
        VServiceOverstepDetector service;
        size_t frames = 0;
        for (const auto& frame : synth.Frames())
        {
            geometry.Put(frame);
            extra.Put(frame);
            service.Put(frame);
            ++frames;
        }
        size_t records = 0;
        for (VArrangedDetectorSet* set : {static_cast<VArrangedDetectorSet*>(&geometry),
                                          static_cast<VArrangedDetectorSet*>(&extra),
                                          static_cast<VArrangedDetectorSet*>(&service)})
        {
            set->Finish();
            set->Flush();
            records += framekit::DrainAll<VBasicOverstepPtr>(*set).size();
        }
        const double perFrame = double(records) / double(frames);
        std::printf("period %4.1f m: %zu records, %zu frames, %.4f a frame\n", period, records,
                    frames, perFrame);
        densest = std::max(densest, perFrame);
    }
    EXPECT_GT(densest, 0.2);
    EXPECT_LE(densest * 1000, double(O5F_OVERSTEPS_PER_1000_FRAMES));
}
