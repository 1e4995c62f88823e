#include "baselib/geometry.h"

#include <cmath>
#include <limits>

bool IsEqual(double a, double b)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    return std::nextafter(a, -inf) <= b && b <= std::nextafter(a, inf);
}
