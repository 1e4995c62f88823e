// The synthetic signals of the wave-detector benchmarks: small track
// irregularities, deviations repeated along the way, values in tenths of a
// millimetre, and a pool of frames refilled as the stream walks on (the same
// cost for every run that reads it).
#pragma once

#include "calclib/live/parameter.h"
#include "calclib/live/parameter_ptr.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wavestream
{
constexpr size_t POOL = 4096;
constexpr double STEP = 0.25;
constexpr double FIRST = 1000.0;
constexpr double PI = 3.14159265358979323846;

// The small irregularities of a track between the marked ones: waves of 5
// to 30 m, a few tenths of a millimetre high.
inline double Ripple(double x, double phase)
{
    return 0.5 * std::sin(x / 1.7 + phase) + 0.3 * std::sin(x / 4.3 + 2 * phase) +
           0.2 * std::sin(x / 0.9 + 3 * phase);
}

// Measured values come in tenths of a millimetre.
inline float Tenths(double v)
{
    return static_cast<float>(std::round(v * 10) / 10);
}

// A sine half-wave of the length and height starting every `every` metres
// at `offset`; the k-th varies its length and height with k.
inline double Bump(double x, double every, double offset, double minLength, double lengthSpan,
                   double minHeight, double heightSpan)
{
    const double t = x - offset;
    if (t < 0)
        return 0;
    const auto k = static_cast<int64_t>(t / every);
    const double in = t - static_cast<double>(k) * every;
    const double length = minLength + static_cast<double>(k * 7 % 9) / 8.0 * lengthSpan;
    if (in > length)
        return 0;
    const double height = minHeight + static_cast<double>(k * 5 % 11) / 10.0 * heightSpan;
    return height * std::sin(PI * in / length);
}

// Frame i lies at FIRST + i * STEP; fill(frame, x) sets its channels.
template <class Fill> class VFramePool
{
public:
    explicit VFramePool(Fill fill) : fill(fill)
    {
        for (size_t k = 0; k < POOL; ++k)
            frames.push_back(boost::make_shared<VRtParameter>());
    }
    const VRtParameterPtr& Frame(size_t i)
    {
        const VRtParameterPtr& f = frames[i % POOL];
        const double x = FIRST + static_cast<double>(i) * STEP;
        f->absCoord = x;
        f->meansDone = false;
        f->marks.clear();
        fill(*f, x);
        return f;
    }

private:
    Fill fill;
    std::vector<VRtParameterPtr> frames;
};
} // namespace wavestream
