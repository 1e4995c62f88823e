/*
 * Turns the switch flags of a frame into a correction for the situation and delays the frame
 * itself in a queue. For each frame the correction goes out first and the frame is queued after
 * it, whether or not a switch was found. Put releases at most one frame per call, so the last
 * stretch of a ride leaves only through Flush.
 */
#include "calclib/live/switch_detector.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "calclib/situation/switch.h"

#include <cmath>

namespace
{
struct VSwitchRule
{
    int flag;
    // nullptr: taken whatever the options say.
    const wchar_t* option;
    int32_t kind;
    int32_t side;
};

// The order is the priority. A frame with flags 7 and 4 gives side -1 while USE_SWITCHES_LEFT is
// on; with it off the search goes on to the entry for flag 4 and gives side 0.
const VSwitchRule RULES[] = {
    {7, L"USE_SWITCHES_LEFT", 1, -1},      {8, L"USE_SWITCHES_RIGHT", 1, 1},
    {4, nullptr, 1, 0},                    {11, L"USE_SWITCHES_LEFT_PPR", 1, -1},
    {12, L"USE_SWITCHES_RIGHT_PPR", 1, 1}, {9, L"USE_SWITCHES_LEFT_PPR", 2, -1},
    {10, L"USE_SWITCHES_RIGHT_PPR", 2, 1},
};
} // namespace

std::optional<VSwitchCorrection> VSwitchDetector::FindSwitchPoint(const VRtParameter& frame)
{
    // The options are fetched only past this test, so frames without such a flag pass even before
    // the options are loaded.
    if (!frame.buttonFlags.AnyOfMarkGroup())
        return std::nullopt;
    VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    for (const VSwitchRule& rule : RULES)
    {
        if (!frame.buttonFlags.Get(rule.flag))
            continue;
        if (rule.option && !options.GetOption(rule.option)->IsYes())
            continue;
        VSwitchCorrection point;
        point.point = rule.kind;
        point.coord = frame.absCoord;
        point.foundSide = rule.side;
        return point;
    }
    return std::nullopt;
}

VSwitchDetector::~VSwitchDetector()
{
    if (!pending.empty() || !output.empty())
        VLogMessage(1) << L"VSwitchDetector: Необработанные данные...";
}

void VSwitchDetector::Put(const VRtParameterPtr& frame)
{
    if (std::optional<VSwitchCorrection> point = FindSwitchPoint(*frame))
    {
        point->source = this;
        VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance())
            .CorrectSwitch(*point);
    }
    pending.push_back(frame);
    // The absolute value makes this work for falling coordinates too. With frames pending at 0, 30
    // and 61 m, the one at 0 leaves and the rest span 31 m; a lone frame is compared with itself
    // and stays.
    if (std::fabs(pending.front()->absCoord - pending.back()->absCoord) > HOLD_DISTANCE)
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

void VSwitchDetector::Flush()
{
    while (!pending.empty())
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}
