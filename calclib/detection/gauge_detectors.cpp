/*
 * Cuts the measured width into runs that break the gauge norms and turns them into records. For
 * each point a detector builds the conditions of its place, feeds the point to run finders, and
 * drains finished runs through its tests into the output queue. The 436 widening and narrowing
 * detectors hold their runs back until an episode ends, then sort and merge the records; their
 * plain counterparts collect after each point they feed. The taper detectors first send the points
 * through base calculators, and the express detectors test the width against one range given
 * beforehand.
 */
#include "calclib/detection/gauge_detectors.h"

#include "calclib/detection/gauge_conditions.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

namespace
{
constexpr double GAUGE_MAX_DOUBLE = std::numeric_limits<double>::max();

// Any length from 0 up, both ends included.
const VInterval GAUGE_ANY_LENGTH(0, GAUGE_MAX_DOUBLE);

bool GaugeInstruction436p()
{
    return CheckedDetectOptions().IsInstruction436p();
}

// The wear allowance applies on curves up to 1200 m.
double GaugeWearAllowance(const VSituation& situation, double x, double radius)
{
    // The limit is inclusive: a radius of 1200 takes the wear norm, 1201 gives 0 without asking
    // the situation for it.
    return radius <= 1200 ? situation.GetWearNorm(x) : 0.0;
}

// Rounded to whole metres, at least 1.
double GaugeRoundedLength(const VExcess& run)
{
    // A run of 0.3 m rounds to 0 and is lifted to 1; 2.4 m gives 2 and 2.5 m gives 3. The absolute
    // value makes the direction of travel irrelevant.
    return std::max(std::floor(std::fabs(run.GetLength()) + 0.5), 1.0);
}

// What the widening detectors ask of a point: the speeds, the larger norm,
// the passport radius and the wear allowance of its place.
struct VWidenPlace
{
    VSpeeds speeds;
    double norm;
    double radius;
    // Must stay declared after radius: members are initialised in the order of declaration, and
    // the constructor computes the wear from the radius.
    double wear;

    VWidenPlace(const VSituation& situation, double x)
        : speeds(situation.GetSpeeds(x)), norm(situation.GetMaxNormWidth(x)),
          radius(situation.GetPassportRadius(x)), wear(GaugeWearAllowance(situation, x, radius))
    {
    }
    VWidenCondition Degree(uint64_t degree) const
    {
        // One norm serves twice, as the width the deviation is measured from and as the width that
        // selects the table row.
        return VWidenCondition(degree, speeds, norm, norm, radius, wear);
    }
    // A widening of the degree without the wear allowance but not with it.
    VAllOfCondition<VNotCondition<VWidenCondition>, VWidenCondition>
    ExcusedByWear(uint64_t degree) const
    {
        return VAllOfCondition<VNotCondition<VWidenCondition>, VWidenCondition>(
            VNotCondition<VWidenCondition>(degree, speeds, norm, norm, radius, wear),
            VWidenCondition(degree, speeds, norm, norm, radius, 0));
    }
};

// The place of a possible narrowing. The norm comes in from the caller, which has already looked
// it up to turn away widths above it before building this.
struct VNarrowPlace
{
    VSpeeds speeds;
    double norm;
    double radius;
    bool sleepers1520;

