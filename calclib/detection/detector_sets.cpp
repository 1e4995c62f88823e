/*
 * Chooses the members of the four detector sets from the detection options and drives them frame
 * by frame. In the geometry, extra and service sets a frame first passes the km and division
 * windows, which may flush the set, then goes to the detectors or flushes them, and last moves the
 * coordinate window that makes or feeds the arranger. Records wait in the queues of the groups
 * until a moving frame or a flush hands them to the arranger. The geometry set also feeds the
 * records of its main group to the combination group, so the order of the groups matters there.
 * The express set has neither windows nor arranger and passes records straight to its aggregator.
 */
#include "calclib/detection/detector_sets.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/detection/alignment_detectors.h"
#include "calclib/detection/canting_detectors.h"
#include "calclib/detection/curve_summary_detectors.h"
#include "calclib/detection/frame_detectors.h"
#include "calclib/detection/gauge_detectors.h"
#include "calclib/detection/group_detectors.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/level_detectors.h"
#include "calclib/detection/pit_detectors.h"
#include "calclib/detection/pk_corrupt_detector.h"
#include "calclib/detection/profile_detectors.h"
#include "calclib/detection/service_detectors.h"
#include "calclib/detection/twist_detectors.h"
#include "calclib/detection/wear_detectors.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

namespace
{
const VDetectOptions& DetectorSetOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

bool DetectorSetOptionYes(const VDetectOptions& options, const wchar_t* name)
{
    return options.GetOption(name)->IsYes();
}

bool DetectorsDisabled(const VDetectOptions& options)
{
    return DetectorSetOptionYes(options, L"DISABLE_ALL_DETECTORS");
}

// The situation the sets write the time base and the directions into.
VSituation& DetectorSetSituation()
{
    return VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
}

// A switched-off channel and the type code of its notice.
struct VFallbackChannel
{
    // A pointer to the option's test, so that one loop can ask each channel of a table with
    // options.*used.
    bool (VDetectOptions::*used)() const;
    uint32_t kind;
};

// In the order the notices of one frame leave.
constexpr VFallbackChannel GEOMETRY_FALLBACKS[] = {
    {&VDetectOptions::UseWidth, 62},    {&VDetectOptions::UsePitLeft, 63},
    {&VDetectOptions::UsePitRight, 64}, {&VDetectOptions::UseLevel, 67},
    {&VDetectOptions::UseRichLeft, 65}, {&VDetectOptions::UseRichRight, 66},
};
constexpr VFallbackChannel EXTRA_FALLBACKS[] = {
    {&VDetectOptions::UseWearLeft, 68},      {&VDetectOptions::UseWearRight, 69},
    {&VDetectOptions::UseZazorLeft, 70},     {&VDetectOptions::UseZazorRight, 71},
    {&VDetectOptions::UseMagZazorLeft, 72},  {&VDetectOptions::UseMagZazorRight, 73},
};
// Goes with the whole table: notices 62 to 67 are made with 3, notices 68 to 73 with 4.
constexpr int32_t GEOMETRY_FALLBACK_GROUP = 3;
constexpr int32_t EXTRA_FALLBACK_GROUP = 4;

// Share (%) of corrupt frames that a picket may have unreported.
constexpr double PK_CORRUPT_THRESHOLD = 25;

// Per-picket corruption of the channels that are on, in the order gauge,
// left and right pit, level, left and right alignment.
void AddPkCorruptDetectors(VFrameDetectorGroup& group, const VDetectOptions& options)
{
    // Without the option the corruption group holds only the notices of channels that are off.
    if (!DetectorSetOptionYes(options, L"SHOW_PK_CORRUPT"))
        return;
    // Each test here is the opposite of the one in AddFallbackDetectors. With SHOW_PK_CORRUPT on,
    // a geometry channel therefore gets exactly one member: gauge on gives the detector with 23,
    // gauge off the notice 62. The first argument is the side: -1 left, 1 right, 0 for a channel
    // without sides.
    if (options.UseWidth())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VWidthExtractor>>(0, 23, PK_CORRUPT_THRESHOLD));
    if (options.UsePitLeft())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VPitExtractor>>(-1, 24, PK_CORRUPT_THRESHOLD));
    if (options.UsePitRight())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VPitExtractor>>(1, 25, PK_CORRUPT_THRESHOLD));
    if (options.UseLevel())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VLevelExtractor>>(0, 28, PK_CORRUPT_THRESHOLD));
    if (options.UseRichLeft())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VRichExtractor>>(-1, 26, PK_CORRUPT_THRESHOLD));
    if (options.UseRichRight())
        group.Add(
            boost::make_shared<VPkCorruptDetector<VRichExtractor>>(1, 27, PK_CORRUPT_THRESHOLD));
}

