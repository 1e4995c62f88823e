/*
 * Turns ride frames into overstep records. One class pushes a notice when the km changes; the
 * other fills six channels while a control section lasts and converts them at the first frame
 * outside it. Both look up the frame's place in the process-wide situation by absCoord and leave
 * their results in the inherited output queue, which the destructors pass to a teardown check.
 */
#include "calclib/detection/frame_detectors.h"

#include "calclib/detection/teardown_check.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <memory>

// --- VFallbackOverstepDetector

VFallbackOverstepDetector::~VFallbackOverstepDetector()
{
    CheckUnprocessedOnTeardown("VFallbackOverstepDetector", output);
}

void VFallbackOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    if (!kmWindow.Update(situation.GetKmIndex(x)))
        return;
    auto notice = std::make_shared<VFallbackOverstep>(kind, x);
    notice->start = x;
    notice->end = x;
    notice->wayCoord = situation.GetRealCoord(x);
    notice->group = group;
    // The km processor places a record by its km; the notice takes no
    // other attribute of its place.
    notice->kmDivisionIndex = situation.GetKmAndDivisionIndex(x);
    output.push_back(notice);
}

// --- VControlSectionDetector

namespace
{
// Kind of control section of the gauge and of the level channels.
constexpr int32_t CONTROL_SECTION_GAUGE = 1;
constexpr int32_t CONTROL_SECTION_LEVEL = 0;
} // namespace

// Put addresses these rows by index: 0 to 4 take the gauge values in the order of its calls, and
// the level row must stay at LEVEL_CHANNEL.
VControlSectionDetector::VControlSectionDetector()
    : channels{{{31, 29, 44},
                {31, 10036, 10037},
                {31, 10016, 10019},
                {31, 10017, 10020},
                {31, 10018, 10021},
                {29, 30, 45}}}
{
}

VControlSectionDetector::~VControlSectionDetector()
{
    CheckUnprocessedOnTeardown("VControlSectionDetector", output);
}

void VControlSectionDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    const VRtParameter& f = *frame;
    // The gauge and level flags are tested apart, so one group may close while the other still
    // fills. Outside a section Close runs at every frame and, after the first, finds the channels
    // already empty.
    if (situation.GetCheckSectionFlag(CONTROL_SECTION_GAUGE, x))
    {
        channels[0].Put(GetFrameWidth()(f));
        channels[1].Put(GetFrameWidthMain()(f));
        channels[2].Put(GetFrameWidthPpr()(f));
        channels[3].Put(GetFrameWidthFront()(f));
        channels[4].Put(GetFrameWidthBack()(f));
    }
    else
        for (size_t i = 0; i < LEVEL_CHANNEL; ++i)
            Close(channels[i]);
    if (situation.GetCheckSectionFlag(CONTROL_SECTION_LEVEL, x))
        channels[LEVEL_CHANNEL].Put(GetFrameLevel()(f));
    else
        Close(channels[LEVEL_CHANNEL]);
}

void VControlSectionDetector::Close(VControlSectionChannel& channel)
{
    if (IsMostlyValid(channel))
        for (const VBasicOverstepPtr& record : ControlSectionHelper(channel, CheckedSituation()))
            output.push_back(record);
    // Emptied even when no records were made, so that the few points of a short section cannot
    // count towards the next one.
    channel.values.clear();
}