    VNarrowPlace(const VSituation& situation, double x, double norm)
        : speeds(situation.GetSpeeds(x)), norm(norm), radius(situation.GetPassportRadius(x)),
          sleepers1520(situation.IsNormWidth1520(x))
    {
    }
    VNarrowCondition Degree(uint64_t degree) const
    {
        return VNarrowCondition(degree, speeds, norm, norm, radius, sleepers1520);
    }
};

// Drains the finder: each run becomes a record when the test passes.
template <class Test, class Make> void GaugeTakeRuns(VFindExcess& finder, Test test, Make make)
{
    while (finder.Ready())
    {
        // The pointer is copied, so a record made from the run keeps it alive after Pop. Pop runs
        // whether or not the test passed; a rejected run left at the front would keep the loop
        // going forever.
        const VExcessPtr run = finder.Front();
        if (test(*run))
            make(run);
        finder.Pop();
    }
}

template <size_t N> bool GaugeFindersIdle(const std::array<VFindExcess, N>& finders)
{
    return std::all_of(finders.begin(), finders.end(),
                       [](const VFindExcess& finder) { return finder.Idle(); });
}

// The three passes that close an episode of the "ЦДИ-436/р" detectors, over
// the records sorted by coordinate.
template <class Kind> void GaugeCloseEpisode(std::deque<VBasicOverstepPtr>& queue)
{
    const VSituation& situation = CheckedSituation();
    // Flush pushes the records degree by degree, so without sorting, neighbours in the queue need
    // not be neighbours on the track. The stable sort leaves records at the same coordinate in the
    // order they were pushed.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     { return a->GetAbsCoord() < b->GetAbsCoord(); });
    const double t = GetWidthRunLength();
    // The pairs go from the highest degrees down, so each later pass works on the queue as the
    // earlier ones left it.
    MergeAdjacentOversteps<Kind>(queue, 4, 3, 0, t, situation);
    MergeAdjacentOversteps<Kind>(queue, 3, 2, t, t, situation);
    MergeAdjacentOversteps<Kind>(queue, 2, 1, t, t, situation);
}

// The run of one degree of the "ЦП-617" detectors: a new record, or the
// newest record of the same degree grown by the run.
template <class Kind>
void GaugeAppendOrMerge(std::deque<VBasicOverstepPtr>& output, const VExcessPtr& run,
                        uint64_t degree, double t, const VSituation& situation)
{
    // Only the newest record is looked at, so a record of another degree pushed in between
    // prevents the merge. With t = 2, a run starting 1.5 m from the record's end joins it; at
    // exactly 2 m it becomes a new record.
    if (!output.empty() && output.back()->GetDegree() == degree &&
        std::fabs(output.back()->GetEnd() - run->GetFrontCoord()) < t && GaugeInstruction436p())
    {
        // The run follows the record's run in the order of travel, whichever
        // way the coordinate runs (VExcess::Merge would put a falling run
        // in front of the record's points on a descending ride).
        Kind& last = static_cast<Kind&>(*output.back());
        // The points are copied and a new run is built from them, so the run object the record
        // held until now is not altered.
        std::deque<VPoint> joined = last.run->GetPoints();
        joined.insert(joined.end(), run->GetPoints().begin(), run->GetPoints().end());
        last.run = boost::make_shared<VExcess>(joined);
        // The record was last calculated from the shorter run and has to be brought into line with
        // the joined one.
        last.Calculate(situation);
        return;
    }
    output.push_back(std::make_shared<Kind>(run, degree, situation));
}

// The smallest-taper stage with its bases by the instruction now; the
// options must be loaded.
VAbsMinBaseCalculator GaugeAbsMinStage()
{
    // The result is not used; the call stands here so that the options are checked before the
    // stage is made from them.
    CheckedDetectOptions();
    return MakeAbsMinBaseCalculator();
}
} // namespace

double GetWidthRunLength()
{
    // Read from the options at each call, so the value follows the instruction in force. The
    // detectors use it both as a bound on the run length and as the distance for merging.
    return GaugeInstruction436p() ? 2.0 : 1.0;
}

// --- VWidenOverstepDetector

VWidenOverstepDetector::~VWidenOverstepDetector()
{
    CheckUnprocessedOnTeardown("VWidenOverstepDetector", output);
}

void VWidenOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const VPoint p = GetFrameWidth()(*frame);
    const VWidenPlace place(situation, p.coordinate);
    // An invalid point is not fed to the finders. It ends their open runs instead, so that no run
    // reaches across it.
    if (!p.IsValid())
    {
        Flush();
        return;
    }
    finders[4].Put(p, place.Degree(4));
    finders[3].Put(p, place.Degree(3));
    finders[2].Put(p, place.Degree(2));
    if (CheckedDetectOptions().IsInstruction617())
        finders[0].Put(p, place.ExcusedByWear(3));
    CollectOversteps();
}

