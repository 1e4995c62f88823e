/*
 * Two queued stages that derive channels from neighbouring frames. The profile stage keeps one
 * frame between calls: each Put computes the new frame from the held one, then finishes and
 * releases the held one. The weight stage keeps a window of frames in pending, with keys and
 * sideBefore running parallel to it, and computes the frames in order as enough track lies ahead
 * of them. Both need a Flush at the end to let go of the frames they hold.
 */
#include "calclib/live/profile_calculator.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/debug_values.h"

#include <algorithm>
#include <cmath>

// --- VProfileCalculator

VProfileCalculator::~VProfileCalculator()
{
    if (!pending.empty() || !output.empty())
        VLogMessage(1) << L"VProfileCalculator: Необработанные данные...";
}

void VProfileCalculator::Put(const VRtParameterPtr& frame)
{
    pending.push_back(frame);
    if (!started)
    {
        // Never reset, so a frame put after a Flush does not start from the altitude again. An
        // altitude of 152.3 gives a profile of 15230.
        started = true;
        frame->profile.Set(static_cast<float>(frame->gpsAlt.value * 100.0), false);
    }
    if (pending.size() != 2)
        return;
    VRtParameter& q = *pending.front();
    VRtParameter& r = *pending.back();
    // The division by 2000 takes the mean and converts thousandths at once: gradients 4 and 6 give
    // 0.005. Over a distance of 0.25 the profile then rises by about 0.125.
    const double angle =
        (static_cast<double>(r.gradient.value) + static_cast<double>(q.gradient.value)) / 2000.0;
    const double value = std::tan(angle) * (std::fabs(r.absCoord - q.absCoord) * 100.0) +
                         static_cast<double>(q.profile.value);
    r.profile.Set(static_cast<float>(value), r.gradient.handCorrupt || q.gradient.handCorrupt);
    if (LowerRail())
    {
        // Must follow the computation of r, which reads the unlowered q; otherwise the lowering
        // would add up from frame to frame. A level of 40 or -40 takes off 20 / 10 = 2.
        q.profile.value -= std::fabs(q.level.value * 0.5f) / 10.0f;
        if (q.level.handCorrupt)
            q.profile.handCorrupt = true;
    }
    output.push_back(pending.front());
    pending.pop_front();
}

bool VProfileCalculator::LowerRail()
{
    // Looked up by name again only after the group changed.
    const VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    const uint64_t stamp = options.GetStamp();
    // A changed option takes effect with the next pair of frames; profiles already released stay
    // as they were.
    if (stamp != profileTypeStamp)
    {
        lowerRail = options.GetOption(L"PROFILE_TYPE")->Is(L"по нижней нити");
        profileTypeStamp = stamp;
    }
    return lowerRail;
}

void VProfileCalculator::Flush()
{
    for (const VRtParameterPtr& p : pending)
        output.push_back(p);
    pending.clear();
}

// --- VLevelWeightCalculator

VLevelWeightCalculator::VLevelWeightCalculator(int32_t side)
    : side(side), bufferLength(2 * LEVEL_WEIGHT_BASE::Instance().value)
{
}

VRtFloatChannel& VLevelWeightCalculator::WeightChannel(VRtParameter& f) const
{
    if (side == -1)
        return f.levelWeightLeft;
    if (side == 1)
        return f.levelWeightRight;
    return f.levelWeight;
}

// The mark lives in the frame, one per side, so that calculators for different sides can work on
// the same frame. The choice of side must match WeightChannel.
bool& VLevelWeightCalculator::Done(VRtParameter& f) const
{
    if (side == -1)
        return f.levelWeightLeftDone;
    if (side == 1)
        return f.levelWeightRightDone;
    return f.levelWeightDone;
}

size_t VLevelWeightCalculator::FirstUndone()
{
    // The computed frames form a prefix.
    size_t lo = 0, hi = pending.size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].done)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Requires a centre off the side, which keeps u and v at 1 or more and the divisor above 0. With n
