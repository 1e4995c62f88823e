// VWorstOverstepSelector: the last stage of a detector whose candidates
// crowd around one spot (pits, alignment, twist). Candidates that lie closer
// than the join distance to one of the cluster in progress join it; a
// candidate farther from all of them closes the cluster, and so does one
// that would make the cluster span more than CLUSTER_BOUND metres (from the
// smallest to the largest rounded coordinate of its candidates): that one
// opens the next cluster. A closed cluster
// gives its most severe candidate (CompareOverstepSeverity; of equally
// severe ones the first), drops every candidate within the tuning value
// WAVE_SELECTOR_DISTANCE of it, and repeats with what is left.
//
// The selected records wait in the output queue, sorted in the order of
// travel by the direction the owner sets on every frame (+1 when the
// coordinate is not increasing, -1 when it increases; 0 until set, which
// keeps the order of selection). Ready needs two records queued: the newest
// one stays back so that the next cluster's records can still be sorted
// against it. Flush and Finish close the cluster in progress; the owner then
// drains until Empty.
//
// A disabled selector passes every candidate straight to its output queue.
// A candidate whose distance to the others is NaN joins no cluster.
// Destroyed while holding records it logs "VWorstOverstepSelector: input
// buffer is not empty" and/or "VWorstOverstepSelector: output buffer is not
// empty" at error level. Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/interval.h"
#include "calclib/oversteps/held_range.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>

class VWorstOverstepSelector : public VDataProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    // The longest cluster, in metres. On a badly kept line the candidates
    // never stop joining, and a cluster that is never closed keeps its
    // records (and the frames they refer to) to the ride's end, while the
    // km processor cannot let their kms go. A km leaves the km processor
    // once the newest km opened more than 2000 m after it; with no record
    // held more than a km behind the newest candidate (the arrangers'
    // 150 m and the search's few metres come on top), a km of 1000 m has
    // all its records by then, so the bound makes no km wait longer than
    // on a sound line. The selection drops only what lies within
    // WAVE_SELECTOR_DISTANCE of a kept record, so closing a long cluster
    // changes what is kept only within a few metres of where it closes;
    // clusters of a sound line are a few tens of metres, far below it.
    static constexpr double CLUSTER_BOUND = 1000.0;

    VWorstOverstepSelector(double joinDistance, bool enabled);
    ~VWorstOverstepSelector() override;
    VWorstOverstepSelector(const VWorstOverstepSelector&) = delete;
    VWorstOverstepSelector& operator=(const VWorstOverstepSelector&) = delete;

    // An empty pointer raises "Null pointer" and changes nothing.
    void Put(const VBasicOverstepPtr& candidate) override;

    bool Ready() const override { return output.size() > 1; }
    bool Empty() const override { return output.empty(); }
    const VBasicOverstepPtr& Front() override { return output.front(); }
    void Pop() override;
    void Flush() override { SelectRemaining(); }
    void Finish() override { SelectRemaining(); }

    // Resolves the cluster in progress into the output queue and sorts the
    // whole output queue in the order of travel.
    void SelectRemaining();

    // Whether a cluster is in progress.
    bool HasPending() const { return !pending.empty(); }

    void SetDirection(int32_t value) { direction = value; }
    int32_t GetDirection() const { return direction; }
    double GetJoinDistance() const { return joinDistance; }
    bool IsEnabled() const { return enabled; }

    // [min, max] of the rounded coordinates of the first and the last
    // candidate of the cluster in progress; unset (empty, open ends) when
    // nothing is pending.
    VInterval GetQueuedRange() const;
    // Every record it holds, of the cluster in progress and of the output.
    VHeldRange GetHeldRange() const;

private:
    bool JoinsPendingCluster(const VBasicOverstep& candidate) const;
    bool WouldOutgrowBound(const VBasicOverstep& candidate) const;

    std::deque<VBasicOverstepPtr> pending;
    // The coordinates of the cluster in progress, kept as it grows.
    VHeldRange pendingRange;
    std::deque<VBasicOverstepPtr> output;
    double joinDistance;
    int32_t direction = 0;
    bool enabled;
};
