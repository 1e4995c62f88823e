/*
 * Builds a function from straight pieces and evaluates it through one shared search. Both
 * constructors go through Build, which leaves the pieces sorted by Before; Add keeps that order,
 * and the binary search in Lookup depends on it. Lookup also stores the index it found, so
 * Contains, Value and GetSlope change that state although they are const.
 */
#include "baselib/piecewise_function.h"

#include "baselib/exception.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr double largest = std::numeric_limits<double>::max();
}

bool VPiecewiseFunction::Piece::Holds(double x) const
{
    return (x > start || (x == start && startClosed)) && (x < end || (x == end && endClosed));
}

bool VPiecewiseFunction::Before(const Piece& a, const Piece& b)
{
    if (a.start != b.start)
        return a.start < b.start;
    return a.end < b.end;
}

// line is the calling constructor's own line, so the fault for an empty list points there.
template <class Points> void VPiecewiseFunction::Build(const Points& points, bool bounded, int line)
{
    if (points.empty())
        ThrowFault("Not enough data points.", __FILE__, line);
    if (points.size() == 1)
    {
        pieces.push_back({-largest, true, largest, true, VLine(points.front().y)});
        return;
    }
    // Pieces between neighbours meet end to end, so one sort at the end
    // gives the order that adding them one by one would.
    pieces.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i)
        pieces.push_back(
            {points[i - 1].x, true, points[i].x, true, VLine(points[i - 1], points[i])});
    std::sort(pieces.begin(), pieces.end(), Before);
    if (!bounded)
    {
        // Only the limits move and the lines stay, so the outer pieces extrapolate. This has to
        // follow the sort, which puts the outermost pieces at the front and the back.
        pieces.front().start = -largest;
        pieces.back().end = largest;
    }
}

VPiecewiseFunction::VPiecewiseFunction(const std::deque<point_t>& points, bool bounded)
{
    Build(points, bounded, __LINE__);
}

VPiecewiseFunction::VPiecewiseFunction(const std::vector<point_t>& points, bool bounded)
{
    Build(points, bounded, __LINE__);
}

void VPiecewiseFunction::Add(const VInterval& interval, const VLine& line)
{
    Add(Piece{interval.begin, interval.beginClosed, interval.end, interval.endClosed, line});
}

void VPiecewiseFunction::Add(const Piece& piece)
{
    // The insertion shifts the pieces after it, so a remembered index could name another piece and
    // is dropped.
    pieces.insert(std::upper_bound(pieces.begin(), pieces.end(), piece, Before), piece);
    remembered = none;
}

const VPiecewiseFunction::Piece* VPiecewiseFunction::Lookup(double x) const
{
    if (remembered != none && pieces[remembered].Holds(x))
        return &pieces[remembered];
    // The search needs the ends in ascending order too, which holds for pieces that do not
    // overlap. With [0, 10] and [20, 30], x = 15 skips the first and finds the second.
    auto found = std::partition_point(pieces.begin(), pieces.end(),
                                      [x](const Piece& p)
                                      { return !(p.end > x || (p.end == x && p.endClosed)); });
    if (found == pieces.end())
    {
        remembered = none;
        return nullptr;
    }
    remembered = static_cast<std::size_t>(found - pieces.begin());
    return &*found;
}

bool VPiecewiseFunction::Contains(double x) const
{
    return Lookup(x) != nullptr;
}

double VPiecewiseFunction::Value(double x) const
{
    const Piece* piece = Lookup(x);
    // The piece found may lie wholly to the right of x, so its line is used only after Holds
    // agrees.
    return piece && piece->Holds(x) ? piece->line.GetY(x) : 0.0;
}

double VPiecewiseFunction::GetSlope(double x) const
{
    // There is no Holds test here: in a gap the slope is that of the next piece.
    const Piece* piece = Lookup(x);
    return piece ? piece->line.GetSlope() : 0.0;
}
