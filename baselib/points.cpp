/*
 * Compares points, by absolute coordinate difference or by IsEqual on both x and y.
 */
#include "baselib/points.h"

#include "baselib/geometry.h"

#include <cmath>

double CoordDistance(const VPoint& a, const VPoint& b)
{
    return std::fabs(a.coordinate - b.coordinate);
}

bool PointsDiffer(const point_t& a, const point_t& b)
{
    return !(IsEqual(a.x, b.x) && IsEqual(a.y, b.y));
}
