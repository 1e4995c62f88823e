// A function of one variable made of straight pieces, each valid on its own
// interval.
//
// Pieces are kept in order of position. Lookups come in long runs of
// neighbouring arguments, so the function remembers the piece of the last
// lookup and tries it first; adding a piece forgets it.
//
// The lookup of x finds the remembered piece when x lies inside it, otherwise
// the first piece whose end is above x (or equals x with the end closed). On
// pieces that meet end to end that is the piece holding x; an argument in a
// gap (or below the first piece) finds the next piece to its right, where
// Contains is true but Value is 0 because the piece does not hold x.
//
// Not thread-safe even for lookups: the remembered piece changes.
#pragma once

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/points.h"

#include <cstddef>
#include <deque>
#include <vector>

class VPiecewiseFunction
{
public:
    struct Piece
    {
        double start;
        bool startClosed;
        double end;
        bool endClosed;
        VLine line;

        bool Holds(double x) const;
    };

    // Through points in increasing x: one closed piece between each pair of
    // neighbours, on the line through them. Unless bounded, the outer pieces
    // extend their lines to minus and plus the largest double. A single point
    // gives the horizontal line through it on the whole axis. No points:
    // std::runtime_error "Not enough data points.".
    explicit VPiecewiseFunction(const std::deque<point_t>& points, bool bounded = false);
    explicit VPiecewiseFunction(const std::vector<point_t>& points, bool bounded = false);

    // Adds one piece at its place in the order.
    void Add(const VInterval& interval, const VLine& line);
    void Add(const Piece& piece);

    // The lookup of x finds a piece.
    bool Contains(double x) const;
    // The line's y at x when the piece found holds x, else 0.
    double Value(double x) const;
    // The slope of the line of the piece found; 0 when none is found.
    double GetSlope(double x) const;

    const std::vector<Piece>& GetPieces() const { return pieces; }

    // Order of pieces: by start, then by end. For pieces that do not overlap
    // this puts a piece before every piece that starts at or after its end.
    static bool Before(const Piece& a, const Piece& b);

private:
    template <class Points> void Build(const Points& points, bool bounded, int line);
    const Piece* Lookup(double x) const;

    std::vector<Piece> pieces;
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    mutable std::size_t remembered = none;
};
