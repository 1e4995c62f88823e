#include "calclib/detection/overstep_order.h"

#include "baselib/exception.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whether key a ranks before key b when smaller keys come first and a NaN
// key comes after every number.
bool OrderKeyBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

double OrderCoordOf(const VBasicOverstepPtr& record)
{
    if (!record)
        ThrowNullPointer(__FILE__, __LINE__);
    return record->GetAbsCoord();
}

void RequireRecords(VOverstepDequeIterator first, VOverstepDequeIterator last)
{
    if (std::any_of(first, last, [](const VBasicOverstepPtr& o) { return !o; }))
        ThrowNullPointer(__FILE__, __LINE__);
}
} // namespace

// A heap hands out its largest element first; the order that a heap hands
// out is the sort order reversed, which puts NaN at the bottom.
bool VOverstepCoordLess::operator()(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) const
{
    return OrderKeyBefore(-OrderCoordOf(b), -OrderCoordOf(a));
}

bool VOverstepCoordGreater::operator()(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) const
{
    return OrderKeyBefore(OrderCoordOf(b), OrderCoordOf(a));
}

void SortOversteps(VOverstepDequeIterator first, VOverstepDequeIterator last)
{
    RequireRecords(first, last);
    std::sort(first, last, [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
              { return OrderKeyBefore(a->GetAbsCoord(), b->GetAbsCoord()); });
}

void SortOverstepsAgainstTravel(std::deque<VBasicOverstepPtr>& list, int32_t direction)
{
    RequireRecords(list.begin(), list.end());
    const double factor = -static_cast<double>(direction);
    std::stable_sort(list.begin(), list.end(),
                     [factor](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
                     {
                         // 0 x NaN stays NaN, so a NaN record stays behind
                         // the others even when the direction is unset.
                         return OrderKeyBefore(factor * a->GetAbsCoord(), factor * b->GetAbsCoord());
                     });
}
