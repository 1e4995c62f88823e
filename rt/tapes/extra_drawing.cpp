// The km drawing of the two additional tapes: the header items and title,
// each measured line only while its channel switch is on, the gaps, the
// oversteps by kind, then the shared tail with the rail-type events.
#include "rt/tapes/extra2230_page.h"
#include "rt/tapes/extra_page.h"

#include "calclib/live/button_flags.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

#include <set>

namespace
{
// The base types that become events on the 436р tape.
const std::set<uint32_t>& ExtraEventTypes()
{
    // Looked up by base type in DrawKm. Types 4, 20100 and 20101 are also tested there for lists
    // of their own, so being in this set does not keep an overstep off the strips.
    static const std::set<uint32_t> types = {4,  97, 21, 22, 99, 90, 100, 95, 68,
                                             69, 70, 71, 72, 73, 20100, 20101, 83};
    return types;
}

// A gap of the rail, when there is one: a negative value means none.
void ExtraAddGap(VDequeData& gaps, const VPoint& gap)
{
    // A gap of exactly 0 is kept, -1 is dropped, and a NaN is dropped as well, because its
    // comparison is false.
    if (gap.value >= 0)
        gaps.Add(gap);
}

// The frame's magnetic gap with its fault flag, when it is 0 or more (no
// NaN either).
void ExtraAddMagneticGap(VDequeData& gaps, double x, const VRtFloatChannel& channel)
{
    // The third argument carries the fault flag as 1 or 0, so a value marked corrupt by hand is
    // still added and not left out.
    if (channel.value >= 0)
        gaps.AddPoint(x, static_cast<double>(channel.value), channel.handCorrupt ? 1 : 0);
}
} // namespace

