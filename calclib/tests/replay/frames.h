// The frame synthesiser of the replay kit: processed frames every 0.25 m (or
// another step) from a first to a last coordinate, in either direction. Each
// chosen channel is a base value plus the shapes injected into it; the
// frames between two injected places keep the base.
//
// Shapes add to the base over a closed coordinate range [a, b]:
//   run        a constant offset;
//   half-wave  amplitude x sin(pi (x - a) / (b - a)), 0 at both ends;
//   ramp       from one offset at a to another at b, linearly;
//   flag       the channel marked corrupt (its value untouched).
// Channels that no base was given for keep the frame's defaults.
//
// When the process-wide situation is initialised, each frame also carries
// the way coordinate, the set and temporary speeds and the curve side of its
// coordinate.
#pragma once

#include "calclib/live/parameter.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <vector>

namespace replaykit
{
using VFrameChannel = VRtFloatChannel VRtParameter::*;

constexpr double FRAME_STEP = 0.25;

class VFrameSynth
{
public:
    // Frames at first, first +- step, ... up to last (last < first: the
    // coordinate falls). speed: the frame speed in km/h, its sign the car's
    // orientation.
    VFrameSynth(double first, double last, double step = FRAME_STEP, float speed = 60);

    VFrameSynth& Base(VFrameChannel channel, float value);
    VFrameSynth& Run(VFrameChannel channel, double a, double b, float offset);
    VFrameSynth& HalfWave(VFrameChannel channel, double a, double b, float amplitude);
    VFrameSynth& Ramp(VFrameChannel channel, double a, double b, float from, float to);
    VFrameSynth& Flag(VFrameChannel channel, double a, double b);

    size_t GetCount() const { return count; }
    double GetCoord(size_t index) const;
    // The frame of that index, made anew.
    VRtParameterPtr Frame(size_t index) const;
    std::vector<VRtParameterPtr> Frames() const;

private:
    enum class Shape
    {
        Run,
        HalfWave,
        Ramp,
        Flag
    };
    struct Injection
    {
        VFrameChannel channel;
        Shape shape;
        double a;
        double b;
        float from;
        float to;
    };
    struct ChannelBase
    {
        VFrameChannel channel;
        float value;
    };

    double first;
    double step;
    int32_t sign;
    size_t count;
    float speed;
    std::vector<ChannelBase> bases;
    std::vector<Injection> injections;
};
} // namespace replaykit
