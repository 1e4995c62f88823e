/*
 * Turns ride frames into overstep records for curves. The summary detector sorts frames into a
 * left and a right buffer; when a frame no longer belongs to a side, RunCurvePass cuts that buffer
 * into windows by zero-line element, builds records per window and train category, runs
 * short-lived detectors over the same frames and empties the buffer. Records leave through the
 * output queue, while a separate curve list gathers those that count in the summary and is
 * condensed per km division. The older detector keeps no frame buffer: it grows one window and
 * judges it at the first frame outside the zone.
 */
#include "calclib/detection/curve_summary_detectors.h"

#include "baselib/log.h"
#include "baselib/way_texts.h"
#include "calclib/detection/anp_conditions.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/taper_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/overstep_severity.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <cmath>
#include <vector>

namespace
{
// Element kinds of a zero line at a coordinate.
constexpr int32_t CURVE_ELEMENT_STRAIGHT = 1;
constexpr int32_t CURVE_ELEMENT_TRANSITION = 2;
constexpr int32_t CURVE_ELEMENT_CIRCULAR = 3;
constexpr int32_t CURVE_ELEMENT_INNER_TRANSITION = 4;

// The width norm changes between two widths there.
constexpr int32_t WIDTH_NORM_CHANGING = 4;

constexpr double TRANSITION_WIDTH_BASE = 25.0;
// Shared by the gauge transition and gauge difference tests. Both compare with a strict "greater
// than", so a run of exactly 5.0 m gives no record.
constexpr double CURVE_RUN_MIN_LENGTH = 5.0;
constexpr double DIFF_WIDTH_MAX_RADIUS = 650.0;
// The older rule judges zones longer than this (m).
constexpr double ANP_OLD_MIN_ZONE = 20.0;
// Makes a largest acceleration from 0.68 up a candidate of the 0.7 rule.
constexpr double ANP_OLD_MARGIN = 0.02;
constexpr VTrainCategory CATEGORY_TILTING = 10;

bool CurveOptionYes(const wchar_t* name)
{
    return CheckedDetectOptions().GetOption(name)->IsYes();
}

// Moves every record of the detector to the queue, in order.
void DrainInto(VCurveDetectorBase& detector, std::deque<VBasicOverstepPtr>& queue)
{
    while (!detector.Empty())
    {
        queue.push_back(detector.Front());
        detector.Pop();
    }
}

// Feeds every frame to the detector and ends its data: the flush of its
// search, then the end-of-data pass.
void RunOverFrames(VCurveDetectorBase& detector, const std::deque<VRtParameterPtr>& frames,
                   bool finish)
{
    // The results stay queued inside the detector, so the caller has to drain it before the
    // detector goes out of scope.
    for (const VRtParameterPtr& frame : frames)
        detector.Put(frame);
    detector.Flush();
    if (finish)
        detector.Finish();
}

// The closed runs that pass the test become Kind records; every closed run
// is popped.
template <class Kind, class Test>
void TakeCurveRuns(VFindExcess& finder, std::deque<VBasicOverstepPtr>& output, Test test,
                   const VSituation& situation)
{
    // Only closed runs are taken; a run still open stays in the finder and can grow with later
    // points. A run that fails the test is popped as well, otherwise it would block the front and
    // the loop would not end.
    while (finder.Ready())
    {
        const VExcessPtr run = finder.Front();
        if (test(*run))
            output.push_back(std::make_shared<Kind>(run, situation));
        finder.Pop();
    }
}

// The closed windows of a curve, in the order they closed.
using VWindowList = std::vector<VCurveCalc>;

// Closes the window at the first frame that does not belong to it. Frames outside an element call
// this again and again, so an empty window must add nothing to the list.
void CloseWindow(VCurveCalc& window, VWindowList& list)
{
    if (window.IsEmpty())
        return;
    list.push_back(std::move(window));
    // After the move the content of the window is not to be relied on; a fresh object makes sure
    // that the next stretch starts empty.
    window = VCurveCalc();
}

// The windows overlap: one frame can belong to several of them at once, for instance to a level
// window and to a mismatch window. Only the curve window takes every frame of the buffer, whatever
// its elements are.
struct VCurveWindows
{
    VWindowList planCircular;
    VWindowList level;
    VWindowList levelTransition;
    VWindowList mismatch;
    VCurveCalc curve;
};

// Cuts the frames of one side's curve into its windows. Open plan-circular
// and level windows are dropped at the end: only a window that a following
// frame closed is complete.
VCurveWindows CutCurveWindows(const std::deque<VRtParameterPtr>& frames, int32_t side,
                              const VSituation& situation)
{
    VCurveWindows w;
    VCurveCalc planCircular;
    VCurveCalc level;
    VCurveCalc levelTransition;
    VCurveCalc mismatch;
    for (const VRtParameterPtr& frame : frames)
    {
        const double x = frame->absCoord;
        // n and p are the element and side of the plan zero line, o and l those of the level zero
        // line. Plan and level are looked up separately because their elements need not begin and
        // end at the same coordinate.
        const int32_t n = situation.GetZeroLinePlanElement(x);
        const int32_t o = situation.GetZeroLineLevelElement(x);
        const int32_t p = situation.GetZeroLineCurveSide(x);
        const int32_t l = situation.GetZeroLineLevelSide(x);
        const VCurveCalcFrame points(*frame);
        if (n == CURVE_ELEMENT_CIRCULAR && p == side)
            planCircular.AddFrame(points);
        else
            CloseWindow(planCircular, w.planCircular);
        // A straight level is accepted whatever its side, a circular one only on the side being
        // judged. So a plan curve without any level curve still gets a level window to be paired
        // with, provided a later frame closes it.
        if ((o == CURVE_ELEMENT_CIRCULAR && l == side) || o == CURVE_ELEMENT_STRAIGHT)
            level.AddFrame(points);
        else
            CloseWindow(level, w.level);
        // Both transition kinds feed one window, so a transition of kind 2 followed directly by
        // one of kind 4 is judged as a single taper.
        if ((o == CURVE_ELEMENT_TRANSITION || o == CURVE_ELEMENT_INNER_TRANSITION) && l == side)
            levelTransition.AddFrame(points);
        else
            CloseWindow(levelTransition, w.levelTransition);
        // At least one line must be in a transition of kind 2, and the lines must differ in
        // element or side. Plan 2 with level 3 is a mismatch, and so is 2 with 2 on opposite
        // sides; 2 with 2 on the same side is none, and 3 with 1 is none because neither line is
        // in a transition.
        if ((n == CURVE_ELEMENT_TRANSITION || o == CURVE_ELEMENT_TRANSITION) && (n != o || p != l))
            mismatch.AddFrame(points);
        else
            CloseWindow(mismatch, w.mismatch);
        w.curve.AddFrame(points);
    }
    // These two may end with the buffer itself. A curve is left only when neither line keeps its
    // side, so the level transition out of the curve can reach the last buffered frame, and
    // without this call its taper would be lost.
    CloseWindow(levelTransition, w.levelTransition);
    CloseWindow(mismatch, w.mismatch);
    return w;
}

// An "Аг" restricted no less by a covering "Анп" of its category: the
// curve list holds a record of type 56 that overlaps it and whose
// restriction speed is not above its own (an unset speed counts as -1).
bool IsCoveredByAnp(const VBasicOverstep& horizontal, const std::deque<VBasicOverstepPtr>& list,
                    VTrainCategory category)
{
    // With an own speed of 100, an overlapping record restricted to 80 or 100 covers this one,
    // while one restricted to 120 does not.
    const int32_t own = horizontal.GetRestrictionSpeeds().GetSpeed(category);
    return std::any_of(list.begin(), list.end(),
                       [&](const VBasicOverstepPtr& anp)
                       {
                           return anp->GetBaseType() == 56 && anp->Overlaps(horizontal) &&
                                  anp->GetRestrictionSpeeds().GetSpeed(category) <= own;
                       });
}

// Cuts the curve list, ordered by coordinate, into runs of one km division
// and summarises each.
void SummariseCurve(std::deque<VBasicOverstepPtr> list, std::deque<VBasicOverstepPtr>& output,
                    const VSituation& situation)
{
    // Runs are formed from neighbours in the list, so without the sort one division could be split
    // into several summaries. The records arrive grouped by kind of check, not by place. The
    // stable sort keeps that order for records at the same coordinate.
    std::stable_sort(list.begin(), list.end(),
                     [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     { return a->GetAbsCoord() < b->GetAbsCoord(); });
    std::deque<VBasicOverstepPtr> run;
    uint64_t runIndex = 0;
    for (const VBasicOverstepPtr& record : list)
    {
        // Division indices 7, 7, 8 give two summaries: the change to 8 closes the run of two, and
        // the last run is closed after the loop.
        const uint64_t index = situation.GetKmAndDivisionIndex(record->GetAbsCoord());
        if (!run.empty() && index != runIndex)
        {
            output.push_back(std::make_shared<VSummaryCurveOverstep>(run, situation));
            run.clear();
        }
        runIndex = index;
        run.push_back(record);
    }
    if (!run.empty())
        output.push_back(std::make_shared<VSummaryCurveOverstep>(run, situation));
}

// The ends may come in either order, since coordinates can fall along the ride. Sorting the
// categories gives the records of each check a fixed order.
std::vector<VTrainCategory> CurveCategories(double a, double b, const VSituation& situation)
{
    std::vector<VTrainCategory> categories =
        situation.GetTrainCategoriesOnRange(std::min(a, b), std::max(a, b));
    std::sort(categories.begin(), categories.end());
    return categories;
}
} // namespace

// --- VTransitionWidthOverstepDetector

VTransitionWidthOverstepDetector::VTransitionWidthOverstepDetector() : lsq(TRANSITION_WIDTH_BASE)
{
}

void VTransitionWidthOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    lsq.Put(GetFrameWidth()(*frame));
    // One frame can release no slope or several. Each slope is offered to the finder and the
    // closed runs are taken before the next one is read.
    while (lsq.Ready())
    {
        finder.Put(lsq.Front(), VTransitionWidthCondition());
        TakeCurveRuns<VTransitionWidthOverstep>(
            finder, output,
            [&](const VExcess& run)
            {
                // The norm kind is looked up at the middle of the run only, so a run may reach
                // beyond the changing stretch at its ends.
                return situation.GetWidthNormElementKind(run.GetMiddleCoord()) ==
                           WIDTH_NORM_CHANGING &&
                       run.AllValid() && run.GetLength() > CURVE_RUN_MIN_LENGTH;
            },
            situation);
        lsq.Pop();
    }
}

