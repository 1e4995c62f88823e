// The twist detector: the cross level of every frame passes the wave stages
// of VWaveOverstepDetector (stuck stretches watched over
// MAX_DISTORTION_CONSTANT_LENGTH, extrema within 30 m, half-waves up to
// 30 m, the wave filter), VCheckDistortion grades each half-wave against the
// level zero line, and a selector of 30 m keeps the worst of nearby twists.
// Its flush does nothing: the stages keep their state across km and
// division boundaries.
//
// The detectors read the options and the situation (their singletons'
// errors while those are not loaded). Ride thread only; no lock.
#pragma once

#include "calclib/detection/pit_detectors.h"

// Grades the twist half-waves. A wave of more than 30 m under "ЦДИ-436/р",
// or of more than 20 m under the other instructions, is dropped; under
// "ЦДИ-436/р" a wave of 21 to 30 m whose ends lie within its points is cut
// into a head and a tail of 20 m, both graded and marked "*". Of what a
// wave gives only the most severe record leaves. Flush and Finish do
// nothing.
class VCheckDistortion : public VQueuedProcessor<VWavePtr, VBasicOverstepPtr>
{
public:
    // The instruction in force is read once here: it is fixed for the ride.
    VCheckDistortion();
    ~VCheckDistortion() override;

    void Put(const VWavePtr& wave) override;

    // The height is measured against the level zero line: with one zero-line
    // point inside the wave the smallest of the heights against the line of
    // either end and against both; with none inside but one within
    // DISTORTION_OVERSTEP_RANGE_EXPAND_VALUE of the ends the smaller of the
    // raw height and the height against both lines; else against both lines.
    // Nothing when two or more points lie inside. The highest degree (4 down
    // to 1) whose twist norm the value and rounded length break, while none
    // of the wave's points is corrupt, gives one record ("*" when marked).
    void CheckWave(const VWavePtr& wave, bool mark, std::vector<VBasicOverstepPtr>& results) const;

private:
    bool instruction436p;
    bool instruction617;
};

class VDistortionOverstepDetector : public VWaveOverstepDetector
{
public:
    VDistortionOverstepDetector();

protected:
    VPoint GetPoint(const VRtParameter& frame) const override;
};
