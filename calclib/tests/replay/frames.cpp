/*
 * Makes frames from a stored description: the builder calls only note bases and shapes, and Frame
 * works out the values for the index asked. It sets the coordinates and motion, then the data of
 * the situation, then the bases, and adds the shapes last, so overlapping shapes sum up. Frames
 * calls it for each index in turn.
 */
#include "calclib/tests/replay/frames.h"

#include "baselib/singleton.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace replaykit
{
// The number of steps is rounded, so a small error in the division does not lose the last frame: 0
// to 10 by 0.25 gives 40 + 1 = 41. When the range is not a whole number of steps, the last frame
// is the nearest one: 0 to 1.2 ends at 1.25. The step must not be 0.
VFrameSynth::VFrameSynth(double first, double last, double step, float speed)
    : first(first),
      step(std::fabs(step)),
      sign(last < first ? -1 : 1),
      count(static_cast<size_t>(std::llround(std::fabs(last - first) / std::fabs(step))) + 1),
      speed(speed)
{
}

VFrameSynth& VFrameSynth::Base(VFrameChannel channel, float value)
{
    bases.push_back({channel, value});
    return *this;
}

VFrameSynth& VFrameSynth::Run(VFrameChannel channel, double a, double b, float offset)
{
    injections.push_back({channel, Shape::Run, std::min(a, b), std::max(a, b), offset, offset});
    return *this;
}

VFrameSynth& VFrameSynth::HalfWave(VFrameChannel channel, double a, double b, float amplitude)
{
    injections.push_back({channel, Shape::HalfWave, std::min(a, b), std::max(a, b), amplitude, amplitude});
    return *this;
}

// The ends stay in the order given, unlike in the other shapes, because from belongs to a and to
// belongs to b; sorting them could turn the slope round.
VFrameSynth& VFrameSynth::Ramp(VFrameChannel channel, double a, double b, float from, float to)
{
    injections.push_back({channel, Shape::Ramp, a, b, from, to});
    return *this;
}

VFrameSynth& VFrameSynth::Flag(VFrameChannel channel, double a, double b)
{
    injections.push_back({channel, Shape::Flag, std::min(a, b), std::max(a, b), 0, 0});
    return *this;
}

// Worked out from the index and not by repeated adding, so rounding errors do not build up along
// the ride.
double VFrameSynth::GetCoord(size_t index) const
{
    return first + sign * step * static_cast<double>(index);
}

VRtParameterPtr VFrameSynth::Frame(size_t index) const
{
    const double x = GetCoord(index);
    auto f = boost::make_shared<VRtParameter>();
    f->absCoord = x;
    f->rawAbsCoord = x;
    f->correctedCoord = x;
    f->frameIndex = index;
    f->frameNumber = static_cast<uint32_t>(index);
    f->dpp = static_cast<int32_t>(index);
    f->speed = speed;
    f->valid = true;
    // The first frame has none before it to give a direction, so it gets 0.
    f->frameDirection = f->kmDirection = index == 0 ? 0 : sign;
    f->moveDirection = speed > 0 ? 1 : (speed < 0 ? -1 : 0);
    const VSituation& situation = VSingleton<VSituation>::Instance();
    if (situation.IsInitialized())
    {
        f->wayCoord = situation.GetRealCoord(x);
        f->speeds = situation.GetSpeeds(x);
        f->tempSpeeds = situation.GetTempSpeeds(x);
        f->curveSide = situation.GetZeroLineCurveSide(x);
    }
    // A base overwrites the value and clears both corrupt marks, so it has to come before the
    // shapes. The last of several bases for one channel wins.
    for (const ChannelBase& base : bases)
    {
        VRtFloatChannel& c = (*f).*base.channel;
        c.value = base.value;
        c.corrupt = false;
        c.handCorrupt = false;
    }
    for (const Injection& in : injections)
    {
        const double lo = std::min(in.a, in.b);
        const double hi = std::max(in.a, in.b);
        // Both ends belong to the range, so two shapes that touch both act on a frame at the
        // shared coordinate.
        if (x < lo || x > hi)
            continue;
        VRtFloatChannel& c = (*f).*in.channel;
        // The share of the way from a to b, also when a is the larger: from 20 to 10, x = 18 gives
        // -2 / -10 = 0.2. A range of no length gives 0, which avoids dividing by zero.
        const double t = hi > lo ? (x - in.a) / (in.b - in.a) : 0.0;
        switch (in.shape)
        {
        case Shape::Run:
            c.value += in.from;
            break;
        case Shape::HalfWave:
            if (hi > lo)
                c.value += static_cast<float>(in.from * std::sin(std::numbers::pi * (x - lo) / (hi - lo)));
            break;
        case Shape::Ramp:
            c.value += static_cast<float>(in.from + (in.to - in.from) * t);
            break;
        case Shape::Flag:
            c.corrupt = true;
            break;
        }
    }
    return f;
}

std::vector<VRtParameterPtr> VFrameSynth::Frames() const
{
    std::vector<VRtParameterPtr> frames;
    frames.reserve(count);
    for (size_t i = 0; i < count; ++i)
        frames.push_back(Frame(i));
    return frames;
}
} // namespace replaykit
