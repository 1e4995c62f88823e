// Ranges of coordinates or values with open or closed ends, and the integer
// range record of the norm tables.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

// No invariant orders begin and end: an interval whose begin lies above its end
// contains nothing. An unbounded side is written as the largest double.
struct VInterval
{
    double begin = 0;
    bool beginClosed = true;
    double end = 0;
    bool endClosed = true;

    static constexpr double Unbounded = std::numeric_limits<double>::max();

    VInterval() = default;
    VInterval(double begin, double end, bool beginClosed, bool endClosed)
        : begin(begin), beginClosed(beginClosed), end(end), endClosed(endClosed)
    {
    }
    // Both ends closed.
    VInterval(double begin, double end) : begin(begin), end(end) {}

    // [x, x + 1)
    static VInterval Exactly(double x);
    // [min(a, b), max(a, b) + 1)
    static VInterval Between(double a, double b);
    // [v, +largest double)
    static VInterval AtLeast(double v);

    // Plain double comparisons: a NaN lies in no interval. Inline: the
    // detectors and the norm look-ups call these for every candidate.
    bool Contains(double x) const
    {
        const bool aboveBegin = x > begin || (x == begin && beginClosed);
        const bool belowEnd = x < end || (x == end && endClosed);
        return aboveBegin && belowEnd;
    }
    // True when one of the four ends, taken as a number, lies in the other
    // interval; whether that end is closed in its own interval plays no part.
    // So two equal open intervals do not intersect.
    bool Intersects(const VInterval& other) const
    {
        return Contains(other.begin) || Contains(other.end) || other.Contains(begin) ||
               other.Contains(end);
    }
};

// Ordering of disjoint intervals for sorting and searching: equivalent when all
// four parts are equal, less when j starts at or after i's end, unordered when
// they overlap, greater otherwise.
std::partial_ordering CompareIntervals(const VInterval& i, const VInterval& j);

// Integer range of the norm tables; each value comes with a "set" flag.
// Kept in memory only, so fields keep their natural alignment.
struct VOptionalIntRange
{
    int32_t first = -1;
    bool firstSet = false;
    int32_t second = -1;
    bool secondSet = false;

    VOptionalIntRange() = default;
    VOptionalIntRange(int32_t first, int32_t second)
        : first(first), firstSet(true), second(second), secondSet(true)
    {
    }
};

// A minimum and a maximum, each with a present flag. The default covers every
// double: both present, from the lowest to the highest double.
struct VOptionalRange
{
    double min = std::numeric_limits<double>::lowest();
    bool minSet = true;
    double max = std::numeric_limits<double>::max();
    bool maxSet = true;

    VOptionalRange() = default;
    // Both present.
    VOptionalRange(double min, double max) : min(min), max(max) {}
};
