/*
 * Rates a finished km in place: detectors built for that km read its overstep list, and the
 * records they make are appended to the same list. The instruction in the options picks one of two
 * paths, either the summed assessments or the summaries followed by the service records. A rating
 * detector gathers members in Put and decides only in Flush, so a pass must offer it the whole
 * list before flushing. Excluding an overstep marks it and leaves it in the list, and the mark
 * counts only if it is set before the detectors read that overstep.
 */
#include "calclib/detection/km_rater.h"

#include "calclib/aprinfo/speed_range.h"
#include "calclib/detection/canting_detectors.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/service_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The speed bands of the assessments: (60, 140] for K100 and K60, (25, 140]
// for W10.
constexpr SpeedRange K_SPEEDS(60, false, 140, true);
constexpr SpeedRange W10_SPEEDS(25, false, 140, true);
constexpr uint64_t K100_AMOUNT = 100;
constexpr uint64_t K60_AMOUNT = 60;
constexpr uint64_t W10_AMOUNT = 10;

const wchar_t* const SIDEWAY_REASON = L"Съезд на боковой путь";

// A km is out of the rating when fewer than three own frames come per
// failed one.
constexpr double FAILED_FRAME_SHARE = 3;

// The highest set speed of the overstep lies in the band; an unset category
// leaves it in none.
bool AtSpeedsIn(const VBasicOverstep& overstep, const SpeedRange& band)
{
    return band.Contains(overstep.GetSetSpeeds().GetMaxSpeed());
}

// The kinds by base type: pits (5, 6), alignment (13, 14, 92), twists (11),
// level (9).
bool IsPitKind(uint16_t base)
{
    return base == 5 || base == 6;
}
bool IsAlignmentKind(uint16_t base)
{
    return base == 13 || base == 14 || base == 92;
}
bool IsTwistKind(uint16_t base)
{
    return base == 11;
}
bool IsPitAlignmentOrTwist(uint16_t base)
{
    return IsPitKind(base) || IsAlignmentKind(base) || IsTwistKind(base);
}

// Counts in a sum of amounts: a value that is a number, a speed in the band.
bool SummableAt(const VBasicOverstep& overstep, const SpeedRange& band)
{
    // Infinite values are turned away here as well as NaN. The value is only a gate, since the
    // sums themselves add GetAmount.
    return std::isfinite(overstep.GetValue()) && AtSpeedsIn(overstep, band);
}

template <class Record>
void EmitWhenAbove(std::deque<VBasicOverstepPtr>& output,
                   const std::deque<VBasicOverstepPtr>& members, uint64_t sum, uint64_t limit)
{
    // The limit itself is still within bounds: with a limit of 60, a sum of 60 gives nothing and
    // 61 gives a record. The situation is asked for only when a record is due.
    if (!members.empty() && sum > limit)
        output.push_back(std::make_shared<Record>(members, CheckedSituation()));
}
} // namespace

void ExcludeKmOversteps(std::deque<VBasicOverstepPtr>::iterator first,
                        std::deque<VBasicOverstepPtr>::iterator last)
{
    for (; first != last; ++first)
    {
        VBasicOverstep& o = **first;
        const int32_t group = o.GetGroup();
        if (group == 1 || group == 2 || group == 7)
            o.Exclude(KM_EXCLUDED_REASON);
    }
}

void VRTKmData::ExcludeFromRating()
{
    ExcludeKmOversteps(oversteps.begin(), oversteps.end());
}

// --- The km-rating detectors

void VKmRatingDetector::Put(const VBasicOverstepPtr& overstep)
{
    // Exclusion is tested at this moment only; an overstep excluded after it was put stays a
    // member and keeps its share of the sum.
    if (overstep && !overstep->IsExcluded() && Accepts(*overstep))
        members.push_back(overstep);
}

uint64_t VKmRatingDetector::SumAmounts() const
{
    uint64_t sum = 0;
    for (const VBasicOverstepPtr& m : members)
        sum += m->GetAmount();
    return sum;
}

bool VK100OverstepDetector::Accepts(const VBasicOverstep& o) const
{
    return o.GetDegree() == 2 && SummableAt(o, K_SPEEDS);
}

void VK100OverstepDetector::Flush()
{
    EmitWhenAbove<VK100Overstep>(output, members, SumAmounts(), K100_AMOUNT);
}

bool VK60OverstepDetector::Accepts(const VBasicOverstep& o) const
{
    // These members are a subset of the K100 ones, so one overstep can count in both sums. Pits
    // with amounts of 70 in all at speed 80 give a K60 record (70 > 60) but no K100 record (70 <=
    // 100).
    return o.GetDegree() == 2 && IsPitAlignmentOrTwist(o.GetBaseType()) && SummableAt(o, K_SPEEDS);
}

void VK60OverstepDetector::Flush()
{
    EmitWhenAbove<VK60Overstep>(output, members, SumAmounts(), K60_AMOUNT);
}

bool VW10OverstepDetector::Accepts(const VBasicOverstep& o) const
{
    return (o.IsOfType(1) || o.IsOfType(2)) && o.GetDegree() == 3 && SummableAt(o, W10_SPEEDS);
}

