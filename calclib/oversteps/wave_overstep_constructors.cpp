// Construction of the pit and twist records from the half-wave a detector
// found. The two follow the same order of rules; "ЦП-617" has a rule set of
// its own.
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

// The rules read value, length, degree and the attached attributes such as onBridgeOrTunnel, so
// all of these are set before the instruction's own rules begin.
VPitOverstep::VPitOverstep(const VWavePtr& wave, double pitValue, double pitLength,
                           int32_t pitSide, uint64_t pitDegree, const VSituation& situation)
{
    // The instruction is read first, so that options that were never loaded
    // stop the construction before anything else is asked.
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    SetPositionFromWave(*this, *wave);
    SetWayCoord(*this, situation);
    maxValue = minValue = value = pitValue;
    length = pitLength;
    type = pitSide == -1 ? 5 : 6;
    side = pitSide;
    degree = pitDegree;
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);

    if (degree == 4)
        SearchRestriction<VPitCondition>(*this, 4);

    // Reads value and length when it is called, not here, so a step that changed them in between
    // would change the test.
    const auto testRun = [this](const VSpeeds&)
    { return VPitConditionTestRun().Check(value, length); };
    if (instruction617)
    {
        ApplyTestRunOnTempSpeeds(*this, testRun);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            if (degree >= 3)
                SearchRestrictionDegree3Or4<VPitCondition>(*this);
        }
        if (degree == 3)
            SetCloseToUpperOneMore<VPitCondition>(*this);
        if (degree == 2)
            SetCloseToUpperByNorm(*this, FindPitNorm(2, spdPrk, length));
        // A category 2 restriction that is not higher than 60 keeps its value and gets no comment.
        if (prjRestrictedCurve && IsSpeedHigher(spdRestriction.GetSpeed(2), 60) && degree >= 3)
        {
            spdRestriction.RestrictCategory(2, 60);
            AddComment(COMMENT_PRJ);
        }
        // Must follow the degree 2 norm test above, which settles closeToUpper.
        close_to_unsafe = closeToUpper && degree == 2 && onBridgeOrTunnel;
    }
    else
    {
        ApplyTestRunOnRestriction(*this, testRun);
        if (degree == 2)
            SetCloseToUpperByTable(*this, &VCloseToUpperRow::pit);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            LowerSpeedsToLimit(spdRestriction, FindPitLimitNorm(value));
            // The modifier is added by OR, so the bits of the base type 5 or 6 stay set beside it.
            type |= OVERSTEP_MODIFIER_BRIDGE;
        }
        if (nearInsJoint)
        {
            // The degree 3 condition is asked first and, when met, ends the matter without a
            // search for a restriction. The degree 4 condition is asked only when the first is not
            // met, and it does search for one.
            if (VInsulatedJointPitCondition(3, spdPrk).Check(value, length))
            {
                type |= OVERSTEP_MODIFIER_INSULATED;
                AddComment(COMMENT_INSULATED);
                MarkCloseToUnsafe(false);
                // A record raised here has already passed the closeness step for degree 2 without
                // being tested by it, but it does qualify for the switch comments below.
                if (ADJUST_INSULATED_JOINT_PIT_DEGREE::Instance().value && degree <= 1)
                    degree = 2;
            }
            else if (VInsulatedJointPitCondition(4, spdPrk).Check(value, length))
            {
                type |= OVERSTEP_MODIFIER_INSULATED;
                AddComment(COMMENT_INSULATED);
                SearchRestriction<VInsulatedJointPitCondition>(*this, 4);
            }
        }
        // The range is centred on the rounded coordinate: 1234.6 becomes 1235 and gives 1229 to
        // 1241.
        const double x = std::floor(absCoord + 0.5);
        const VInterval nearby(x - 6, x + 6);
        atSwitchPoint1 = situation.IsSwitchFrontInRange(nearby);
        if (atSwitchPoint1 && degree >= 2)
            AddComment(COMMENT_SWITCH_FRONT);
        // The rear is looked up for the pit's own side, the front without a side. Both flags are
        // kept at any degree; only the comments need degree 2 or more.
        atSwitchPoint2 = situation.IsSwitchRearInRange(nearby, side);
        if (atSwitchPoint2 && degree >= 2)
            AddComment(COMMENT_SWITCH_FROG);
        if (onSubgrade)
            AddComment(COMMENT_SUBGRADE);
    }
    // IsNear compares the sign of this slope, so it is set under either instruction.
    slope = wave->GetSlope();
}