// Draws nothing itself: it appends the km's frames to the lines and marks and its oversteps to the
// event and overstep lists, which the elements built in the constructor refer to by index.
void VRTExtraGraph::DrawKm(const VRTKmDataPtr& km, const VSituation& situation)
{
    // A km without frames leaves no trace on the tape: neither its head, its tail nor its
    // oversteps are added.
    if (km->GetFrameCount() == 0)
        return;
    const VDetectOptions& options = CheckedDetectOptions();
    DrawKmHead(km, options.GetOption(L"INSTRUCTION")->GetValue());

    // The same three conditions as m_acceleration in the constructor, asked again for each km with
    // the situation passed in. The two have to agree: if the page was built for the plan and this
    // gives true, the points go to LINE_ACCELERATION, for which that page has no element.
    const bool acceleration = DetectOptionYes(L"APPLY_PLAN_PROFILE_OVERSTEPS") &&
                              DetectOptionYes(L"SHOW_ACCELERATION_HORIZONTAL_GRAPH") &&
                              situation.HasHighSpeedTrains();
    // The two share one row of the tape, so the plan gives way to the acceleration; with the curve
    // channel off as well, the row stays without a line.
    const bool plan = !acceleration && options.UseCurv();
    const bool width = options.UseWidth();
    // The constructor builds the row from GetShowDiffWidth() alone. With the gauge channel off the
    // row is therefore still there, only without a line.
    const bool diffWidth = GetShowDiffWidth() && width;
    // One switched-on rail is enough, since this tape has a single wear row; its getters take 0
    // where the 2230 tape asks for each rail with -1 and 1.
    const bool wear = options.UseWearLeft() || options.UseWearRight();
    const bool gradient = DetectOptionYes(L"USE_GRADIENT");
    const bool magLeft = options.UseMagZazorLeft(), magRight = options.UseMagZazorRight();
    const bool strapLeft = options.UseButtStrapLeft(), strapRight = options.UseButtStrapRight();

    const uint64_t frames = km->GetFrameCount();
    // Makes room for one point per frame, and only in the lines that will be filled by the loop
    // below under the same switches.
    for (const auto& [on, line] : {std::make_pair(acceleration, LINE_ACCELERATION),
                                   std::make_pair(plan, LINE_PLAN), std::make_pair(width, LINE_WIDTH),
                                   std::make_pair(diffWidth, LINE_DIFF_WIDTH),
                                   std::make_pair(wear, LINE_WEAR), std::make_pair(wear, LINE_WEAR_PPR),
                                   std::make_pair(gradient, LINE_PROFILE)})
        if (on)
            m_lines[line]->Reserve(frames);

    const GetFrameAccelerationA accelerationA;
    const GetFramePlan planGetter;
    const GetFrameWidth widthGetter;
    const GetFrameDiffWidth diffWidthGetter;
    const GetFrameWear wearGetter(0);
    const GetFrameWearPpr wearPprGetter(0);
    const GetFrameZazor zazorLeft(-1), zazorRight(1);
    const GetFrameProfileDiff profile;
    for (uint64_t i = 0; i < frames; ++i)
    {
        const VRtParameter& frame = *km->GetFrame(i);
        const double x = frame.absCoord;
        if (acceleration)
            m_lines[LINE_ACCELERATION]->AddPoint(accelerationA(frame));
        else if (plan)
            m_lines[LINE_PLAN]->AddPoint(planGetter(frame));
        if (width)
            m_lines[LINE_WIDTH]->AddPoint(widthGetter(frame));
        if (diffWidth)
            m_lines[LINE_DIFF_WIDTH]->AddPoint(diffWidthGetter(frame));
        if (wear)
        {
            m_lines[LINE_WEAR]->AddPoint(wearGetter(frame));
            m_lines[LINE_WEAR_PPR]->AddPoint(wearPprGetter(frame));
        }
        // No switch guards the gaps: every frame is asked, and ExtraAddGap leaves out those
        // without one.
        ExtraAddGap(*m_marks[MARK_ZAZOR_LEFT], zazorLeft(frame));
        ExtraAddGap(*m_marks[MARK_ZAZOR_RIGHT], zazorRight(frame));
        if (magLeft)
            ExtraAddMagneticGap(*m_marks[MARK_MAG_ZAZOR_LEFT], x, frame.magZazorLeft);
        if (magRight)
            ExtraAddMagneticGap(*m_marks[MARK_MAG_ZAZOR_RIGHT], x, frame.magZazorRight);
        if (gradient)
            m_lines[LINE_PROFILE]->AddPoint(profile(frame));
        // Butt straps found by the profile unit.
        if (strapLeft && frame.buttonFlags.Get(VButtonFlags::LeftJointMark))
            m_marks[MARK_BUTT_STRAP_LEFT]->AddPoint(x, -3.0, 0);
        // A strap has no measured size, so each gets the fixed value -3.0, which no gap can have
        // as gaps start at 0. It is drawn on the same axes as the gaps of its rail.
        if (strapRight && frame.buttonFlags.Get(VButtonFlags::RightJointMark))
            m_marks[MARK_BUTT_STRAP_RIGHT]->AddPoint(x, -3.0, 0);
    }

    for (uint64_t i = 0; i < km->GetOverstepCount(); ++i)
    {
        const VBasicOverstepPtr& overstep = km->GetOverstep(i);
        // Hidden oversteps are dropped before any sorting, so they reach neither the event table
        // nor a strip.
        if (!overstep->IsDisplayed())
            continue;
        // The tests from here on are independent, not alternatives: a displayed overstep of base
        // type 4 enters the events here and can enter the wear list just below.
        if (ExtraEventTypes().count(overstep->GetBaseType()) != 0)
            m_events->AddOverstep(overstep);
        if (overstep->IsOfType(4))
            m_oversteps[OVR_WEAR]->AddOverstep(overstep);
        // Joined in one condition so that an overstep enters the list once at most.
        if (overstep->IsOfType(20100) || overstep->IsOfType(20101))
            m_oversteps[OVR_ANP]->AddOverstep(overstep);
    }

    DrawKmTail(km, situation, 2, true);
}

