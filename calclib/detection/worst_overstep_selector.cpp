#include "calclib/detection/worst_overstep_selector.h"

#include "baselib/exception.h"
#include "calclib/detection/overstep_order.h"
#include "calclib/detection/teardown_check.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_severity.h"

#include <algorithm>

VWorstOverstepSelector::VWorstOverstepSelector(double joinDistance, bool enabled)
    : joinDistance(joinDistance), enabled(enabled)
{
}

VWorstOverstepSelector::~VWorstOverstepSelector()
{
    ReportTeardownLine(L"VWorstOverstepSelector: input buffer is not empty", !pending.empty());
    ReportTeardownLine(L"VWorstOverstepSelector: output buffer is not empty", !output.empty());
}

void VWorstOverstepSelector::Put(const VBasicOverstepPtr& candidate)
{
    if (!candidate)
        ThrowNullPointer(__FILE__, __LINE__);
    if (!enabled)
    {
        output.push_back(candidate);
        return;
    }
    if (!JoinsPendingCluster(*candidate))
        SelectRemaining();
    pending.push_back(candidate);
}

bool VWorstOverstepSelector::JoinsPendingCluster(const VBasicOverstep& candidate) const
{
    // A NaN gap compares false and so joins nothing.
    return std::any_of(pending.begin(), pending.end(), [&](const VBasicOverstepPtr& p)
                       { return p->GetGap(candidate) < joinDistance; });
}

void VWorstOverstepSelector::Pop()
{
    if (!output.empty())
        output.pop_front();
}

void VWorstOverstepSelector::SelectRemaining()
{
    while (!pending.empty())
    {
        const VBasicOverstepPtr worst = SelectWorstOverstep(pending);
        output.push_back(worst);
        // The worst record leaves by identity as well: with a NaN end its
        // gap to itself is NaN, and it would stay pending for ever.
        std::erase_if(pending, [&](const VBasicOverstepPtr& p)
                      { return p == worst || worst->IsWithinMergeDistance(*p); });
    }
    SortOverstepsAgainstTravel(output, direction);
}

VInterval VWorstOverstepSelector::GetQueuedRange() const
{
    return ::GetQueuedRange(pending);
}