// The gap detectors of one rail side: the gap norm with the gap channel,
// the fused joints also with the magnetic gap channel and DETECT_ZERO_ZAZOR.
// The group and combination members of the geometry set.
void AddGroupDetectors(VOverstepDetectorGroup& group, const VDetectOptions& options)
{
    // The channel flags are read once because the conditions below combine them differently: some
    // need both sides, some either side, some a pair on the same side.
    const bool i436 = options.IsInstruction436p();
    const bool pitL = options.UsePitLeft();
    const bool pitR = options.UsePitRight();
    const bool richL = options.UseRichLeft();
    const bool richR = options.UseRichRight();
    const bool level = options.UseLevel();
    // Pit groups need both pit channels. With only one on, its pits still reach the combination
    // group and can take part in the alignment-and-pit combination below.
    if (pitL && pitR)
    {
        // Under this instruction each side has a detector of its own; otherwise one
        // VPitGroupDetector and one 8-pit detector are added, neither given a side.
        if (i436)
        {
            using VPitGroups = VOverstepGroupDetector<VPitGroupOverstep, VPitGroupCondition>;
            group.Add(boost::make_shared<VPitGroups>(30, 3, -1));
            group.Add(boost::make_shared<VPitGroups>(30, 3, 1));
        }
        else
        {
            group.Add(boost::make_shared<VPitGroupDetector>());
            group.Add(boost::make_shared<
                      VOverstepGroupDetector<V8PitGroupOverstep, V8PitGroupCondition>>(100, 8));
        }
    }
    // One alignment channel is enough to add the detectors of both sides. The main group has a
    // VRichOverstepDetector only for a side whose channel is on.
    if (richL || richR)
    {
        using VRichGroups = VOverstepGroupDetector<VRichGroupOverstep, VRichGroupCondition>;
        group.Add(boost::make_shared<VRichGroups>(100, 3, -1));
        group.Add(boost::make_shared<VRichGroups>(100, 3, 1));
    }
    if (level)
    {
        if (i436)
            group.Add(boost::make_shared<
                      VOverstepGroupDetector<VDistortionGroupOverstep, VDistortionGroupCondition>>(
                30, 3));
        else
            group.Add(boost::make_shared<VDistortionGroupDetector>());
    }
    // Both channels must be on for the same side: left alignment with only the right pit adds
    // nothing. One detector is added even when both sides qualify.
    if ((richR && pitR) || (richL && pitL))
        group.Add(boost::make_shared<
                  VOverstepCombinationDetector<VRichAndPitCombination, VRichAndPitCondition>>());
    if ((richL || richR) && level)
        group.Add(boost::make_shared<VOverstepCombinationDetector<VRichAndDistortionCombination,
                                                                  VRichAndDistortionCondition>>());
    // Level alone is enough here, unlike the combination above, which needs level together with an
    // alignment channel.
    if ((level || richL || richR) && i436)
        group.Add(boost::make_shared<VOverstepGroupDetector<VRichOrDistortionGroupOverstep,
                                                            VRichOrDistortionGroupCondition>>(200,
                                                                                              3));
}

void AddZazorDetectors(VFrameDetectorGroup& group, const VDetectOptions& options, int32_t side)
{
    // Side -1 selects the left channels; a different value selects the right ones, so callers pass
    // -1 or 1.
    const bool gaps = side == -1 ? options.UseZazorLeft() : options.UseZazorRight();
    const bool magnetic = side == -1 ? options.UseMagZazorLeft() : options.UseMagZazorRight();
    if (gaps)
        group.Add(boost::make_shared<VZazorOverstepDetector>(side));
    // The magnetic channel adds to the gap channel and does not replace it: with the magnetic one
    // alone, neither detector is added for this side.
    if (gaps && magnetic && DetectorSetOptionYes(options, L"DETECT_ZERO_ZAZOR"))
        group.Add(boost::make_shared<VZeroZazorOverstepDetector>(side));
}

// Taking the table by reference to an array lets N be deduced, so a row added to a table is picked
// up without a separate count.
template <size_t N>
void AddFallbackDetectors(VFrameDetectorGroup& group, const VDetectOptions& options,
                          const VFallbackChannel (&channels)[N], int32_t number)
{
    for (const VFallbackChannel& channel : channels)
        if (!(options.*channel.used)())
            group.Add(boost::make_shared<VFallbackOverstepDetector>(number, channel.kind));
}
} // namespace

