/*
 * Turns frames into level overstep records by way of run finders. A detector picks a value from
 * the frame, puts it into a finder with the condition that holds at that place, and collects the
 * closed runs as records in its output. What ends a run differs: some detectors flush when the
 * track element no longer suits the check, one when the level leaves its bands, and one only when
 * it is flushed from outside or the finder closes the run itself. Runs still open at the end
 * become records only after Flush.
 */
#include "calclib/detection/level_checks.h"

#include "baselib/way_texts.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/situation/situation.h"

#include <cmath>

namespace
{
// Rounds halves upwards before dropping the sign, so the two sides differ at a half: 75.5 becomes
// 76, but -75.5 becomes -75 and then 75. Limits compared with this result therefore work on whole
// millimetres.
double LevelCheckRound(double value)
{
    return std::fabs(std::floor(value + 0.5));
}

// Kinds of level and plan elements.
constexpr int32_t ELEMENT_STRAIGHT = 1;
constexpr int32_t ELEMENT_CIRCULAR = 3;

bool IsStraightOrCircular(int32_t kind)
{
    return kind == ELEMENT_STRAIGHT || kind == ELEMENT_CIRCULAR;
}

// Hands each closed run to make before popping it, oldest first, and does nothing when no run has
// closed. The detectors can therefore call it after any frame.
template <class Make> void TakeRuns(VFindExcess& finder, Make make)
{
    while (!finder.Empty())
    {
        make(finder.Front());
        finder.Pop();
    }
}

// The closed runs without a corrupt point become records of the kind.
template <class Kind> void TakeValidRuns(VFindExcess& finder, std::deque<VBasicOverstepPtr>& output)
{
    TakeRuns(finder,
             [&output](const VExcessPtr& run)
             {
                 // One corrupt point discards the whole run; it is not cut down to its valid part.
                 if (run->AllValid())
                     output.push_back(std::make_shared<Kind>(run, CheckedSituation()));
             });
}
} // namespace

bool VLevel75Condition::Check(double value, double /*length*/) const
{
    return enabled && LevelCheckRound(value) > 75;
}

bool VLevel150Condition::Check(double value, double /*length*/) const
{
    // The two bands do not overlap, so a value fits at most one of them: 147.4 rounds to 147 and
    // fits neither, 150.4 rounds to 150 and is near, 150.5 rounds to 151 and is over.
    const double r = LevelCheckRound(value);
    return near ? r > 147 && r <= 150 : r > 150;
}

bool VReverseLevelCondition::Check(double value, double /*length*/) const
{
    const double r = LevelCheckRound(value);
    // With the bound at 20, rounded levels 16 to 20 are near and 21 upwards are over; with 40 the
    // near band is 36 to 40.
    const double b = speeds.GetMaxSpeed() < 15 ? 40 : 20;
    return near ? r > b - 5 && r <= b : r > b;
}

// --- VLevel75OverstepDetector

VLevel75OverstepDetector::~VLevel75OverstepDetector()
{
    CheckUnprocessedOnTeardown("VLevel75OverstepDetector", output);
}

void VLevel75OverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint p = GetFrameLevelVariant()(*frame);
    // This coarse test on the raw value spares the switch search for low frames. It lets through
    // slightly more than the condition accepts: 75.3 is put, but rounds to 75 and fails there.
    if (p.IsValid() && std::fabs(p.value) >= 75)
    {
        // Points away from such a switch are still put, with a condition that fails, so the finder
        // learns that the level is high where it does not count.
        const VSwitchAnswer at = CheckedSituation().FindSwitchAt(p.coordinate);
        finder.Put(p, VLevel75Condition(at.found && at.uncorrected));
    }
    Collect();
}

void VLevel75OverstepDetector::Flush()
{
    finder.Flush();
    Collect();
}

