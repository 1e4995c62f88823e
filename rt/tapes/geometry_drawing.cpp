// The geometry tape's km drawing: the header items and texts, the measured
// and a-priori lines of every frame, the gaps and PPR switch marks, the
// oversteps by kind, then the shared tail (binding-log events, the common
// drawing, situation points, summary).
#include "rt/tapes/geometry_page.h"

#include "baselib/text.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

// Turns one km of measured frames and oversteps into the line, mark and overstep lists that the
// elements of geometry_page.cpp name by number. Data comes along two paths: the frame loop reads
// the channels through getters and asks the situation for the a-priori values at the same
// coordinate, so both kinds of line share their x values; the overstep loop then sorts the km's
// findings by group, type and side. Developer mode and the instruction decide which extra lists
// are filled. The head is drawn before both loops and the shared tail after them.
void VRTGeometryGraph::DrawKm(const VRTKmDataPtr& km, const VSituation& situation)
{
    // Leaves before the head and the tail, so a km without frames adds nothing to the page, not
    // even its oversteps.
    if (km->GetFrameCount() == 0)
        return;
    const VDetectOptions& options = CheckedDetectOptions();
    // Both flags are read once per km, so a line cannot get points for only a part of the frames.
    const bool developer = DEVELOPER_MODE::Instance().value;
    const bool instruction436 = options.IsInstruction436p();

    std::wstring instruction = options.GetOption(L"INSTRUCTION")->GetValue();
    // Only this local copy for the head gets the suffix: "ЦП-617" becomes "ЦП-617/2650р", while
    // the option itself and the checks below keep their value.
    if (options.IsInstruction617() && IsSpeedHigher(km->maxSpeeds.GetMaxSpeed(), 140))
        instruction += L"/2650р";
    DrawKmHead(km, instruction);

    // Room for one point per frame in the lines that will surely take them.
    const uint64_t frames = km->GetFrameCount();
    // This is about room only. The frame loop calls AddPoint without looking at these channel
    // switches, so a line missing here still takes its points.
    auto reserve = [&](bool when, std::initializer_list<Line> lines)
    {
        if (when)
            for (Line line : lines)
                m_lines[line]->Reserve(frames);
    };
    reserve(options.UsePitLeft(), {LINE_PIT_LEFT});
    reserve(options.UsePitRight(), {LINE_PIT_RIGHT});
    reserve(options.UseWidth(), {LINE_WIDTH});
    reserve(options.UseRichLeft(), {LINE_RICH_LEFT, LINE_RICH_VARIANT_LEFT});
    reserve(options.UseRichRight(), {LINE_RICH_RIGHT, LINE_RICH_VARIANT_RIGHT});
    // One zero-line list serves the alignment axes of both rails, so either channel is reason
    // enough to reserve it.
    reserve(options.UseRichLeft() || options.UseRichRight(), {LINE_ZERO_LINE_PLAN});
    reserve(options.UseLevel(), {LINE_LEVEL, LINE_LEVEL_VARIANT, LINE_ZERO_LINE_LEVEL});
    reserve(developer && options.UseRichLeft(), {LINE_RICH_ZERO_LEFT, LINE_PLAN_MODEL});
    reserve(developer && options.UseRichRight(), {LINE_RICH_ZERO_RIGHT});
    reserve(developer && options.UseLevel(),
            {LINE_LEVEL_ZERO_DIFF, LINE_LEVEL_WEIGHT, LINE_LEVEL_WEIGHT_LEFT,
             LINE_LEVEL_WEIGHT_RIGHT, LINE_LEVEL_ZERO_LEFT, LINE_LEVEL_ZERO_RIGHT});
    reserve(developer && options.UseWidth(),
            {LINE_WEAR_NORM, LINE_MAX_NORM_WIDTH, LINE_MIN_NORM_WIDTH});
    reserve(true, {LINE_PASSPORT_PLAN, LINE_PASSPORT_LEVEL, LINE_NORM_WIDTH});

    // In the getters -1 is the left rail and 1 the right, the same signs that GetSide returns for
    // oversteps below; the weight getter also takes 0 for the line without a side.
    const GetFramePit pitLeft(-1), pitRight(1);
    const GetFrameWidth width;
    const GetFrameRich richLeft(-1), richRight(1);
    const GetFrameLevel level;
    const GetFrameRichFromZeroLine richZeroLeft(-1), richZeroRight(1);
    const GetFrameLevelFromZeroLine levelZeroDiff;
    const GetFrameLevelWeight weight(0), weightLeft(-1), weightRight(1);
    const GetFrameLevelZero levelZeroLeft(-1), levelZeroRight(1);
    const GetFrameZazor zazorLeft(-1), zazorRight(1);
    const GetFrameRichVariant variantLeft(-1), variantRight(1);
    const GetFrameLevelVariant levelVariant;
    const bool pprLeft = DetectOptionYes(L"USE_SWITCHES_LEFT_PPR");
    const bool pprRight = DetectOptionYes(L"USE_SWITCHES_RIGHT_PPR");
    // Takes the point by value, so only the drawn copy is multiplied and the rest of the point
    // stays as the getter gave it.
    auto scaled = [](VPoint p, double factor)
    {
        p.value *= factor;
        return p;
    };

    for (uint64_t i = 0; i < frames; ++i)
    {
        const VRtParameter& frame = *km->GetFrame(i);
        const double x = frame.absCoord;
        m_lines[LINE_PIT_LEFT]->AddPoint(pitLeft(frame));
        m_lines[LINE_PIT_RIGHT]->AddPoint(pitRight(frame));
        m_lines[LINE_WIDTH]->AddPoint(width(frame));
        m_lines[LINE_RICH_LEFT]->AddPoint(richLeft(frame));
        m_lines[LINE_RICH_RIGHT]->AddPoint(richRight(frame));
        m_lines[LINE_LEVEL]->AddPoint(level(frame));
        if (developer)
        {
            m_lines[LINE_RICH_ZERO_LEFT]->AddPoint(richZeroLeft(frame));
            m_lines[LINE_RICH_ZERO_RIGHT]->AddPoint(richZeroRight(frame));
            m_lines[LINE_LEVEL_ZERO_DIFF]->AddPoint(levelZeroDiff(frame));
            // The weights share the level axes, where they would be too small to see: a weight of
            // 0.5 is drawn at 15 and a weight of 1 at 30.
            m_lines[LINE_LEVEL_WEIGHT]->AddPoint(scaled(weight(frame), 30));
            m_lines[LINE_LEVEL_WEIGHT_LEFT]->AddPoint(scaled(weightLeft(frame), 30));
            m_lines[LINE_LEVEL_WEIGHT_RIGHT]->AddPoint(scaled(weightRight(frame), 30));
            m_lines[LINE_LEVEL_ZERO_LEFT]->AddPoint(levelZeroLeft(frame));
            m_lines[LINE_LEVEL_ZERO_RIGHT]->AddPoint(levelZeroRight(frame));
        }
        // A negative gap is no gap.
        const VPoint gapLeft = zazorLeft(frame);
        // A gap of exactly 0 passes the test and still gets its mark.
        if (gapLeft.value >= 0)
            m_marks[MARK_ZAZOR_LEFT]->Add(gapLeft);
        const VPoint gapRight = zazorRight(frame);
        if (gapRight.value >= 0)
            m_marks[MARK_ZAZOR_RIGHT]->Add(gapRight);
        // Frogs "x" and switch points "o" found by the profile unit.
        if (pprLeft && frame.buttonFlags.Get(9))
            m_marks[MARK_PPR_LEFT]->AddPoint(x, 0.0, 0.0, 0.0, L"x", 0);
        // Flags 9 and 11 belong to the left rail, 10 and 12 to the right. The four tests are
        // independent, so a frame with 9 and 11 set puts an "x" and an "o" at the same coordinate.
        if (pprRight && frame.buttonFlags.Get(10))
            m_marks[MARK_PPR_RIGHT]->AddPoint(x, 0.0, 0.0, 0.0, L"x", 0);
        if (pprLeft && frame.buttonFlags.Get(11))
            m_marks[MARK_PPR_LEFT]->AddPoint(x, 0.0, 0.0, 0.0, L"o", 0);
        if (pprRight && frame.buttonFlags.Get(12))
            m_marks[MARK_PPR_RIGHT]->AddPoint(x, 0.0, 0.0, 0.0, L"o", 0);
        // Under other instructions this loop leaves the three variant lists without points, though
        // their elements are on the page.
        if (instruction436)
        {
            m_lines[LINE_RICH_VARIANT_LEFT]->AddPoint(variantLeft(frame));
            m_lines[LINE_RICH_VARIANT_RIGHT]->AddPoint(variantRight(frame));
            m_lines[LINE_LEVEL_VARIANT]->AddPoint(levelVariant(frame));
        }
        m_lines[LINE_ZERO_LINE_PLAN]->AddPoint(x, situation.GetZeroLinePlan(x), 0);
        m_lines[LINE_ZERO_LINE_LEVEL]->AddPoint(x, situation.GetZeroLineLevel(x), 0);
        if (developer)
        {
            // The wear norm is an offset and has to be lifted onto the gauge axes: a norm of 6 is
            // drawn at 1526. The maximum and minimum widths go in as they are.
            m_lines[LINE_WEAR_NORM]->AddPoint(x, 1520.0 + situation.GetWearNorm(x), 0);
            m_lines[LINE_MAX_NORM_WIDTH]->AddPoint(x, situation.GetMaxNormWidth(x), 0);
            m_lines[LINE_MIN_NORM_WIDTH]->AddPoint(x, situation.GetMinNormWidth(x), 0);
            m_lines[LINE_PLAN_MODEL]->AddPoint(x, situation.GetZeroLinePlanScaled(x), 0);
        }
        m_lines[LINE_PASSPORT_PLAN]->AddPoint(x, situation.GetPassportPlan(x), 0);
        m_lines[LINE_PASSPORT_LEVEL]->AddPoint(x, situation.GetPassportLevel(x), 0);
        m_lines[LINE_NORM_WIDTH]->AddPoint(x, situation.GetNormWidth(x), 0);
    }

    for (uint64_t i = 0; i < km->GetOverstepCount(); ++i)
    {
        const VBasicOverstepPtr& overstep = km->GetOverstep(i);
        // Stands before all sorting, so a hidden overstep reaches neither the event table nor a
        // graph from this loop.
        if (!overstep->IsDisplayed())
            continue;
        const int32_t group = overstep->GetGroup();
        // The event table goes by group, the graphs by type, and neither excludes the other: group
        // 1 with base type 5 lands in both, group 2 with base type 5 only on the left pit graph.
        if (group == 1 || group == 3 || group == 8)
            m_events->AddOverstep(overstep);
        // Pit types carry the rail in their number, 5 left and 6 right; gauge and level have one
        // graph each; alignment types need GetSide to choose the rail.
        switch (overstep->GetBaseType())
        {
        case 5:
            m_oversteps[OVR_PIT_LEFT]->AddOverstep(overstep);
            break;
        case 6:
            m_oversteps[OVR_PIT_RIGHT]->AddOverstep(overstep);
            break;
        case 1:
        case 2:
            m_oversteps[OVR_WIDTH]->AddOverstep(overstep);
            break;
        case 13:
        case 14:
        case 92:
            // An alignment overstep without a side belongs to neither rail.
            if (overstep->GetSide() == -1)
                m_oversteps[OVR_RICH_LEFT]->AddOverstep(overstep);
            else if (overstep->GetSide() == 1)
                m_oversteps[OVR_RICH_RIGHT]->AddOverstep(overstep);
            break;
        case 9:
        case 11:
            m_oversteps[OVR_LEVEL]->AddOverstep(overstep);
            break;
        default:
            break;
        }
        const double x = overstep->GetAbsCoord();
        // These tests run for every displayed overstep, also one already sorted above. They are
        // not chained, so one overstep can set several marks. The value 0 puts each mark on the
        // origin line of its strip.
        if (overstep->IsOfType(19) || overstep->IsOfType(57) || overstep->IsOfType(56))
            m_marks[MARK_ANP]->AddPoint(x, 0.0, 0);
        if (overstep->IsOfType(20) || overstep->IsOfType(58))
            m_marks[MARK_PSI]->AddPoint(x, 0.0, 0);
        if (overstep->IsOfType(59))
            m_marks[MARK_TAP]->AddPoint(x, 0.0, 0);
        if (overstep->IsOfType(3))
            m_marks[MARK_OTVOD_WIDTH]->AddPoint(x, 0.0, 0);
    }

    DrawKmTail(km, situation, 1, false);
}
