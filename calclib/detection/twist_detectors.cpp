/*
 * Grades twist half-waves by their height against the level zero line and passes on at most one
 * overstep per wave. The detector feeds the frame level into the wave stages set up by
 * TwistStages, and these hand finished waves to VCheckDistortion. Put filters a wave by rounded
 * length and decides whether it may be cut; CheckWave then measures a whole wave or a part and
 * tries the degrees from the most severe down. The situation must be loaded before the first wave
 * arrives, since zero line and speeds are looked up per wave.
 */
#include "calclib/detection/twist_detectors.h"

#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Twist waves longer than this (m) are cut under "ЦДИ-436/р", and the parts
// are this long; under the other instructions longer waves are dropped.
constexpr double TWIST_PART_LENGTH = 20;
constexpr double TWIST_MAX_LENGTH_436P = 30;

double TwistLength(const VWave& wave)
{
    // Rounds half up with a floor of 1 m: 20.4 m counts as 20, 20.5 m as 21 and 0.3 m as 1, so the
    // norms never see a zero length.
    return std::max(std::floor(wave.GetLength() + 0.5), 1.0);
}

VWaveStages TwistStages()
{
    VWaveStages s;
    s.constantLength = MAX_DISTORTION_CONSTANT_LENGTH::Instance().value;
    s.extremumRadius = 1;
    s.extremumHalfWindow = 30;
    s.waveMaxLength = 30;
    s.waveMinHeight = 0;
    s.waveCheck = 1;
    s.filterMode = 1;
    s.filterHeight = 6;
    s.filterLength = 6;
    s.selectorDistance = 30;
    return s;
}
} // namespace

// --- VCheckDistortion

VCheckDistortion::VCheckDistortion()
    : instruction436p(CheckedDetectOptions().IsInstruction436p()),
      instruction617(CheckedDetectOptions().IsInstruction617())
{
}

VCheckDistortion::~VCheckDistortion()
{
    CheckUnprocessedOnTeardown("VCheckDistortion", output);
}

void VCheckDistortion::Put(const VWavePtr& wave)
{
    const double length = TwistLength(*wave);
    if (length > (instruction436p ? TWIST_MAX_LENGTH_436P : TWIST_PART_LENGTH))
        return;
    // A wave over 20 m gets this far only under the 436 instruction. If its ends do not lie within
    // its points it is graded whole at its full length.
    const bool cut = length > TWIST_PART_LENGTH && instruction436p && wave->IsBetweenEnds();
    const auto grade = [this](const VWavePtr& w, bool mark, std::vector<VBasicOverstepPtr>& r)
    { CheckWave(w, mark, r); };
    if (VBasicOverstepPtr worst = GradeWholeOrCut(wave, cut, TWIST_PART_LENGTH, grade))
        output.push_back(worst);
}

void VCheckDistortion::CheckWave(const VWavePtr& wave, bool mark,
                                 std::vector<VBasicOverstepPtr>& results) const
{
    const VSituation& situation = CheckedSituation();
    const VInterval range = wave->GetCoordRange();
    const size_t inside = situation.CountZeroLineLevelPoints(range);
    // With two or more zero-line points inside, the wave gives no record.
    if (inside >= 2)
        return;
    const double expand = DISTORTION_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value;
    const VInterval widened(range.begin - expand, range.end + expand);

    const VSpeeds speeds = situation.GetSpeeds(wave->GetMiddleCoord());
    const double length = TwistLength(*wave);
    const VLine zs = situation.GetZeroLineLevelSegment(wave->GetStart().coordinate);
    const VLine ze = situation.GetZeroLineLevelSegment(wave->GetEnd().coordinate);
    const double againstBoth = RoundOverstepValue(wave->GetHeightOverLines(zs, ze));
    double measured = againstBoth;
    // The smaller height wins, which favours the milder reading. With one point inside, heights of
    // 14 and 11 against the two end lines and 12 against both give 11; with a point only in the
    // widened range, a raw 16 and 13 against both give 13.
    if (inside == 1)
        measured = std::min({RoundOverstepValue(wave->GetHeightOverLine(zs)),
                             RoundOverstepValue(wave->GetHeightOverLine(ze)), againstBoth});
    else if (situation.CountZeroLineLevelPoints(widened) >= 1)
        measured = std::min(RoundOverstepValue(wave->GetHeight()), againstBoth);

    if (!wave->AllValid())
        return;
    // Severest degree first: the return after the first broken norm keeps a wave that also breaks
    // the milder norms from giving several records.
    for (uint64_t degree : {4u, 3u, 2u, 1u})
        if (VDistortionCondition(degree, speeds, instruction617).Check(measured, length))
        {
            auto record =
                std::make_shared<VDistortionOverstep>(wave, measured, length, degree, situation);
            if (mark)
                record->AddComment(L"*");
            results.push_back(record);
            return;
        }
}

// --- VDistortionOverstepDetector

VDistortionOverstepDetector::VDistortionOverstepDetector()
    : VWaveOverstepDetector("VDistortionOverstepDetector", TwistStages(),
                            std::make_unique<VCheckDistortion>())
{
}

VPoint VDistortionOverstepDetector::GetPoint(const VRtParameter& frame) const
{
    return GetFrameLevel()(frame);
}
