#include "calclib/live/km_processor.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/fnv1a_hash.h"
#include "calclib/live/frame_pool.h"
#include "calclib/live/getters.h"
#include "calclib/situation/situation.h"

#include <boost/make_shared.hpp>

#include <cmath>

namespace
{
constexpr double RECENT_SPAN = 15.0;
constexpr double OVERLAP_SPAN = 30.0;
constexpr double RELEASE_DISTANCE = 2000.0;
// Held coordinates are whole metres, rounded half up.
constexpr double HELD_ROUNDING = 1.0;
// How long a curve may be held whole. A curve side that never returns to
// straight track (a stuck curvature channel, a curve detector misled by
// rough data) would otherwise hold every frame of the ride to its end;
// real curves are far shorter, and a longer one reaches the km records in
// runs of this length.
constexpr double CURVE_HOLD_LIMIT = 10000.0;
constexpr uint64_t EXPAND_VISIBLE_RANGE = Fnv1aHash(L"EXPAND_VISIBLE_RANGE");


double Span(const std::deque<VRtParameterPtr>& frames)
{
    return std::fabs(frames.back()->absCoord - frames.front()->absCoord);
}
} // namespace

// --- VRtParameterCurveDelay

void VRtParameterCurveDelay::Put(const VRtParameterPtr& frame)
{
    pending.push_back(frame);
    if (GetFrameCurveSide()(*pending.back()) == 0)
        cutCurve = false;
    else if (!(Span(pending) > CURVE_HOLD_LIMIT))
        return;
    else if (!cutCurve)
    {
        cutCurve = true;
        VLogMessage(1) << L"Кривая длиннее " << CURVE_HOLD_LIMIT / 1000
                       << L" км: её кадры переданы в километры, не дожидаясь её конца";
    }
    while (!pending.empty())
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

void VRtParameterCurveDelay::Flush()
{
    while (!pending.empty())
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

// --- VRTKmProcessor

VRTKmProcessor::VRTKmProcessor()
{
    inner.Add(boost::make_shared<VRtParameterCurveDelay>());
}

VRTKmProcessor::~VRTKmProcessor()
{
    for (const VBasicOverstepPtr& overstep : pending)
    {
        try
        {
            VLogMessage(1) << L"Не обработано отступление: " << overstep->GetDescription();
        }
        catch (...)
        {
            // A description that cannot be made must not leave a destructor.
            VLogMessage(1) << L"Не обработано отступление: ";
        }
    }
}

void VRTKmProcessor::Put(const VRtParameterPtr& frame)
{
    inner.Put(frame);
    TakeInnerOutput();
}

void VRTKmProcessor::Put(const VBasicOverstepPtr& overstep)
{
    const uint64_t index = overstep->GetKmDivisionIndex();
    pending.push_back(overstep);
    pendingByKm[index].push_back(std::prev(pending.end()));
    AssignOversteps();
}

bool VRTKmProcessor::Ready() const
{
    if (kms.size() <= 2)
        return false;
    const double span = std::fabs(kms.front().record->startCoord - kms.back().record->startCoord);
    // However long a detector holds a record, its km waits for it: a km let
    // go early would lose it. The detectors bound what they hold.
    return span > RELEASE_DISTANCE && !OldestMayGetHeld();
}

bool VRTKmProcessor::OldestMayGetHeld() const
{
    if (!held.any)
        return false;
    const double next = kms[1].record->startCoord;
    if (kms.back().record->startCoord >= kms.front().record->startCoord)
        return held.min <= next + HELD_ROUNDING;
    return held.max >= next - HELD_ROUNDING;
}

const VRTKmDataPtr& VRTKmProcessor::Front()
{
    VQueuedKm& km = kms.front();
    // The frames were packed a km or more ago and are read back from
    // memory: each one's bytes are asked for a few frames ahead.
    constexpr size_t PREFETCH_AHEAD = 2;
    for (size_t i = 0; i < PREFETCH_AHEAD && i < km.packed.size(); ++i)
        km.packed[i].Prefetch();
    while (!km.packed.empty())
    {
        if (km.packed.size() > PREFETCH_AHEAD)
            km.packed[PREFETCH_AHEAD].Prefetch();
        km.record->AddFrame(km.packed.front().Unpack());
        km.packed.pop_front();
    }
    km.shown = true;
    return km.record;
}

void VRTKmProcessor::AddFrame(VQueuedKm& km, const VRtParameterPtr& frame)
{
    if (km.frameCount == 0)
        km.firstCoord = frame->absCoord;
    km.lastCoord = frame->absCoord;
    ++km.frameCount;
    if (km.shown)
        km.record->AddFrame(MakeFrame(*frame));
    else
        km.packed.emplace_back(*frame);
}

double VRTKmProcessor::FrameSpan(const VQueuedKm& km)
{
    return std::fabs(km.lastCoord - km.firstCoord);
}

void VRTKmProcessor::Flush()
{
    inner.Flush();
    TakeInnerOutput();
}

void VRTKmProcessor::TakeInnerOutput()
{
    while (!inner.Empty())
    {
        // Copied: OnFrame may throw, and Front's reference ends at Pop.
        const VRtParameterPtr frame = inner.Front();
        OnFrame(frame);
        AssignOversteps();
        inner.Pop();
    }
}

bool VRTKmProcessor::ExpandVisibleRange()
{
    // Looked up again only after the detection options changed: the
    // lookup is asked at every frame.
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    const uint64_t stamp = options.GetStamp();
    if (stamp != expandStamp)
    {
        expandVisibleRange = options.GetOption(EXPAND_VISIBLE_RANGE)->IsYes();
        expandStamp = stamp;
    }
    return expandVisibleRange;
}

void VRTKmProcessor::OnFrame(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const bool expand = ExpandVisibleRange();
    const double x = frame->absCoord;
    const uint64_t index = situation.GetKmAndDivisionIndex(x);
    if (kms.empty() || kms.back().record->kmIndex != index)
    {
        VQueuedKm km;
        km.record = boost::make_shared<VRTKmData>(situation.GetKmNum(x), x, situation);
        if (expand)
            for (const VRtParameterPtr& previous : recent)
                AddFrame(km, previous);
        kms.push_back(std::move(km));
    }
    AddFrame(kms.back(), frame);
    if (expand && kms.size() >= 2 && FrameSpan(kms.back()) < OVERLAP_SPAN)
        AddFrame(kms[kms.size() - 2], frame);
    recent.push_back(frame);
    // Written so that a coordinate that is no number trims too.
    while (recent.size() > 1 && !(Span(recent) <= RECENT_SPAN))
        recent.pop_front();
}

void VRTKmProcessor::AssignOversteps()
{
    if (pending.empty())
        return;
    for (const VQueuedKm& km : kms)
    {
        if (km.frameCount == 0 || !(FrameSpan(km) > 0))
            continue;
        const VRTKmDataPtr& record = km.record;
        const auto waiting = pendingByKm.find(record->kmIndex);
        if (waiting == pendingByKm.end())
            continue;
        // Taken out first: AddOverstep may throw, and what it did not take
        // stays waiting.
        std::vector<std::list<VBasicOverstepPtr>::iterator> taken = std::move(waiting->second);
        pendingByKm.erase(waiting);
        for (size_t i = 0; i < taken.size(); ++i)
        {
            try
            {
                record->AddOverstep(*taken[i]);
            }
            catch (...)
            {
                std::vector<std::list<VBasicOverstepPtr>::iterator>& rest =
                    pendingByKm[record->kmIndex];
                rest.insert(rest.begin(), taken.begin() + static_cast<std::ptrdiff_t>(i),
                            taken.end());
                throw;
            }
            pending.erase(taken[i]);
        }
    }
}