void VW10OverstepDetector::Flush()
{
    EmitWhenAbove<VW10Overstep>(output, members, SumAmounts(), W10_AMOUNT);
}

bool VD3OverstepDetector::Accepts(const VBasicOverstep& o) const
{
    const uint16_t base = o.GetBaseType();
    // There is no speed band or value test here, because D3 adds up nothing; the restriction is
    // judged in Flush on the finished record.
    return o.GetDegree() == 3 && (IsPitAlignmentOrTwist(base) || base == 9);
}

void VD3OverstepDetector::Flush()
{
    if (members.empty())
        return;
    // Whether the speed is restricted is asked of the record itself, so it has to be built first
    // and is dropped again if it restricts nothing.
    auto d3 = std::make_shared<VD3Overstep>(members, CheckedSituation());
    if (d3->HasRestriction())
        output.push_back(d3);
}

// --- VKmRater

void VKmRater::Put(const VRTKmDataPtr& km)
{
    // The queue and the rating share one km object, so records appended below are seen through the
    // queued pointer too.
    output.push_back(km);
    if (CheckedDetectOptions().IsInstruction617())
        RateKmGeometry(*km);
    else
    {
        RateKmSummary(*km);
        AddKmServiceOversteps(*km, CheckedSituation());
    }
}

namespace
{
// Flushes each processor in turn and appends all it gives to the list.
template <class... Processors>
void AppendFlushed(std::deque<VBasicOverstepPtr>& list, Processors&... processors)
{
    // Draining each processor before the next one is flushed keeps its records together. The comma
    // fold runs from left to right, so the argument order is the order in the list.
    const auto take = [&](VDataOut<VBasicOverstepPtr>& p)
    {
        p.Flush();
        for (; !p.Empty(); p.Pop())
            list.push_back(p.Front());
    };
    (take(processors), ...);
}
} // namespace

void VKmRater::RateKmGeometry(VRTKmData& km)
{
    VK100OverstepDetector k100;
    VK60OverstepDetector k60;
    VW10OverstepDetector w10;
    VD3OverstepDetector d3;
    // Nothing may be appended to the list inside this loop: push_back on a deque invalidates its
    // iterators, and new records would be rated as if they were measured oversteps.
    for (const VBasicOverstepPtr& o : km.oversteps)
    {
        k100.Put(o);
        k60.Put(o);
        w10.Put(o);
        d3.Put(o);
    }
    AppendFlushed(km.oversteps, k100, k60, w10, d3);
}

void VKmRater::RateKmSummary(VRTKmData& km)
{
    VSummaryCantingOverstepDetector canting;
    VSummaryNPKOverstepDetector npk;
    for (const VBasicOverstepPtr& o : km.oversteps)
    {
        canting.Put(o);
        npk.Put(o);
    }
    AppendFlushed(km.oversteps, canting, npk);
}

void VKmRater::AddKmServiceOversteps(VRTKmData& km, const VSituation& situation)
{
    // The range is half-open, [first, last), and indexes km.frames; frames outside it count
    // neither as failed nor as side track.
    const auto [first, last] = km.GetOwnFrameRange(situation);
    // The coordinates of the own frames on a side track, in frame order.
    std::vector<double> sideway;
    if (!km.frames.empty())
    {
        size_t failed = 0;
        const GetFrameGeometryCorrupt failure;
        for (size_t i = first; i < last; ++i)
        {
            const VRtParameter& frame = *km.frames[i];
            if (failure(frame).corrupt)
                ++failed;
            if (frame.sideway)
                sideway.push_back(frame.absCoord);
        }
        const double own = static_cast<double>(last - first);
        // Testing failed first keeps the division away from zero. With 90 own frames, 30 failures
        // give exactly 3 and the km stays, while 31 give about 2.9 and the failure record is
        // added.
        if (failed > 0 && own / static_cast<double>(failed) < FAILED_FRAME_SHARE)
        {
            // The exclusion comes before the failure record is appended, so it cannot touch that
            // record.
            if (!situation.CheckSpeedStatus())
                km.ExcludeFromRating();
            km.oversteps.push_back(
                std::make_shared<VKmCorruptOverstep>(km.GetBegin(), km.GetEnd(), situation));
        }
    }

    if (!sideway.empty())
        for (const VBasicOverstepPtr& o : km.oversteps)
        {
            // Start may lie above end, so the bounds are ordered first. The comparison is strict:
            // for an overstep from 100 to 110, a side-track frame at 110 leaves it alone and one
            // at 109.5 excludes it. The loop also covers a failure record added just above.
            const double a = o->GetStart();
            const double b = o->GetEnd();
            const double low = std::min(a, b);
            const double high = std::max(a, b);
            if (std::any_of(sideway.begin(), sideway.end(),
                            [&](double x) { return x > low && x < high; }))
                o->Exclude(SIDEWAY_REASON);
        }

    // This check does not depend on the frames, so a km without any can still get the record. It
    // comes after the side-track pass, which therefore does not see it.
    if (!km.maxSpeeds.HasMainSpeed())
        km.oversteps.push_back(
            std::make_shared<VKmNoSpeedsOverstep>(km.GetBegin(), km.GetEnd(), situation));
}
