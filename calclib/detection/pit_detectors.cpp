/*
 * Turns the frames of a ride into graded pit records. VWaveOverstepDetector pushes one point per
 * frame through the filter, extremum and wave stages, then through the checker and the selector
 * into its output queue, which the caller empties. A derived detector supplies the point, the
 * stage arguments and the checker. Stages hold items back until later frames settle them, so
 * Finish must follow the last frame to bring out the rest.
 */
#include "calclib/detection/pit_detectors.h"

#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/overstep_severity.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// The selector is given up on once the car is this far past its records.
constexpr double WAVE_SELECTOR_RELEASE_DISTANCE = 300;
// Pit waves longer than this (m) are cut under "ЦДИ-436/р", and the parts
// are this long.
constexpr double PIT_PART_LENGTH = 6;
// Less than twice PIT_PART_LENGTH, so the head and tail of a cut wave leave no gap: at 10 m the
// two 6 m parts share 2 m.
constexpr double PIT_MAX_LENGTH_436P = 10;

// One item from one stage to the next; a queued stage hands it on by move.
template <class From, class To> void HandOn(From& from, To& to)
{
    // Decided at compile time for each stage type, so a stage without TakeFront still compiles and
    // takes the copying branch.
    if constexpr (requires { from.TakeFront(); })
        to.Put(from.TakeFront());
    else
    {
        // Front gives a reference into the source, so the item must be handed over before Pop
        // removes it.
        to.Put(from.Front());
        from.Pop();
    }
}

template <class From, class To> void MoveAll(From& from, To& to)
{
    // Takes items that are not yet Ready as well, so it belongs after the source's Finish;
    // MoveReady serves the running ride and leaves unsettled items where they are.
    while (!from.Empty())
        HandOn(from, to);
}

template <class From, class To> void MoveReady(From& from, To& to)
{
    while (from.Ready())
        HandOn(from, to);
}

// Used for lengths, which are rounded to nearest whatever the tuning flag says; heights go through
// RoundOverstepValue, which obeys it.
double PitRound(double x)
{
    return std::floor(x + 0.5);
}
} // namespace

// --- VWaveOverstepDetector

VWaveOverstepDetector::VWaveOverstepDetector(const char* className, const VWaveStages& stages,
                                             std::unique_ptr<VWaveChecker> checker)
    : className(className), constantFilter(stages.constantLength, true),
      extremumFinder(stages.extremumRadius, stages.extremumHalfWindow),
      waveFinder(stages.waveMaxLength, stages.waveMinHeight, stages.waveCheck),
      waveFilter(stages.filterMode, stages.filterHeight, stages.filterLength),
      checker(std::move(checker)), selector(stages.selectorDistance, true)
{
}

VWaveOverstepDetector::~VWaveOverstepDetector()
{
    CheckUnprocessedOnTeardown(className, output);
}

void VWaveOverstepDetector::MoveSelectorOutput(bool all)
{
    // With all set, records the selector has not released are taken too, so the callers flush or
    // finish it first.
    while (all ? !selector.Empty() : selector.Ready())
    {
        output.push_back(selector.Front());
        selector.Pop();
    }
}

void VWaveOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const double x = frame->absCoord;
    // Mostly the selector holds nothing: a flush would then select nothing
    // and sort an empty queue.
    if (selector.HasPending() || !selector.Empty())
    {
        const VInterval held = selector.GetQueuedRange();
        // The inside test is needed for long ranges: at 500 in a range of 0 to 1000 both ends are
        // 500 m away, yet nothing is released. For a range of 1000 to 1100, a frame at 1400 still
        // keeps the records and one at 1401 releases them.
        if (!VInterval(x, x).Intersects(held) &&
            std::min(std::fabs(x - held.begin), std::fabs(x - held.end)) >
                WAVE_SELECTOR_RELEASE_DISTANCE)
        {
            selector.Flush();
            MoveSelectorOutput(true);
        }
    }
    // Set before the stages run, so that records reaching the selector in this call meet the
    // current direction.
    selector.SetDirection(coordWindow.Update(x) >= 0 ? 1 : -1);

    constantFilter.Put(GetPoint(*frame));
    MoveReady(constantFilter, extremumFinder);
    MoveReady(extremumFinder, waveFinder);
    MoveReady(waveFinder, waveFilter);
    MoveReady(waveFilter, *checker);
    MoveReady(*checker, selector);
    MoveSelectorOutput(false);
}

void VWaveOverstepDetector::Finish()
{
    // Finishing a stage can release its last items, and the next stage must receive them before it
    // is finished itself; another order would strand them.
    constantFilter.Finish();
    MoveAll(constantFilter, extremumFinder);
    extremumFinder.Finish();
    MoveAll(extremumFinder, waveFinder);
    waveFinder.Finish();
    MoveAll(waveFinder, waveFilter);
    waveFilter.Finish();
    MoveAll(waveFilter, *checker);
    checker->Finish();
    MoveAll(*checker, selector);
    selector.Finish();
    MoveSelectorOutput(true);
}