void VWidenOverstepDetector::Flush()
{
    // f2 holds nothing: it is never fed.
    for (size_t i : {0, 2, 3, 4})
        finders[i].Flush();
    CollectOversteps();
}

void VWidenOverstepDetector::CollectMerging(VFindExcess& finder, uint64_t degree)
{
    const VSituation& situation = CheckedSituation();
    GaugeTakeRuns(
        finder,
        [](const VExcess& run) { return run.GetLength() >= GetWidthRunLength() && run.AllValid(); },
        [&](const VExcessPtr& run) {
            // The same length serves as the shortest run accepted above and as the largest gap,
            // exclusive, that may be merged over.
            GaugeAppendOrMerge<VWidenOverstep>(output, run, degree, GetWidthRunLength(), situation);
        });
}

void VWidenOverstepDetector::CollectOversteps()
{
    // Degrees are drained from 4 downwards, so runs ready at the same call are queued by degree
    // and not by coordinate. GaugeAppendOrMerge compares with the last record queued, so this
    // order has a say in what can merge.
    const VSituation& situation = CheckedSituation();
    GaugeTakeRuns(
        finders[4], [](const VExcess& run) { return run.GetLength() > 0 && run.AllValid(); },
        [&](const VExcessPtr& run)
        { output.push_back(std::make_shared<VWidenOverstep>(run, 4, situation)); });
    CollectMerging(finders[3], 3);
    CollectMerging(finders[2], 2);
    GaugeTakeRuns(
        finders[0],
        [](const VExcess& run) { return run.GetLength() >= GetWidthRunLength() && run.AllValid(); },
        [&](const VExcessPtr& run)
        { output.push_back(std::make_shared<VWidenOverstep>(run, 0, situation)); });
}

// --- VNarrowOverstepDetector

VNarrowOverstepDetector::~VNarrowOverstepDetector()
{
    CheckUnprocessedOnTeardown("VNarrowOverstepDetector", output);
}

void VNarrowOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const VPoint p = GetFrameWidth()(*frame);
    const double norm = situation.GetMinNormWidth(frame->absCoord);
    // Only a width above the norm leaves here; one equal to it goes on to the degree conditions.
    if (p.value > norm)
    {
        Flush();
        return;
    }
    const VNarrowPlace place(situation, frame->absCoord, norm);
    if (!p.IsValid())
    {
        Flush();
        return;
    }
    // The finder's index is the degree less one here, while the widening detectors use the degree
    // itself. The loop stops at 2 because degree 1 is fed only under the instruction tested below.
    for (uint64_t degree = 4; degree >= 2; --degree)
        finders[degree - 1].Put(p, place.Degree(degree));
    if (GaugeInstruction436p())
        finders[0].Put(p, place.Degree(1));
    CollectOversteps();
}

void VNarrowOverstepDetector::Flush()
{
    // Finder 0 is flushed whatever the instruction, which costs nothing when it was not fed and
    // closes its run when it was.
    for (size_t i : {3, 2, 1, 0})
        finders[i].Flush();
    CollectOversteps();
}

void VNarrowOverstepDetector::CollectMerging(VFindExcess& finder, uint64_t degree)
{
    const VSituation& situation = CheckedSituation();
    GaugeTakeRuns(
        finder,
        [](const VExcess& run) { return run.GetLength() >= GetWidthRunLength() && run.AllValid(); },
        [&](const VExcessPtr& run) {
            GaugeAppendOrMerge<VNarrowOverstep>(output, run, degree, GetWidthRunLength(),
                                                situation);
        });
}