void VTransitionWidthOverstepDetector::Flush()
{
    lsq.Flush();
}

// --- VDiffWidthOverstepDetector

void VDiffWidthOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    if (situation.GetZeroLineRadius(frame->absCoord) < DIFF_WIDTH_MAX_RADIUS)
        finder.Put(GetFrameDiffWidth()(*frame), VDiffWidthCondition(true));
    Collect();
}

void VDiffWidthOverstepDetector::Flush()
{
    finder.Flush();
    Collect();
}

void VDiffWidthOverstepDetector::Collect()
{
    TakeCurveRuns<VDiffWidthOverstep>(
        finder, output, [](const VExcess& run) { return run.GetLength() > CURVE_RUN_MIN_LENGTH; },
        CheckedSituation());
}

// --- VAnpOverstepDetectorOld

void VAnpOverstepDetectorOld::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const int32_t level = situation.GetZeroLineLevelElement(frame->absCoord);
    const int32_t plan = situation.GetZeroLinePlanElement(frame->absCoord);
    if ((level == CURVE_ELEMENT_TRANSITION && plan == CURVE_ELEMENT_CIRCULAR) ||
        (level == CURVE_ELEMENT_CIRCULAR && plan == CURVE_ELEMENT_TRANSITION))
    {
        window.AddFrame(*frame);
        return;
    }
    // Every frame outside a zone comes here, but Evaluate returns at once on an empty window, so
    // only the first frame after a zone can give records. Clearing has to follow the evaluation,
    // otherwise the next zone would be joined to this one.
    Evaluate();
    window.Clear();
}

