// Detectors of deviations found on the half-waves of one signal (pits of a
// rail, alignment of a rail): the signal of every frame passes a chain of
// stages (a filter of stuck stretches, the extremum search, the pairing of
// extrema into half-waves, the wave filter), a checker grades each
// half-wave and gives at most one record for it, and a worst-overstep
// selector keeps the worst of nearby records.
//
// Put of a frame:
// 1. When the frame lies outside the range of the records the selector
//    holds and more than 300 m from both its ends, the selector is flushed
//    and everything it then holds joins the output.
// 2. The selector's direction follows the last two coordinates: +1 while
//    the coordinate is not increasing (and on the first frame), else -1.
// 3. The frame's point passes the stages, each draining into the next; the
//    checker's records go to the selector, what it releases to the output.
// Flush does nothing: the selector keeps its records until the 300 m rule
// or the end of the data (a cluster that keeps growing is held as long as it
// grows); GetHeldRange tells where they lie. Finish finishes every stage in chain order, each
// draining into the next, and moves what the selector holds to the output.
//
// The detectors read the options and the situation (their singletons'
// errors while those are not loaded). Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "baselib/wave.h"
#include "calclib/detection/detection_values.h"
#include "calclib/detection/speeds_memo.h"
#include "calclib/detection/worst_overstep_selector.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

using VWaveChecker = VDataProcessor<VWavePtr, VBasicOverstepPtr>;

// The arguments of the stages of one wave detector.
struct VWaveStages
{
    double constantLength = 0;
    double extremumRadius = 0;
    double extremumHalfWindow = 0;
    double waveMaxLength = 0;
    double waveMinHeight = 0;
    int32_t waveCheck = 0;
    int32_t filterMode = 0;
    double filterHeight = 0;
    double filterLength = 0;
    double selectorDistance = 0;
};

class VWaveOverstepDetector : public VDataProcessor<VRtParameterPtr, VBasicOverstepPtr>,
                              public VOverstepHolder
{
public:
    // className names the detector in the line its destruction writes when
    // records are left in its output.
    VWaveOverstepDetector(const char* className, const VWaveStages& stages,
                          std::unique_ptr<VWaveChecker> checker);
    ~VWaveOverstepDetector() override;
    VWaveOverstepDetector(const VWaveOverstepDetector&) = delete;
    VWaveOverstepDetector& operator=(const VWaveOverstepDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VBasicOverstepPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    void Flush() override {}
    void Finish() override;

    const VWorstOverstepSelector& GetSelector() const { return selector; }
    // The records of the selector and of the output.
    VHeldRange GetHeldRange() const override;

protected:
    // The point of the frame that this detector watches.
    virtual VPoint GetPoint(const VRtParameter& frame) const = 0;

private:
    void MoveSelectorOutput(bool all);

    const char* className;
    VCoordinateWindow coordWindow;
    VConstantFilter constantFilter;
    VFindExtremum extremumFinder;
    VFindWave waveFinder;
    VWaveFilter waveFilter;
    std::unique_ptr<VWaveChecker> checker;
    VWorstOverstepSelector selector;
    std::deque<VBasicOverstepPtr> output;
};

// The most severe of the records (CompareOverstepSeverity; of equals the
// first); null for none.
VBasicOverstepPtr MostSevereOverstep(const std::vector<VBasicOverstepPtr>& records);

// What a checker gives for one wave: grade (wave, mark, results) is called
// for the whole wave unmarked, or, when cut, for a head and a tail of the
// part length, both marked; the most severe record of the results leaves
// (null for none).
template <class Grade>
VBasicOverstepPtr GradeWholeOrCut(const VWavePtr& wave, bool cut, double partLength,
                                  const Grade& grade)
{
    std::vector<VBasicOverstepPtr> results;
    if (cut)
    {
        const auto [head, tail] = wave->SplitAtEnds(partLength);
        grade(boost::make_shared<VWave>(head), true, results);
        grade(boost::make_shared<VWave>(tail), true, results);
    }
    else
        grade(wave, false, results);
    return MostSevereOverstep(results);
}

// Grades the pit half-waves of one rail. A wave longer than 10 m under
// "ЦДИ-436/р", or than 6 m under the other instructions, is dropped; under
// "ЦДИ-436/р" a wave of 7 to 10 m whose ends lie within its points is cut
// into a head and a tail of 6 m, both graded and marked "*". Of what a wave
// gives only the most severe record leaves. Flush and Finish do nothing.
class VCheckPit : public VQueuedProcessor<VWavePtr, VBasicOverstepPtr>
{
public:
    // side: -1 the left rail, 1 the right rail. The instruction in force is
    // read once here: it is fixed for the ride.
    explicit VCheckPit(int32_t side);
    ~VCheckPit() override;

    void Put(const VWavePtr& wave) override;

    // The highest degree (4 down to 0) whose pit norm the rounded height
    // and length break at the speeds of the wave's middle, while none of
    // the wave's points is corrupt: one record appended, with the comment
    // "*" when marked; nothing when no degree holds.
    void CheckWave(const VWavePtr& wave, bool mark, std::vector<VBasicOverstepPtr>& results) const;

    int32_t GetSide() const { return side; }

private:
    int32_t side;
    bool instruction436p;
    bool instruction617;
    // The norms of degrees 0-4 for the whole lengths of 1 to 10 m.
    mutable VSpeedsMemo<const VInterval*, 11, 5> norms;
};

// Pits of one rail: its pit point (GetFramePit) through the wave stages,
// VCheckPit and a selector of the tuning distance WAVE_SELECTOR_DISTANCE.
// A stuck signal is watched over MAX_PIT_CONSTANT_LENGTH.
class VPitOverstepDetector : public VWaveOverstepDetector
{
public:
    explicit VPitOverstepDetector(int32_t side);
    int32_t GetSide() const { return side; }

protected:
    VPoint GetPoint(const VRtParameter& frame) const override;

private:
    int32_t side;
};
