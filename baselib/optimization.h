// A bounded pattern search (Hooke and Jeeves) over a vector of parameters.
//
// The problem is any object with
//   std::vector<double> GetParameters() const;
//   void SetParameters(const std::vector<double>& p); // sets and evaluates
//   double GetValue() const;                          // value of the current point
// SetParameters may refuse a point (outside the problem's box, say): it then
// keeps the current point and value, and the move counts as a failure. Only
// a strictly lower value counts as an improvement, so a problem that wants a
// value to lose every comparison answers +infinity for it (never NaN, which
// would compare false both ways and freeze the search at its start).
//
// Each parameter has its own step. An exploration tries +step and -step on
// each parameter in turn and keeps what improves; a parameter whose moves
// both fail has its step divided by 5 while it is not yet below its minimal
// step. The search ends when every step has fallen below its minimum: with
// 10 and 1 the steps go 10, 2, 0.4.
#pragma once

#include "baselib/exception.h"

#include <cstddef>
#include <vector>

namespace optimization
{
// 2 * current - previous, entry by entry.
inline std::vector<double> MakePatternPoint(const std::vector<double>& previous,
                                            const std::vector<double>& current)
{
    if (previous.size() != current.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    std::vector<double> point(current.size());
    for (size_t i = 0; i < current.size(); ++i)
        point[i] = 2 * current[i] - previous[i];
    return point;
}

// Every step below its minimum (true for two empty lists).
inline bool AreStepsBelowMinimum(const std::vector<double>& steps,
                                 const std::vector<double>& minimalSteps)
{
    if (steps.size() != minimalSteps.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    for (size_t i = 0; i < steps.size(); ++i)
        if (!(steps[i] < minimalSteps[i]))
            return false;
    return true;
}

// One move of parameter index up, else down; true when the value fell. On
// failure the problem is set back to the point it started from.
template <class Problem>
bool ExploreCoordinate(Problem& problem, const std::vector<double>& steps, size_t index)
{
    const double start = problem.GetValue();
    std::vector<double> p = problem.GetParameters();
    const double original = p[index];
    p[index] = original + steps[index];
    problem.SetParameters(p);
    if (problem.GetValue() < start)
        return true;
    p[index] = original - steps[index];
    problem.SetParameters(p);
    if (problem.GetValue() < start)
        return true;
    p[index] = original;
    problem.SetParameters(p);
    return false;
}

// Explores every parameter in order; a parameter that cannot improve has its
// step divided by 5 unless it is already below its minimum.
template <class Problem>
void Explore(Problem& problem, std::vector<double>& steps, const std::vector<double>& minimalSteps)
{
    if (problem.GetParameters().size() != steps.size() || steps.size() != minimalSteps.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    for (size_t i = 0; i < steps.size(); ++i)
        if (!ExploreCoordinate(problem, steps, i) && steps[i] >= minimalSteps[i])
            steps[i] /= 5;
}

// Runs the search to convergence from the problem's current point; the
// problem ends at the best point found.
template <class Problem> void Optimize(Problem& problem, double initialStep, double minimalStep)
{
    std::vector<double> base = problem.GetParameters();
    std::vector<double> steps(base.size(), initialStep);
    const std::vector<double> minimalSteps(base.size(), minimalStep);
    double f = problem.GetValue();
    while (true)
    {
        Explore(problem, steps, minimalSteps);
        if (problem.GetValue() < f)
        {
            std::vector<double> previous = base;
            std::vector<double> current = problem.GetParameters();
            f = problem.GetValue();
            while (true)
            {
                problem.SetParameters(MakePatternPoint(previous, current));
                Explore(problem, steps, minimalSteps);
                if (!(problem.GetValue() < f))
                {
                    problem.SetParameters(current);
                    break;
                }
                previous = current;
                current = problem.GetParameters();
                f = problem.GetValue();
                if (AreStepsBelowMinimum(steps, minimalSteps))
                    break;
            }
            base = current;
        }
        if (AreStepsBelowMinimum(steps, minimalSteps))
            break;
    }
    if (problem.GetParameters() != base)
        problem.SetParameters(base);
}
} // namespace optimization
