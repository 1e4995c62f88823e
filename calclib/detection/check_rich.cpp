#include "calclib/detection/check_rich.h"

#include "baselib/singleton.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/detection/pit_detectors.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Switch lookups over the overstep's range count a switch that touches it.
constexpr bool CHECK_RICH_INTERSECT = true;

bool CheckRichOptionYes(const VDetectOptions& options, const wchar_t* name)
{
    return options.GetOption(name)->IsYes();
}

// Half-waves longer than this (m, rounded) are no alignment matter.
constexpr double RICH_MAX_HALF_WAVE = 30;
// Under "ЦДИ-436/р": longer half-waves are cut into parts of this length.
constexpr double RICH_PART_LENGTH = 20;
// The longest full wave graded under "ЦДИ-436/р" and under the others.
constexpr double RICH_MAX_BASE_436P = 60;
constexpr double RICH_MAX_BASE = 40;
// The flatness test under "ЦДИ-436/р": the span of the values within half
// of this width around the middle must reach the height.
constexpr double RICH_FLAT_WIDTH = 8;
constexpr double RICH_FLAT_HEIGHT = 3;

double CheckRichRound(double x)
{
    return std::floor(x + 0.5);
}

std::shared_ptr<const VRichCorrector> ChooseRichCorrector()
{
    const bool instruction617 = CheckedDetectOptions().IsInstruction617();
    if (SYMMETRIC_RICH::Instance().value)
        return std::make_shared<VRichCorrectorDefault>();
    if (instruction617)
        return std::make_shared<VRichPalet>(instruction617);
    return std::make_shared<VRichCorrectionTable>();
}
} // namespace

VCheckRich::VCheckRich(int32_t side)
    : side(side), corrector(ChooseRichCorrector()),
      instruction436p(CheckedDetectOptions().IsInstruction436p()),
      instruction617(CheckedDetectOptions().IsInstruction617())
{
}

VCheckRich::~VCheckRich()
{
    CheckUnprocessedOnTeardown("VCheckRich", output);
}

void VCheckRich::Put(const VWavePtr& wave)
{
    const VSituation& situation = CheckedSituation();
    const double length = std::max(CheckRichRound(wave->GetLength()), 1.0);
    if (length > RICH_MAX_HALF_WAVE)
        return;
    if (instruction436p && wave->IsFlatNearMiddle(RICH_FLAT_WIDTH, RICH_FLAT_HEIGHT))
        return;
    const size_t inside = situation.CountZeroLinePlanPoints(wave->GetCoordRange());
    if (inside > 1)
        return;
    const bool cut =
        length > RICH_PART_LENGTH && instruction436p && wave->IsBetweenEnds() && wave->AllValid();
    // The whole wave's count is already known; a cut part has a range of its own.
    const auto grade = [&](const VWavePtr& w, bool mark, std::vector<VBasicOverstepPtr>& r)
    {
        CheckWave(w, mark, r,
                  w.get() == wave.get() ? inside
                                        : situation.CountZeroLinePlanPoints(w->GetCoordRange()));
    };
    if (VBasicOverstepPtr worst = GradeWholeOrCut(wave, cut, RICH_PART_LENGTH, grade))
        output.push_back(worst);
}

void VCheckRich::CheckWave(const VWavePtr& wave, bool mark, std::vector<VBasicOverstepPtr>& results,
                           size_t inside) const
{
    const VSituation& situation = CheckedSituation();
    const double base = std::max(CheckRichRound(2 * wave->GetLength()), 1.0);
    if (base > (instruction436p ? RICH_MAX_BASE_436P : RICH_MAX_BASE))
        return;
    const VInterval range = wave->GetCoordRange();
    if (inside >= 2)
        return;
    const double expand = RICH_OVERSTEP_RANGE_EXPAND_VALUE::Instance().value;
    const VInterval widened(range.begin - expand, range.end + expand);

    const VSpeeds speeds = situation.GetSpeeds(wave->GetMiddleCoord());
    const double startX = wave->GetStart().coordinate;
    const double endX = wave->GetEnd().coordinate;
    const VLine zs = situation.GetZeroLinePlanSegment(startX);
    // With no zero-line point between them both ends lie on one segment.
    const bool oneSegment = inside == 0 && !std::isnan(startX) && !std::isnan(endX);
    const VLine ze = oneSegment ? zs : situation.GetZeroLinePlanSegment(endX);
    // Against the zero line of each end: what the wave deviates from it.
    const double againstBoth = RoundOverstepValue(wave->GetHeightOverLines(zs, ze));
    double measured = againstBoth;
    if (inside == 1)
        measured = std::min({RoundOverstepValue(wave->GetHeightOverLine(zs)),
                             RoundOverstepValue(wave->GetHeightOverLine(ze)), againstBoth});
    else if (situation.CountZeroLinePlanPoints(widened) >= 1)
        measured = std::min(RoundOverstepValue(wave->GetHeight()), againstBoth);

    rules.Use(speeds);
    for (uint64_t degree : {4u, 3u, 2u, 1u})
    {
        // As the corrector's Correct and VRichCondition's Check, with what
        // they look up kept.
        const VRichRule& rule =
            rules.Get(base, degree,
                      [&](VRichRule& r)
                      {
                          r.factor = corrector->Factor(static_cast<int64_t>(degree), speeds, base);
                          r.norm = VRichCondition::FindNorm(degree, speeds, base, instruction617);
                      });
        const double corrected = RoundOverstepValue(rule.factor * measured);
        if (rule.norm == nullptr || !rule.norm->Contains(RoundOverstepValue(corrected)))
            continue;
        // A wave with a corrupt point gives no record at any degree (asked
        // only once a degree holds: the walk over the points costs).
        if (!wave->AllValid())
            return;
        auto record =
            std::make_shared<VRichOverstep>(wave, corrected, base, side, degree, situation);
        if (!IsAccepted(*record))
            continue;
        if (mark)
            record->AddComment(L"*");
        results.push_back(record);
        return;
    }
}

bool VCheckRich::IsAccepted(const VBasicOverstep& overstep) const
{
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    const VSituation& situation = CheckedSituation();
    const double x = overstep.GetAbsCoord();
    auto baseRule = [&]
    {
        if (situation.GetRichSide(x) == side)
            return true;
        if (situation.IsOnZeroLineCurve(x))
            return false;
        return overstep.HasRestriction();
    };
    if (instruction617)
        return baseRule();

    const VInterval range = overstep.GetRange();
    double limit = 1000;
    if (CheckRichOptionYes(options, L"ENABLE_RST_SIDEWAY_DETECTION"))
        limit = 0;
    else if (situation.FindSwitch1to22(range).found)
        limit = 1500;
    const double radius = situation.GetZeroLineRadius(x);
    if (situation.FindSwitch(range, side, CHECK_RICH_INTERSECT).found)
        return radius > limit && CheckRichOptionYes(options, L"ENABLE_RST_BOTH_SIDES_DETECTION");
    if (situation.GetSwitchSideCorrection(range, side, CHECK_RICH_INTERSECT).found)
        return radius > limit;
    return baseRule();
}