// --- VArrangedDetectorSet

namespace
{
// What the members of a group that hold records back keep; the cache
// belongs to that group alone.
template <class In, class Cache>
void AddHeldByGroup(VHeldRange& held, const VDataParallel<In, VBasicOverstepPtr>& group,
                    Cache& cache)
{
    // Goes on where the last call stopped, and counts children that are not holders too, so each
    // child is cast once. With 5 children the first call casts 5 and the next none; after one more
    // Add, one. A cache shared by two groups would skip the first children of the second. The
    // plain pointers stay valid because the group owns its children and never removes one.
    for (; cache.seen < group.GetChildCount(); ++cache.seen)
        if (const auto* holder =
                dynamic_cast<const VOverstepHolder*>(group.GetChild(cache.seen).get()))
            cache.holders.push_back(holder);
    // Only the pointers are cached. The ranges change as records come and go, so each holder is
    // asked again on every call.
    for (const VOverstepHolder* holder : cache.holders)
        held.Add(holder->GetHeldRange());
}
} // namespace

VHeldRange VArrangedDetectorSet::GetHeldRange() const
{
    VHeldRange held;
    if (arranger)
        held.Add(arranger->GetHeldRange());
    AddHeldByMembers(held);
    return held;
}

bool VArrangedDetectorSet::IsAscending() const
{
    // A cast of a null pointer gives null, so the answer before the first moving frame is false
    // without a separate test.
    return dynamic_cast<const VAscendingOverstepArranger*>(arranger.get()) != nullptr;
}

// Must run before the frame reaches the detectors: the flush then closes what they gathered up to
// the boundary, and the new frame starts afresh. Flush is the derived set's own, which returns at
// once while there is no arranger.
void VArrangedDetectorSet::TrackBoundaries(double x)
{
    const VSituation& situation = CheckedSituation();
    // When km and division change on the same frame, the km flushes now and the division window
    // still holds the old index. The next frame in that km brings the new division index, which
    // counts as a change and flushes a second time.
    bool changed = kmWindow.Update(situation.GetKmIndex(x));
    // The division window skips the frame at which the km changes.
    if (!changed)
        changed = divisionWindow.Update(situation.GetDivisionIndex(x));
    if (changed)
        Flush();
}

VArrangedDetectorSet::VMove VArrangedDetectorSet::Advance(double x)
{
    const double d = coordWindow.Update(x);
    if (d == 0)
        return VMove::Standing;
    // Entered once in a ride. A later change of sign in the difference leaves the arranger as it
    // is, and this frame's coordinate is not given to it.
    if (!arranger)
    {
        if (coordWindow.GetDifference() > 0)
            arranger = std::make_shared<VDescendingOverstepArranger>();
        else
            arranger = std::make_shared<VAscendingOverstepArranger>();
        return VMove::Started;
    }
    arranger->Put(x);
    return VMove::Moving;
}

// Needs an arranger, as does MoveReadyToArranger: callers come here only after testing for it or
// after Advance returned Moving.
void VArrangedDetectorSet::MoveAllToArranger(VDataOut<VBasicOverstepPtr>& group)
{
    while (!group.Empty())
    {
        arranger->Put(group.Front());
        group.Pop();
    }
}

void VArrangedDetectorSet::MoveReadyToArranger(VDataOut<VBasicOverstepPtr>& group)
{
    // For a VDataParallel this takes the same records as the loop on Empty, since its queue is
    // Ready whenever it holds one. The two would differ for a source that keeps records back.
    while (group.Ready())
    {
        arranger->Put(group.Front());
        group.Pop();
    }
}

// --- VGeometryOverstepDetector

