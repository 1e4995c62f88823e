/*
 * Searches a stream of points for runs, constant steps and local extrema, taking one point per Put
 * and queueing results in output. VFindExcess and VConstantFilter hold an open run, which goes out
 * when a point ends it or on Flush. VFindExtremum slides a window over a shared block: Append
 * stores the point, Examine judges at most one centre per call, and the extrema keep pointers into
 * the block. At the end of the data the owner calls Flush, or Finish for the extrema, to get what
 * is still held.
 */
#include "baselib/search.h"

#include "baselib/block_pool.h"
#include "baselib/log.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <iomanip>
#include <utility>

void VFindExcess::Put(const VPoint& p, const VOverstepCondition& condition)
{
    Accept(p, condition);
}

// q is kept only when p was accepted, so paired matches run index for index if the whole run comes
// through this overload.
void VFindExcess::Put(const VPoint& p, const VOverstepCondition& condition, const VPoint& q)
{
    if (Accept(p, condition))
        paired.push_back(q);
}

// The length runs from the first point of the run to p, before p is stored, so a condition can
// also end a run by length. If lengths up to 5 pass, points at 0, 2, 4 and 6 give the run 0 to 4,
// and 6 is dropped.
bool VFindExcess::Accept(const VPoint& p, const VOverstepCondition& condition)
{
    double length = run.empty() ? 0 : std::fabs(p.coordinate - run.front().coordinate);
    if (condition.Check(p.value, length))
    {
        run.push_back(p);
        return true;
    }
    Flush();
    return false;
}

void VFindExcess::Flush()
{
    if (run.empty())
        return;
    // A long run fills many blocks: hand them over rather than copy them.
    output.push_back(boost::make_shared<VExcess>(std::move(run), std::move(paired)));
    // A moved-from deque has unspecified contents; clearing makes both usable for the next run.
    run.clear();
    paired.clear();
}

bool VRangeCondition::Check(double value, double length) const
{
    return valueRange.Contains(value) && lengthRange.Contains(length);
}

void VConstantFilter::Put(const VPoint& p)
{
    if (!active)
    {
        output.push_back(p);
        return;
    }
    // Any difference starts a new step; a NaN always differs.
    if (!run.empty() && !(run.back().value == p.value))
        Flush();
    run.push_back(p);
    double length = std::fabs(run.back().coordinate - run.front().coordinate);
    // The held step goes out before later points pass straight through, so the output stays in
    // order.
    if (length > maxLength)
    {
        VLogMessage(2) << L"Значение параметра не менялось на длине " << std::fixed
                       << std::setprecision(2) << length << L" м";
        Flush();
        active = false;
    }
}

void VConstantFilter::Flush()
{
    if (run.empty())
        return;
    // For points at 0, 4, 8 and 12 the middle is 6; 4 and 8 are equally near, and the strict
    // comparison keeps 4.
    double middle = (run.front().coordinate + run.back().coordinate) / 2;
    const VPoint* best = &run.front();
    for (const auto& p : run)
        if (std::fabs(p.coordinate - middle) < std::fabs(best->coordinate - middle))
            best = &p;
    output.push_back(*best);
    run.clear();
}

VFindExtremum::~VFindExtremum()
{
    if (WindowSize() != 0)
        WriteLogNoThrow(L"VFindExtremum: input buffer is not empty", 1);
    if (!output.empty())
        WriteLogNoThrow(L"VFindExtremum: output buffer is not empty", 1);
}

namespace
{
// Points of a new block at least: a block change copies the window, so
// blocks are several windows long.
constexpr size_t EXTREMUM_BLOCK_POINTS = 1024;
} // namespace

void VFindExtremum::Append(const VPoint& p)
{
    // Extrema hold raw pointers into the block, so it must not reallocate. A full block is left to
    // them and the window is copied to a new one.
    if (!block || block->points.size() == block->points.capacity())
    {
        const size_t kept = WindowSize();
        auto fresh = boost::make_shared<VPointBlock>();
        fresh->points.reserve(std::max(EXTREMUM_BLOCK_POINTS, 4 * (kept + 1)));
        if (kept != 0)
            fresh->points.assign(Window(), Window() + kept);
        // Indices shift with the dropped points: with first at 900, a break at 950 becomes 50, and
        // one at 800 becomes 0.
        riseBreak = riseBreak > first ? riseBreak - first : 0;
        fallBreak = fallBreak > first ? fallBreak - first : 0;
        examinedTo = examinedTo > first ? examinedTo - first : 0;
        block = std::move(fresh);
        first = 0;
    }
    std::vector<VPoint>& points = block->points;
    if (!points.empty())
    {
        // NaN coordinates break both.
        if (!(points.back().coordinate <= p.coordinate))
            riseBreak = points.size();
        if (!(points.back().coordinate >= p.coordinate))
            fallBreak = points.size();
    }
    points.push_back(p);
}

