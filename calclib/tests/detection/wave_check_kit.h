// What the tests of the pit and alignment checkers share: hand-made
// half-waves and the expected records of the replay kit's comparison.
#pragma once

#include "baselib/wave.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/replay/compare.h"

#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace wavekit
{
// A half-wave from (a, 0) to (b, -height) whose points lie every half metre
// from a on the straight between, and at b; `shape` moves chosen points off
// it. Without points when asked.
inline VWavePtr LineWave(double a, double b, double height, bool withPoints = true,
                         const std::vector<std::pair<double, double>>& shape = {})
{
    std::deque<VPoint> points;
    if (withPoints)
    {
        for (double x = a; x < b - 1e-9; x += 0.5)
        {
            double v = -height * (x - a) / (b - a);
            for (const auto& [sx, sv] : shape)
                if (std::fabs(sx - x) < 1e-9)
                    v = sv;
            points.push_back(constructfix::FindingPoint(x, v));
        }
        points.push_back(constructfix::FindingPoint(b, -height));
    }
    return VWavePtr(new VWave(constructfix::FindingPoint(a, 0),
                              constructfix::FindingPoint(b, -height), points));
}

// A record of the type, degree, ends and value, with the comments, neither
// excluded nor compared by its restriction.
inline replaykit::VExpectedRecord Expected(uint32_t type, uint64_t degree, double start, double end,
                                           double value, std::vector<std::wstring> comments = {})
{
    replaykit::VExpectedRecord r;
    r.type = type;
    r.degree = degree;
    r.start = start;
    r.end = end;
    r.value = value;
    r.comments = std::move(comments);
    return r;
}

// What the checker releases for the wave.
template <class Checker>
std::vector<VBasicOverstepPtr> CheckOne(Checker& checker, const VWavePtr& wave)
{
    checker.Put(wave);
    std::vector<VBasicOverstepPtr> out;
    while (!checker.Empty())
    {
        out.push_back(checker.Front());
        checker.Pop();
    }
    return out;
}
} // namespace wavekit
