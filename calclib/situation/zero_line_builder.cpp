// Refitting the situation's zero lines curve by curve from the live frames.
#include "calclib/situation/situation.h"

#include "baselib/log.h"
#include "baselib/way_texts.h"
#include "calclib/live/getters.h"
#include "calclib/options/debug_values.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
using VBuilderSeries = VZeroLine::VPointSequence;

// Needs at least one frame; both builders return before this call when frames is empty, as none_of
// is true there. A single frame counts as not ascending, which is harmless, since reversing one
// point changes nothing.
bool BuilderAscending(const std::deque<VRtParameterPtr>& frames)
{
    return frames.back()->absCoord > frames.front()->absCoord;
}

// Frames that run backwards give series that are read backwards, so that
// every series has ascending coordinates.
void BuilderAscend(bool ascending, std::initializer_list<VBuilderSeries*> series)
{
    // All series of one curve have to go through the same call, or equal positions would no longer
    // belong to the same frame.
    if (!ascending)
        for (VBuilderSeries* s : series)
            std::reverse(s->begin(), s->end());
}

// Ordered bounds for either direction of travel, taken from the end frames, including ones the
// builders leave out of their series.
VInterval BuilderRange(const std::deque<VRtParameterPtr>& frames)
{
    const double a = frames.front()->absCoord;
    const double b = frames.back()->absCoord;
    return VInterval(std::min(a, b), std::max(a, b), true, true);
}
} // namespace

// Collects level, curvature, side and mark series from the frames, puts them in ascending order
// and has the level zero line mark the curve from them. Nothing happens unless some frame lies in
// a curve of the given side.
void VSituation::BuildLevelZeroLine(const std::deque<VRtParameterPtr>& frames, int32_t side,
                                    bool mainRepository)
{
    if (std::none_of(frames.begin(), frames.end(),
                     [side](const VRtParameterPtr& f) { return f->curveSide == side; }))
        return;
    const bool ascending = BuilderAscending(frames);
    VBuilderSeries level, curvature, sides, marks;
    const GetFrameLevelZero getLevel(side);
    for (const VRtParameterPtr& frame : frames)
    {
        // A corrupt level drops the frame from all four series at once, so that they stay equally
        // long and aligned.
        const VPoint value = getLevel(*frame);
        if (value.corrupt)
            continue;
        // Frames that run backwards take their curvature from the other getter,
        // GetFrameMidCurvature; the plan builder uses one getter for both directions.
        const VPoint curve =
            ascending ? GetFrameCurvature()(*frame) : GetFrameMidCurvature()(*frame);
        const double x = frame->absCoord;
        auto add = [x](VBuilderSeries& series, double v) { series.push_back({x, v}); };
        add(level, value.value);
        add(curvature, curve.value);
        add(sides, frame->curveSide);
        add(marks, value.dpp);
    }
    BuilderAscend(ascending, {&level, &curvature, &sides, &marks});
    const double minLevel = MIN_LEVEL::Instance().value;
    const auto strong = std::count_if(level.begin(), level.end(), [minLevel](const point_t& p)
                                      { return std::fabs(p.y) >= minLevel; });
    const VInterval range = BuilderRange(frames);
    const std::wstring where = WayCoordToShortString(GetRealCoord(frames.front()->absCoord)) +
                               L" : " +
                               WayCoordToShortString(GetRealCoord(frames.back()->absCoord)) +
                               L" [" + SideToShortString(side) + L"]";
    // At least 100 points must reach the minimum level, unless the passport has a level point of
    // this side in the range. With 99 and no such point the zero line is left untouched, so a
    // curve with fewer than 100 usable frames depends on the passport.
    if (strong <= 99 && !loaded->passportLevel.HasPointOfSide(range, side))
    {
        VLogMessage(4)
            << L"Среднее значение возвышения на участке меньше порога, нулевая линия равна 0: "
            << where;
        return;
    }
    const VSwitchAnswer nearSwitch = FindSwitchInRange(range);
    VLogMessage(4) << L"Построение нулевых линий для кривой (уровень): " << where;
    const VSpeeds speeds = GetMaxSpeedsOnRange(range.begin, range.end);
    VZeroLine::VPointSequence output;
    // The level series is passed twice, where the plan builder passes curvature and then plan.
    // Write is reached only after the early returns, so a skipped curve does not touch the shared
    // state.
    zeroLineLevel.Write().MarkCurve(output, level, level, sides, marks, curvature, 10, 10, speeds,
                                    nearSwitch.found, mainRepository);
}

// The plan counterpart of BuildLevelZeroLine. One frame in a curve of either side is enough to
// start, there is no strength threshold, and corrupt values are not filtered out.
void VSituation::BuildPlanZeroLine(const std::deque<VRtParameterPtr>& frames, int32_t side,
                                   bool mainRepository)
{
    if (std::none_of(frames.begin(), frames.end(),
                     [](const VRtParameterPtr& f) { return f->curveSide != 0; }))
        return;
    const bool ascending = BuilderAscending(frames);
    VBuilderSeries curvature, plan, sides, marks;
    const GetFrameCurvature getCurvature;
    const GetFramePlanRich getPlan(0);
    for (const VRtParameterPtr& frame : frames)
    {
        // Skipped before anything is added, which keeps the four series aligned.
        if (IsOppositeSide(frame->curveSide, side))
            continue;
        const VPoint curve = getCurvature(*frame);
        const double x = frame->absCoord;
        auto add = [x](VBuilderSeries& series, double v) { series.push_back({x, v}); };
        add(curvature, curve.value);
        add(plan, getPlan(*frame).value);
        add(sides, frame->curveSide);
        add(marks, curve.dpp);
    }
    BuilderAscend(ascending, {&curvature, &plan, &sides, &marks});
    // The first check looks at any side, so frames that all belong to the opposite side get this
    // far with nothing collected.
    if (curvature.empty())
        return;
    const VInterval range = BuilderRange(frames);
    const VSwitchAnswer nearSwitch = FindSwitchInRange(range);
    VLogMessage(4) << L"Построение нулевых линий для кривой (план): "
                   << WayCoordToShortString(GetRealCoord(frames.front()->absCoord)) << L" : "
                   << WayCoordToShortString(GetRealCoord(frames.back()->absCoord)) << L" ["
                   << SideToShortString(side) << L"]";
    const VSpeeds speeds = GetMaxSpeedsOnRange(range.begin, range.end);
    VZeroLine::VPointSequence output;
    // Curvature serves both as the first input series and as the curvature argument; the marks
    // come from the curvature values, not from the plan.
    zeroLinePlan.Write().MarkCurve(output, curvature, plan, sides, marks, curvature, 10, 10, speeds,
                                   nearSwitch.found, mainRepository);
}
