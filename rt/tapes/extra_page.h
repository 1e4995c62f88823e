// VRTExtraGraph: the additional tape by instruction "ЦДИ-436/р". Under the
// km strip it shows the plan ("План") or, when APPLY_PLAN_PROFILE_OVERSTEPS
// and SHOW_ACCELERATION_HORIZONTAL_GRAPH are "Да" and the way has high-speed
// trains, the horizontal acceleration ("Гор.уск."); the gauge ("Шаблон"),
// the gauge difference ("Отжатия", only with the tuning value
// SHOW_DIFF_WIDTH), the wear ("Износ"), the gaps of each rail with their
// magnetic gaps and butt straps ("Зазор лв.", "Зазор пр."), the profile
// irregularity ("Нер.проф."), the strip of УДНг/УДНв oversteps and the
// event table.
//
// The constructor builds the page from the tables of extra_page.cpp,
// reading once: SHOW_DIFF_WIDTH (seven rows of 9 % with the ANP strip, or
// six of 10 % without both), INSTRUCTION (the right-gap row above the left
// one and the plan or acceleration axes growing downwards under
// "ЦДИ-436/р"; norm labels without sign), the variant's three conditions,
// SCALE, SHOW_CORRUPT_GRAPH and INVERSE_X_AXIS. The options and the
// situation must be loaded, or the singleton's error leaves the
// constructor.
//
// Per km DrawKm (extra_drawing.cpp) fills the providers, each line only
// while its channel switch is on, and ClearData empties them. The lists of
// overstep types 21, 22 and 90 exist but no element draws them and no km
// drawing fills them. Ride thread only.
#pragma once

#include "rt/tapes/tape_page.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

class VRTExtraGraph : public VRTTablePage<15, 13, 7, 6, 5>
{
public:
    // The areas of the page; without SHOW_DIFF_WIDTH the gauge-difference
    // area does not exist (null) and the ANP strip has no placement.
    enum Area : size_t
    {
        AREA_HEADER,
        AREA_SUMMARY,
        AREA_MARGIN,
        AREA_PAGE_NUMBER,
        AREA_KM,
        AREA_PLAN, // the plan or the horizontal acceleration
        AREA_WIDTH,
        AREA_DIFF_WIDTH,
        AREA_WEAR,
        AREA_ZAZOR_LEFT,
        AREA_ZAZOR_RIGHT,
        AREA_PROFILE,
        AREA_ANP,
        AREA_EVENTS,
        AREA_FRAME,
        AREA_COUNT
    };
    // The axes, in the order they are made; AXES_DIFF_WIDTH only with
    // SHOW_DIFF_WIDTH.
    enum Axes : size_t
    {
        AXES_KM1,
        AXES_KM2,
        AXES_KM3,
        AXES_PLAN,
        AXES_WIDTH,
        AXES_DIFF_WIDTH,
        AXES_WEAR,
        AXES_ANP,
        AXES_ZAZOR_LEFT,
        AXES_ZAZOR_RIGHT,
        AXES_PROFILE,
        AXES_EVENTS,
        AXES_FRAME,
        AXES_COUNT
    };
    enum Line : size_t
    {
        LINE_PLAN,
        LINE_ACCELERATION,
        LINE_WIDTH,
        LINE_DIFF_WIDTH,
        LINE_WEAR,
        LINE_WEAR_PPR,
        LINE_PROFILE,
        LINE_COUNT
    };
    enum Mark : size_t
    {
        MARK_ZAZOR_LEFT,
        MARK_ZAZOR_RIGHT,
        MARK_MAG_ZAZOR_LEFT,
        MARK_MAG_ZAZOR_RIGHT,
        MARK_BUTT_STRAP_LEFT,
        MARK_BUTT_STRAP_RIGHT,
        MARK_COUNT
    };
    enum Oversteps : size_t
    {
        OVR_WEAR,
        OVR_ANP,
        OVR_TYPE_21,
        OVR_TYPE_22,
        OVR_TYPE_90,
        OVR_COUNT
    };

    static_assert(AREA_COUNT == 15 && AXES_COUNT == 13 && LINE_COUNT == 7 &&
                  MARK_COUNT == 6 && OVR_COUNT == 5);
    // FinishAxes takes the last axes for the graph frame.
    static_assert(AXES_FRAME + 1 == AXES_COUNT);

    VRTExtraGraph(const std::wstring& reportFolder, const std::wstring& rideFolder,
                  const std::wstring& fileBase);
    ~VRTExtraGraph() override;

    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override;

    // The second row shows the horizontal acceleration.
    bool IsAccelerationVariant() const { return m_acceleration; }

private:
    bool m_acceleration = false;
};
