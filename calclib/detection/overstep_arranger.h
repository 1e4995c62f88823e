// The arranger of a detector set: holds the set's oversteps and releases them
// in the order of travel, each only when the car has left it more than
// 150 m behind.
//
// Records come in through the record input in any order; the current
// coordinate comes in through the second input (VDataIn<double>) on every
// moving frame. The held records form a heap whose top is the next record in
// the order of travel: the smallest rounded coordinate while coordinates grow
// (VOverstepArrangerImpl<VOverstepCoordGreater>, the ascending arranger), the
// largest while they fall (VOverstepArrangerImpl<VOverstepCoordLess>, the
// descending arranger). Among records of equal rounded coordinate the one on
// top is not fixed.
//
// Ready: a record is held and |top's rounded coordinate - current| > 150
// (150 itself is not enough). Empty, Front, Pop work on the heap regardless
// of distance. Flush and Finish do nothing: the arranger keeps releasing by
// coordinate, and at the end of the data the owner drains it until Empty. A
// record with a NaN coordinate never reaches the top while another is held,
// is never Ready, and leaves in that final drain.
//
// Destroyed with records held, it logs "VOverstepArrangerImpl: Необработанные
// данные..." at error level. Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/detection/overstep_order.h"
#include "calclib/oversteps/held_range.h"
#include "calclib/oversteps/overstep_lists.h"

#include <vector>

// How far behind the car a record must lie before it leaves (metres).
constexpr double ARRANGER_RELEASE_DISTANCE = 150.0;

class VOverstepArranger : public VDataProcessor<VBasicOverstepPtr, VBasicOverstepPtr>,
                          public VDataIn<double>,
                          public VOverstepHolder
{
public:
    // Both inputs are called Put; name them here so neither hides the other.
    using VDataIn<VBasicOverstepPtr>::Put;
    using VDataIn<double>::Put;
};

template <class Compare> class VOverstepArrangerImpl : public VOverstepArranger
{
public:
    VOverstepArrangerImpl() = default;
    ~VOverstepArrangerImpl() override;
    VOverstepArrangerImpl(const VOverstepArrangerImpl&) = delete;
    VOverstepArrangerImpl& operator=(const VOverstepArrangerImpl&) = delete;

    // Inserts the record. An empty pointer raises "Null pointer" and adds
    // nothing.
    void Put(const VBasicOverstepPtr& record) override;
    // The current coordinate of the car.
    void Put(const double& coord) override { current = coord; }
    double GetCurrentCoord() const { return current; }

    bool Ready() const override;
    bool Empty() const override { return heap.empty(); }
    // Every held record.
    VHeldRange GetHeldRange() const override;
    const VBasicOverstepPtr& Front() override { return heap.front().record; }
    void Pop() override;

private:
    // A record never changes once queued, so its rounded coordinate is taken
    // once, at insertion, instead of at every comparison.
    struct Entry
    {
        double coord;
        VBasicOverstepPtr record;
    };
    struct EntryOrder
    {
        bool operator()(const Entry& a, const Entry& b) const { return Compare::KeyOrder(a.coord, b.coord); }
    };

    std::vector<Entry> heap;
    double current = 0.0;
};

using VAscendingOverstepArranger = VOverstepArrangerImpl<VOverstepCoordGreater>;
using VDescendingOverstepArranger = VOverstepArrangerImpl<VOverstepCoordLess>;

extern template class VOverstepArrangerImpl<VOverstepCoordGreater>;
extern template class VOverstepArrangerImpl<VOverstepCoordLess>;
