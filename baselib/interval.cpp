/*
 * Builds half-open intervals from bare values and gives intervals a partial order.
 */
#include "baselib/interval.h"

#include <algorithm>

VInterval VInterval::Exactly(double x)
{
    return VInterval(x, x + 1, true, false);
}

VInterval VInterval::Between(double a, double b)
{
    // The arguments may come in either order: Between(7, 3) gives [3, 8).
    return VInterval(std::min(a, b), std::max(a, b) + 1, true, false);
}

VInterval VInterval::AtLeast(double v)
{
    return VInterval(v, Unbounded, true, false);
}

std::partial_ordering CompareIntervals(const VInterval& i, const VInterval& j)
{
    // Equality is tested first, because the overlap test below would call [0, 5) and [0, 5)
    // unordered.
    if (i.begin == j.begin && i.beginClosed == j.beginClosed && i.end == j.end &&
        i.endClosed == j.endClosed)
        return std::partial_ordering::equivalent;
    if (!(j.begin < i.end))
        return std::partial_ordering::less;
    if (i.begin < j.end)
        return std::partial_ordering::unordered;
    return std::partial_ordering::greater;
}
