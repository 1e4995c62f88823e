/*
 * Sets up the wave detector for one rail's alignment signal. The same side goes to the VCheckRich
 * that grades the waves and to the getter that reads each frame, so a detector never grades one
 * rail by the other's signal.
 */
#include "calclib/detection/alignment_detectors.h"

#include "calclib/detection/check_rich.h"
#include "calclib/live/getters.h"
#include "calclib/options/debug_values.h"

namespace
{
VWaveStages RichStages()
{
    VWaveStages s;
    // Copied when a detector is built, so a later change of the tuning value does not reach
    // existing detectors.
    s.constantLength = MAX_RICH_CONSTANT_LENGTH::Instance().value;
    s.extremumRadius = 1;
    s.extremumHalfWindow = 30;
    s.waveMaxLength = 30;
    s.waveMinHeight = 0;
    s.waveCheck = 0;
    s.filterMode = 1;
    s.filterHeight = 3;
    s.filterLength = 5;
    // Fixed for alignment, unlike the pits' tuning value.
    s.selectorDistance = 30;
    return s;
}
} // namespace

VRichOverstepDetector::VRichOverstepDetector(int32_t side)
    : VWaveOverstepDetector("VRichOverstepDetector", RichStages(),
                            std::make_unique<VCheckRich>(side)),
      side(side)
{
}

VPoint VRichOverstepDetector::GetPoint(const VRtParameter& frame) const
{
    return GetFrameRich(side)(frame);
}
