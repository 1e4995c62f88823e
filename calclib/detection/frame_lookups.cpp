#include "calclib/detection/frame_lookups.h"

#include "calclib/situation/situation.h"

#include <bit>

namespace
{
struct VFrameLookups
{
    VRtParameterPtr frame;
    const VSituation* situation = nullptr;
    double x = 0;
    bool hasLevel = false;
    double level = 0;
    bool hasRichSide = false;
    int32_t richSide = 0;

    // The store for this frame, place and situation, emptied when any of
    // them differs from the last call's. x is compared bit for bit: -0 and
    // 0 are different places to the store, the same NaN the same.
    VFrameLookups& At(const VRtParameterPtr& f, const VSituation& s, double at)
    {
        if (frame != f || situation != &s ||
            std::bit_cast<uint64_t>(x) != std::bit_cast<uint64_t>(at))
        {
            frame = f;
            situation = &s;
            x = at;
            hasLevel = false;
            hasRichSide = false;
        }
        return *this;
    }
};

VFrameLookups& Lookups()
{
    thread_local VFrameLookups lookups;
    return lookups;
}
} // namespace

double FrameZeroLineLevel(const VRtParameterPtr& frame, const VSituation& situation, double x)
{
    VFrameLookups& l = Lookups().At(frame, situation, x);
    if (!l.hasLevel)
    {
        l.level = situation.GetZeroLineLevel(x);
        l.hasLevel = true;
    }
    return l.level;
}

int32_t FrameRichSide(const VRtParameterPtr& frame, const VSituation& situation, double x)
{
    VFrameLookups& l = Lookups().At(frame, situation, x);
    if (!l.hasRichSide)
    {
        l.richSide = situation.GetRichSide(x);
        l.hasRichSide = true;
    }
    return l.richSide;
}
