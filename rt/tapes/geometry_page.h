// VRTGeometryGraph: the geometry tape, the main page of a live ride. Under
// the km strip it shows the pits of both rails ("Пр. лв.", "Пр. пр."), the
// gauge ("Шаблон"), the alignments ("Рихтовка л.", "Рихтовка пр."), the
// level ("Уровень") with the strip of unbalanced-acceleration and gauge-ramp
// marks in its lower part, and the event table.
//
// The constructor builds the whole page from the tables of
// geometry_page.cpp (areas and their placements, axes, norm lines,
// elements), reading the options once: INSTRUCTION (row order, Y
// directions, switch zones, label signs, PPR rows under "ЦП-617"), SCALE
// (X and Y scales, norm-line sets), SHOW_CORRUPT_GRAPH (second colour of the
// measured lines), and the tuning values DEVELOPER_MODE and INVERSE_X_AXIS.
// It sets the base text and glyph sizes to 0.25 cm. The options and the
// situation must be loaded, or the singleton's error leaves the constructor.
//
// Per km DrawKm fills the providers (geometry_drawing.cpp) and ClearData
// empties them. Ride thread only.
#pragma once

#include "rt/tapes/tape_page.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VRTGeometryGraph : public VRTTablePage<14, 12, 26, 8, 7>
{
public:
    // The areas of the page, in the order they are made.
    enum Area : size_t
    {
        AREA_HEADER,
        AREA_SUMMARY,
        AREA_MARGIN,
        AREA_PAGE_NUMBER,
        AREA_KM,
        AREA_PIT_LEFT,
        AREA_PIT_RIGHT,
        AREA_WIDTH,
        AREA_RICH_LEFT,
        AREA_RICH_RIGHT,
        AREA_LEVEL,
        AREA_ANP,
        AREA_EVENTS,
        AREA_FRAME,
        AREA_COUNT
    };
    // The axes, in the order they are made (and listed for SetXScale).
    enum Axes : size_t
    {
        AXES_KM1,
        AXES_KM2,
        AXES_KM3,
        AXES_PIT_LEFT,
        AXES_PIT_RIGHT,
        AXES_WIDTH,
        AXES_RICH_LEFT,
        AXES_RICH_RIGHT,
        AXES_LEVEL,
        AXES_ANP,
        AXES_EVENTS,
        AXES_FRAME,
        AXES_COUNT
    };
    // The page's own line providers (one point per frame).
    enum Line : size_t
    {
        LINE_PIT_LEFT,
        LINE_PIT_RIGHT,
        LINE_WIDTH,
        LINE_RICH_LEFT,
        LINE_RICH_RIGHT,
        LINE_LEVEL,
        LINE_RICH_ZERO_LEFT,
        LINE_RICH_ZERO_RIGHT,
        LINE_LEVEL_ZERO_DIFF,
        LINE_LEVEL_WEIGHT,
        LINE_LEVEL_WEIGHT_LEFT,
        LINE_LEVEL_WEIGHT_RIGHT,
        LINE_LEVEL_ZERO_LEFT,
        LINE_LEVEL_ZERO_RIGHT,
        LINE_ZERO_LINE_PLAN,
        LINE_ZERO_LINE_LEVEL,
        LINE_PLAN_MODEL,
        LINE_WEAR_NORM,
        LINE_MAX_NORM_WIDTH,
        LINE_MIN_NORM_WIDTH,
        LINE_RICH_VARIANT_LEFT,
        LINE_RICH_VARIANT_RIGHT,
        LINE_LEVEL_VARIANT,
        LINE_PASSPORT_PLAN,
        LINE_PASSPORT_LEVEL,
        LINE_NORM_WIDTH,
        LINE_COUNT
    };
    // The page's own mark providers.
    enum Mark : size_t
    {
        MARK_ZAZOR_LEFT,
        MARK_ZAZOR_RIGHT,
        MARK_PPR_LEFT,
        MARK_PPR_RIGHT,
        MARK_ANP,
        MARK_PSI,
        MARK_TAP,
        MARK_OTVOD_WIDTH,
        MARK_COUNT
    };
    // The page's own overstep providers; the last one is drawn by no element.
    enum Oversteps : size_t
    {
        OVR_PIT_LEFT,
        OVR_PIT_RIGHT,
        OVR_WIDTH,
        OVR_RICH_LEFT,
        OVR_RICH_RIGHT,
        OVR_LEVEL,
        OVR_TYPE_76,
        OVR_COUNT
    };

    static_assert(AREA_COUNT == 14 && AXES_COUNT == 12 && LINE_COUNT == 26 &&
                  MARK_COUNT == 8 && OVR_COUNT == 7);
    // FinishAxes takes the last axes for the graph frame.
    static_assert(AXES_FRAME + 1 == AXES_COUNT);

    VRTGeometryGraph(const std::wstring& reportFolder, const std::wstring& rideFolder,
                     const std::wstring& fileBase);
    ~VRTGeometryGraph() override;

    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override;

private:
    void AddElements();
    void AddNormLines();
};
