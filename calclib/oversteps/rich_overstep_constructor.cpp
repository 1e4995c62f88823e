// Construction of the alignment record from the half-wave the alignment
// checker graded. "ЦП-617" has a rule set of its own; the other instructions
// look up the switches of the side and may keep a record at a switch as an
// alignment-at-switch record (type 92).
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Base types of the record. A bridge modifier may be added on top of them, so later tests compare
// GetBaseType and not type itself.
constexpr uint32_t RICH_TYPE_ON_RAIL = 13;
constexpr uint32_t RICH_TYPE_OFF_RAIL = 14;
constexpr uint32_t RICH_TYPE_AT_SWITCH = 92;
const wchar_t* const RICH_COMMENT_SWITCH = L"стр.";
const wchar_t* const RICH_COMMENT_SUMMER_CUT = L"656-ЦЗ";
const wchar_t* const RICH_COMMENT_SUMMER = L"t+";
const wchar_t* const RICH_SWITCH_EXCLUSION = L"Стрелка или уравнительный прибор";

bool RichOptionIs(const VDetectOptions& options, const wchar_t* name, const wchar_t* value)
{
    return options.GetOption(name)->Is(value);
}

// The side's rail list holds one of the record's ends.
bool IsOnListedRail(const VBasicOverstep& o, const VSituation& situation)
{
    // One end on the list is enough; the stretch between the ends is not looked at.
    return situation.IsOnWob(o.start, o.side) || situation.IsOnWob(o.end, o.side);
}

// A switch found on the side: a record of its own kind where both sides are
// judged at switches, else excluded.
void ApplyRichSwitch(VRichOverstep& o, const VDetectOptions& options)
{
    // With the option on, the record stays in force under type 92; otherwise it keeps its type and
    // is excluded with a comment.
    if (options.GetOption(L"ENABLE_RST_BOTH_SIDES_DETECTION")->IsYes())
        o.type = RICH_TYPE_AT_SWITCH;
    else
    {
        o.AddComment(RICH_COMMENT_SWITCH);
        o.Exclude(RICH_SWITCH_EXCLUSION);
    }
}
} // namespace