VHeldRange VWaveOverstepDetector::GetHeldRange() const
{
    VHeldRange held = selector.GetHeldRange();
    for (const VBasicOverstepPtr& record : output)
        held.Add(record->GetAbsCoord());
    return held;
}

VBasicOverstepPtr MostSevereOverstep(const std::vector<VBasicOverstepPtr>& records)
{
    VBasicOverstepPtr worst;
    // A later record replaces the current one only if the comparison holds, so the first of equals
    // stays. The pointers are dereferenced unchecked and must not be null.
    for (const VBasicOverstepPtr& record : records)
        if (!worst || CompareOverstepSeverity(*worst, *record))
            worst = record;
    return worst;
}

// --- VCheckPit

VCheckPit::VCheckPit(int32_t side)
    : side(side), instruction436p(CheckedDetectOptions().IsInstruction436p()),
      instruction617(CheckedDetectOptions().IsInstruction617())
{
}

VCheckPit::~VCheckPit()
{
    CheckUnprocessedOnTeardown("VCheckPit", output);
}

void VCheckPit::Put(const VWavePtr& wave)
{
    // Rounding comes before the limits: 6.4 m counts as 6 and passes, 6.5 m counts as 7. A wave of
    // 0.3 m would round to 0 and is raised to 1, the shortest length the norm memo covers.
    const double length = std::max(PitRound(wave->GetLength()), 1.0);
    if (length > (instruction436p ? PIT_MAX_LENGTH_436P : PIT_PART_LENGTH))
        return;
    // A wave over 6 m whose ends do not lie within its points is still graded, but whole and
    // unmarked.
    const bool cut = length > PIT_PART_LENGTH && instruction436p && wave->IsBetweenEnds();
    const auto grade = [this](const VWavePtr& w, bool mark, std::vector<VBasicOverstepPtr>& r)
    { CheckWave(w, mark, r); };
    if (VBasicOverstepPtr worst = GradeWholeOrCut(wave, cut, PIT_PART_LENGTH, grade))
        output.push_back(worst);
}

void VCheckPit::CheckWave(const VWavePtr& wave, bool mark,
                          std::vector<VBasicOverstepPtr>& results) const
{
    const VSituation& situation = CheckedSituation();
    // Speeds and length are taken from the wave passed in, so a head and a tail are each graded at
    // their own middle and with their own length.
    const VSpeeds speeds = situation.GetSpeeds(wave->GetMiddleCoord());
    const double length = std::max(PitRound(wave->GetLength()), 1.0);
    const double value = RoundOverstepValue(wave->GetHeight());
    // Selects the speeds the memo's norms belong to, so it has to come before the lookups below.
    norms.Use(speeds);
    // Runs from the highest degree down and returns at the first that holds, so one call appends
    // at most one record.
    for (uint64_t degree : {4u, 3u, 2u, 1u, 0u})
    {
        // As VPitCondition's Check, with the norm kept.
        const VInterval* norm =
            norms.Get(length, degree,
                      [&](const VInterval*& n)
                      { n = VPitCondition::FindNorm(degree, speeds, length, instruction617); });
        // A null norm moves on to the next lower degree. The value is already whole, so rounding
        // it again changes nothing: without the tuning flag 12.6 became 13 and stays 13.
        if (norm != nullptr && norm->Contains(RoundOverstepValue(value)))
        {
            // A wave with a corrupt point gives no record at any degree
            // (asked only once a degree holds: the walk over the points costs).
            if (!wave->AllValid())
                return;
            auto record =
                std::make_shared<VPitOverstep>(wave, value, length, side, degree, situation);
            if (mark)
                record->AddComment(L"*");
            results.push_back(record);
            return;
        }
    }
}

// --- VPitOverstepDetector

namespace
{
VWaveStages PitStages()
{
    VWaveStages s;
    s.constantLength = MAX_PIT_CONSTANT_LENGTH::Instance().value;
    s.extremumRadius = 1;
    s.extremumHalfWindow = 10;
    // The same figure as PIT_MAX_LENGTH_436P, and the norm memo of VCheckPit covers lengths up to
    // 10 only, so the three must be changed together.
    s.waveMaxLength = 10;
    s.waveMinHeight = 0;
    s.waveCheck = 1;
    s.filterMode = 1;
    s.filterHeight = 1;
    s.filterLength = 3;
    s.selectorDistance = WAVE_SELECTOR_DISTANCE::Instance().value;
    return s;
}
} // namespace

// In the initializers side means the parameter, not the field; the checker is built before the
// field has a value.
VPitOverstepDetector::VPitOverstepDetector(int32_t side)
    : VWaveOverstepDetector("VPitOverstepDetector", PitStages(), std::make_unique<VCheckPit>(side)),
      side(side)
{
}

VPoint VPitOverstepDetector::GetPoint(const VRtParameter& frame) const
{
    // GetFramePit picks the accessor for the rail, which is then applied to the frame; the base
    // class calls this once per Put.
    return GetFramePit(side)(frame);
}
