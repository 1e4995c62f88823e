// The side-wear queries of the curve window.
#include "baselib/geometry.h"
#include "calclib/detection/wear_conditions.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/curve_calc.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/overstep_kind_rules.h"
#include "calclib/oversteps/overstep_severity.h"
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// The wear point of a frame: its value to whole mm, its corrupt flag, the
// frame's counters and position; a side track plays no part.
VPoint CurveWearPoint(const VPoint& wear)
{
    VPoint p = wear;
    // Rounding precedes the condition test, so runs are searched on whole values, while
    // GetWearEstimate works on the unrounded ones.
    p.value = Round(wear.value);
    p.sideway = false;
    return p;
}

// Every run over the wear points of one channel; an invalid point closes
// the open run.
template <class Channel, class Condition>
std::deque<VExcessPtr> CurveWearRuns(const std::deque<VCurveCalcFrame>& frames, Channel channel,
                                     Condition condition)
{
    VFindExcess finder;
    for (const VCurveCalcFrame& frame : frames)
    {
        const VPoint p = CurveWearPoint(frame.*channel);
        // The flush keeps valid frames on either side of an invalid one from joining into one run.
        if (!p.IsValid())
            finder.Flush();
        else
            finder.Put(p, condition(p.coordinate));
    }
    // Closes a run that is still open at the last frame, so that the loop below can collect it.
    finder.Flush();
    std::deque<VExcessPtr> runs;
    for (; finder.Ready(); finder.Pop())
        runs.push_back(finder.Front());
    return runs;
}

std::deque<VExcessPtr> CurveWearRunsOfDegree(const std::deque<VCurveCalcFrame>& frames,
                                             VPoint VCurveCalcFrame::*channel,
                                             const VSituation& situation, uint64_t degree)
{
    return CurveWearRuns(frames, channel,
                         [&](double x)
                         {
                             // The condition is built anew for each valid frame from the speeds,
                             // passport radius and rail type at its coordinate, so the limit can
                             // change inside one window.
                             return VWearCondition(static_cast<int64_t>(degree),
                                                   situation.GetSpeedsAtPk(x),
                                                   situation.GetPassportRadius(x),
                                                   situation.GetRailType(x));
                         });
}
} // namespace

