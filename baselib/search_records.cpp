/*
 * Computes the figures of point runs and half-waves: lengths, heights, slopes, extremes and the
 * point nearest a coordinate. A VExcess owns its points and works out each figure on request. A
 * VWave holds copies of its two end points and a span in a shared block. Points cuts that span to
 * the wave's range on first use, and methods that look at the points inside go through it, while
 * those that need only the ends leave the span uncut.
 */
#include "baselib/search_records.h"

#include "baselib/exception.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace
{
// Of equally near points the earliest.
template <class Points> const VPoint& NearestIn(const Points& points, double coordinate)
{
    // The result refers into points, so an empty set has nothing to return, and the reference
    // lives no longer than the points do.
    if (points.empty())
        ThrowItemNotFound(__FILE__, __LINE__);
    const VPoint* best = &points.front();
    for (const auto& p : points)
        if (std::fabs(p.coordinate - coordinate) < std::fabs(best->coordinate - coordinate))
            best = &p;
    return *best;
}

template <class Points> bool NoneFlagged(const Points& points)
{
    return std::all_of(points.begin(), points.end(), [](const VPoint& p) { return p.IsValid(); });
}

} // namespace

VExcess::VExcess(const std::deque<VPoint>& points, const std::deque<VPoint>& paired)
    : points(points), paired(paired)
{
}

VExcess::VExcess(std::deque<VPoint>&& points, std::deque<VPoint>&& paired)
    : points(std::move(points)), paired(std::move(paired))
{
}

// The member is still empty here, so the swap takes the whole queue without copying a point;
// paired stays empty.
VExcess::VExcess(std::deque<VPoint>& source)
{
    points.swap(source);
    source.clear();
}

double VExcess::GetFrontCoord() const
{
    return points.front().coordinate;
}

double VExcess::GetBackCoord() const
{
    return points.back().coordinate;
}

double VExcess::GetLength() const
{
    return std::fabs(GetBackCoord() - GetFrontCoord());
}

double VExcess::GetMiddleCoord() const
{
    return (GetFrontCoord() + GetBackCoord()) / 2;
}

const VPoint& VExcess::GetMiddlePoint() const
{
    return NearestIn(points, GetMiddleCoord());
}

// A run may arrive with falling coordinates, so the ends are put in order: 12 down to 7 gives the
// range 7 to 12.
VInterval VExcess::GetCoordRange() const
{
    return VInterval(std::min(GetFrontCoord(), GetBackCoord()),
                     std::max(GetFrontCoord(), GetBackCoord()));
}

// Corrupt points compete here and in GetMinValue, unlike in GetMeanValue and GetStdDev. The search
// starts from the first point, so the run must not be empty.
const VPoint& VExcess::MaxPoint() const
{
    const VPoint* best = &points.front();
    for (const auto& p : points)
        if (p.value > best->value)
            best = &p;
    return *best;
}

double VExcess::GetMaxValue() const
{
    return MaxPoint().value;
}

double VExcess::GetMaxValueCoord() const
{
    return MaxPoint().coordinate;
}

double VExcess::GetMinValue() const
{
    const VPoint* best = &points.front();
    for (const auto& p : points)
        if (p.value < best->value)
            best = &p;
    return best->value;
}

double VExcess::GetMaxAbsValue() const
{
    return std::max(std::fabs(GetMaxValue()), std::fabs(GetMinValue()));
}

double VExcess::GetMeanValue() const
{
    double sum = 0, n = 0;
    for (const auto& p : points)
        if (!p.corrupt)
        {
            sum += p.value;
            n += 1;
        }
    return sum / n; // NaN for an all-corrupt run
}

// Two passes, the mean first. Values 1 and 3 give mean 2 and squares 2, and the result is 1
// because the divisor is n, not n - 1.
double VExcess::GetStdDev() const
{
    double sum = 0, n = 0;
    for (const auto& p : points)
        if (!p.corrupt)
        {
            sum += p.value;
            n += 1;
        }
    if (n < 2)
        return 0;
    double mean = sum / n, squares = 0;
    for (const auto& p : points)
        if (!p.corrupt)
            squares += (p.value - mean) * (p.value - mean);
    return std::sqrt(squares / n);
}

