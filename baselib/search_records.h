// Records of the search processors: runs of points that met a condition,
// local extrema, and half-waves between two extrema. The processors hand
// them on as shared pointers.
#pragma once

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/points.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// A run of consecutive points that satisfied a condition, with an optional
// second channel collected alongside.
class VExcess
{
public:
    VExcess(const std::deque<VPoint>& points, const std::deque<VPoint>& paired);
    VExcess(std::deque<VPoint>&& points, std::deque<VPoint>&& paired);
    // Takes the points over: the source queue is left empty.
    explicit VExcess(std::deque<VPoint>& points);

    const std::deque<VPoint>& GetPoints() const { return points; }
    const std::deque<VPoint>& GetPaired() const { return paired; }

    // "First" and "last" are in arrival order; the run must not be empty.
    double GetFrontCoord() const;
    double GetBackCoord() const;
    double GetLength() const;
    double GetMiddleCoord() const;
    // Nearest the middle coordinate; of equally near points the earliest.
    const VPoint& GetMiddlePoint() const;
    VInterval GetCoordRange() const;
    // Of equal values the earliest point.
    double GetMaxValue() const;
    double GetMaxValueCoord() const;
    double GetMinValue() const;
    double GetMaxAbsValue() const;
    // Over the points whose corrupt flag is clear: NaN when there is none.
    double GetMeanValue() const;
    // Population deviation over the points whose corrupt flag is clear; 0 for
    // fewer than two of them.
    double GetStdDev() const;
    bool HasCorrupt() const;
    // No corrupt or sideway point (true for an empty run).
    bool AllValid() const;
    // Appends the other run's points when its coordinates rise, else puts
    // them before the first point, in their order. Paired points stay.
    void Merge(const VExcess& other);

private:
    const VPoint& MaxPoint() const;

    std::deque<VPoint> points;
    std::deque<VPoint> paired;
};

// Points held once and shared by the records cut from them. The extremum
// search keeps appending to its block while extrema already share the points
// before: it reserves the block up front and never grows it past its
// capacity, so the points never move.
struct VPointBlock
{
    VPointBlock() = default;
    explicit VPointBlock(std::vector<VPoint> points) : points(std::move(points)) {}
    template <class Points>
    explicit VPointBlock(const Points& source) : points(source.begin(), source.end())
    {
    }

    std::vector<VPoint> points;
};
using VPointBlockPtr = boost::shared_ptr<const VPointBlock>;

// Consecutive points of a block, read only.
class VPointSpan
{
public:
    VPointSpan() = default;
    VPointSpan(const VPoint* first, const VPoint* last) : first(first), last(last) {}
    explicit VPointSpan(const VPointBlock& block)
        : VPointSpan(block.points.data(), block.points.data() + block.points.size())
    {
    }
    const VPoint* begin() const { return first; }
    const VPoint* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    const VPoint& front() const { return *first; }
    const VPoint& back() const { return *(last - 1); }
    const VPoint& operator[](size_t i) const { return first[i]; }

private:
    const VPoint* first = nullptr;
    const VPoint* last = nullptr;
};

// Whether the coordinates of some points never fall and never rise (both for
// fewer than two points; neither when a coordinate is NaN): the points of any
// coordinate range then lie side by side.
struct VCoordOrder
{
    bool rising = true;
    bool falling = true;

    static VCoordOrder Of(const VPointSpan& points);
};

// A local maximum (+1) or minimum (-1) with the search window around it. The
// window's points are shared with the search and with the waves that end here.
struct VExtremum
{
    VPoint point;
    VPointBlockPtr block;
    VPointSpan window; // within block; contains point
    VCoordOrder order; // of the window
    int32_t kind = 0;
    bool skip = false; // VFindWave ignores an extremum with this set

    VExtremum(const VPoint& point, VPointBlockPtr block, const VPointSpan& window,
              const VCoordOrder& order, int32_t kind)
        : point(point), block(std::move(block)), window(window), order(order), kind(kind)
    {
    }
    // The window copied into a block of its own.
    template <class Points>
    VExtremum(const VPoint& point, const Points& window, int32_t kind)
        : VExtremum(point, boost::make_shared<const VPointBlock>(window), kind)
    {
    }

private:
    VExtremum(const VPoint& point, const VPointBlockPtr& own, int32_t kind)
        : VExtremum(point, own, VPointSpan(*own), VCoordOrder::Of(VPointSpan(*own)), kind)
    {
    }
};

// A half-wave between two extrema, with the source points from 1 m before
// its lower end to 1 m after its upper end. The wave search makes one for
// every pair of extrema that passes, most of which the later stages drop: the
// waves of one extremum share its window and keep only where their points
// lie in it (a copy of their own only when the window's coordinates turn).
class VWave
{
public:
    // Points from the later extremum's window, shared with it.
    VWave(const VExtremum& earlier, const VExtremum& later);
    // Points from the block, shared with it.
    VWave(const VPointBlockPtr& source, const VPoint& start, const VPoint& end);
    VWave(const VPoint& start, const VPoint& end, const std::deque<VPoint>& source);

    const VPoint& GetStart() const { return start; }
    const VPoint& GetEnd() const { return end; }
    const VPointSpan& GetPoints() const { return Points(); }

    double GetLength() const;
    double GetHeight() const;
    double GetMiddleCoord() const;
    // Of the wave's points; throws when it has none.
    const VPoint& GetMiddlePoint() const;
    VInterval GetCoordRange() const;
    // 0 when start and end coordinates are equal.
    double GetSlope() const;
    double GetSlopeOverLines(const VLine& p, const VLine& q) const;
    double GetHeightOverLines(const VLine& p, const VLine& q) const;
    double GetHeightOverLine(const VLine& p) const;
    bool AllValid() const;
    // The wave's ends lie within the coordinate span of its points.
    bool IsBetweenEnds() const;
    // The spread of the values within w / 2 of the middle is below b.
    bool IsFlatNearMiddle(double w, double b) const;
    // Two waves: from start to the point nearest x after it, and from the
    // point nearest x before the end to the end. Throws when the wave has no
    // points.
    std::pair<VWave, VWave> SplitAtEnds(double x) const;

private:
    // Keeps the span the points will be taken from: most waves are dropped
    // unread.
    void TakePoints(const VPointBlockPtr& source, const VPointSpan& within,
                    const VCoordOrder& order);
    // The points of the source within 1 m of the ends, taken on first use.
    const VPointSpan& Points() const;
    const VPoint& Nearest(double coordinate) const;

    VPoint start;
    VPoint end;
    // Until the first use, the source and its span; then the wave's own
    // points. A wave is read on one thread at a time.
    mutable VPointBlockPtr block;
    mutable VPointSpan points;
    mutable VCoordOrder order; // of points
    mutable bool taken = false;
};
