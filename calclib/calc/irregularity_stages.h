// Building blocks of the irregularity computations that run in stages rather
// than as one loop asking every helper about every frame: the ride's frames
// are cut into stretches over which the base, the masks and the speed stay
// the same, and each stretch is a tight walk of the window ends.
//
// The stretches rely on coordinates that never go back (IsInOrder); a ride
// whose coordinates do (or hold a NaN) is computed frame by frame instead,
// with the same results.
#pragma once

#include "calclib/calc/series_walks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>


// Whether a list's records [base, end) follow each other along the way
// without overlapping: its cursors then answer each coordinate alike
// whatever they were asked before, so a stretch may skip asking them.
template <class List> bool RecordsInOrder(const List& list)
{
    double end = -std::numeric_limits<double>::infinity();
    for (const auto& r : list)
    {
        if (!(end <= r.base && r.base <= r.end))
            return false;
        end = r.end;
    }
    return true;
}

// The last frame whose coordinate is at most c, -1 before the first and after
// the last frame; walked forward along rising queries, searched when a query
// goes back. Its position is open, so a stretch can walk it directly.
class VFrameWalk
{
public:
    explicit VFrameWalk(const std::vector<double>& coords) : c(coords) {}
    int64_t Find(double x) { return FrameAtOrBefore(c, x, at); }
    // Find along coordinates that never go back, for a query that may lie
    // far ahead of the last one: the walk leaps by doubling steps.
    int64_t FindAhead(double x)
    {
        const uint64_t n = c.size();
        if (n == 0 || !(x >= c[0]) || x > c[n - 1])
            return -1;
        return static_cast<int64_t>(Within(x));
    }
    // FindAhead for x known to lie within the coordinates.
    uint64_t Within(double x)
    {
        const uint64_t n = c.size();
        if (c[at] > x)
            at = 0;
        uint64_t step = 1;
        while (at + step < n && c[at + step] <= x)
        {
            at += step;
            step *= 2;
        }
        // c[at] <= x, and c[at + step] > x unless past the end.
        const auto end = c.begin() + static_cast<int64_t>(std::min(n, at + step));
        at = static_cast<uint64_t>(std::upper_bound(c.begin() + static_cast<int64_t>(at), end, x) -
                                   c.begin()) - 1;
        return at;
    }
    // Find for x within the coordinates and at or after the last query.
    uint64_t Walk(double x)
    {
        const uint64_t n = c.size();
        while (at + 1 < n && c[at + 1] <= x)
            ++at;
        return at;
    }

private:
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
// VWindowMeans. A series without non-finite values (the usual case) keeps no
// count of them and sums itself only as far as the windows reach, so that a
// pass over the frames can carry the sums along (Carry) instead of waiting
// for them up front.
class VPrefixMeans
{
public:
    static constexpr uint64_t NoValue = UINT64_MAX; // VParameter::NoFrame
    explicit VPrefixMeans(const std::vector<float>& series)
        : values(series), sums(new double[series.size() + 1])
    {
        const size_t n = values.size();
        bool finite = true;
        for (size_t s = 0; s < n && finite; s += 1024)
        {
            // A quiet comparison without a branch, so that the check runs
            // several values at a time.
            unsigned bad = 0;
            const size_t e = std::min(n, s + 1024);
            for (size_t i = s; i < e; ++i)
                bad |= !__builtin_islessequal(std::fabs(values[i]), std::numeric_limits<float>::max());
            finite = bad == 0;
        }
        sums[0] = 0;
        if (!finite)
        {
            nonFinite.assign(n + 1, 0);
            for (size_t i = 0; i < n; ++i)
            {
                const double v = values[i];
                const bool ok = std::isfinite(v);
                sums[i + 1] = sums[i] + (ok ? v : 0.0);
                nonFinite[i + 1] = nonFinite[i] + (ok ? 0 : 1);
            }
            summed = n;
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
    double Mean(uint64_t a, uint64_t b)
    {
        const uint64_t n = values.size();
        if (a >= b || a >= n || b >= n || first == NoValue || a < first || b > last)
            return 0;
        if (!nonFinite.empty() && nonFinite[b + 1] != nonFinite[a])
            return DirectMean(a, b);
        uint64_t done = summed;
        double sum = sums[summed];
        Carry(b, done, sum);
        summed = done;
        return PrefixMean(a, b);
    }
    bool AllFinite() const { return nonFinite.empty(); }
    uint64_t GetFirstNonZero() const { return first; }
    uint64_t GetLastNonZero() const { return last; }

    // The sums through frame b, carried on from frame 'done' whose running
    // sum is 'sum' (a pass keeps both in registers; SetCarried hands them
    // back).
    void Carry(uint64_t b, uint64_t& done, double& sum)
    {
        while (done <= b)
        {
            sum += static_cast<double>(values[done]);
            sums[++done] = sum;
        }
    }
    uint64_t Summed() const { return summed; }
    double SumOfSummed() const { return sums[summed]; }
    void SetCarried(uint64_t done) { summed = std::max(summed, done); }
    // The mean of a window within the non-zero span (a < b) of a series
    // whose values are all finite, summed through b.
    double PrefixMean(uint64_t a, uint64_t b) const
    {
        return (sums[b + 1] - sums[a]) / static_cast<double>(b - a + 1);
    }

private:
    double DirectMean(uint64_t a, uint64_t b) const
    {
        double sum = 0;
        for (uint64_t i = a; i <= b; ++i)
            sum += values[i];
        return sum / static_cast<double>(b - a + 1);
    }

    const std::vector<float>& values;
    std::unique_ptr<double[]> sums; // sums[i]: finite values of frames before i
    uint64_t summed = 0;            // sums[0 ... summed] are set
    std::vector<uint32_t> nonFinite; // empty when every value is finite
    uint64_t first = NoValue;
    uint64_t last = NoValue;
};