bool CompareByKmDivision(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
{
    return a->GetKmDivisionIndex() < b->GetKmDivisionIndex();
}

std::deque<VExcessPtr> VCurveCalc::FindWearRuns(const VSituation& situation,
                                                uint64_t degree) const
{
    return CurveWearRunsOfDegree(frames, &VCurveCalcFrame::wear, situation, degree);
}

std::deque<VExcessPtr> VCurveCalc::FindPprWearRuns(const VSituation& situation,
                                                   uint64_t degree) const
{
    return CurveWearRunsOfDegree(frames, &VCurveCalcFrame::wearPpr, situation, degree);
}

std::deque<VExcessPtr> VCurveCalc::FindWearOver15() const
{
    // The lower end is excluded: a rounded wear of 15 does not count, 16 does.
    const VRangeCondition over15(VInterval(15, VInterval::Unbounded, false, true),
                                 VInterval(0, VInterval::Unbounded, true, true));
    // The explicit return type hands out the one shared condition by reference instead of a copy
    // per frame; it outlives the search, which ends before this method returns.
    return CurveWearRuns(frames, &VCurveCalcFrame::wear,
                         [&over15](double) -> const VRangeCondition& { return over15; });
}

// Mean plus 1.5 standard deviations of the usable wear values, rounded; 0 when no frame is usable.
// For wears 4 and 8 the mean is 6, the variance 80 / 2 - 36 = 4, and the result 6 + 1.5 * 2 = 9.
double VCurveCalc::GetWearEstimate() const
{
    double sum = 0;
    double squares = 0;
    size_t count = 0;
    for (const VCurveCalcFrame& frame : frames)
    {
        // A single NaN or infinity would spoil both sums, and with them the whole estimate.
        if (frame.wear.corrupt || !std::isfinite(frame.wear.value))
            continue;
        sum += frame.wear.value;
        squares += frame.wear.value * frame.wear.value;
        ++count;
    }
    if (count == 0)
        return 0;
    const double n = static_cast<double>(count);
    const double mean = sum / n;
    // One pass may leave a hair below 0 for equal values.
    const double variance = std::max(squares / n - mean * mean, 0.0);
    return Round(mean + 1.5 * std::sqrt(variance));
}

// Gathers candidate records from all wear searches, keeps a set without overlaps, then appends the
// summaries. The result lists accepted records in order of acceptance, followed by summaries in
// order of km division index.
std::deque<VBasicOverstepPtr> VCurveCalc::GetWearOversteps(const VSituation& situation) const
{
    std::deque<VBasicOverstepPtr> candidates;
    auto addRuns = [&](const std::deque<VExcessPtr>& runs, const wchar_t* comment)
    {
        for (const VExcessPtr& run : runs)
        {
            auto record = std::make_shared<VWearOverstep>(run, 0, situation);
            if (comment)
                record->AddComment(comment);
            candidates.push_back(record);
        }
    };
    // Both degrees go into one pool, so where their runs overlap they compete and at most one
    // record remains.
    addRuns(FindWearRuns(situation, 4), nullptr);
    addRuns(FindWearRuns(situation, 0), nullptr);
    if (IsDetectOptionYes(L"FORCE_SUMMARY_WEAR"))
    {
        addRuns(FindPprWearRuns(situation, 4), L"сумм.");
        addRuns(FindPprWearRuns(situation, 0), L"сумм.");
    }
    if (IsDetectOptionYes(L"SHOW_WEAR_OVER_15MM"))
    {
        // The comparison below is strict: a record of length 5 is dropped under the instruction,
        // and one of length 0 is dropped otherwise.
        const double longer = CheckedDetectOptions().IsInstruction436p() ? 5 : 0;
        for (const VExcessPtr& run : FindWearOver15())
        {
            auto record = std::make_shared<VWearOverstep>(run, 0, situation);
            if (record->length > longer)
                candidates.push_back(record);
        }
    }

    // The most severe candidate first; it stays when it overlaps nothing
    // accepted.
    std::deque<VBasicOverstepPtr> accepted;
    // Candidates are compared with accepted records only. If A is worst, B overlaps A, and C
    // overlaps B but not A, then B is dropped and C is still accepted.
    while (!candidates.empty())
    {
        const VBasicOverstepPtr worst = SelectWorstOverstep(candidates);
        const bool free = std::none_of(accepted.begin(), accepted.end(),
                                       [&worst](const VBasicOverstepPtr& a)
                                       { return worst->Overlaps(*a); });
        if (free)
            accepted.push_back(worst);
        // Removes the candidate whether accepted or not, so each pass shortens the list and the
        // loop ends. The search compares pointers, so the selected record must be an element of
        // the list.
        candidates.erase(std::find(candidates.begin(), candidates.end(), worst));
    }
    // Copied before the sort below, which would otherwise change the order of the returned
    // records.
    std::deque<VBasicOverstepPtr> result(accepted.begin(), accepted.end());

    // One summary per km and division of the restricted records there.
    std::stable_sort(accepted.begin(), accepted.end(), CompareByKmDivision);
    for (auto from = accepted.begin(); from != accepted.end();)
    {
        const uint64_t index = (*from)->GetKmDivisionIndex();
        // The sort has made equal indexes adjacent. The record at the start of the group matches
        // its own index, so the end lies at least one further and the outer loop advances.
        const auto to = std::find_if(from, accepted.end(), [index](const VBasicOverstepPtr& o)
                                     { return o->GetKmDivisionIndex() != index; });
        std::deque<VBasicOverstepPtr> restricted;
        std::copy_if(from, to, std::back_inserter(restricted),
                     [](const VBasicOverstepPtr& o) { return o->HasRestriction(); });
        if (!restricted.empty())
        {
            // Acceptance went by severity, so the members are put in order of coordinate before
            // the summary takes them.
            std::stable_sort(restricted.begin(), restricted.end(),
                             [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                             { return a->GetAbsCoord() < b->GetAbsCoord(); });
            // Added to the result only: growing the accepted list here would invalidate the
            // iterators of this loop.
            result.push_back(std::make_shared<VSummaryWearOverstep>(restricted));
        }
        from = to;
    }
    return result;
}