void VAnpOverstepDetectorOld::Evaluate()
{
    if (window.IsEmpty() || !(window.GetLength() > ANP_OLD_MIN_ZONE))
        return;
    const VSituation& situation = CheckedSituation();
    const double n = std::floor(window.GetLength());
    // Judges one category by its own pair of conditions. The records are passed as factories, so
    // each is built only once its condition holds; acceleration and rate are independent, and a
    // zone may give both records, one or none.
    const auto judge = [&](VTrainCategory category, const VOverstepCondition& anpCondition,
                           const VOverstepCondition& psiCondition, auto makeAnp, auto makePsi)
    {
        // The older records take no a-priori attributes, the km index
        // neither; the km processor places a record by that index, so
        // without it the record would stay pending and never reach a km.
        const auto emit = [&](const VBasicOverstepPtr& record)
        {
            record->kmDivisionIndex = situation.GetKmAndDivisionIndex(record->GetAbsCoord());
            output.push_back(record);
        };
        // A NaN value fails the conditions.
        const double anp = window.GetMaxAnp(category, situation).value;
        // For a zone of 35.7 m n is 35: the acceleration is checked with a length of 55 and the
        // rate below with 35. A largest acceleration of 0.69 is checked as 0.71.
        if (anpCondition.Check(anp + ANP_OLD_MARGIN, n + ANP_OLD_MIN_ZONE))
            emit(makeAnp());
        const double psi = window.GetMaxPsi(category, situation).value;
        if (psiCondition.Check(std::fabs(psi), n))
            emit(makePsi());
    };
    judge(
        0, VAnpConditionOld(), VPsiConditionOld(),
        [&] { return std::make_shared<VAnpOverstepOld>(window, situation); },
        [&] { return std::make_shared<VPsiOverstepOld>(window, situation); });
    if (CheckedDetectOptions().IsInstruction617() &&
        window.GetSituationSpeeds(situation).HasSpeed(CATEGORY_TILTING))
        judge(
            CATEGORY_TILTING, VAnpConditionTalgo(), VPsiConditionTalgo(),
            [&] { return std::make_shared<VAnpOverstepTalgo>(window, situation); },
            [&] { return std::make_shared<VPsiOverstepTalgo>(window, situation); });
}

