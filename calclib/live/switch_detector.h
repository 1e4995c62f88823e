// VSwitchDetector: the live chain element that reports every switch the
// operator or a switch sensor marked to the current situation, which matches
// it with the a-priori switches (VSituation::CorrectSwitch), and holds the
// frames back 60 m so that the elements behind it learn of a switch before
// they see the frames near it.
//
// A frame's switch point, first match of its button flags:
//   flag 7 with USE_SWITCHES_LEFT "Да"       kind 1, side -1
//   flag 8 with USE_SWITCHES_RIGHT "Да"      kind 1, side  1
//   flag 4 ("стрелка"), whatever the options kind 1, side  0
//   flag 11 with USE_SWITCHES_LEFT_PPR "Да"  kind 1, side -1
//   flag 12 with USE_SWITCHES_RIGHT_PPR "Да" kind 1, side  1
//   flag 9 with USE_SWITCHES_LEFT_PPR "Да"   kind 2, side -1
//   flag 10 with USE_SWITCHES_RIGHT_PPR "Да" kind 2, side  1
// A flag whose option is off does not end the search.
//
// Put(f) reports f's switch point (kind, absCoord, side) and appends f to
// the pending frames; when the oldest and the newest pending frame lie more
// than 60 m apart, the oldest (one frame) is released. Flush releases every
// pending frame. Ready/Empty answer for the released frames.
//
// Ride thread only; lives for one chain; logs "VSwitchDetector:
// Необработанные данные..." when destroyed with frames still held.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <optional>

struct VSwitchCorrection;

class VSwitchDetector : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    static constexpr double HOLD_DISTANCE = 60.0;

    VSwitchDetector() = default;
    ~VSwitchDetector() override;
    VSwitchDetector(const VSwitchDetector&) = delete;
    VSwitchDetector& operator=(const VSwitchDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    size_t GetPendingCount() const { return pending.size(); }

    // The switch point that the frame's flags give under the current
    // detection options (which must be loaded when a switch flag is set):
    // the kind in point, the side in foundSide, absCoord in coord.
    static std::optional<VSwitchCorrection> FindSwitchPoint(const VRtParameter& frame);

private:
    std::deque<VRtParameterPtr> pending;
};
