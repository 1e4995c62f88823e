/*
 * Sorts each incoming frame into up to four open runs, one plan run and one level run per side,
 * and keeps it in held until no open run covers it. A frame that does not extend a run closes it:
 * the run is judged, possibly completed by mirrored copies, handed to the builder and cleared.
 * Closing comes before releasing, so a curve's frames are still held while its zero line is built.
 * Flush must come last, since it alone sets the end coordinate and closes the runs that are still
 * open.
 */
#include "calclib/live/zero_line_creator.h"

#include "baselib/interval.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/live/curve_detector.h"
#include "calclib/live/getters.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
VRtParameterPtr MirroredFrame(const VRtParameter& frame, double pivot)
{
    // A copy is needed because the original frame is still queued for output and must keep its own
    // coordinate. With pivot 100 a frame at 103 gives a copy at 97.
    VRtParameterPtr copy = boost::make_shared<VRtParameter>(frame);
    copy->absCoord = 2 * pivot - frame.absCoord;
    return copy;
}

VSituation& CreatorSituation()
{
    return VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
}

// Coordinates may rise or fall along the run, so the ends are ordered first. An empty run covers
// nothing and holds no frame back.
bool RunSpans(const std::deque<VRtParameterPtr>& run, double x)
{
    if (run.empty())
        return false;
    const double a = run.front()->absCoord;
    const double b = run.back()->absCoord;
    return std::min(a, b) <= x && x <= std::max(a, b);
}
} // namespace

void VSituationZeroLineBuilder::AddPlanZeroLineCurve(const std::deque<VRtParameterPtr>& run,
                                                     int32_t side, bool flag)
{
    CreatorSituation().BuildPlanZeroLine(run, side, flag);
}

void VSituationZeroLineBuilder::AddLevelZeroLineCurve(const std::deque<VRtParameterPtr>& run,
                                                      int32_t side, bool flag)
{
    CreatorSituation().BuildLevelZeroLine(run, side, flag);
}

VZeroLineCreator::VZeroLineCreator() : VZeroLineCreator(nullptr) {}

// A null builder is replaced by the default one, so builder is set from here on. DBL_MAX marks a
// coordinate not yet known: endCoord keeps it until Flush, so a run closed by Put does not count
// as cut at the end.
VZeroLineCreator::VZeroLineCreator(std::shared_ptr<VZeroLineCurveBuilder> curveBuilder)
    : builder(curveBuilder ? std::move(curveBuilder)
                           : std::make_shared<VSituationZeroLineBuilder>()),
      startCoord(DBL_MAX), endCoord(DBL_MAX)
{
    // Every run asks the situation; a ride without one fails at the build.
    CreatorSituation();
}

VZeroLineCreator::~VZeroLineCreator()
{
    if (!output.empty())
        VLogMessage(1) << L"VZeroLineCreator: Необработанные данные...";
}

void VZeroLineCreator::Put(const VRtParameterPtr& frame)
{
    // The first frame's coordinate is stored unchanged, which is why the later test for a cut
    // beginning can use exact equality.
    if (startCoord == DBL_MAX)
        startCoord = frame->absCoord;
    const bool useLevel = CheckedDetectOptions().UseLevel();

    // The four runs are independent: a frame with curveSide -1 extends planLeft, closes planRight
    // below, and may also extend a level run.
    if (frame->curveSide == -1)
        planLeft.push_back(frame);
    else
        ProcessPlanRun(planLeft, -1);

    if (useLevel)
    {
        if (GetFrameMidLevelWeighted(-1)(*frame).value < -1)
            levelLeft.push_back(frame);
        else
            ProcessLevelRun(levelLeft, -1);
    }

    if (frame->curveSide == 1)
        planRight.push_back(frame);
    else
        ProcessPlanRun(planRight, 1);

    if (useLevel)
    {
        if (GetFrameMidLevelWeighted(1)(*frame).value > 1)
            levelRight.push_back(frame);
        else
            ProcessLevelRun(levelRight, 1);
    }

    // The frame joins held only after the runs were closed, so while a run is judged held.back()
    // is still that run's last frame. Release follows the push, so a frame outside every run
    // leaves at once.
    held.push_back(frame);
    Release();
}

void VZeroLineCreator::Flush()
{
    // Must be set before the runs are closed, because they compare their last frame with it. If
    // held is empty, the newest frame has already left and no open run contains it.
    if (!held.empty())
        endCoord = held.back()->absCoord;
    ProcessPlanRun(planRight, 1);
    ProcessPlanRun(planLeft, -1);
    ProcessLevelRun(levelRight, 1);
    ProcessLevelRun(levelLeft, -1);
    output.insert(output.end(), held.begin(), held.end());
    held.clear();
}

bool VZeroLineCreator::IsSpanned(double x) const
{
    return RunSpans(planLeft, x) || RunSpans(planRight, x) || RunSpans(levelLeft, x) ||
           RunSpans(levelRight, x);
}