// --- VSummaryCurveOverstepDetector

void VSummaryCurveOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const int32_t plan = situation.GetZeroLineCurveSide(frame->absCoord);
    const int32_t level = situation.GetZeroLineLevelSide(frame->absCoord);
    // A frame whose plan curves left while its level curves right goes into both buffers. A side
    // is judged only when neither line curves to it any more, so the stretch where just one of
    // them does is still part of the curve.
    if (plan == -1 || level == -1)
        leftBuffer.push_back(frame);
    else
        RunCurvePass(leftBuffer, -1);
    if (plan == 1 || level == 1)
        rightBuffer.push_back(frame);
    else
        RunCurvePass(rightBuffer, 1);
}

void VSummaryCurveOverstepDetector::Finish()
{
    const VSituation& situation = CheckedSituation();
    // The pairs hold pointers so that the pass empties the member buffers themselves, not copies.
    for (auto [buffer, side] : {std::pair{&leftBuffer, -1}, std::pair{&rightBuffer, 1}})
    {
        if (buffer->empty())
            continue;
        const double a = buffer->front()->absCoord;
        const double b = buffer->back()->absCoord;
        if (situation.CountZeroLinePlanPoints(
                VInterval(std::min(a, b), std::max(a, b), true, true)) > 1)
            RunCurvePass(*buffer, side);
    }
}

