// The detectors of the track gauge in the live width signal:
// - VWidenOverstepDetector and VNarrowOverstepDetector follow the widenings
//   and narrowings run by run; the newest record stays in the queue so that
//   a run found a little later can still join it (only while "ЦДИ-436/р" is
//   in force);
// - VWidenOverstepDetector436 and VNarrowOverstepDetector436 look at whole
//   episodes of deviation outside the frog zones and, when an episode ends,
//   sort its records and join neighbouring pieces of one degree
//   (MergeAdjacentOversteps);
// - VOtvodWidthOverstepDetector and VOtvodWidthOverstepDetector436 find the
//   stretches where the width changes along the track faster than the taper
//   norm allows;
// - VWidenExpressDetector and VNarrowExpressDetector report every run of
//   widths beyond a fixed threshold at once, for the operator.
//
// The instruction in force (INSTRUCTION) is read again at every point and
// run, so a reloaded option file changes the thresholds during a ride; the
// detector sets pick the detectors by it once, at ride start. Frames come
// from the ride thread only; the situation and the detection options must be
// loaded (their singleton errors propagate).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/search.h"
#include "baselib/slope.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/live/symmetric_base_calculator.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>

class VSituation;

// The shortest run and the widest merge gap of the width detectors: 2 m
// under "ЦДИ-436/р", else 1 m.
double GetWidthRunLength();

// Moves the records that are not of the degree or not shorter than the
// length to the front, in their order, and returns the new end.
template <class It> It RemoveShortOfDegree(It first, It last, uint64_t degree, double length)
{
    return std::remove_if(first, last,
                          [&](const VBasicOverstepPtr& record) {
                              return record->GetDegree() == degree && record->GetLength() < length;
                          });
}

// One pass over a queue of records of one kind (a record that keeps its run
// and recalculates itself from it): records of degree a shorter than x go;
// then, while two neighbours both have degree b, the second one's run joins
// the first one's, which is recalculated, and the second goes; at last the
// records of degree b shorter than y go.
template <class Kind>
void MergeAdjacentOversteps(std::deque<VBasicOverstepPtr>& queue, uint64_t a, uint64_t b, double x,
                            double y, const VSituation& situation)
{
    queue.erase(RemoveShortOfDegree(queue.begin(), queue.end(), a, x), queue.end());
    const auto bothOfB = [b](const VBasicOverstepPtr& p, const VBasicOverstepPtr& q)
    { return p->GetDegree() == b && q->GetDegree() == b; };
    // A merge changes only the pair it joined, so the search goes on from
    // there: no pair before it can have become one.
    for (auto it = std::adjacent_find(queue.begin(), queue.end(), bothOfB); it != queue.end();
         it = std::adjacent_find(it, queue.end(), bothOfB))
    {
        Kind& first = static_cast<Kind&>(**it);
        first.run->Merge(*static_cast<const Kind&>(**std::next(it)).run);
        first.Calculate(situation);
        it = std::prev(queue.erase(std::next(it)));
    }
    queue.erase(RemoveShortOfDegree(queue.begin(), queue.end(), b, y), queue.end());
}

using VWidthDetectorBase = VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>;

class VWidenOverstepDetector : public VWidthDetectorBase
{
public:
    ~VWidenOverstepDetector() override;
    // An invalid point (corrupt or on a side track) flushes; a valid one goes
    // to the degree 4, 3 and 2 finders and, under "ЦП-617", to the finder of
    // the widenings that only the wear allowance excuses; then collects.
    void Put(const VRtParameterPtr& frame) override;
    // The newest record stays until a flush: it may still absorb a run.
    bool Ready() const override { return output.size() > 1; }
    // Closes every open run and collects.
    void Flush() override;

private:
    void CollectOversteps();
    // Degree 3 or 2: joins the newest record when it has the degree, the
    // run begins less than T from its end and "ЦДИ-436/р" is in force.
    void CollectMerging(VFindExcess& finder, uint64_t degree);

    // f1 degree 0, f2 (never fed), f3 degree 2, f4 degree 3, f5 degree 4.
    std::array<VFindExcess, 5> finders;
};