// Works like the 436р drawing above, but each rail has its own line and switch, and there is no
// choice between acceleration and plan.
void VRTExtraGraph2230::DrawKm(const VRTKmDataPtr& km, const VSituation& situation)
{
    if (km->GetFrameCount() == 0)
        return;
    const VDetectOptions& options = CheckedDetectOptions();
    DrawKmHead(km, options.GetOption(L"INSTRUCTION")->GetValue());

    // This switch governs both the gauge and the push line; the setting behind GetShowDiffWidth()
    // is not asked here, as this page has the push row in any case.
    const bool width = options.UseWidth();
    const bool cantLeft = DetectOptionYes(L"USE_CANTING_LEFT_PPR");
    const bool cantRight = DetectOptionYes(L"USE_CANTING_RIGHT_PPR");
    const bool npkLeft = DetectOptionYes(L"USE_NPK_LEFT_PPR");
    const bool npkRight = DetectOptionYes(L"USE_NPK_RIGHT_PPR");
    const bool wearLeft = options.UseWearLeft(), wearRight = options.UseWearRight();

    const uint64_t frames = km->GetFrameCount();
    // Each pair must name the same switch as the matching branch of the frame loop, or a line
    // would be filled without its reserve or reserve room for nothing.
    for (const auto& [on, line] :
         {std::make_pair(width, LINE_WIDTH), std::make_pair(width, LINE_PUSH),
          std::make_pair(cantLeft, LINE_CANT_LEFT), std::make_pair(cantRight, LINE_CANT_RIGHT),
          std::make_pair(npkLeft, LINE_NPK_LEFT), std::make_pair(npkRight, LINE_NPK_RIGHT),
          std::make_pair(wearLeft, LINE_WEAR_LEFT), std::make_pair(wearRight, LINE_WEAR_RIGHT)})
        if (on)
            m_lines[line]->Reserve(frames);

    const GetFrameWidth widthGetter;
    const GetFrameDiffWidth diffWidthGetter;
    // In this and the other rail getters -1 selects the left rail and 1 the right one.
    const GetFrameCanting cantingLeftGetter(-1), cantingRightGetter(1);
    const GetFrameNpk npkLeftGetter(-1), npkRightGetter(1);
    const GetFrameWear wearLeftGetter(-1), wearRightGetter(1);
    const GetFrameZazor zazorLeft(-1), zazorRight(1);
    for (uint64_t i = 0; i < frames; ++i)
    {
        const VRtParameter& frame = *km->GetFrame(i);
        if (width)
        {
            m_lines[LINE_WIDTH]->AddPoint(widthGetter(frame));
            // The push line is fed by the same getter that fills LINE_DIFF_WIDTH on the 436р tape.
            m_lines[LINE_PUSH]->AddPoint(diffWidthGetter(frame));
        }
        if (cantLeft)
            m_lines[LINE_CANT_LEFT]->AddPoint(cantingLeftGetter(frame));
        if (cantRight)
            m_lines[LINE_CANT_RIGHT]->AddPoint(cantingRightGetter(frame));
        if (npkLeft)
            m_lines[LINE_NPK_LEFT]->AddPoint(npkLeftGetter(frame));
        if (npkRight)
            m_lines[LINE_NPK_RIGHT]->AddPoint(npkRightGetter(frame));
        if (wearLeft)
            m_lines[LINE_WEAR_LEFT]->AddPoint(wearLeftGetter(frame));
        if (wearRight)
            m_lines[LINE_WEAR_RIGHT]->AddPoint(wearRightGetter(frame));
        ExtraAddGap(*m_marks[MARK_ZAZOR_LEFT], zazorLeft(frame));
        ExtraAddGap(*m_marks[MARK_ZAZOR_RIGHT], zazorRight(frame));
    }

    for (uint64_t i = 0; i < km->GetOverstepCount(); ++i)
    {
        const VBasicOverstepPtr& overstep = km->GetOverstep(i);
        if (!overstep->IsDisplayed())
            continue;
        // Types 1 and 2 share the one list drawn over the gauge row.
        const bool gauge = overstep->IsOfType(1) || overstep->IsOfType(2);
        if (gauge)
            m_oversteps[OVR_WIDTH]->AddOverstep(overstep);
        // A gauge overstep of group 2 or 4 is offered to the events once:
        // twice it would stand twice in the event table.
        const int32_t group = overstep->GetGroup();
        // An overstep of type 2 in group 2 meets two of the conditions but is added once. One of
        // type 1 in group 3 enters as a gauge overstep, and one of another type in group 4 enters
        // the events without being in OVR_WIDTH.
        if (gauge || group == 2 || group == 4)
            m_events->AddOverstep(overstep);
    }

    DrawKmTail(km, situation, 2, true);
}
