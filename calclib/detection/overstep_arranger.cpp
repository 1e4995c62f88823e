/*
 * Keeps oversteps in a binary heap keyed by the coordinate taken at insertion, and compares the
 * top with the car's latest coordinate to decide when it may leave. Insertion and removal must use
 * the same EntryOrder, or the heap breaks. The member templates are defined here, so a further
 * order needs its own instantiation at the end.
 */
#include "calclib/detection/overstep_arranger.h"

#include "baselib/exception.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>

template <class Compare> VOverstepArrangerImpl<Compare>::~VOverstepArrangerImpl()
{
    CheckUnprocessedOnTeardown("VOverstepArrangerImpl", heap);
}

template <class Compare> void VOverstepArrangerImpl<Compare>::Put(const VBasicOverstepPtr& record)
{
    if (!record)
        ThrowNullPointer(__FILE__, __LINE__);
    heap.push_back({record->GetAbsCoord(), record});
    std::push_heap(heap.begin(), heap.end(), EntryOrder());
}

template <class Compare> bool VOverstepArrangerImpl<Compare>::Ready() const
{
    // A NaN coordinate (of the top or the car) gives false here.
    return !heap.empty() && std::fabs(heap.front().coord - current) > ARRANGER_RELEASE_DISTANCE;
}

template <class Compare> void VOverstepArrangerImpl<Compare>::Pop()
{
    if (heap.empty())
        return;
    // pop_heap only moves the top entry to the back; pop_back then removes it.
    std::pop_heap(heap.begin(), heap.end(), EntryOrder());
    heap.pop_back();
}

template <class Compare> VHeldRange VOverstepArrangerImpl<Compare>::GetHeldRange() const
{
    VHeldRange held;
    for (const Entry& entry : heap)
        held.Add(entry.coord);
    return held;
}

template class VOverstepArrangerImpl<VOverstepCoordGreater>;
template class VOverstepArrangerImpl<VOverstepCoordLess>;