VDistortionOverstep::VDistortionOverstep(const VWavePtr& wave, double twistValue,
                                         double twistLength, uint64_t twistDegree,
                                         const VSituation& situation)
{
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    SetPositionFromWave(*this, *wave);
    SetWayCoord(*this, situation);
    // The extremes keep the measured value, while the rules below work with rounded figures: a
    // twist of 16.5 over 11.2 is judged as 17 over 12.
    maxValue = minValue = twistValue;
    value = std::floor(twistValue + 0.5);
    length = std::ceil(twistLength);
    type = 11;
    degree = twistDegree;
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);

    if (degree == 4)
        SearchRestriction<VDistortionCondition>(*this, 4);

    // Unlike the pit's test, this one depends on the speeds passed in and on testrunKind.
    const auto testRun = [this](const VSpeeds& speeds)
    { return VDistortionConditionTestRun(speeds, testrunKind).Check(value, length); };
    if (instruction617)
    {
        ApplyTestRunOnTempSpeeds(*this, testRun);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            if (degree >= 3)
                SearchRestrictionDegree3Or4<VDistortionCondition>(*this);
        }
        if (degree == 3)
            SetCloseToUpperOneMore<VDistortionCondition>(*this);
        if (degree == 2)
            SetCloseToUpperByNorm(*this, FindGeometryNorm(2, spdPrk, length));
        // The length was rounded up above, so a twist measured at 10.2 counts as 11 and is not
        // limited here.
        if (prjRestrictedCurve && IsSpeedHigher(spdRestriction.GetSpeed(2), 60) && length <= 10 &&
            degree >= 3)
        {
            spdRestriction.RestrictCategory(2, 60);
            AddComment(COMMENT_PRJ);
        }
        close_to_unsafe = closeToUpper && degree == 2 && onBridgeOrTunnel;
    }
    else
    {
        // Long waves are no test-run matter.
        const double waveLength = std::max(std::floor(wave->GetLength() + 0.5), 1.0);
        // This is the length of the wave itself, not the twist's length: 20.4 rounds to 20 and is
        // still tested, 20.5 rounds to 21 and is not.
        if (waveLength <= 20)
            ApplyTestRunOnRestriction(*this, testRun);
        if (degree == 2)
            SetCloseToUpperByTable(*this, &VCloseToUpperRow::distortion);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            LowerSpeedsToLimit(spdRestriction, FindLimitNorm(value));
            type |= OVERSTEP_MODIFIER_BRIDGE;
        }
        // Runs after the bridge limit, so a category 1 speed already lowered to 60 or less is left
        // alone. On the rounded figures a value of 18.5 counts as 19 and qualifies, while a length
        // of 9.3 counts as 10 and does not.
        if (IsSpeedHigher(spdRestriction.GetSpeed(1), 60) && length < 10 && value > 18)
        {
            spdRestriction.RestrictCategory(1, 60);
            AddComment(COMMENT_FREIGHT);
            type |= OVERSTEP_MODIFIER_FREIGHT60;
        }
        if (onSubgrade)
            AddComment(COMMENT_SUBGRADE);
    }
    // Each end of the wave brings its own zero-line segment, as the two ends may lie on different
    // ones.
    slope = wave->GetSlopeOverLines(situation.GetZeroLineLevelSegment(wave->GetStart().coordinate),
                                    situation.GetZeroLineLevelSegment(wave->GetEnd().coordinate));
}

VPitExpressOverstep::VPitExpressOverstep(const VWavePtr& wave, int32_t pitSide,
                                         const VSituation& situation)
{
    SetPositionFromWave(*this, *wave);
    // The middle point still gives the frame counters and the position.
    absCoord = (start + end) * 0.5;
    // Called after absCoord is replaced, so that the way coordinate belongs to the halfway point.
    SetWayCoord(*this, situation);
    maxValue = minValue = wave->GetHeight();
    value = std::floor(maxValue + 0.5);
    // The absolute value allows for a wave whose end coordinate is below its start; 3.2 either way
    // gives 4.
    length = std::ceil(std::fabs(end - start));
    type = pitSide == -1 ? 5 : 6;
    side = pitSide;
    degree = 0;
}

// With no wave to take a position from, start, end and absCoord share the one coordinate, which
// must be set before SetWayCoord.
VPitExpressOverstep::VPitExpressOverstep(double coordinate, int32_t pitSide,
                                         const VSituation& situation)
{
    start = end = absCoord = coordinate;
    SetWayCoord(*this, situation);
    maxValue = minValue = value = length = 0;
    type = pitSide == -1 ? 5 : 6;
    side = pitSide;
    degree = 0;
}
