// Building blocks of the irregularity computations that run in stages rather
// than as one loop asking every helper about every frame: the ride's frames
// are cut into stretches over which the base, the masks and the speed stay
// the same, and each stretch is a tight walk of the window ends.
//
// The stretches rely on coordinates that never go back; a ride whose
// coordinates do (or hold a NaN) is computed frame by frame instead, with
// the same results.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Whether x never goes back and holds no NaN.
inline bool IsNonDecreasing(const std::vector<double>& x)
{
    // Branch-free in blocks, so that the check reads the series at memory speed.
    const size_t n = x.size();
    constexpr size_t Block = 1024;
    for (size_t s = 0; s + 1 < n; s += Block)
    {
        const size_t e = std::min(n - 1, s + Block);
        bool bad = false;
        for (size_t i = s; i < e; ++i)
            bad |= !(x[i] <= x[i + 1]);
        if (bad)
            return false;
    }
    return n == 0 || !std::isnan(x[0]);
}

// The last frame whose coordinate is at most c, -1 before the first and after
// the last frame; walked forward along rising queries, searched when a query
// goes back. Its position is open, so a stretch can walk it directly.
class VFrameWalk
{
public:
    explicit VFrameWalk(const std::vector<double>& coords) : c(coords) {}
    int64_t Find(double x)
    {
        const uint64_t n = c.size();
        if (n == 0 || !(x >= c[0]) || x > c[n - 1])
            return -1;
        if (at >= n || c[at] > x)
            at = static_cast<uint64_t>(std::upper_bound(c.begin(), c.end(), x) - c.begin()) - 1;
        return static_cast<int64_t>(Walk(x));
    }
    // Find for x known to lie within the coordinates.
    uint64_t Within(double x)
    {
        if (c[at] > x)
            at = static_cast<uint64_t>(std::upper_bound(c.begin(), c.end(), x) - c.begin()) - 1;
        return Walk(x);
    }

private:
    uint64_t Walk(double x)
    {
        const uint64_t n = c.size();
        while (at + 1 < n && c[at + 1] <= x)
            ++at;
        return at;
    }

    const std::vector<double>& c;
    uint64_t at = 0;
};

// Whether a closed window meets one of a list of ranges ordered along the way
// (vertical curves, side elements), for windows moving forward.
class VRangeWalk
{
public:
    void Add(double first, double last) { ranges.push_back({first, last}); }
    bool Meets(double a, double b)
    {
        const uint64_t n = ranges.size();
        if (at > 0 && at <= n && ranges[at - 1].second >= a)
            at = 0;
        while (at < n && ranges[at].second < a)
            ++at;
        // The ranges do not overlap: only the first one ending at or after a
        // can start before b.
        return at < n && ranges[at].first <= b && a <= b;
    }
    // After Meets answered false: windows [a', b'] at or after the one asked,
    // with a' <= b' below this, meet nothing either, and leave the walk where
    // it is.
    double ClearBelow() const
    {
        if (at >= ranges.size())
            return std::numeric_limits<double>::infinity();
        return std::min(ranges[at].first, ranges[at].second);
    }

private:
    std::vector<std::pair<double, double>> ranges;
    uint64_t at = 0;
};

// Window means of a series from prefix sums, with the same results as
// VWindowMeans; a series without non-finite values (the usual case) keeps no
// count of them.
class VPrefixMeans
{
public:
    static constexpr uint64_t NoValue = UINT64_MAX; // VParameter::NoFrame
    explicit VPrefixMeans(const std::vector<float>& series) : values(series)
    {
        const size_t n = values.size();
        bool finite = true;
        for (size_t s = 0; s < n && finite; s += 1024)
        {
            const size_t e = std::min(n, s + 1024);
            for (size_t i = s; i < e; ++i)
                finite &= std::fabs(values[i]) <= std::numeric_limits<float>::max();
        }
        sums.resize(n + 1);
        sums[0] = 0;
        if (finite)
            for (size_t i = 0; i < n; ++i)
                sums[i + 1] = sums[i] + static_cast<double>(values[i]);
        else
        {
            nonFinite.assign(n + 1, 0);
            for (size_t i = 0; i < n; ++i)
            {
                const double v = values[i];
                const bool ok = std::isfinite(v);
                sums[i + 1] = sums[i] + (ok ? v : 0.0);
                nonFinite[i + 1] = nonFinite[i] + (ok ? 0 : 1);
            }
        }
        // A NaN counts as not 0, as in the parameter's own span.
        for (size_t i = 0; i < n && first == NoValue; ++i)
            if (values[i] != 0)
                first = i;
        for (size_t i = n; first != NoValue && i-- > 0;)
            if (values[i] != 0)
            {
                last = i;
                break;
            }
    }
    double Mean(uint64_t a, uint64_t b) const
    {
        const uint64_t n = values.size();
        if (a >= b || a >= n || b >= n || first == NoValue || a < first || b > last)
            return 0;
        return SpanMean(a, b);
    }
    // Mean of a window known to lie within the non-zero span (a < b).
    double SpanMean(uint64_t a, uint64_t b) const
    {
        if (!nonFinite.empty() && nonFinite[b + 1] != nonFinite[a])
            return DirectMean(a, b);
        return PrefixMean(a, b);
    }
    // SpanMean of a series whose values are all finite.
    double PrefixMean(uint64_t a, uint64_t b) const
    {
        return (sums[b + 1] - sums[a]) / static_cast<double>(b - a + 1);
    }
    bool AllFinite() const { return nonFinite.empty(); }
    uint64_t GetFirstNonZero() const { return first; }
    uint64_t GetLastNonZero() const { return last; }

private:
    double DirectMean(uint64_t a, uint64_t b) const
    {
        double sum = 0;
        for (uint64_t i = a; i <= b; ++i)
            sum += values[i];
        return sum / static_cast<double>(b - a + 1);
    }

    const std::vector<float>& values;
    std::vector<double> sums;        // sums[i]: finite values of frames before i
    std::vector<uint32_t> nonFinite; // empty when every value is finite
    uint64_t first = NoValue;
    uint64_t last = NoValue;
};