// Stops at the first covered frame even if later ones are free, which keeps the output in input
// order.
void VZeroLineCreator::Release()
{
    while (!held.empty() && !IsSpanned(held.front()->absCoord))
    {
        output.push_back(held.front());
        held.pop_front();
    }
}

// Clears the run on every path, so the caller can start the next one in the same deque and the
// frames behind it become free.
void VZeroLineCreator::ProcessPlanRun(std::deque<VRtParameterPtr>& run, int32_t side)
{
    if (run.size() < 2)
    {
        run.clear();
        return;
    }
    const VSituation& situation = CreatorSituation();
    const double range = GetCurveDetectionRange();
    const VRtParameter& first = *run.front();
    const VRtParameter& last = *run.back();
    const double angle = GetCurveAngle(run);
    const double length = std::fabs(first.absCoord - last.absCoord);
    // The held frames, not the run, choose the minimal angle.
    const double a = held.empty() ? first.absCoord : held.front()->absCoord;
    // The interval can be wider than the run: if a level run from 980 is still open when a plan
    // run from 1000 to 1040 closes, the speed test covers 980 to 1040.
    const double b = held.empty() ? last.absCoord : held.back()->absCoord;
    const bool highSpeed =
        situation.IsHighSpeedSection(VInterval(std::min(a, b), std::max(a, b), true, true));

    // The second branch judges a cut curve by angle alone, since its length is incomplete.
    if (IsZeroLineCurveAccepted(angle, length, highSpeed) ||
        (IsCurveCut(first, last, range) && IsCutCurveAccepted(angle, highSpeed)))
    {
        // Mirroring at either end forces this to false, whatever the option says.
        bool flag = CheckedDetectOptions().IsPassportCurveSource();
        const bool cutAtBegin = first.absCoord == startCoord;
        const bool cutAtEnd = last.absCoord == endCoord;
        if (cutAtBegin)
        {
            VLogMessage(4) << L"Обрезанная кривая в начале проезда (план)";
            MirrorRunAtBegin(run);
            flag = false;
        }
        if (cutAtEnd)
        {
            VLogMessage(4) << L"Обрезанная кривая в конце проезда (план)";
            MirrorRunAtEnd(run);
            flag = false;
        }
        builder->AddPlanZeroLineCurve(run, side, flag);
    }
    run.clear();
}

void VZeroLineCreator::ProcessLevelRun(std::deque<VRtParameterPtr>& run, int32_t side)
{
    if (run.size() < 2)
    {
        run.clear();
        return;
    }
    const auto onSide = std::count_if(run.begin(), run.end(), [side](const VRtParameterPtr& f)
                                      { return f->curveSide == side; });
    if (onSide > 50)
    {
        const double minLevel = MIN_LEVEL::Instance().value;
        const GetFrameMidLevel midLevel;
        // Each frame votes with one, whatever its size: with a minimum of 4, levels 30, -5 and -5
        // sum to -1 and fit side -1. A tie gives 0, which fits neither side.
        double sum = 0.0;
        for (const VRtParameterPtr& frame : run)
        {
            const double m = midLevel(*frame).value;
            if (std::fabs(m) >= minLevel)
                sum += m > 0 ? 1.0 : -1.0;
        }
        const int32_t sign = sum > 0 ? 1 : (sum < 0 ? -1 : 0);
        if (sign == side)
        {
            // Both tests are made before any mirroring, because mirroring at the beginning
            // replaces run.front().
            const bool cutAtBegin = run.front()->absCoord == startCoord;
            const bool cutAtEnd = run.back()->absCoord == endCoord;
            if (cutAtBegin)
            {
                VLogMessage(4) << L"Обрезанная кривая в начале проезда (уровень)";
                MirrorRunAtBegin(run);
            }
            if (cutAtEnd)
            {
                VLogMessage(4) << L"Обрезанная кривая в конце проезда (уровень)";
                MirrorRunAtEnd(run);
            }
            builder->AddLevelZeroLineCurve(run, side, true);
        }
    }
    run.clear();
}

void VZeroLineCreator::MirrorRunAtBegin(std::deque<VRtParameterPtr>& run)
{
    if (run.empty())
        return;
    const double pivot = run.front()->absCoord;
    // The snapshot is needed because push_front invalidates the deque's iterators. The pivot frame
    // is mirrored too, so 100, 101, 102 becomes 98, 99, 100, 100, 101, 102.
    const std::vector<VRtParameterPtr> original(run.begin(), run.end());
    for (const VRtParameterPtr& frame : original)
        run.push_front(MirroredFrame(*frame, pivot));
}

void VZeroLineCreator::MirrorRunAtEnd(std::deque<VRtParameterPtr>& run)
{
    if (run.empty())
        return;
    const double pivot = run.back()->absCoord;
    const size_t count = run.size();
    // Walks backwards so the copies continue outwards: 100, 101, 102 gains 102 and 103. Stopping
    // at 1 leaves out the first frame and keeps the unsigned index from wrapping; a single frame
    // gains nothing.
    for (size_t k = count - 1; k >= 1; --k)
        run.push_back(MirroredFrame(*run[k], pivot));
}
