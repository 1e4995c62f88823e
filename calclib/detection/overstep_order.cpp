#include "calclib/detection/overstep_order.h"

#include "baselib/exception.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>

namespace
{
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
    return KeyOrder(OrderCoordOf(a), OrderCoordOf(b));
}

bool VOverstepCoordGreater::operator()(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) const
{
    return KeyOrder(OrderCoordOf(a), OrderCoordOf(b));
}

void SortOversteps(VOverstepDequeIterator first, VOverstepDequeIterator last)
{
    RequireRecords(first, last);
    std::sort(first, last, [](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
              { return OverstepKeyBefore(a->GetAbsCoord(), b->GetAbsCoord()); });
}

void SortOverstepsAgainstTravel(std::deque<VBasicOverstepPtr>& list, int32_t direction)
{
    RequireRecords(list.begin(), list.end());
    const double factor = -static_cast<double>(direction);
    // 0 x NaN stays NaN, so a NaN record stays behind the others even when
    // the direction is unset.
    const auto before = [factor](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b)
    { return OverstepKeyBefore(factor * a->GetAbsCoord(), factor * b->GetAbsCoord()); };
    // The selector sorts its short output queue after every cluster: an
    // insertion sort there, stable and without the buffer of stable_sort.
    constexpr size_t kShortList = 16;
    if (list.size() > kShortList)
    {
        std::stable_sort(list.begin(), list.end(), before);
        return;
    }
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && before(list[j], list[j - 1]); --j)
            std::swap(list[j], list[j - 1]);
}