void VFindExtremum::Put(const VPoint& p)
{
    Append(p);
    // With halfWindow 10 and points at 100, 101 and so on, the point at 111 triggers the
    // examination of 100, 112 that of 101, and 121 pushes 100 out of the window.
    if (std::fabs(block->points.back().coordinate - Window()[0].coordinate) > halfWindow)
        Examine();
    while (std::fabs(block->points.back().coordinate - Window()[0].coordinate) > 2 * halfWindow)
        ++first;
}

void VFindExtremum::Finish()
{
    while (WindowSize() != 0)
    {
        if (std::fabs(block->points.back().coordinate - Window()[0].coordinate) > radius)
            Examine();
        ++first;
    }
}

void VFindExtremum::Examine()
{
    const size_t size = WindowSize();
    if (size == 0)
        return;
    const VPoint* window = Window();
    double lo = 0, hi = 0;
    size_t i = 0;
    const bool examined = examinedLowSet && examinedHighSet;
    if (examined)
    {
        lo = examinedLow;
        hi = examinedHigh;
        i = examinedTo > first ? examinedTo - first : 0;
    }
    while (i < size && !(window[i].coordinate < lo || window[i].coordinate > hi))
        ++i;
    // Not stored before the first examination, when lo and hi are only placeholders: points passed
    // over then are looked at again.
    if (examined)
        examinedTo = first + i;
    if (i == size)
        return;

    const VPoint& centre = window[i];
    double c = centre.coordinate;
    // The range widens before the checks below, so a point they turn down is not tried again.
    if (!examinedLowSet || c < examinedLow)
        examinedLow = c;
    if (!examinedHighSet || c > examinedHigh)
        examinedHigh = c;
    examinedLowSet = examinedHighSet = true;

    // Left: back from i while nearer than the radius; a point exactly at the
    // radius is the last one taken.
    size_t leftBegin = i;
    while (leftBegin > 0)
    {
        double d = std::fabs(window[leftBegin - 1].coordinate - c);
        if (d > radius)
            break;
        --leftBegin;
        if (d == radius)
            break;
    }
    // Right: forward from i while nearer than the radius.
    size_t rightEnd = i + 1;
    while (rightEnd < size && std::fabs(window[rightEnd].coordinate - c) < radius)
        ++rightEnd;

    if (i - leftBegin < 2 || rightEnd - (i + 1) < 2)
        return;
    for (size_t j = leftBegin; j < rightEnd; ++j)
        if (window[j].corrupt)
            return;

    double v = centre.value;
    bool leftGe = true, leftGt = true, leftLe = true, leftLt = true;
    for (size_t j = leftBegin; j < i; ++j)
    {
        double x = window[j].value;
        leftGe = leftGe && x >= v;
        leftGt = leftGt && x > v;
        leftLe = leftLe && x <= v;
        leftLt = leftLt && x < v;
    }
    bool rightGe = true, rightGt = true, rightLe = true, rightLt = true;
    for (size_t j = i + 1; j < rightEnd; ++j)
    {
        double x = window[j].value;
        rightGe = rightGe && x >= v;
        rightGt = rightGt && x > v;
        rightLe = rightLe && x <= v;
        rightLt = rightLt && x < v;
    }

    // One side may tie but the other must be strict. In 1 2 5 5 2 1, with two neighbours taken on
    // each side, both fives are maxima; a point with equal values on both sides is neither kind.
    int kind = 0;
    if ((leftGe && rightGt) || (leftGt && rightGe))
        kind = -1;
    else if ((leftLe && rightLt) || (leftLt && rightLe))
        kind = 1;
    if (kind != 0)
    {
        // A break at first itself compares with a point already outside the window, so the window
        // is still ordered.
        const VCoordOrder order{riseBreak <= first, fallBreak <= first};
        output.push_back(boost::allocate_shared<VExtremum>(VBlockPoolAllocator<VExtremum>(),
                                                           centre, block,
                                                           VPointSpan(window, window + size),
                                                           order, kind));
    }
}
