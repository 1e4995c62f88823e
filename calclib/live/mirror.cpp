/*
 * Changes a frame in place, so applying it twice undoes the swaps and sign changes. MirrorPoint
 * ends by calling MirrorPprBlock, so a caller that runs both puts the rail-profile pairs back
 * where they were.
 */
#include "calclib/live/mirror.h"

#include "calclib/live/parameter.h"

namespace
{
// Assignment keeps each entry's type, so the codes stay in place.
template <class T> void SwapChannels(VRtChannel<T>& a, VRtChannel<T>& b)
{
    // Without this copy, b would get its own values back once a is overwritten.
    const VRtChannel<T> held(a);
    a = b;
    b = held;
}
} // namespace

void MirrorPoint(VRtParameter& point)
{
    point.level.value = -point.level.value;
    point.curv.value = -point.curv.value;
    point.gradient.value = -point.gradient.value;
    // The sum is not wrapped to one turn: 4 becomes about 7.14.
    point.kurs.value += 3.1415927f;

    SwapChannels(point.pitLeft, point.pitRight);
    SwapChannels(point.tempLeft, point.tempRight);
    SwapChannels(point.zazorLeft, point.zazorRight);
    SwapChannels(point.magZazorLeft, point.magZazorRight);
    SwapChannels(point.wearLeft, point.wearRight);
    SwapChannels(point.rkvLeft, point.rkvRight);
    SwapChannels(point.bkLeft, point.bkRight);

    SwapChannels(point.richLeft, point.richRight);
    // With the swap above, left 3 and right 5 end as left -5 and right -3.
    point.richLeft.value = -point.richLeft.value;
    point.richRight.value = -point.richRight.value;

    MirrorPprBlock(point);
}

void MirrorPprBlock(VRtParameter& point)
{
    VRtPprBlock& p = point.ppr;
    SwapChannels(p.pprWearLeft, p.pprWearRight);
    SwapChannels(p.pprPodLeft, p.pprPodRight);
    SwapChannels(p.pprNakLeft, p.pprNakRight);
    SwapChannels(p.pprWearIntLeft, p.pprWearIntRight);
    SwapChannels(p.pprWearExtLeft, p.pprWearExtRight);
}