VRichOverstep::VRichOverstep(const VWavePtr& wave, double richValue, double richLength,
                             int32_t richSide, uint64_t richDegree, const VSituation& situation)
{
    // The instruction is read first, so that options that were never loaded
    // stop the construction before anything else is asked.
    const VDetectOptions& options = CheckedDetectOptions();
    const bool instruction617 = options.IsInstruction617();
    // The position comes first: the way coordinate and the rounded x below are both taken from it.
    SetPositionFromWave(*this, *wave);
    SetWayCoord(*this, situation);
    maxValue = minValue = value = richValue;
    length = richLength;
    side = richSide;
    degree = richDegree;
    // Rounds to the nearest whole coordinate, a half going up: 1234.5 becomes 1235.
    const double x = std::floor(absCoord + 0.5);
    onRichRail = situation.GetRichSide(x) == side;
    type = onRichRail ? RICH_TYPE_ON_RAIL : RICH_TYPE_OFF_RAIL;
    // The speeds have to be set before any step that lowers spdRestriction. The bridge, switch and
    // subgrade flags are not assigned in this constructor itself, so the tests on them must stay
    // below these two calls.
    SetSpeeds(*this, situation, true);
    AttachSituation(situation);

    if (degree == 4)
        SearchRestriction<VRichCondition>(*this, 4);

    // Reads value, length and testrunKind when it is called, so these must be final before it is
    // handed on; only the speeds vary from call to call.
    const auto testRun = [this](const VSpeeds& speeds)
    { return VRichConditionTestRun(speeds, testrunKind).Check(value, length); };
    const VDateTime date = situation.GetRideDate();
    if (instruction617)
    {
        ApplyTestRunOnTempSpeeds(*this, testRun);
        if (onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            if (degree >= 3)
                SearchRestrictionDegree3Or4<VRichCondition>(*this);
        }
        // A length of exactly 15 still counts.
        if (IsOnListedRail(*this, situation) && degree >= 3 && length <= 15)
        {
            const bool summer = date.month >= 4 && date.month <= 8;
            // "Да" cuts in any month, "авто" only from April to August, so a ride in September is
            // cut under the first alone. The comment is added only when Restrict answers true.
            if (RichOptionIs(options, L"ENABLE_TPLUS", L"Да") ||
                (RichOptionIs(options, L"ENABLE_TPLUS", L"авто") && summer))
                if (spdRestriction.Restrict(60))
                    AddComment(RICH_COMMENT_SUMMER_CUT);
        }
        if (degree == 3)
            SetCloseToUpperOneMore<VRichCondition>(*this);
        // The norm is looked up by the permitted speeds spdPrk, not by the restriction lowered
        // above.
        if (degree == 2)
            SetCloseToUpperByNorm(*this, FindRichNorm(2, spdPrk, length));
        // Comes after the other cuts: if one of them has already brought category 2 down to 60,
        // neither this cut nor its comment is applied.
        if (prjRestrictedCurve && IsSpeedHigher(spdRestriction.GetSpeed(2), 60) && length <= 20 &&
            degree >= 3)
        {
            spdRestriction.RestrictCategory(2, 60);
            AddComment(COMMENT_PRJ);
        }
        if (on_switch || situation.IsNearChamferedJoint(VInterval(x, x)))
        {
            AddComment(RICH_COMMENT_SWITCH);
            Exclude(RICH_SWITCH_EXCLUSION);
        }
        // Relies on closeToUpper as left by the degree 2 step above, so it must follow it.
        close_to_unsafe = closeToUpper && degree == 2 && onBridgeOrTunnel;
    }
    else
    {
        ApplyTestRunOnRestriction(*this, testRun);
        // The ends are ordered because the coordinates may run downwards.
        const double a = std::min(GetStart(), GetEnd());
        const double b = std::max(GetStart(), GetEnd());
        const VSwitchAnswer found = situation.FindSwitch(VInterval(a, b), side, true);
        switchFound = found.found;
        switchUncorrected = found.uncorrected;
        const VSwitchAnswer corrected =
            situation.GetSwitchSideCorrection(VInterval(a, b), side, true);
        switchSideCorrection = corrected.found;
        switchSideCorrectionUncorrected = corrected.uncorrected;
        // The side correction gives type 92 whatever the option says; the option matters only in
        // ApplyRichSwitch.
        if (switchSideCorrection)
            type = RICH_TYPE_AT_SWITCH;
        if (switchFound)
            ApplyRichSwitch(*this, options);
        // Looks 10 further on both sides: a wave from 500 to 512 asks about 490 to 522.
        if (situation.IsSwitchOnSide(VInterval(a - 10, b + 10), side))
            ApplyRichSwitch(*this, options);
        // A length of exactly 20 still uses the short-wave column, as does the bridge limit below.
        if (degree == 2)
            SetCloseToUpperByTable(*this, length <= 20 ? &VCloseToUpperRow::rich
                                                       : &VCloseToUpperRow::richLong);
        // Taken once the switch steps have settled the type and before the bridge modifier is
        // added; it keeps records at switches out of both the bridge limit and the summer comment.
        const bool atSwitch = GetBaseType() == RICH_TYPE_AT_SWITCH;
        if (!atSwitch && onBridgeOrTunnel)
        {
            AddComment(COMMENT_BRIDGE);
            LowerSpeedsToLimit(spdRestriction, length <= 20 ? FindRichShortLimitNorm(value)
                                                            : FindRichLimitNorm(value));
            // Or-ing keeps the base type readable beneath the modifier.
            type |= OVERSTEP_MODIFIER_BRIDGE;
        }
        // Road "51" counts September as summer too. Unlike the other branch, the season here
        // starts in May and only adds a comment, without cutting speeds.
        const uint16_t lastSummerMonth = roadCode == L"51" ? 9 : 8;
        if (date.month >= 5 && date.month <= lastSummerMonth && IsOnListedRail(*this, situation) &&
            !atSwitch && ((degree == 2 && closeToUpper) || degree > 2))
            AddComment(RICH_COMMENT_SUMMER);
        if (onSubgrade)
            AddComment(COMMENT_SUBGRADE);
    }
    // Each end of the wave takes the plan segment at its own coordinate, so a wave reaching over
    // two segments is measured against both.
    slope = wave->GetSlopeOverLines(situation.GetZeroLinePlanSegment(wave->GetStart().coordinate),
                                    situation.GetZeroLinePlanSegment(wave->GetEnd().coordinate));
}
