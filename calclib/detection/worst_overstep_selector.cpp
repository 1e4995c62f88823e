/*
 * Gathers neighbouring candidates into a cluster and releases only the worst of them, spaced
 * apart. Put either extends the cluster in progress or first closes it through SelectRemaining,
 * which moves the winners to the output queue and sorts that queue. The range of the cluster is
 * kept beside its records, and the two must be changed together.
 */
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
    // The old cluster is resolved before the candidate is added, so the candidate opens the next
    // one. With nothing pending no join is found either, and the call then merely sorts the output
    // again.
    if (!JoinsPendingCluster(*candidate) || WouldOutgrowBound(*candidate))
        SelectRemaining();
    pending.push_back(candidate);
    pendingRange.Add(candidate->GetAbsCoord());
}

bool VWorstOverstepSelector::JoinsPendingCluster(const VBasicOverstep& candidate) const
{
    // A NaN gap compares false and so joins nothing. The newest first: a
    // candidate mostly joins through the one before it.
    return std::any_of(pending.rbegin(), pending.rend(), [&](const VBasicOverstepPtr& p)
                       { return p->GetGap(candidate) < joinDistance; });
}

bool VWorstOverstepSelector::WouldOutgrowBound(const VBasicOverstep& candidate) const
{
    VHeldRange grown = pendingRange;
    grown.Add(candidate.GetAbsCoord());
    // A cluster from 0 to 990 m closes when a candidate at 1005 m comes, even if that lies within
    // the join distance.
    return grown.any && grown.max - grown.min > CLUSTER_BOUND;
}

void VWorstOverstepSelector::Pop()
{
    if (!output.empty())
        output.pop_front();
}

void VWorstOverstepSelector::SelectRemaining()
{
    for (const VBasicOverstepPtr& worst : SelectWorstApart(pending))
        output.push_back(worst);
    pending.clear();
    pendingRange = VHeldRange();
    // Records of earlier clusters still queued are sorted along with the new ones, as neighbouring
    // clusters can give records out of travel order.
    SortOverstepsAgainstTravel(output, direction);
}

VInterval VWorstOverstepSelector::GetQueuedRange() const
{
    // The leading :: is needed: without it the member of the same name would hide the free
    // function.
    return ::GetQueuedRange(pending);
}

VHeldRange VWorstOverstepSelector::GetHeldRange() const
{
    VHeldRange held = pendingRange;
    for (const VBasicOverstepPtr& record : output)
        held.Add(record->GetAbsCoord());
    return held;
}
