// The curve search over a curvature series: points (coordinate, curvature)
// go in, and each curve found comes out with its first and last coordinate,
// its length |last - first| and the mean curvature of its points that are
// not flagged corrupt.
//
// The search itself is a processor of its own; what uses it builds one
// through MakeFindCurve with the search's one parameter. Until a search is
// registered, MakeFindCurve answers null and the users report that they
// could not run. Tests register a scripted search.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"

#include <functional>
#include <memory>

struct VFoundCurve
{
    double first = 0;
    double last = 0;
    double length = 0;
    // Mean of the curve's points not flagged corrupt.
    double mean = 0;
};

using VFindCurveProcessor = VDataProcessor<VPoint, VFoundCurve>;
using VFindCurveFactory = std::function<std::unique_ptr<VFindCurveProcessor>(double parameter)>;

// Installs the search (an empty factory removes it); process-wide, meant to
// be set once at start-up.
void RegisterFindCurve(VFindCurveFactory factory);
// A new search built with the parameter, or null when none is registered.
std::unique_ptr<VFindCurveProcessor> MakeFindCurve(double parameter);
