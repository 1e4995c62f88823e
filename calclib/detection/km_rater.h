// The rating of every finished km: VKmRater takes the km records of the km
// processor, passes each on at once (Ready as soon as it holds one) and
// adds to its overstep list what only makes sense for a whole km:
// - under "ЦП-617" the four km assessments over the km's single oversteps,
//   in this order: K100 (degree-2 amounts above 100 at speeds in
//   (60, 140]), K60 (the same of pits, alignment and twists, above 60), W10
//   (degree-3 widenings and narrowings at speeds in (25, 140], amounts
//   above 10) and D3 (degree-3 pits, alignment, twists and level, only when
//   the record restricts the speed);
// - under any other instruction the canting and inclination summaries,
//   then the service records: a km whose geometry system failed on more
//   than a third of its own frames (10035; its oversteps of groups 1, 2 and
//   7 are excluded unless the ride's speed status is 4), oversteps with a
//   side-track frame strictly inside them excluded, and a km whose highest
//   speeds have no passenger or freight speed (10080).
// Excluded oversteps take part in no assessment; an overstep with an unset
// category among its set speeds, or a value that is not a number, counts
// for none of the three sums (D3 takes it all the same).
//
// The km-rating detectors are built afresh for every km. Flush and Finish
// of the rater do nothing. Ride thread only; the detection options and the
// situation must be loaded (their singletons' errors otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/km_record.h"
#include "calclib/oversteps/overstep_lists.h"

#include <deque>

class VSituation;

// Marks every overstep of groups 1, 2 and 7 in [first, last) excluded with
// "Км исключен из оценки"; the others stay as they are.
void ExcludeKmOversteps(std::deque<VBasicOverstepPtr>::iterator first,
                        std::deque<VBasicOverstepPtr>::iterator last);

// What the four km-rating detectors share: Put keeps the oversteps that are
// not excluded and that the kind accepts; Finish does nothing.
class VKmRatingDetector : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    void Put(const VBasicOverstepPtr& overstep) override;
    void Finish() override {}
    const std::deque<VBasicOverstepPtr>& GetMembers() const { return members; }

protected:
    virtual bool Accepts(const VBasicOverstep& overstep) const = 0;
    // The members' amounts, whole numbers.
    uint64_t SumAmounts() const;

    std::deque<VBasicOverstepPtr> members;
};

class VK100OverstepDetector : public VKmRatingDetector
{
public:
    // A K100 record when the amounts sum to more than 100.
    void Flush() override;

protected:
    bool Accepts(const VBasicOverstep& overstep) const override;
};

class VK60OverstepDetector : public VKmRatingDetector
{
public:
    // A K60 record when the amounts sum to more than 60.
    void Flush() override;

protected:
    bool Accepts(const VBasicOverstep& overstep) const override;
};

class VW10OverstepDetector : public VKmRatingDetector
{
public:
    // A W10 record when the amounts sum to more than 10.
    void Flush() override;

protected:
    bool Accepts(const VBasicOverstep& overstep) const override;
};

class VD3OverstepDetector : public VKmRatingDetector
{
public:
    // A D3 record when it restricts the speed.
    void Flush() override;

protected:
    bool Accepts(const VBasicOverstep& overstep) const override;
};

class VKmRater : public VQueuedProcessor<VRTKmDataPtr, VRTKmDataPtr>
{
public:
    // Queues the record, then rates it in place.
    void Put(const VRTKmDataPtr& km) override;
    void Flush() override {}
    void Finish() override {}

    // The K100, K60, W10 and D3 records of the km, appended in that order.
    static void RateKmGeometry(VRTKmData& km);
    // The canting summaries, then the inclination summaries, appended.
    static void RateKmSummary(VRTKmData& km);
    // The km failure record and exclusions, the side-track exclusions and
    // the no-speeds record.
    static void AddKmServiceOversteps(VRTKmData& km, const VSituation& situation);
};