bool VExcess::HasCorrupt() const
{
    return std::any_of(points.begin(), points.end(), [](const VPoint& p) { return p.corrupt; });
}

bool VExcess::AllValid() const
{
    return NoneFlagged(points);
}

void VExcess::Merge(const VExcess& other)
{
    if (other.points.empty())
        return;
    // The direction is read from the other run's ends. Merging 8, 7, 6 into 5, 4, 3 gives 8, 7, 6,
    // 5, 4, 3. A run of one point has equal ends and goes to the front.
    if (other.GetBackCoord() > other.GetFrontCoord())
        points.insert(points.end(), other.points.begin(), other.points.end());
    else
        points.insert(points.begin(), other.points.begin(), other.points.end());
}

// Equal neighbours break neither order, so points that all share one coordinate count as both
// rising and falling.
VCoordOrder VCoordOrder::Of(const VPointSpan& points)
{
    VCoordOrder order;
    for (size_t i = 1; i < points.size(); ++i)
    {
        // NaN coordinates make both false.
        order.rising = order.rising && points[i - 1].coordinate <= points[i].coordinate;
        order.falling = order.falling && points[i - 1].coordinate >= points[i].coordinate;
    }
    return order;
}

// The later window looks back towards the earlier extremum but may not reach it; IsBetweenEnds
// tells whether it does. Sharing the window costs no copy of its points.
VWave::VWave(const VExtremum& earlier, const VExtremum& later)
    : start(earlier.point), end(later.point)
{
    TakePoints(later.block, later.window, later.order);
}

VWave::VWave(const VPoint& start, const VPoint& end, const std::deque<VPoint>& source)
    : VWave(boost::make_shared<const VPointBlock>(source), start, end)
{
}

VWave::VWave(const VPointBlockPtr& source, const VPoint& start, const VPoint& end)
    : start(start), end(end)
{
    // The source arrives with no known order, so it is scanned once here; the extremum search
    // supplies the order of its windows itself.
    const VPointSpan whole(*source);
    TakePoints(source, whole, VCoordOrder::Of(whole));
}

// The span must lie in source: the wave's hold on the block is what keeps the span's pointers
// valid.
void VWave::TakePoints(const VPointBlockPtr& source, const VPointSpan& within,
                       const VCoordOrder& withinOrder)
{
    block = source;
    points = within;
    order = withinOrder;
    taken = false;
}

// The margin of 1 is inclusive on both sides: a wave from 100 to 120 takes the points from 99 to
// 121, in whichever direction it runs. The reference is to the wave's own member and follows later
// changes to it.
const VPointSpan& VWave::Points() const
{
    if (taken)
        return points;
    taken = true;
    const double lo = std::min(start.coordinate, end.coordinate) - 1;
    const double hi = std::max(start.coordinate, end.coordinate) + 1;
    const auto inside = [lo, hi](const VPoint& p) { return lo <= p.coordinate && p.coordinate <= hi; };
    if (order.rising || order.falling)
    {
        // The points inside lie side by side: the first of them and the
        // first past them.
        const VPoint* first = points.begin();
        const VPoint* last = points.end();
        // Two binary searches find the cut, the second starting where the first ended. The block
        // is kept, and the order still holds because part of an ordered span is ordered.
        if (order.rising)
        {
            first = std::partition_point(first, last, [lo](const VPoint& p) { return p.coordinate < lo; });
            last = std::partition_point(first, last, [hi](const VPoint& p) { return p.coordinate <= hi; });
        }
        else
        {
            first = std::partition_point(first, last, [hi](const VPoint& p) { return p.coordinate > hi; });
            last = std::partition_point(first, last, [lo](const VPoint& p) { return p.coordinate >= lo; });
        }
        points = VPointSpan(first, last);
        return points;
    }
    // When coordinates turn, the points inside may be scattered over the span, so they are
    // gathered into a block of their own.
    std::vector<VPoint> own;
    own.reserve(static_cast<size_t>(std::count_if(points.begin(), points.end(), inside)));
    std::copy_if(points.begin(), points.end(), std::back_inserter(own), inside);
    // The old span points into the old block, so the copying has to be finished before this
    // assignment, which may release that block.
    block = boost::make_shared<const VPointBlock>(std::move(own));
    points = VPointSpan(*block);
    // The gathered points can be ordered even where the source was not, and SplitAtEnds passes
    // this order on to its halves.
    order = VCoordOrder::Of(points);
    return points;
}

