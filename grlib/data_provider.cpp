#include "grlib/data_provider.h"

#include <algorithm>
#include <stdexcept>
#include <string>

void VDataProvider::SelectRange(uint64_t first, uint64_t last)
{
    selection.clear();
    if (first > last)
        return;
    if (last - first < selection.max_size())
        selection.reserve(last - first + 1);
    for (uint64_t i = first;; ++i)
    {
        selection.push_back(i);
        if (i == last) // last may be the largest index: no i <= last loop
            break;
    }
}

std::vector<uint64_t> VDataProvider::GetVisibleRange(double, double, double, double) const
{
    const uint64_t n = GetCount();
    if (n == 0)
        return {};
    return {0, n - 1};
}

void ThrowProviderIndex(const char* className, uint64_t index, uint64_t count)
{
    throw std::out_of_range(std::string(className) + ": index " + std::to_string(index) +
                            " out of range (count " + std::to_string(count) + ")");
}

namespace
{
// The two searches: the last point whose X is below x (before) or the first
// whose X is above it (after); NO_INDEX when empty, 0 at or below the first
// X, count - 1 at or above the last.
uint64_t OrderedBisect(const VDataProvider& provider, double x, bool after)
{
    const uint64_t n = provider.GetCount();
    if (n == 0)
        return VDataProvider::NO_INDEX;
    if (x <= provider.GetX(0))
        return 0;
    if (x >= provider.GetX(n - 1))
        return n - 1;
    // The interval shrinks at every step, so NaN coordinates end it too.
    uint64_t lo = 0, hi = n - 1;
    while (hi != lo && hi - lo != 1)
    {
        const uint64_t mid = lo + (hi - lo) / 2;
        const double xm = provider.GetX(mid);
        if (after ? x >= xm : !(x <= xm))
            lo = mid;
        else
            hi = mid;
    }
    return after ? hi : lo;
}
} // namespace

uint64_t OrderedFindBefore(const VDataProvider& provider, double x)
{
    return OrderedBisect(provider, x, false);
}

uint64_t OrderedFindAfter(const VDataProvider& provider, double x)
{
    return OrderedBisect(provider, x, true);
}

double OrderedValueAt(const VDataProvider& provider, double x)
{
    if (provider.GetCount() == 0)
        return VDataProvider::NO_VALUE;
    const uint64_t a = OrderedFindBefore(provider, x);
    const uint64_t b = OrderedFindAfter(provider, x);
    // A point with an extent holds its value over the extent ("!= 0" is also
    // true for NaN).
    const double sizeA = provider.GetSizeX(a);
    if (sizeA != 0.0 || a == b)
        return provider.GetY(a);
    // The searches step over a point whose X equals x: the chord of its
    // neighbours would pass it by, so an exact hit answers the point itself.
    if (b > a + 1 && provider.GetX(a + 1) == x)
        return provider.GetY(a + 1);
    const double xa = provider.GetX(a), ya = provider.GetY(a);
    const double xb = provider.GetX(b), yb = provider.GetY(b);
    const double A = ya - yb;
    if (A == 0.0)
        return ya;
    return -(A * x + xa * yb - ya * xb) / (xb - xa);
}

std::vector<uint64_t> OrderedVisibleRange(const VDataProvider& provider,
                                          const VOptionalRange& rangeX, double left,
                                          double right)
{
    const uint64_t n = provider.GetCount();
    if (n == 0)
        return {};
    const uint64_t first = OrderedFindBefore(provider, std::max(left, rangeX.min));
    const uint64_t last = OrderedFindAfter(provider, std::min(right, rangeX.max));
    if (first < n && last < n)
        return {first, last};
    return {};
}

double VXOrderedDataProvider::GetMinX() const
{
    const uint64_t n = GetCount();
    if (n == 0)
        return 0.0;
    return std::min(GetX(0), GetX(n - 1));
}

double VXOrderedDataProvider::GetMaxX() const
{
    const uint64_t n = GetCount();
    if (n == 0)
        return 0.0;
    return std::max(GetX(0), GetX(n - 1));
}

std::vector<uint64_t> VXOrderedDataProvider::GetVisibleRange(double left, double, double right,
                                                             double) const
{
    return OrderedVisibleRange(*this, range_x, left, right);
}