VGeometryOverstepDetector::VGeometryOverstepDetector()
{
    // Stands before the test for disabled detectors, so the tables are loaded even when the set
    // ends up without members.
    LoadDetectTables();
    const VDetectOptions& options = DetectorSetOptions();
    if (DetectorsDisabled(options))
        return;

    // Corruption group: per-picket corruption detectors (under
    // SHOW_PK_CORRUPT) come first, then the notices of the channels that
    // are off.
    AddPkCorruptDetectors(corruptDetectors, options);
    AddFallbackDetectors(corruptDetectors, options, GEOMETRY_FALLBACKS, GEOMETRY_FALLBACK_GROUP);

    // Main group, in order: gauge widening, narrowing and taper; left and
    // right pits; twist and level; left and right alignment; the summary
    // over curves, level 75, unbalanced acceleration and the level on
    // straight track. Each joins here with its detector.
    if (options.UseWidth())
    {
        // The three gauge detectors are swapped as a whole; no mix of the two families is
        // possible.
        if (options.IsInstruction436p())
        {
            detectors.Add(boost::make_shared<VWidenOverstepDetector436>());
            detectors.Add(boost::make_shared<VNarrowOverstepDetector436>());
            detectors.Add(boost::make_shared<VOtvodWidthOverstepDetector436>());
        }
        else
        {
            detectors.Add(boost::make_shared<VWidenOverstepDetector>());
            detectors.Add(boost::make_shared<VNarrowOverstepDetector>());
            detectors.Add(boost::make_shared<VOtvodWidthOverstepDetector>());
        }
    }
    if (options.UsePitLeft())
        detectors.Add(boost::make_shared<VPitOverstepDetector>(-1));
    if (options.UsePitRight())
        detectors.Add(boost::make_shared<VPitOverstepDetector>(1));
    if (options.UseLevel())
    {
        // Under "ЦДИ-436/р" twists and level episodes are found apart; else
        // the analyser keeps the level runs out of the twists.
        if (options.IsInstruction436p())
        {
            detectors.Add(boost::make_shared<VDistortionOverstepDetector>());
            detectors.Add(boost::make_shared<VLevelOverstepDetector436>());
        }
        else
            detectors.Add(boost::make_shared<VLevelAnalyser>());
    }
    if (options.UseRichLeft())
        detectors.Add(boost::make_shared<VRichOverstepDetector>(-1));
    if (options.UseRichRight())
        detectors.Add(boost::make_shared<VRichOverstepDetector>(1));
    // Curves need level and both alignment channels. With one of the three off, neither the curve
    // summary nor the unbalanced acceleration detector is added, while the level 75 detector needs
    // level alone.
    const bool curveChannels = options.UseLevel() && options.UseRichLeft() && options.UseRichRight();
    if (curveChannels && options.IsInstruction436p())
        detectors.Add(boost::make_shared<VSummaryCurveOverstepDetector>());
    if (options.UseLevel() && options.IsInstruction436p())
        detectors.Add(boost::make_shared<VLevel75OverstepDetector>());
    if (curveChannels && options.IsInstruction617())
        detectors.Add(boost::make_shared<VAnpOverstepDetectorOld>());
    if (options.UseLevel() && options.GetOption(L"DETECT_LEVEL_ON_STRAIGHT")->IsYes())
        detectors.Add(boost::make_shared<VLevelOnStraightOverstepDetector>());

    // Group-and-combination group, in order: pit groups, alignment groups,
    // twist groups, the alignment-and-pit and alignment-and-twist
    // combinations, the alignment-or-twist group.
    AddGroupDetectors(groupDetectors, options);
}

// The steps are in a fixed order: time base, boundary flush, detectors, then Advance and the move
// of records. Records made by this very frame can thus reach the arranger in the same call.
void VGeometryOverstepDetector::Put(const VRtParameterPtr& frame)
{
    VSituation& situation = DetectorSetSituation();
    // Runs before the direction test, so the first frame sets the time base even if it lies
    // outside. Should the call throw, the flag stays unset and the next frame tries again.
    std::call_once(timeBase,
                   [&]
                   {
                       situation.SetStartClock(frame->gpsTime.value);
                       situation.SetStartTime(frame->rideTime);
                   });

    const double x = frame->absCoord;
    TrackBoundaries(x);
    if (situation.IsInsideDirection(x))
    {
        corruptDetectors.Put(frame);
        detectors.Put(frame);
    }
    else
    {
        // Repeated on every outside frame. What the flush gives waits in the queues until records
        // are next moved. The combination group is left alone; it is flushed only by the set's own
        // Flush.
        corruptDetectors.Flush();
        detectors.Flush();
    }

    switch (Advance(x))
    {
    case VMove::Standing:
        return;
    case VMove::Started:
    {
        // A growing coordinate gives a negative difference, hence 1: from 1000.0 to 1000.5 it is
        // -0.5. The orientation comes from the speed of this one frame, where 0 counts as -1. Both
        // are written once, because Advance returns Started once.
        situation.SetMoveDirection(coordWindow.GetDifference() < 0 ? 1 : -1);
        situation.SetCarOrientation(frame->speed > 0 ? 1 : -1);
        VLogMessage line(4);
        line << (boost::wformat(L"Ориентация вагона: %1% // Направление движения: %2%") %
                 MoveDirectionToString(situation.GetCarOrientation()) %
                 KmDirectionToString(situation.GetMoveDirection()))
                    .str();
        return;
    }
    case VMove::Moving:
        // The main records go before the combination group's, since passing them on is what feeds
        // that group. A combination completed by this frame's records can then leave in the same
        // call. Records left over from standing frames are moved here as well.
        MoveReadyToArranger(corruptDetectors);
        PassMainRecords(false);
        MoveReadyToArranger(groupDetectors);
        return;
    }
}

