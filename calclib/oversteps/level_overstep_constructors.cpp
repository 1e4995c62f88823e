// Construction of the cross-level records from the run of level points a
// detector found.
#include "calclib/detection/level_checks.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whole metres from the first to the last point, at least 1.
double LevelRunLength(const VBasicOverstep& overstep)
{
    // Adding 0.5 before floor rounds halves up: 12.4 m gives 12 and 12.5 m gives 13. A run of one
    // point has start equal to end and would give 0, which the maximum lifts to 1.
    return std::max(std::floor(std::fabs(overstep.end - overstep.start) + 0.5), 1.0);
}

// Of a passport-level deviation: by the element of the passport level and
// of the level zero line around the point where they are circular curves
// (kind 3), else the run's own extent.
double PassportLevelLength(const VBasicOverstep& overstep, const VSituation& situation)
{
    const double own = std::fabs(overstep.start - overstep.end);
    // Any setting other than 1 ends here with the run's own extent rounded up, so 20.1 m becomes
    // 21, and the situation is not consulted.
    if (PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD::Instance().value != 1)
        return std::ceil(own);
    const double x = overstep.GetAbsCoord();
    const double passport =
        situation.GetElementKind(x) == 3 ? situation.GetPassportLevelElementLength(x) : own;
    // With a run of 30 m, a passport element of 50 m and a zero line element of 40 m, both of kind
    // 3, the result is 40, longer than the run itself. If only the passport element is of kind 3,
    // the run bounds it and the result is 30.
    const double bounded = situation.GetZeroLineLevelElement(x) == 3
                               ? std::min(passport, situation.GetZeroLineLevelElementLength(x))
                               : std::min(passport, own);
    return std::ceil(bounded);
}
} // namespace

VLevelOverstep::VLevelOverstep(const VExcessPtr& levelRun, uint64_t levelDegree,
                               const VSituation& situation)
    : run(levelRun)
{
    // Type and degree must be set before Calculate, which carries both over into the clean record
    // it builds.
    type = 9;
    degree = levelDegree;
    Calculate(situation);
}

void VLevelOverstep::Calculate(const VSituation& situation)
{
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    // A merge grows the run: start over from a clean record so that nothing
    // of the former extent (comments, closeness, value) stays.
    VBasicOverstep fresh;
    fresh.type = type;
    fresh.degree = degree;
    SetPositionFromRun(fresh, *run);
    SetWayCoord(fresh, situation);
    // The larger magnitude of the two extremes counts, whatever its sign: a run between -18 and 5
    // gives 18 before rounding.
    fresh.value = RoundLevelValue(std::max(std::fabs(fresh.minValue), std::fabs(fresh.maxValue)));
    fresh.length = LevelRunLength(fresh);
    SetSpeeds(fresh, situation, true);
    fresh.AttachSituation(situation);
    // Only the base part is assigned, so the run member survives and can be evaluated again after
    // the next merge.
    static_cast<VBasicOverstep&>(*this) = fresh;

    // The lambda captures this and reads value and length when it is called, so a value replaced
    // by the zero line correction below is the one tested.
    const auto testRun = [this](const VSpeeds& speeds)
    { return VLevelConditionTestRun(speeds, testrunKind, 0).Check(value, length); };
    if (instruction617)
    {
        if (degree == 4)
            SearchRestriction<VLevelCondition>(*this, 4);
        ApplyTestRunOnTempSpeeds(*this, testRun);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            if (degree > 2)
                SearchRestrictionDegree3Or4<VLevelCondition>(*this);
        }
        if (degree == 3)
            SetCloseToUpperOneMore<VLevelCondition>(*this);
        if (degree == 2)
            SetCloseToUpperByNorm(*this, FindLevelNorm(2, spdPrk));
        // The zero line correction and the subgrade comment below are therefore not applied under
        // this instruction.
        return;
    }

    // Measured against the unsmoothed zero line the deviation may reach the
    // closing degree; then that value stands, as computed.
    const double peak = run->GetMaxValueCoord();
    // With a value of 70 and zero line readings of 12 and 7 at the peak, the corrected value is 70
    // + 12 - 7 = 75.
    const double corrected =
        value + situation.GetZeroLineLevel(peak) - situation.GetZeroLineLevelValue(peak);
    if (VLevelCondition(4, VSpeeds(15, 15)).Check(corrected, 0))
    {
        // This has to come before the test run and the bridge limit, since both work from value.
        value = corrected;
        AddComment(COMMENT_ZERO_LINE);
    }
    if (degree == 4)
        SearchRestriction<VLevelCondition>(*this, 4);
    ApplyTestRunOnRestriction(*this, testRun);
    if (onBridgeOrTunnel)
    {
        AddComment(COMMENT_BRIDGE);
        LowerSpeedsToLimit(spdRestriction, FindLevelLimitNorm(value));
    }
    if (degree == 2)
        SetCloseToUpperByTable(*this, &VCloseToUpperRow::level);
    if (onSubgrade)
        AddComment(COMMENT_SUBGRADE);
}