void VNarrowOverstepDetector::CollectOversteps()
{
    const VSituation& situation = CheckedSituation();
    // A narrowing of degree 4 needs more than one frame step.
    GaugeTakeRuns(
        finders[3], [](const VExcess& run) { return run.GetLength() > 0.25 && run.AllValid(); },
        [&](const VExcessPtr& run)
        { output.push_back(std::make_shared<VNarrowOverstep>(run, 4, situation)); });
    CollectMerging(finders[2], 3);
    CollectMerging(finders[1], 2);
    // Degree-1 runs have to reach the same length as degrees 3 and 2 but are not merged: each
    // accepted run gives its own record.
    GaugeTakeRuns(
        finders[0],
        [](const VExcess& run) { return run.GetLength() >= GetWidthRunLength() && run.AllValid(); },
        [&](const VExcessPtr& run)
        { output.push_back(std::make_shared<VNarrowOverstep>(run, 1, situation)); });
}

// --- VWidenOverstepDetector436

VWidenOverstepDetector436::~VWidenOverstepDetector436()
{
    CheckUnprocessedOnTeardown("VWidenOverstepDetector436", output);
}

// A width below the norm, an invalid point, a deviation out of the episode's range and a frog zone
// all lead to Flush, so the records appear at the first frame after the episode. While it lasts
// the runs just wait in the finders, because sorting and merging need all of them together.
void VWidenOverstepDetector436::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const VPoint p = GetFrameWidth()(*frame);
    const double x = p.coordinate;
    const double norm = situation.GetMaxNormWidth(x);
    if (p.value < norm)
    {
        Flush();
        return;
    }
    const VWidenPlace place(situation, x);
    if (!p.IsValid())
    {
        Flush();
        return;
    }
    // The episode lasts while the deviation stays above the degree-1
    // threshold, whatever that row's own flag says.
    const double threshold = FindWidenNorm(1, place.speeds, norm, place.radius).begin;
    // Open at the lower end: with a threshold of 4, a deviation of 4 ends the episode and 4.1
    // continues it. The check below passes a length of 0, which the length interval admits, so the
    // deviation alone decides.
    const VRangeCondition episode(VInterval(threshold, GAUGE_MAX_DOUBLE, false, true),
                                  GAUGE_ANY_LENGTH);
    if (!episode.Check(p.value - norm, 0) || !situation.IsOutsideFrogZone(x))
    {
        Flush();
        return;
    }
    if (SHOW_EXCLUDED_WIDENS::Instance().value)
    {
        const VRangeCondition atLeast1543(VInterval(1543, GAUGE_MAX_DOUBLE, true, false),
                                          GAUGE_ANY_LENGTH);
        using Excused =
            VAllOfCondition<VNotCondition<VWidenCondition>, VWidenCondition, VRangeCondition>;
        // Finder 0 gathers widths that would reach degree 3 or 2 without the wear allowance but
        // miss that degree with it. If the allowance moves the start of a degree-3 row from 18 to
        // 22, a width of 1544 on a norm of 1524 deviates by 20 and is kept. The last condition
        // drops anything below 1543.
        const auto excused = [&](uint64_t degree)
        {
            return Excused(VNotCondition<VWidenCondition>(degree, place.speeds, norm, norm,
                                                          place.radius, place.wear),
                           VWidenCondition(degree, place.speeds, norm, norm, place.radius, 0),
                           atLeast1543);
        };
        finders[0].Put(p, VAnyOfCondition<Excused, Excused>(excused(3), excused(2)));
    }
    // The finder's index is the degree, 0 being taken by the excused widths. The counter is
    // unsigned, so the loop must end at 1: a test for at least 0 would always hold.
    for (uint64_t degree = 4; degree >= 1; --degree)
        finders[degree].Put(p, place.Degree(degree));
}