class VNarrowOverstepDetector : public VWidthDetectorBase
{
public:
    ~VNarrowOverstepDetector() override;
    // A width above the smaller norm or an invalid point flushes; otherwise
    // the degree 4 to 2 finders and, under "ЦДИ-436/р", degree 1.
    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return output.size() > 1; }
    void Flush() override;

private:
    void CollectOversteps();
    void CollectMerging(VFindExcess& finder, uint64_t degree);

    // f1 to f4: degrees 1 to 4.
    std::array<VFindExcess, 4> finders;
};

class VWidenOverstepDetector436 : public VWidthDetectorBase
{
public:
    ~VWidenOverstepDetector436() override;
    // Within an episode (valid point, width above the degree-1 threshold of
    // the larger norm, outside the frog zones) the point goes to every
    // finder; any other point ends the episode (Flush). Nothing is released
    // during an episode.
    void Put(const VRtParameterPtr& frame) override;
    // Closes the runs, makes the records, sorts them by coordinate and runs
    // the three merge passes.
    void Flush() override;

private:
    // f1 degree 0 (with SHOW_EXCLUDED_WIDENS), f2 to f5 degrees 1 to 4.
    std::array<VFindExcess, 5> finders;
};

class VNarrowOverstepDetector436 : public VWidthDetectorBase
{
public:
    ~VNarrowOverstepDetector436() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    // f1 to f4: degrees 1 to 4.
    std::array<VFindExcess, 4> finders;
};

class VOtvodWidthOverstepDetector : public VWidthDetectorBase
{
public:
    VOtvodWidthOverstepDetector() : otvod(2.0) {}
    ~VOtvodWidthOverstepDetector() override;
    // The width's slope over windows longer than 2 m; runs beyond the taper
    // norm longer than 0 m (2 m under "ЦДИ-436/р") with no flagged point.
    void Put(const VRtParameterPtr& frame) override;
    // The open run is not reported.
    void Flush() override;

private:
    VFindOtvod otvod;
    VFindExcess finder;
};

class VOtvodWidthOverstepDetector436 : public VWidthDetectorBase
{
public:
    // The bases of the smallest-taper stage follow the instruction now.
    VOtvodWidthOverstepDetector436();
    ~VOtvodWidthOverstepDetector436() override;
    // The slope between the points 1 m ahead and behind, its smallest
    // magnitude within 1 m on either side, against the norm with 0.5 mm/m
    // added; runs longer than 0 m with no flagged point, away from the frog
    // zones.
    void Put(const VRtParameterPtr& frame) override;
    // The open run is not reported.
    void Flush() override;

    double GetAbsMinBase() const { return absMin.GetBackBase(); }

private:
    VAbsMinBaseCalculator absMin;
    VOtvodBaseCalculator otvod;
    VFindExcess finder;
};

// Every run of widths that the condition (fixed at construction) accepts,
// longer than 0 m and without a corrupt point, becomes a Kind record at once.
// Flush does nothing: a run open at the end is not reported.
template <class Kind> class VExpressWidthDetector : public VWidthDetectorBase
{
public:
    explicit VExpressWidthDetector(const VRangeCondition& condition) : condition(condition) {}
    ~VExpressWidthDetector() override;
    void Put(const VRtParameterPtr& frame) override;

private:
    VRangeCondition condition;
    VFindExcess finder;
};

class VWidenExpress;
class VNarrowExpress;
using VWidenExpressDetector = VExpressWidthDetector<VWidenExpress>;
using VNarrowExpressDetector = VExpressWidthDetector<VNarrowExpress>;
extern template class VExpressWidthDetector<VWidenExpress>;
extern template class VExpressWidthDetector<VNarrowExpress>;

// The conditions the express set gives them: from EXPRESS_WIDEN_THRESHOLD up,
// and from 0 to EXPRESS_NARROW_THRESHOLD, both ends included, any length.
VRangeCondition MakeWidenExpressCondition();
VRangeCondition MakeNarrowExpressCondition();
