// Extrema, waves and wave spans written briefly, for the wave tests.
#pragma once

#include "baselib/wave.h"

#include <boost/make_shared.hpp>

#include <deque>
#include <ostream>

namespace wavekit
{
inline VExtremumPtr Ext(double coordinate, double value, int kind)
{
    VPoint p(coordinate, value);
    return boost::make_shared<VExtremum>(p, std::deque<VPoint>{p}, kind);
}

inline VWavePtr Wave(double from, double fromValue, double to, double toValue)
{
    return boost::make_shared<VWave>(VPoint(from, fromValue), VPoint(to, toValue),
                                     std::deque<VPoint>{});
}

// A wave's start and end coordinates, compared and printed as a pair.
struct Span
{
    double from, to;
    bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << s.from << "->" << s.to;
}
} // namespace wavekit