void VLevel75OverstepDetector::Collect()
{
    TakeRuns(finder,
             [this](const VExcessPtr& run)
             {
                 // Exactly 5 m is not enough here, whereas the 150 mm check keeps a record of 5 m.
                 if (run->GetLength() > 5)
                     output.push_back(std::make_shared<VLevel75Overstep>(run, CheckedSituation()));
             });
}

// --- VLevel150OverstepDetector

VLevel150OverstepDetector::~VLevel150OverstepDetector()
{
    CheckUnprocessedOnTeardown("VLevel150OverstepDetector", output);
}

void VLevel150OverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VPoint p = GetFrameLevelVariant()(*frame);
    const VLevel150Condition over(false);
    const VLevel150Condition near(true);
    if (p.IsValid() &&
        VAnyOfCondition<VLevel150Condition, VLevel150Condition>(over, near).Check(p.value, 1))
    {
        // Both finders get every point of the episode, and each point meets just one of the two
        // conditions. When the level goes from 149 to 152, the near finder receives a failing
        // point and the over finder a matching one.
        overFinder.Put(p, over);
        nearFinder.Put(p, near);
        // Nothing is collected while the level stays within the bands, so that sorting and merging
        // see the episode as a whole.
        return;
    }
    Flush();
}

void VLevel150OverstepDetector::Flush()
{
    overFinder.Flush();
    nearFinder.Flush();
    CollectOversteps();
}

void VLevel150OverstepDetector::CollectOversteps()
{
    const VSituation& situation = CheckedSituation();
    bool any = false;
    const auto make = [&](const VExcessPtr& run)
    {
        // The passport level is taken once, at the middle of the run, and decides for the whole
        // run.
        if (std::fabs(situation.GetPassportLevel(run->GetMiddleCoord())) < 150)
        {
            output.push_back(std::make_shared<VLevel150Overstep>(run, situation));
            any = true;
        }
    };
    TakeRuns(nearFinder, make);
    TakeRuns(overFinder, make);
    // Every point outside the bands flushes: nothing to redo unless a
    // record was added.
    if (!any)
        return;
    // The near runs were appended before the over runs, so the output needs ordering before
    // neighbours can be compared. The sort spans everything not yet taken from the output, earlier
    // episodes included.
    std::stable_sort(output.begin(), output.end(),
                     [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     { return a->GetAbsCoord() < b->GetAbsCoord(); });
    MergeOversteps();
}

void VLevel150OverstepDetector::MergeOversteps()
{
    const VSituation& situation = CheckedSituation();
    // Short restricting records must go before the merge: once a 2 m one between two unrestricted
    // records is dropped, those two become neighbours and can join.
    output.erase(RemoveShortRestricted(output.begin(), output.end()), output.end());
    const auto bothFree = [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
    { return !a->HasRestriction() && !b->HasRestriction(); };
    // A merge changes only the pair it joined (the joined record stays
    // unrestricted: its values stay in the near band), so the search goes
    // on from there.
    for (auto it = std::adjacent_find(output.begin(), output.end(), bothFree); it != output.end();
         it = std::adjacent_find(it, output.end(), bothFree))
    {
        // The casts rely on CollectOversteps being the only place that fills this output, always
        // with VLevel150Overstep.
        auto& first = static_cast<VLevel150Overstep&>(**it);
        first.run->Merge(*static_cast<const VLevel150Overstep&>(**std::next(it)).run);
        // The record's figures have to be worked out again from the joined run before its length
        // or restriction is asked for.
        first.Calculate(situation);
        // Erasing invalidates the iterators, so the position is rebuilt from the result of erase
        // and steps back to the joined record. Of three free records A, B, C, A takes B first and
        // is then compared with C.
        it = std::prev(output.erase(std::next(it)));
    }
    // The length test for unrestricted records waits until now, so that short pieces have had
    // their chance to join.
    output.erase(RemoveShortUnrestricted(output.begin(), output.end()), output.end());
}

// --- VPassportLevelOverstepDetector

VPassportLevelOverstepDetector::~VPassportLevelOverstepDetector()
{
    CheckUnprocessedOnTeardown("VPassportLevelOverstepDetector", output);
}

void VPassportLevelOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    // Both the level element and the plan element must qualify. Flushing otherwise keeps a run
    // from reaching across an unsuitable stretch.
    if (!IsStraightOrCircular(situation.GetZeroLineLevelElement(x)) ||
        !IsStraightOrCircular(situation.GetElementKind(x)))
    {
        Flush();
        return;
    }
    // The condition is built anew for each frame, so a change of set speed along the track applies
    // from that frame on.
    finder.Put(GetFramePassportLevelDiff()(*frame),
               VPassportLevelCondition(situation.GetSpeeds(x), 3));
    CollectOversteps();
}

void VPassportLevelOverstepDetector::Flush()
{
    finder.Flush();
    CollectOversteps();
}

void VPassportLevelOverstepDetector::CollectOversteps()
{
    TakeValidRuns<VPassportLevelOverstep>(finder, output);
}

// --- VLevelOnStraightOverstepDetector

VLevelOnStraightOverstepDetector::~VLevelOnStraightOverstepDetector()
{
    CheckUnprocessedOnTeardown("VLevelOnStraightOverstepDetector", output);
}

void VLevelOnStraightOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    if (situation.GetZeroLinePlanElement(x) != ELEMENT_STRAIGHT)
    {
        Flush();
        return;
    }
    // The zero-line level itself is tested here, not its difference from the passport level.
    finder.Put(GetFrameZeroLineLevel()(*frame), VPassportLevelCondition(situation.GetSpeeds(x), 3));
    CollectOversteps();
}

