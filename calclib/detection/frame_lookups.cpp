#include "calclib/detection/frame_lookups.h"

#include "calclib/situation/situation.h"

#include <bit>
#include <optional>

namespace
{
struct VFrameLookups
{
    VRtParameterPtr frame;
    const VSituation* situation = nullptr;
    double x = 0;
    std::optional<double> level;
    std::optional<int32_t> richSide;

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
            level.reset();
            richSide.reset();
        }
        return *this;
    }
};

VFrameLookups& Lookups()
{
    thread_local VFrameLookups lookups;
    return lookups;
}

// The answer kept for this frame, place and situation, asked of the
// situation the first time.
template <class T, class Ask>
T Kept(std::optional<T> VFrameLookups::*answer, const VRtParameterPtr& frame,
       const VSituation& situation, double x, Ask&& ask)
{
    std::optional<T>& kept = Lookups().At(frame, situation, x).*answer;
    if (!kept)
        kept = ask();
    return *kept;
}
} // namespace

double FrameZeroLineLevel(const VRtParameterPtr& frame, const VSituation& situation, double x)
{
    return Kept(&VFrameLookups::level, frame, situation, x,
                [&] { return situation.GetZeroLineLevel(x); });
}

int32_t FrameRichSide(const VRtParameterPtr& frame, const VSituation& situation, double x)
{
    return Kept(&VFrameLookups::richSide, frame, situation, x,
                [&] { return situation.GetRichSide(x); });
}
