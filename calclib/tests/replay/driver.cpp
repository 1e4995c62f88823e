/*
 * Passes frames to the detector one by one and gathers the released records in the order they come
 * out. Put decides on a flush by comparing the frame with the km and division remembered from
 * earlier ones, before the frame goes in. Finish must follow the last frame, or records still held
 * by the detector are not collected.
 */
#include "calclib/tests/replay/driver.h"

#include "baselib/singleton.h"
#include "calclib/live/parameter.h"
#include "calclib/situation/situation.h"

namespace replaykit
{
VReplayDriver::VReplayDriver(VFrameDetector& detector) : detector(detector) {}

void VReplayDriver::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = VSingleton<VSituation>::Instance();
    const double x = frame->absCoord;
    const size_t km = situation.GetKmIndex(x);
    if (started)
    {
        bool changed = km != lastKm;
        // On a km change the division is neither read nor stored, so the next frame is still
        // compared with the old one.
        if (!changed)
        {
            const size_t division = situation.GetDivisionIndex(x);
            changed = division != lastDivision;
            lastDivision = division;
        }
        if (changed)
            FlushAndMoveAll();
    }
    else
    {
        lastDivision = situation.GetDivisionIndex(x);
        started = true;
    }
    lastKm = km;

    if (situation.IsInsideDirection(x))
    {
        detector.Put(frame);
        MoveReady();
    }
    else
        FlushAndMoveAll();
}

void VReplayDriver::Finish()
{
    detector.Finish();
    TakeAll();
    detector.Flush();
    TakeAll();
}

void VReplayDriver::MoveReady()
{
    // Stops at the first record that is not ready, whereas TakeAll goes on until the detector is
    // empty.
    while (detector.Ready())
    {
        records.push_back(detector.Front());
        detector.Pop();
    }
}

void VReplayDriver::FlushAndMoveAll()
{
    ++flushes;
    detector.Flush();
    TakeAll();
}

void VReplayDriver::TakeAll()
{
    while (!detector.Empty())
    {
        records.push_back(detector.Front());
        detector.Pop();
    }
}

std::vector<VBasicOverstepPtr> Replay(VFrameDetector& detector, const std::vector<VRtParameterPtr>& frames)
{
    VReplayDriver driver(detector);
    for (const VRtParameterPtr& frame : frames)
        driver.Put(frame);
    driver.Finish();
    return driver.GetRecords();
}
} // namespace replaykit