// The run is only read here and not kept, so this record has no Calculate to repeat after a merge.
VLevel75Overstep::VLevel75Overstep(const VExcessPtr& run, const VSituation& situation)
{
    const bool instruction436p = CheckedDetectOptions().IsInstruction436p();
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    length = LevelRunLength(*this);
    SetSpeeds(*this, situation, false);
    type = 85;
    norma = 75.0;
    AttachSituation(situation);
    spdRestriction.Restrict(0);
    if (instruction436p && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
}

VLevel150Overstep::VLevel150Overstep(const VExcessPtr& levelRun, const VSituation& situation)
    : run(levelRun)
{
    type = 84;
    Calculate(situation);
}

void VLevel150Overstep::Calculate(const VSituation& situation)
{
    // A merge grows the run: start over from a clean record.
    VBasicOverstep fresh;
    fresh.type = type;
    fresh.degree = degree;
    SetPositionFromRun(fresh, *run);
    SetWayCoord(fresh, situation);
    fresh.length = LevelRunLength(fresh);
    SetSpeeds(fresh, situation, false);
    fresh.norma = 150.0;
    fresh.AttachSituation(situation);
    static_cast<VBasicOverstep&>(*this) = fresh;
    // The check follows the assignment because value would otherwise still belong to the former
    // extent. The assignment also drops the earlier outcome, so a record that was close to unsafe
    // can become restricted once its run has grown.
    if (VLevel150Condition(false).Check(value, 0))
        spdRestriction.Restrict(0);
    else
        MarkCloseToUnsafe(true);
    if (CheckedDetectOptions().IsInstruction436p() && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
}

VReverseLevelOverstep::VReverseLevelOverstep(const VExcessPtr& run, const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    length = LevelRunLength(*this);
    SetSpeeds(*this, situation, false);
    type = 77;
    AttachSituation(situation);
    // Length is in whole metres here, so "longer than 5" starts at an extent of 5.5 m, which
    // rounds to 6. A value of 45 over 6 m restricts to 0, 40 over 6 m to 15, and 45 over 5 m gets
    // the question mark.
    if (value > 40 && length > 5)
        spdRestriction.Restrict(0);
    else if (value > 20 && length > 5)
        spdRestriction.Restrict(15);
    else
        AddComment(L"?");
    if (CheckedDetectOptions().IsInstruction436p() && onSubgrade)
        AddComment(COMMENT_SUBGRADE);
}

VLevelOnStraightOverstep::VLevelOnStraightOverstep(const VExcessPtr& run,
                                                   const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    // Rounded up and without the minimum of LevelRunLength: 12.1 m gives 13, and a run of one
    // point gives 0.
    length = std::ceil(std::fabs(start - end));
    type = 10082;
    degree = 0;
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);
    MarkCloseToUnsafe(true);
}

VPassportLevelOverstep::VPassportLevelOverstep(const VExcessPtr& run,
                                               const VSituation& situation)
{
    SetPositionFromRun(*this, *run);
    SetWayCoord(*this, situation);
    length = PassportLevelLength(*this, situation);
    type = 76;
    degree = 0;
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);
    // The length was already rounded up, so an extent of 19.2 m counts as 20 and passes the length
    // test, while exactly 19 m does not. The condition reads spdPrk and therefore stands after
    // SetSpeeds.
    if (!VPassportLevelCondition(spdPrk, 0).Check(value, length) || length < 20)
        MarkCloseToUnsafe(true);
}