void VWidenOverstepDetector436::Flush()
{
    const VSituation& situation = CheckedSituation();
    // Outside an episode every frame flushes: with no run open or waiting
    // and no record queued there is nothing to make, sort or merge.
    if (output.empty() && GaugeFindersIdle(finders))
    {
        // Called for its check alone, so that an idle flush also requires loaded options, as a
        // full one does.
        CheckedDetectOptions();
        return;
    }
    // All finders are closed before the first is drained, so the runs still open at the end of the
    // episode are collected with the finished ones.
    for (size_t i : {4, 3, 2, 1, 0})
        finders[i].Flush();
    const double t = GetWidthRunLength();
    // The rounded length must exceed t: with t = 2, a run of 2.4 m counts as 2 and is dropped, one
    // of 2.5 m counts as 3 and stays.
    GaugeTakeRuns(
        finders[0], [t](const VExcess& run) { return GaugeRoundedLength(run) > t; },
        [&](const VExcessPtr& run)
        { output.push_back(std::make_shared<VWidenOverstep>(run, 0, situation)); });
    // No length is asked for here: even the shortest run becomes a record, so that the merging
    // passes see the whole episode.
    for (uint64_t degree = 1; degree <= 4; ++degree)
        GaugeTakeRuns(
            finders[degree], [](const VExcess&) { return true; },
            [&](const VExcessPtr& run)
            { output.push_back(std::make_shared<VWidenOverstep>(run, degree, situation)); });
    // Works on the whole queue. Records of an earlier episode that have not been taken out yet are
    // sorted and merged again along with the new ones.
    GaugeCloseEpisode<VWidenOverstep>(output);
}

// --- VNarrowOverstepDetector436

VNarrowOverstepDetector436::~VNarrowOverstepDetector436()
{
    CheckUnprocessedOnTeardown("VNarrowOverstepDetector436", output);
}

// Follows the widening detector of the same instruction with the sides reversed: the smaller norm
// is used, the deviation is norm minus width, and the place is looked up by the frame's
// coordinate. Here too, runs are collected only when Flush ends the episode.
void VNarrowOverstepDetector436::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const VPoint p = GetFrameWidth()(*frame);
    const double x = frame->absCoord;
    const double norm = situation.GetMinNormWidth(x);
    if (p.value > norm)
    {
        Flush();
        return;
    }
    const VNarrowPlace place(situation, x, norm);
    if (!p.IsValid())
    {
        Flush();
        return;
    }
    const double threshold = FindNarrowNorm(1, place.speeds, norm).begin;
    const VRangeCondition episode(VInterval(threshold, GAUGE_MAX_DOUBLE, false, true),
                                  GAUGE_ANY_LENGTH);
    // The frog zone ends the episode at the point itself, so no run goes on through it.
    if (!episode.Check(norm - p.value, 0) || !situation.IsOutsideFrogZone(x))
    {
        Flush();
        return;
    }
    for (uint64_t degree = 4; degree >= 1; --degree)
        finders[degree - 1].Put(p, place.Degree(degree));
}

void VNarrowOverstepDetector436::Flush()
{
    const VSituation& situation = CheckedSituation();
    // Both parts are needed: with idle finders but a record still queued, the flush goes on to
    // sort and merge.
    if (output.empty() && GaugeFindersIdle(finders))
    {
        CheckedDetectOptions();
        return;
    }
    for (size_t i : {3, 2, 1, 0})
        finders[i].Flush();
    // Pushing by rising degree also settles ties: after the stable sort, the lower degree comes
    // first among new records at one coordinate.
    for (uint64_t degree = 1; degree <= 4; ++degree)
        GaugeTakeRuns(
            finders[degree - 1], [](const VExcess&) { return true; },
            [&](const VExcessPtr& run)
            { output.push_back(std::make_shared<VNarrowOverstep>(run, degree, situation)); });
    GaugeCloseEpisode<VNarrowOverstep>(output);
}

// --- Tapers

VOtvodWidthOverstepDetector::~VOtvodWidthOverstepDetector()
{
    CheckUnprocessedOnTeardown("VOtvodWidthOverstepDetector", output);
}

void VOtvodWidthOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    otvod.Put(GetFrameWidth()(*frame));
    // A frame need not yield exactly one point, so the stage is emptied in a loop before the next
    // frame comes.
    while (otvod.Ready())
    {
        const VPoint q = otvod.Front();
        // The speeds are those at the coordinate of the point leaving the stage, which need not be
        // the frame just put in.
        finder.Put(q, VOtvodWidthCondition(situation.GetSpeeds(q.coordinate), 0));
        // The length bound is exclusive: under "ЦДИ-436/р" a taper of exactly 2 m gives no record,
        // while otherwise any positive length will do.
        GaugeTakeRuns(
            finder,
            [](const VExcess& run)
            { return run.GetLength() > (GaugeInstruction436p() ? 2.0 : 0.0) && run.AllValid(); },
            [&](const VExcessPtr& run)
            { output.push_back(std::make_shared<VOtvodWidthOverstep>(run, situation)); });
        otvod.Pop();
    }
}

