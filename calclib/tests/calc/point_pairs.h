// Points as (x, y) pairs, which gtest prints readably when they differ.
#pragma once

#include "baselib/points.h"

#include <utility>
#include <vector>

namespace calctest
{
inline std::vector<std::pair<double, double>> PointPairs(const std::vector<point_t>& points)
{
    std::vector<std::pair<double, double>> pairs;
    for (const point_t& p : points)
        pairs.emplace_back(p.x, p.y);
    return pairs;
}
} // namespace calctest
