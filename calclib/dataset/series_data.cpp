/*
 * Looks up frames by coordinate or counter value and integrates speed over distance into time. The
 * lookups search the stored arrays in place, so they rely on the values being in order. The time
 * series needs speed and coordinate series that are both loaded and of equal length.
 */
#include "calclib/dataset/series_data.h"

#include "calclib/dataset/coord_search.h"

#include <algorithm>
#include <cmath>
#include <functional>

int64_t VAbsCoordData::FindIndex(double x, bool clamp) const
{
    const double* c = values.data();
    return FindCoordIndex(static_cast<int64_t>(values.size()), x, clamp,
                          [c](int64_t i) { return c[i]; });
}

std::pair<std::optional<int64_t>, std::optional<int64_t>>
VAbsCoordData::FindFrameRange(double x, double length, bool clamp) const
{
    // Both optionals are always filled, so a miss shows as -1 inside, not as an empty optional.
    // For x = 100 and length = 50 the edges are 75 and 125.
    return {FindIndex(x - length / 2, clamp), FindIndex(x + length / 2, clamp)};
}

double VAbsCoordData::GetMeanStep(uint64_t a, uint64_t b) const
{
    // Also rejects an empty series, and keeps the unsigned b - a from wrapping.
    if (a >= b || b >= values.size())
        return 0;
    double sum = 0;
    for (uint64_t i = a + 1; i <= b; ++i)
        sum += values[i] - values[i - 1];
    return sum / static_cast<double>(b - a);
}

double VAbsCoordData::GetMeanStep() const
{
    const uint64_t n = values.size();
    if (n < 2)
        return 0;
    return (values[n - 1] - values[0]) / static_cast<double>(n - 1);
}

bool VAbsCoordData::MapFrame(uint64_t& i, const VAbsCoordData& other) const
{
    if (i >= other.GetCount() || values.empty())
        return false;
    const double x = other.values[i];
    // Written as a negation so that a NaN coordinate fails too.
    if (!(x >= values.front() && x <= values.back()))
        return false;
    i = static_cast<uint64_t>(FindIndex(x, true));
    return true;
}

int64_t VDPPData::FindIndex(uint32_t v) const
{
    if (values.empty())
        return -1;
    const uint32_t first = values.front();
    const uint32_t last = values.back();
    if (v < std::min(first, last) || v > std::max(first, last))
        return -1;
    // The end values decide the direction. In 90, 70, 50 a search for 60 gives index 2. Equal ends
    // take the falling branch.
    auto it = first < last ? std::lower_bound(values.begin(), values.end(), v)
                           : std::lower_bound(values.begin(), values.end(), v, std::greater<>());
    if (it == values.end())
        return -1;
    return it - values.begin();
}

bool VTimestampData::Calculate(const VParameter& speed, const VAbsCoordData& c)
{
    if (loaded)
        return true;
    if (!speed.IsLoaded() || !c.IsLoaded() || speed.GetCount() != c.GetCount())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        loaded = false;
        return false;
    }
    const uint64_t n = c.GetCount();
    Create(n, 0, 0.0f);
    const auto& v = speed.GetValues();
    const auto& x = c.GetValues();
    // Summed in double: single-precision steps would drift over a long ride.
    double t = 0;
    for (uint64_t i = 1; i < n; ++i)
    {
        // Speeds of 36 and 72 km/h average 15 m/s, so a 30 m step takes 2 s.
        const double metresPerSecond =
            std::abs(double(v[i - 1]) + double(v[i])) * 0.5 * 1000 / 3600;
        const double step = std::abs(x[i] - x[i - 1]);
        // A standing car adds no time (the formula would divide by zero).
        const double dt = metresPerSecond > 0 ? step / metresPerSecond : 0.0;
        t += dt;
        values[i] = static_cast<float>(t);
    }
    SetStatus(STATUS_OK);
    loaded = true;
    return true;
}