void VOtvodWidthOverstepDetector::Flush()
{
    otvod.Flush();
}

VOtvodWidthOverstepDetector436::VOtvodWidthOverstepDetector436()
    : absMin(GaugeAbsMinStage()), otvod(MakeOtvodBaseCalculator())
{
}

VOtvodWidthOverstepDetector436::~VOtvodWidthOverstepDetector436()
{
    CheckUnprocessedOnTeardown("VOtvodWidthOverstepDetector436", output);
}

void VOtvodWidthOverstepDetector436::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    otvod.Put(GetFrameWidth()(*frame));
    // The points pass two stages in turn. The first is drained into the second and the second into
    // the finder within the same call, so nothing that is ready waits for the next frame.
    while (otvod.Ready())
    {
        absMin.Put(otvod.Front());
        otvod.Pop();
    }
    while (absMin.Ready())
    {
        const VPoint q = absMin.Front();
        // A taper counts from 0.5 mm/m below its norm.
        finder.Put(q, VOtvodWidthCondition(situation.GetSpeeds(q.coordinate), 0.5));
        GaugeTakeRuns(
            finder,
            [&](const VExcess& run)
            {
                // The frog zone is tested on the range of the finished run, so a run that fails is
                // dropped whole and not trimmed. The widening and narrowing detectors of this
                // instruction test each point instead.
                return run.GetLength() > 0 && run.AllValid() &&
                       situation.IsOutsideFrogZone(run.GetCoordRange());
            },
            [&](const VExcessPtr& run)
            { output.push_back(std::make_shared<VOtvodWidthOverstep>(run, situation)); });
        absMin.Pop();
    }
}

void VOtvodWidthOverstepDetector436::Flush()
{
    otvod.Flush();
}

// --- Express estimates

template <class Kind> VExpressWidthDetector<Kind>::~VExpressWidthDetector()
{
    // The name follows the record kind, so that a teardown message tells the two instances of the
    // template apart.
    CheckUnprocessedOnTeardown(std::is_same_v<Kind, VWidenExpress> ? "VWidenExpressDetector"
                                                                   : "VNarrowExpressDetector",
                               output);
}

template <class Kind> void VExpressWidthDetector<Kind>::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    finder.Put(GetFrameWidth()(*frame), condition);
    // The test is for corrupt points, where the other detectors ask that all points be valid.
    GaugeTakeRuns(
        finder, [](const VExcess& run) { return run.GetLength() > 0 && !run.HasCorrupt(); },
        [&](const VExcessPtr& run) { output.push_back(std::make_shared<Kind>(run, situation)); });
}

// The member bodies stand in this source file, so both kinds must be instantiated here for other
// units to link. A further kind needs its own line.
template class VExpressWidthDetector<VWidenExpress>;
template class VExpressWidthDetector<VNarrowExpress>;

VRangeCondition MakeWidenExpressCondition()
{
    // Read once, when the condition is made; a later change of the options does not reach a
    // condition that already exists. The threshold itself belongs to the range.
    const double threshold = CheckedDetectOptions().GetExpressWidenThreshold();
    return VRangeCondition(VInterval(threshold, GAUGE_MAX_DOUBLE), GAUGE_ANY_LENGTH);
}

VRangeCondition MakeNarrowExpressCondition()
{
    const double threshold = CheckedDetectOptions().GetExpressNarrowThreshold();
    // The range is closed at both ends: a width equal to the threshold counts as narrow, a
    // negative one does not.
    return VRangeCondition(VInterval(0, threshold), GAUGE_ANY_LENGTH);
}