void VSummaryCurveOverstepDetector::RunCurvePass(std::deque<VRtParameterPtr>& buffer, int32_t side)
{
    // Put calls this for every frame that does not belong to the side, so an empty buffer is the
    // usual case.
    if (buffer.empty())
        return;
    const VSituation& situation = CheckedSituation();
    const double first = buffer.front()->absCoord;
    const double last = buffer.back()->absCoord;
    // A single sideway frame excludes the whole curve: its frames are dropped with a log line and
    // no record is made.
    if (std::any_of(buffer.begin(), buffer.end(),
                    [](const VRtParameterPtr& frame) { return frame->sideway; }))
    {
        VLogMessage line(4);
        line << (boost::wformat(L"Кривая на боковом пути. Оценка не производится. (%1% - %2%)") %
                 WayCoordToString(situation.GetRealCoord(std::min(first, last))) %
                 WayCoordToString(situation.GetRealCoord(std::max(first, last))))
                    .str();
        buffer.clear();
        return;
    }
    const std::vector<VTrainCategory> categories = CurveCategories(first, last, situation);
    const VCurveWindows w = CutCurveWindows(buffer, side, situation);
    // Records that count in the summary are collected here beside the output queue. The order of
    // the checks below matters, because the horizontal check looks for covering records already in
    // this list.
    std::deque<VBasicOverstepPtr> curveList;

    // Unbalanced acceleration on each circular part.
    for (const VCurveCalc& circular : w.planCircular)
    {
        // Skips the acceleration check only; the same circular part still gets its information
        // line further down.
        if (circular.IsShortOnSwitch(situation))
            continue;
        std::deque<VBasicOverstepPtr> group;
        for (VTrainCategory c : categories)
        {
            const auto anp = std::make_shared<VAnpAverageOverstep>(circular, c, situation);
            if (anp->HasRestriction())
            {
                group.push_back(anp);
                curveList.push_back(anp);
            }
            // A record that is merely close to unsafe leaves through the output but stays out of
            // the group and the summary.
            if (anp->HasRestriction() || anp->IsCloseToUnsafe())
                output.push_back(anp);
        }
        // The group record goes to the curve list alone, so it affects the summary and does not
        // leave as a record of its own.
        if (!group.empty())
            curveList.push_back(std::make_shared<VAnpAverageGroupOverstep>(group, situation));
    }

    // Level tapers.
    for (const VCurveCalc& transition : w.levelTransition)
        for (VTrainCategory c : categories)
        {
            const auto tap = std::make_shared<VTapOverstep>(transition, c, situation);
            if (tap->HasRestriction())
            {
                curveList.push_back(tap);
                output.push_back(tap);
            }
        }

    // Mismatch of level and plan transitions: informative, outside the
    // curve list.
    if (CurveOptionYes(L"DETECT_TAP_MISMATCH"))
        for (const VCurveCalc& mismatch : w.mismatch)
        {
            const double middle = mismatch.GetMiddleCoord();
            const int32_t p = situation.GetZeroLinePlanElement(middle);
            const int32_t q = situation.GetZeroLineLevelElement(middle);
            // The window is classified by its middle point. Level 2 with plan 3 or 1 goes on; a
            // window with plan 2 and level 3 there is passed over, and so is one where both are
            // transitions on opposite sides.
            if (q != CURVE_ELEMENT_TRANSITION || (p != CURVE_ELEMENT_CIRCULAR && p != CURVE_ELEMENT_STRAIGHT))
                continue;
            for (VTrainCategory c : categories)
                if (VTapMismatchCondition().Check(mismatch.GetZeroLineAnpRange(c, situation),
                                                  mismatch.GetLength()))
                    output.push_back(std::make_shared<VTapMismatchOverstep>(mismatch, c, situation));
        }

    // Horizontal share and rate over the whole curve.
    const bool showExcluded = CurveOptionYes(L"SHOW_EXCLUDED_ANP_HORIZONTAL");
    for (VTrainCategory c : categories)
    {
        for (const VExcessPtr& run : w.curve.FindHorizontalAnpRuns(c, situation))
        {
            const auto horizontal =
                std::make_shared<VAnpHorizontalOverstep>(run, w.curve, c, situation);
            // Needs the acceleration records of all circular parts in the curve list, so this loop
            // must stay after theirs. The other branch takes both the covered records and those
            // without a restriction, and keeps them out of the summary.
            if (horizontal->HasRestriction() && !IsCoveredByAnp(*horizontal, curveList, c))
            {
                curveList.push_back(horizontal);
                output.push_back(horizontal);
            }
            else if (showExcluded)
            {
                horizontal->MarkCloseToUnsafe(true);
                output.push_back(horizontal);
            }
        }
        for (const VExcessPtr& run : w.curve.FindPsiRuns(c, situation))
        {
            const auto psi = std::make_shared<VPsiOverstep>(run, w.curve, c, situation);
            if (psi->HasRestriction())
            {
                curveList.push_back(psi);
                output.push_back(psi);
            }
        }
    }

    // Passport level; status 3 counts in the summary.
    {
        VPassportLevelOverstepDetector passport;
        RunOverFrames(passport, buffer, true);
        // Drained into a list of its own first, because some of these records must go to the curve
        // list as well as to the output.
        std::deque<VBasicOverstepPtr> found;
        DrainInto(passport, found);
        for (const VBasicOverstepPtr& record : found)
        {
            output.push_back(record);
            if (record->GetStatusLevel() == 3)
                curveList.push_back(record);
        }
    }
    {
        VLevel150OverstepDetector level150;
        RunOverFrames(level150, buffer, true);
        DrainInto(level150, output);
    }
    {
        // Only the worst reverse level of the curve.
        VReverseLevelOverstepDetector reverse;
        RunOverFrames(reverse, buffer, false);
        std::deque<VBasicOverstepPtr> found;
        DrainInto(reverse, found);
        // The selection needs at least one record, hence the test for an empty list.
        if (!found.empty())
            output.push_back(SelectWorstOverstep(found));
    }
    {
        VTransitionWidthOverstepDetector transitions;
        RunOverFrames(transitions, buffer, false);
        DrainInto(transitions, output);
    }

    // The list is moved away here, so any check that is to count in the summary has to add its
    // records before this point.
    if (!curveList.empty())
        SummariseCurve(std::move(curveList), output, situation);

    // The actual curve: each circular part with the level windows it
    // meets, else with its first level transition, else alone.
    for (const VCurveCalc& circular : w.planCircular)
    {
        bool paired = false;
        // The search resumes after each hit, so a circular part that meets two level windows gives
        // two information records. Touching ends count as meeting: 100 to 300 meets 300 to 420.
        for (auto it = FindIntersectingCurve(w.level.begin(), w.level.end(), circular);
             it != w.level.end();
             it = FindIntersectingCurve(std::next(it), w.level.end(), circular))
        {
            output.push_back(std::make_shared<VCurveInfoOverstep>(circular, *it, situation));
            paired = true;
        }
        if (paired)
            continue;
        const auto transition =
            FindIntersectingCurve(w.levelTransition.begin(), w.levelTransition.end(), circular);
        if (transition != w.levelTransition.end())
            output.push_back(std::make_shared<VCurveInfoOverstep>(circular, *transition, situation));
        else
            output.push_back(std::make_shared<VCurveInfoOverstep>(circular, situation));
    }

    for (const VBasicOverstepPtr& wear : w.curve.GetWearOversteps(situation))
        output.push_back(wear);

    if (CurveOptionYes(L"APPLY_DIFF_WIDTH_OVERSTEPS"))
    {
        VDiffWidthOverstepDetector differences;
        RunOverFrames(differences, buffer, false);
        DrainInto(differences, output);
    }
    // Without this the frames of this curve would be judged again with the next curve on the same
    // side.
    buffer.clear();
}
