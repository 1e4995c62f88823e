/*
 * Computes the weighted mean afresh on each call, in passes over the stored pairs: the spread of y
 * first, then the distance nearest the centre, then the weights.
 */
#include "calclib/calc/gauss_window.h"

#include <algorithm>
#include <cmath>

double VGaussWindow::GetWeightedMean() const
{
    if (pairs.empty())
        return 0;
    const double centre = (pairs.front().first + pairs.back().first) * 0.5;
    double low = pairs.front().second;
    double high = low;
    for (const auto& [x, y] : pairs)
    {
        low = std::min(low, y);
        high = std::max(high, y);
    }
    const double spread = std::fabs(high - low);
    double weighted = 0;
    double total = 0;
    // A zero spread would make the division for s below meaningless.
    if (spread == 0)
    {
        for (const auto& [x, y] : pairs)
            weighted += y;
        return weighted / static_cast<double>(pairs.size());
    }
    const double s = width / spread;
    // The exponent of each weight; the largest one is the point nearest the
    // centre, and every weight is divided by it.
    double nearest = -1;
    for (const auto& [x, y] : pairs)
    {
        const double d = std::fabs(x - centre);
        if (nearest < 0 || d < nearest)
            nearest = d;
    }
    // Example: x of 0, 2 and 6 has centre 3 and nearest 1; with s = 2, top is -0.125 and the
    // weights are about 0.37, 1 and 0.37.
    const double top = -(nearest * nearest) / (2 * s * s);
    for (const auto& [x, y] : pairs)
    {
        const double t = std::exp(-((x - centre) * (x - centre)) / (2 * s * s) - top);
        weighted += t * y;
        total += t;
    }
    return weighted / total;
}