double VWave::GetLength() const
{
    return std::fabs(end.coordinate - start.coordinate);
}

double VWave::GetHeight() const
{
    return std::fabs(start.value - end.value);
}

double VWave::GetMiddleCoord() const
{
    return (start.coordinate + end.coordinate) / 2;
}

const VPoint& VWave::GetMiddlePoint() const
{
    return NearestIn(Points(), GetMiddleCoord());
}

VInterval VWave::GetCoordRange() const
{
    return VInterval(std::min(start.coordinate, end.coordinate),
                     std::max(start.coordinate, end.coordinate));
}

double VWave::GetSlope() const
{
    if (end.coordinate == start.coordinate)
        return 0;
    return (end.value - start.value) / (end.coordinate - start.coordinate);
}

// Here p is subtracted at the end and q at the start; GetHeightOverLines pairs them the other way
// round.
double VWave::GetSlopeOverLines(const VLine& p, const VLine& q) const
{
    if (end.coordinate == start.coordinate)
        return 0;
    return ((end.value - p.GetY(end.coordinate)) - (start.value - q.GetY(start.coordinate))) /
           (end.coordinate - start.coordinate);
}

double VWave::GetHeightOverLines(const VLine& p, const VLine& q) const
{
    return std::fabs((start.value - p.GetY(start.coordinate)) -
                     (end.value - q.GetY(end.coordinate)));
}

// Any rise of the line itself drops out: values 1 and 6 over a line going from 0 to 2 give |1 - 4|
// = 3.
double VWave::GetHeightOverLine(const VLine& p) const
{
    return GetHeightOverLines(p, p);
}

// The points in the margin count too, so a flagged point just outside the ends also makes this
// false.
bool VWave::AllValid() const
{
    return NoneFlagged(Points());
}

// Compares with the first and last points held. A wave from 100 to 120 whose points begin at 110
// gives false, since its start is not covered.
bool VWave::IsBetweenEnds() const
{
    const VPointSpan& span = Points();
    if (span.empty())
        return false;
    double lo = std::min(span.front().coordinate, span.back().coordinate);
    double hi = std::max(span.front().coordinate, span.back().coordinate);
    double a = std::min(start.coordinate, end.coordinate);
    double b = std::max(start.coordinate, end.coordinate);
    return lo <= a && a <= hi && lo <= b && b <= hi;
}

bool VWave::IsFlatNearMiddle(double w, double b) const
{
    const VPointSpan& span = Points();
    if (span.empty())
        return false;
    double middle = GetMiddleCoord();
    // The infinities stay crossed when no point falls in the band; the spread is then 0 and any
    // positive b passes. With the middle at 110 and w = 4, the band is 108 to 112.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& p : span)
        if (std::fabs(p.coordinate - middle) <= w / 2)
        {
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
        }
    double spread = lo <= hi ? hi - lo : 0;
    return b > spread;
}

const VPoint& VWave::Nearest(double coordinate) const
{
    return NearestIn(Points(), coordinate);
}

// s turns x into a step along the wave. For 100 to 120 and x = 5 the cuts fall nearest 105 and
// 115; for 120 to 100 the first half ends near 115 and the second starts near 105.
std::pair<VWave, VWave> VWave::SplitAtEnds(double x) const
{
    double s = end.coordinate >= start.coordinate ? 1 : -1;
    VWave first(*this);
    first.end = Nearest(start.coordinate + s * x);
    // Nearest has already cut this wave's points, so block, span and order belong together here.
    // The half gets its own range cut from them on first use.
    first.TakePoints(block, Points(), order);
    VWave second(*this);
    second.start = Nearest(end.coordinate - s * x);
    second.TakePoints(block, Points(), order);
    return {first, second};
}