void VLevelOnStraightOverstepDetector::Flush()
{
    finder.Flush();
    CollectOversteps();
}

void VLevelOnStraightOverstepDetector::CollectOversteps()
{
    TakeValidRuns<VLevelOnStraightOverstep>(finder, output);
}

// --- VReverseLevelOverstepDetector

VReverseLevelOverstepDetector::VReverseLevelOverstepDetector()
    : levelVariant(REVERSE_LEVEL_SOURCE::Instance().value == 1)
{
}

VReverseLevelOverstepDetector::~VReverseLevelOverstepDetector()
{
    CheckUnprocessedOnTeardown("VReverseLevelOverstepDetector", output);
}

void VReverseLevelOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    if (std::fabs(situation.GetZeroLineRadius(x)) < 450 && situation.FindSwitchAt(x).found)
    {
        const VPoint p = levelVariant ? GetFrameLevelVariant()(*frame) : GetFrameLevel()(*frame);
        const int32_t curveSide = situation.GetZeroLineCurveSide(x);
        // Gives 1, 0 or -1: a level of -12 yields 0 - 1 = -1, and a level of exactly 0 has no
        // side.
        const int32_t levelSide = (p.value > 0) - (p.value < 0);
        // A frame that fails this test is skipped without flushing, so only leaving the switch or
        // the tight curve closes the runs from here.
        if (p.IsValid() && IsOppositeSide(curveSide, levelSide))
        {
            const VSpeeds speeds = situation.GetSpeeds(x);
            nearFinder.Put(p, VReverseLevelCondition(speeds, true));
            overFinder.Put(p, VReverseLevelCondition(speeds, false));
        }
    }
    else
    {
        nearFinder.Flush();
        overFinder.Flush();
    }
    Collect();
}

void VReverseLevelOverstepDetector::Flush()
{
    nearFinder.Flush();
    overFinder.Flush();
    Collect();
}

void VReverseLevelOverstepDetector::Collect()
{
    const auto make = [this](const VExcessPtr& run)
    { output.push_back(std::make_shared<VReverseLevelOverstep>(run, CheckedSituation())); };
    // Near records precede over records within one collection, whatever their coordinates; no
    // sorting, merging or length test follows as in the 150 mm check.
    TakeRuns(nearFinder, make);
    TakeRuns(overFinder, make);
}