// = 10, centre = 4, behind = 2 and ahead = 1, u is 3, v is 5 and the weight 2 / 8 = 0.25. With
// behind = 0 and ahead = 3 it is 3 / 6 = 0.5; with no frame of the side it is 0.
double VLevelWeightCalculator::WeightOfCounts(size_t n, size_t centre, size_t behind,
                                              size_t ahead)
{
    // Without the centre (off the side here) the others behind and ahead.
    const size_t u = centre + 1 - behind;
    const size_t v = n - centre - ahead;
    if (behind > 0 && ahead > 0)
        return std::fabs(static_cast<double>(u) - static_cast<double>(v)) /
               static_cast<double>(u + v);
    const double aheadShare = static_cast<double>(ahead) / static_cast<double>(n - centre);
    const double behindShare = static_cast<double>(behind) / static_cast<double>(centre + 1);
    return std::max(aheadShare, behindShare);
}

double VLevelWeightCalculator::Weight(const std::deque<VRtParameterPtr>& frames, size_t centre,
                                      int32_t side)
{
    const size_t n = frames.size();
    if (frames[centre]->curveSide == side)
        return 1.0;
    size_t behind = 0, ahead = 0;
    for (size_t i = 0; i <= centre; ++i)
        behind += frames[i]->curveSide == side ? 1 : 0;
    for (size_t i = centre; i < n; ++i)
        ahead += frames[i]->curveSide == side ? 1 : 0;
    return WeightOfCounts(n, centre, behind, ahead);
}

void VLevelWeightCalculator::Compute(size_t centre)
{
    VRtParameter& c = *pending[centre];
    double weight = 1.0;
    if (c.curveSide != side)
    {
        // The centre is off the side: the side's frames behind it are those
        // put before it since the first pending one, ahead all after it.
        const auto behind = static_cast<size_t>(sideBefore[centre] - sideBefore.front());
        // Only differences of the running totals count, so they need no correction when frames
        // leave. With sideBefore 5, 6, 6, 6, sideFrames 7 and centre 2, one frame of the side lies
        // behind and one ahead.
        const auto ahead = static_cast<size_t>(sideFrames - sideBefore[centre]);
        weight = WeightOfCounts(pending.size(), centre, behind, ahead);
    }
    WeightChannel(c).Set(static_cast<float>(weight), false);
    Done(c) = true;
    // FirstUndone reads this copy, so it must be set along with the frame's own mark.
    keys[centre].done = true;
}

void VLevelWeightCalculator::Release()
{
    output.push_back(pending.front());
    // The three queues must shrink together, since one index addresses all of them.
    pending.pop_front();
    sideBefore.pop_front();
    keys.pop_front();
}

void VLevelWeightCalculator::Put(const VRtParameterPtr& frame)
{
    keys.push_back({frame->absCoord, Done(*frame)});
    // Stored before sideFrames counts this frame, so the entry excludes the frame itself.
    sideBefore.push_back(sideFrames);
    pending.push_back(frame);
    sideFrames += frame->curveSide == side ? 1 : 0;
    VRtFloatChannel& w = WeightChannel(*frame);
    w.value = 1.0f;
    w.previous = 0.0f;
    w.repeatCount = 0;
    w.corrupt = false;
    w.handCorrupt = false;

    const size_t centre = FirstUndone();
    if (centre == pending.size())
        return;
    const double base = LEVEL_WEIGHT_BASE::Instance().value;
    const double x = keys[centre].coord;
    // A distance that is not a number counts as beyond the base, so that a
    // NaN coordinate holds nothing back.
    auto beyond = [&](const VPendingKey& k) { return !(std::fabs(k.coord - x) <= base); };
    // At most one frame is computed per Put. With a base of 50 and the centre at 100, a newest
    // frame at 150 still waits and one at 150.2 triggers the computation.
    if (beyond(keys.back()))
        Compute(centre);
    // The frames before the centre are computed; those beyond the base
    // behind it leave.
    for (size_t i = 0; i < centre && beyond(keys.front()); ++i)
        Release();
}

void VLevelWeightCalculator::Flush()
{
    while (!pending.empty())
    {
        const size_t centre = FirstUndone();
        // Computing comes before the release, so the front frame cannot leave without its weight.
        // Once all are computed, the remaining passes only release.
        if (centre < pending.size())
            Compute(centre);
        Release();
    }
}