void VGeometryOverstepDetector::PassMainRecords(bool all)
{
    // With all set, the loop runs until the group is Empty, as Flush needs; otherwise it takes
    // what is Ready.
    while (all ? !detectors.Empty() : detectors.Ready())
    {
        const VBasicOverstepPtr record = detectors.Front();
        // The arranger gets a record before the combination group sees it, so the record is
        // already there when a group built on it arrives.
        arranger->Put(record);
        groupDetectors.Put(record);
        detectors.Pop();
    }
}

void VGeometryOverstepDetector::AddHeldByMembers(VHeldRange& held) const
{
    // The index of the cache must stay tied to its group, as the count of children seen belongs to
    // that group.
    AddHeldByGroup(held, corruptDetectors, holderCaches[0]);
    AddHeldByGroup(held, detectors, holderCaches[1]);
    AddHeldByGroup(held, groupDetectors, holderCaches[2]);
}

void VGeometryOverstepDetector::Flush()
{
    // Leaving here keeps the open runs of the detectors and the queued records untouched for a
    // later flush.
    if (!arranger)
        return;
    corruptDetectors.Flush();
    MoveAllToArranger(corruptDetectors);
    // The main group must be flushed and passed on before the combination group is. In the reverse
    // order the last records would reach the combination group after its flush and wait there.
    detectors.Flush();
    PassMainRecords(true);
    groupDetectors.Flush();
    MoveAllToArranger(groupDetectors);
}

// Moves nothing between the groups or to the arranger. The last records of the main group stay in
// its queue until Flush hands them to the arranger and the combination group, so the owner has to
// call Flush after this.
void VGeometryOverstepDetector::Finish()
{
    corruptDetectors.Finish();
    detectors.Finish();
    groupDetectors.Finish();
}

// --- VExtraOverstepDetector

VExtraOverstepDetector::VExtraOverstepDetector()
{
    // Unlike the geometry set, no tables are loaded here.
    const VDetectOptions& options = DetectorSetOptions();
    if (DetectorsDisabled(options))
        return;
    AddFallbackDetectors(fallbackDetectors, options, EXTRA_FALLBACKS, EXTRA_FALLBACK_GROUP);

    // Second group, in order: left rail gap and zero gap, right rail gap and
    // zero gap, wear, left and right canting, left and right inclination,
    // profile, accelerations. Each joins here with its detector.
    AddZazorDetectors(detectors, options, -1);
    // The whole left side is added before the right, so for one frame the left gap and zero gap
    // records are queued ahead of the right ones.
    AddZazorDetectors(detectors, options, 1);
    // One detector is added without a side, whether one wear channel is on or both.
    if (options.IsInstruction617() && (options.UseWearLeft() || options.UseWearRight()))
        detectors.Add(boost::make_shared<VWearOverstepDetector>());
    if (DetectorSetOptionYes(options, L"USE_CANTING_LEFT_PPR"))
        detectors.Add(boost::make_shared<VCantingOverstepDetector>(-1));
    if (DetectorSetOptionYes(options, L"USE_CANTING_RIGHT_PPR"))
        detectors.Add(boost::make_shared<VCantingOverstepDetector>(1));
    if (DetectorSetOptionYes(options, L"USE_NPK_LEFT_PPR"))
        detectors.Add(boost::make_shared<VNPKOverstepDetector>(-1));
    if (DetectorSetOptionYes(options, L"USE_NPK_RIGHT_PPR"))
        detectors.Add(boost::make_shared<VNPKOverstepDetector>(1));
    // The instruction is tested first, so these options are looked up only when it applies.
    if (options.IsInstruction436p() && DetectorSetOptionYes(options, L"USE_GRADIENT"))
        detectors.Add(boost::make_shared<VProfileOverstepDetector>());
    if (options.IsInstruction436p() &&
        DetectorSetOptionYes(options, L"APPLY_PLAN_PROFILE_OVERSTEPS"))
        detectors.Add(boost::make_shared<VAccelerationOverstepDetector>());
}

