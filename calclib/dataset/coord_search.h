// The interpolating search of a frame by its coordinate, over coordinates
// held anywhere: the series in memory (VAbsCoordData::FindIndex) or a ride
// file read a few records at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The frame of coordinate x among the n increasing coordinates c(i), -1
// when not found; see VAbsCoordData::FindIndex.
template <class At> int64_t FindCoordIndex(int64_t n, double x, bool clamp, At c)
{
    if (n == 0 || std::isnan(x))
        return -1;
    if (clamp)
    {
        if (x <= c(0))
            return 0;
        if (x >= c(n - 1))
            return n - 1;
    }
    int64_t lo = 0;
    int64_t hi = n - 1;
    int64_t result = -1;
    // Every pass returns or narrows [lo, hi], so the loop ends in at most n passes.
    while (lo <= hi && c(lo) <= x && x <= c(hi))
    {
        if (c(lo) == x)
            return lo;
        if (c(hi) == x)
            return hi;
        const double span = c(hi) - c(lo);
        if (!(span > 0))
            break;
        const double offset = std::floor(static_cast<double>(hi - lo) * (x - c(lo)) / span);
        int64_t m =
            lo + static_cast<int64_t>(std::clamp(offset, 0.0, static_cast<double>(hi - lo)));
        result = m;
        if (x > c(m))
            lo = m + 1;
        else if (x < c(m))
            hi = m - 1;
        else
            return m;
    }
    return result;
}
