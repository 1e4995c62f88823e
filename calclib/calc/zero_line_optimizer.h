// Fitting a zero line to a measured profile.
//
// A zero line is a node sequence: node 0 and the last node are the ends of
// the line, the inner nodes come in pairs (1, 2), (3, 4), ... of equal value
// (a circular part, or a straight insert at 0), and the elements between the
// pairs are transitions. The optimiser moves the node coordinates and the
// pair values by a pattern search (baselib/optimization.h) so that the line
// follows the profile while keeping a plausible shape: the objective is a
// weighted root-mean-square fit error plus penalties for short elements,
// slopes out of range, long transitions on small curves and, when reference
// nodes are given, the distance from them.
//
// Parameters of n nodes: the n coordinates, then the value of node j for
// j = 1, 3, 5, ... while j + 2 < n (written to nodes j and j + 1). The end
// values, and with an odd count the value of the node before the last, are
// not parameters.
//
// Every objective value computed is remembered by its parameter vector, so
// that the restores and repeated points of the search cost a lookup.
//
// A profile that cannot be fitted (fewer than 2 points, non-finite or
// decreasing coordinates, all at one coordinate, or so dense that the 50 m
// extension at an end would need more than 100000 points) is refused with a
// line in the log at level 2: the nodes stay as given and the value stays
// the largest double.
//
// One optimiser belongs to one thread; optimisers share nothing.
#pragma once

#include "baselib/geometry.h"
#include "baselib/interval.h"
#include "baselib/points.h"

#include <cstddef>
#include <map>
#include <vector>

using VNodeSequence = std::vector<point_t>;

// The node line extended beyond its end nodes by flat pieces that keep the
// end values, read at ascending coordinates. The piece used at x is the
// first whose closed end is not below x, so a node's coordinate belongs to
// the element that ends there.
class VFlatEndedLine
{
public:
    // The nodes need at least one point.
    explicit VFlatEndedLine(const VNodeSequence& nodes);
    // The line of the piece at x; x must not fall below the previous call's.
    const VLine& At(double x);
    // That piece has a non-zero slope.
    bool IsSloped() const { return pieces[current].sloped; }

private:
    struct Piece
    {
        double end;
        VLine line;
        bool sloped;
    };
    std::vector<Piece> pieces;
    size_t current = 0;
};

// The admissible box of the search. Both default to the whole line.
struct VZeroLineBounds
{
    VInterval coordinates{-VInterval::Unbounded, VInterval::Unbounded};
    VInterval values{-VInterval::Unbounded, VInterval::Unbounded};
};

// The settings of the objective.
struct VZeroLineFitSettings
{
    VNodeSequence referenceNodes;
    double minTransitionLength = 10;
    double minCircularLength = 10;
    double minSlope = 0.005;
    double maxSlope = 50;
    // Weight of the residuals that fall on a sloped piece of the line.
    double transitionWeight = 1;

    VZeroLineFitSettings() = default;
    // Lengths 10 and 10, slopes 0.005 and 50.
    VZeroLineFitSettings(const VNodeSequence& referenceNodes, double transitionWeight);
    // No reference nodes.
    VZeroLineFitSettings(double minTransitionLength, double minCircularLength, double minSlope,
                         double maxSlope, double transitionWeight);
};

// The objective in its parts; the objective is their sum.
struct VZeroLineObjectiveTerms
{
    double fit = 0;             // 0.125 times the fit error
    double shortElements = 0;   // elements shorter than their minimum
    double slopes = 0;          // transitions too steep or too flat
    double longTransitions = 0; // transitions much longer than a small circular part
    double displacement = 0;    // distance from the reference nodes

    double Sum() const { return fit + shortElements + slopes + longTransitions + displacement; }
};

class VZeroLineOptimizer
{
public:
    // Copies its inputs, extends the profile by zeros over 50 m at each end,
    // computes the slope weights and evaluates the given nodes.
    VZeroLineOptimizer(const VNodeSequence& data, const VNodeSequence& nodes,
                       const VZeroLineBounds& bounds, const VZeroLineFitSettings& settings,
                       bool keepZero);

    // The pattern search from the current nodes; every caller passes 10, 1.
    void Optimize(double initialStep, double minimalStep);

    const VNodeSequence& GetNodes() const { return nodes; }
    double GetValue() const { return value; }

    // The problem's side of the pattern search.
    std::vector<double> GetParameters() const;
    // Writes p into the nodes and evaluates them, or keeps the current
    // nodes and value when p is infeasible or, under keep-zero, would move
    // an inner node off 0.
    void SetParameters(const std::vector<double>& p);

    // The parts of the objective, open for checking against a reference.
    const VNodeSequence& GetExtendedProfile() const { return data; }
    const std::vector<double>& GetSlopeWeights() const { return slopeWeights; }
    bool IsFeasible() const;
    double ComputeObjective() const { return ComputeObjectiveTerms().Sum(); }
    VZeroLineObjectiveTerms ComputeObjectiveTerms() const;
    double ComputeFitError() const;

    // False when the profile was refused.
    bool IsUsable() const { return usable; }
    size_t GetEvaluations() const { return evaluations; }
    size_t GetMemoHits() const { return memoHits; }

private:
    bool ExtendProfile();
    void ComputeSlopeWeights();

    VNodeSequence data;
    std::vector<double> slopeWeights;
    VNodeSequence nodes;
    double value;
    bool keepZero;
    std::map<std::vector<double>, double> memo;
    VZeroLineBounds bounds;
    VZeroLineFitSettings settings;

    bool usable = false;
    // Running sums of the extended profile's values, for the mean value over
    // an element in constant time.
    std::vector<double> valueSums;
    size_t evaluations = 0;
    size_t memoHits = 0;
};
