// VSidewayDetector: recognises that the car has gone from one track to
// another over a crossover and sets the frames' "sideway" flag over that
// stretch; it also keeps the PPR switch marks it meets (button flags 11, 9,
// 12 and 10) and lists them in the log, at error level, when it is destroyed:
// "o_left, <coordinate>, <curvature>" and so on.
//
// Put(f): f joins a window of 100 m. Once the window spans more than 100 m it
// is tested: the course (degrees) turns by more than 5 degrees from its
// oldest to its middle frame and back by more than 5 from there to its
// newest, some frame has a mark of the group 4 and 7 to 12, the curvature
// exceeds 60 and falls below -60 somewhere, and the course is not constant.
// When all hold, every frame of the window is marked (a mark is never
// cleared). Then the frames more than 100 m behind f leave. Flush releases
// the window untested, so the last 100 m of a ride are never tested.
//
// A course or curvature that is not a number fails its test; a coordinate
// that is not a number counts as beyond 100 m. Ride thread only; lives for
// one chain.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class VSidewayDetector : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Kind of a switch mark and the GetFrameCurv point of its frame.
    using SwitchMark = std::pair<int32_t, VPoint>;

    ~VSidewayDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    const std::deque<SwitchMark>& GetSwitchMarks() const { return switchMarks; }
    const std::deque<VRtParameterPtr>& GetWindow() const { return window; }

    // "o_left" 0, "x_left" 1, "o_right" 2, "x_right" 3, else "unknown".
    static const wchar_t* KindName(int32_t kind);
    // The four conditions of a crossover over the frames, oldest first.
    static bool IsSideway(const std::deque<VRtParameterPtr>& frames);

private:
    std::deque<SwitchMark> switchMarks;
    std::deque<VRtParameterPtr> window;
};