// Follows the same course as the geometry set, but only reads the situation: the time base,
// movement direction and car orientation are not written here.
void VExtraOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    TrackBoundaries(x);
    if (situation.IsInsideDirection(x))
    {
        fallbackDetectors.Put(frame);
        detectors.Put(frame);
    }
    else
    {
        fallbackDetectors.Flush();
        detectors.Flush();
    }
    // Covers both Standing and Started. The records stay queued in the two groups and are moved on
    // the next frame that moves.
    if (Advance(x) != VMove::Moving)
        return;
    MoveReadyToArranger(fallbackDetectors);
    MoveReadyToArranger(detectors);
}

void VExtraOverstepDetector::AddHeldByMembers(VHeldRange& held) const
{
    AddHeldByGroup(held, fallbackDetectors, holderCaches[0]);
    AddHeldByGroup(held, detectors, holderCaches[1]);
}

void VExtraOverstepDetector::Flush()
{
    if (!arranger)
        return;
    // Neither group feeds the other, so each is simply flushed and emptied in turn.
    fallbackDetectors.Flush();
    MoveAllToArranger(fallbackDetectors);
    detectors.Flush();
    MoveAllToArranger(detectors);
}

// --- VServiceOverstepDetector

VServiceOverstepDetector::VServiceOverstepDetector()
{
    const VDetectOptions& options = DetectorSetOptions();
    if (DetectorsDisabled(options))
        return;
    // Needs no channel. With gauge on the set has 4 members, with only level on it has 2, and with
    // both off just this one.
    detectors.Add(boost::make_shared<VWheelDiameterDetector>());
    if (options.UseWidth())
    {
        detectors.Add(boost::make_shared<VWidthZeroDetector>());
        detectors.Add(boost::make_shared<VCorrelationVerificator>());
    }
    if (options.UseLevel() || options.UseWidth())
        detectors.Add(boost::make_shared<VControlSectionDetector>());
}

void VServiceOverstepDetector::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation = CheckedSituation();
    const double x = frame->absCoord;
    TrackBoundaries(x);
    if (situation.IsInsideDirection(x))
        detectors.Put(frame);
    else
        detectors.Flush();
    // Here too, records made on a standing or starting frame stay in the group's queue.
    if (Advance(x) != VMove::Moving)
        return;
    MoveReadyToArranger(detectors);
}

void VServiceOverstepDetector::AddHeldByMembers(VHeldRange& held) const
{
    // Uses the first cache only; the other two stay empty in this set.
    AddHeldByGroup(held, detectors, holderCaches[0]);
}

void VServiceOverstepDetector::Flush()
{
    if (!arranger)
        return;
    detectors.Flush();
    MoveAllToArranger(detectors);
}

void VServiceOverstepDetector::Finish()
{
    // The results stay in the group's queue; Flush carries them to the arranger.
    detectors.Finish();
}

// --- VRTExpressDetector

VRTExpressDetector::VRTExpressDetector()
{
    // DISABLE_ALL_DETECTORS is not asked here, so the express members depend on their channels
    // alone.
    const VDetectOptions& options = DetectorSetOptions();
    // In order: gauge widening and narrowing, left and right wear, left and
    // right rail gaps. Each joins here with its detector.
    if (options.UseWidth())
    {
        detectors.Add(boost::make_shared<VWidenExpressDetector>(MakeWidenExpressCondition()));
        detectors.Add(boost::make_shared<VNarrowExpressDetector>(MakeNarrowExpressCondition()));
    }
    // Wear is split by side and does not depend on the instruction, unlike the single wear
    // detector of the extra set.
    if (options.UseWearLeft())
        detectors.Add(boost::make_shared<VWearExpressDetector>(-1));
    if (options.UseWearRight())
        detectors.Add(boost::make_shared<VWearExpressDetector>(1));
    if (options.UseZazorLeft())
        detectors.Add(boost::make_shared<VZazorExpressDetector>(-1));
    if (options.UseZazorRight())
        detectors.Add(boost::make_shared<VZazorExpressDetector>(1));
}

void VRTExpressDetector::Put(const VRtParameterPtr& frame)
{
    detectors.Put(frame);
    // Emptied after every frame, so nothing stays in the group's queue between calls and records
    // reach the aggregator even while the car stands.
    while (detectors.Ready())
    {
        aggregator.Put(detectors.Front());
        detectors.Pop();
    }
}
