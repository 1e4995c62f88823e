// VRTExtraGraph2230: the second additional tape, laid out for the norm
// 2230 (its option keys and operator texts say 2330). Under the km strip it
// shows the gauge ("Шаблон"), the push ("Отжатия"), and for each rail, the
// right one above the left, the cant ("Подуклонка"), the inclination of
// the rolling surface ("НакПовКат"), the wear ("Износ") and the gaps
// ("Зазор"), each pair under a group name box; then the event table.
//
// The constructor builds the page from the tables of extra2230_page.cpp;
// no option changes its layout. It reads once SCALE (X scale),
// INVERSE_X_AXIS, SHOW_CORRUPT_GRAPH and INSTRUCTION (the labels of the
// negative push lines, without sign under "ЦДИ-436/р"). The options and
// the situation must be loaded, or the singleton's error leaves the
// constructor.
//
// Per km DrawKm (extra_drawing.cpp) fills the providers and ClearData
// empties them. The magnetic gaps, butt straps and the overstep lists of
// types 4, 21, 22 and 10039 to 10042 exist but no element draws them and no
// km drawing fills them. Ride thread only.
#pragma once

#include "rt/tapes/tape_page.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

class VRTExtraGraph2230 : public VRTTablePage<21, 13, 8, 6, 6>
{
public:
    enum Area : size_t
    {
        AREA_HEADER,
        AREA_SUMMARY,
        AREA_MARGIN,
        AREA_PAGE_NUMBER,
        AREA_KM,
        AREA_WIDTH,
        AREA_PUSH,
        AREA_CANT_RIGHT,
        AREA_CANT_LEFT,
        AREA_CANT,
        AREA_NPK_RIGHT,
        AREA_NPK_LEFT,
        AREA_NPK,
        AREA_WEAR_RIGHT,
        AREA_WEAR_LEFT,
        AREA_WEAR,
        AREA_ZAZOR_RIGHT,
        AREA_ZAZOR_LEFT,
        AREA_ZAZOR,
        AREA_EVENTS,
        AREA_FRAME,
        AREA_COUNT
    };
    enum Axes : size_t
    {
        AXES_KM,
        AXES_WIDTH,
        AXES_PUSH,
        AXES_CANT_LEFT,
        AXES_CANT_RIGHT,
        AXES_NPK_LEFT,
        AXES_NPK_RIGHT,
        AXES_WEAR_LEFT,
        AXES_WEAR_RIGHT,
        AXES_ZAZOR_LEFT,
        AXES_ZAZOR_RIGHT,
        AXES_EVENTS,
        AXES_FRAME,
        AXES_COUNT
    };
    enum Line : size_t
    {
        LINE_WIDTH,
        LINE_PUSH,
        LINE_CANT_LEFT,
        LINE_CANT_RIGHT,
        LINE_NPK_LEFT,
        LINE_NPK_RIGHT,
        LINE_WEAR_LEFT,
        LINE_WEAR_RIGHT,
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
        OVR_WIDTH,
        OVR_TYPE_4,
        OVR_TYPE_10039_10041,
        OVR_TYPE_10040_10042,
        OVR_TYPE_21,
        OVR_TYPE_22,
        OVR_COUNT
    };

    static_assert(AREA_COUNT == 21 && AXES_COUNT == 13 && LINE_COUNT == 8 &&
                  MARK_COUNT == 6 && OVR_COUNT == 6);
    // FinishAxes takes the last axes for the graph frame.
    static_assert(AXES_FRAME + 1 == AXES_COUNT);

    VRTExtraGraph2230(const std::wstring& reportFolder, const std::wstring& rideFolder,
                      const std::wstring& fileBase);
    ~VRTExtraGraph2230() override;

    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override;
};
