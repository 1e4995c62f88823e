// The geometry tape's construction: every area, placement, axes, norm line
// and element of the page is a row of the tables below, built in table order.
#include "rt/tapes/geometry_page.h"

#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "grlib/event_strip.h"
#include "grlib/fonts.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "grlib/strip_elements.h"
#include "rt/tapes/page_utils.h"

#include <limits>
#include <stdexcept>

namespace
{
using Geo = VRTGeometryGraph;

// When a row is built.
enum GeoWhen
{
    GEO_ALWAYS,
    GEO_436,          // instruction "ЦДИ-436/р"
    GEO_436_DEV,      // "ЦДИ-436/р" in developer mode
    GEO_DEV,          // developer mode
    GEO_617_OR_DEV,   // instruction "ЦП-617", or developer mode
};

bool GeoRowWanted(GeoWhen when)
{
    switch (when)
    {
    case GEO_ALWAYS:
        return true;
    case GEO_436:
        return CheckedDetectOptions().IsInstruction436p();
    case GEO_436_DEV:
        return CheckedDetectOptions().IsInstruction436p() && DEVELOPER_MODE::Instance().value;
    case GEO_DEV:
        return DEVELOPER_MODE::Instance().value;
    case GEO_617_OR_DEV:
        return CheckedDetectOptions().GetOption(L"INSTRUCTION")->Is(L"ЦП-617") ||
               DEVELOPER_MODE::Instance().value;
    }
    return false;
}

// --- Placements: x, y, width, height in percent of the page area. Under
// "ЦДИ-436/р" the right rail's pit and alignment rows come first.
struct VGeoPlacementRow
{
    Geo::Area area;
    Geo::Area area436;
    double x, y, width, height;
};

constexpr VGeoPlacementRow geoPlacements[] = {
    {Geo::AREA_KM, Geo::AREA_KM, 0, 0, 100, 5},
    {Geo::AREA_PIT_LEFT, Geo::AREA_PIT_RIGHT, 0, 5, 100, 7},
    {Geo::AREA_PIT_RIGHT, Geo::AREA_PIT_LEFT, 0, 12, 100, 7},
    {Geo::AREA_WIDTH, Geo::AREA_WIDTH, 0, 19, 100, 12},
    {Geo::AREA_RICH_LEFT, Geo::AREA_RICH_RIGHT, 0, 31, 100, 13},
    {Geo::AREA_RICH_RIGHT, Geo::AREA_RICH_LEFT, 0, 44, 100, 13},
    {Geo::AREA_LEVEL, Geo::AREA_LEVEL, 0, 57, 100, 17},
    {Geo::AREA_ANP, Geo::AREA_ANP, 0, 68, 100, 3},
    {Geo::AREA_EVENTS, Geo::AREA_EVENTS, 0, 74, 100, 26},
    {Geo::AREA_FRAME, Geo::AREA_FRAME, 0, 5, 100, 69},
};

// --- Axes. The Y scale by SCALE; origin line in percent of the height from
// the top, another under "ЦДИ-436/р", where some graphs grow downwards.
enum GeoScale
{
    GEO_SCALE_ONE,
    GEO_SCALE_EXTRA, // GetGraphScaleExtra: 20, 10, 10
    GEO_SCALE_MAIN,  // GetGraphScaleMain: 40, 20, 20
    GEO_SCALE_GRAPH, // GetGraphScale: 40, 20, 40
};

struct VGeoAxesRow
{
    Geo::Area area;
    GeoScale scale;
    double origin;
    double margin;
    double margin436;
    bool down436;
};

constexpr VGeoAxesRow geoAxes[] = {
    {Geo::AREA_KM, GEO_SCALE_ONE, 0, 40, 40, false},
    {Geo::AREA_KM, GEO_SCALE_ONE, 0, 65, 65, false},
    {Geo::AREA_KM, GEO_SCALE_ONE, 0, 85, 85, false},
    {Geo::AREA_PIT_LEFT, GEO_SCALE_EXTRA, 0, 50, 50, false},
    {Geo::AREA_PIT_RIGHT, GEO_SCALE_EXTRA, 0, 50, 50, false},
    {Geo::AREA_WIDTH, GEO_SCALE_EXTRA, 1520, 75, 75, false},
    {Geo::AREA_RICH_LEFT, GEO_SCALE_MAIN, 0, 90, 25, true},
    {Geo::AREA_RICH_RIGHT, GEO_SCALE_MAIN, 0, 25, 90, true},
    {Geo::AREA_LEVEL, GEO_SCALE_GRAPH, 0, 25, 25, true},
    {Geo::AREA_ANP, GEO_SCALE_ONE, 0, 0, 0, false},
    {Geo::AREA_EVENTS, GEO_SCALE_ONE, 0, 50, 50, false},
    {Geo::AREA_FRAME, GEO_SCALE_ONE, 0, 50, 50, false},
};

double GeoScaleValue(GeoScale scale)
{
    switch (scale)
    {
    case GEO_SCALE_EXTRA:
        return GetGraphScaleExtra();
    case GEO_SCALE_MAIN:
        return GetGraphScaleMain();
    case GEO_SCALE_GRAPH:
        return GetGraphScale();
    case GEO_SCALE_ONE:
        break;
    }
    return 1.0;
}

// --- Norm lines: blue, dashed 0.25 on 1.0 off (1.0 on 1.0 off at 0),
// labelled right of the area from the label value (by FormatAxisLabel), or
// without label; clipped top and bottom unless the row says otherwise.
enum GeoNormSet
{
    GEO_NORM_MAIN,       // SCALE "основной": pits, gauge, alignments
    GEO_NORM_NARROW,     // any other SCALE
    GEO_NORM_LEVEL_EXT1, // SCALE "дополнительный 1": level
    GEO_NORM_LEVEL,      // any other SCALE: level
};

struct VGeoNormRow
{
    GeoNormSet set;
    Geo::Axes axes;
    double value;
    double labelValue;
    bool labelled;
    uint32_t clip;
};

constexpr uint32_t GEO_NORM_CLIP = VArea::CLIP_TOP | VArea::CLIP_BOTTOM;

constexpr VGeoNormRow geoNormLines[] = {
    {GEO_NORM_MAIN, Geo::AXES_PIT_LEFT, 10, 10, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_PIT_LEFT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_PIT_LEFT, -10, -10, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_PIT_RIGHT, 10, 10, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_PIT_RIGHT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_PIT_RIGHT, -10, -10, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1548, 1548, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1542, 1542, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1536, 1536, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1528, 1528, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1520, 1520, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1512, 1512, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_WIDTH, 1510, 0, false, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_RICH_LEFT, 30, 30, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_RICH_LEFT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_RICH_RIGHT, -30, 30, true, GEO_NORM_CLIP},
    {GEO_NORM_MAIN, Geo::AXES_RICH_RIGHT, 0, 0, true, GEO_NORM_CLIP},

    {GEO_NORM_NARROW, Geo::AXES_PIT_LEFT, 5, 5, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_PIT_LEFT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_PIT_LEFT, -5, -5, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_PIT_RIGHT, 5, 5, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_PIT_RIGHT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_PIT_RIGHT, -5, -5, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_WIDTH, 1536, 1536, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_WIDTH, 1528, 1528, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_WIDTH, 1520, 1520, true, GEO_NORM_CLIP},
    // Drawn over the next row when the gauge area does not reach it.
    {GEO_NORM_NARROW, Geo::AXES_WIDTH, 1512, 1512, true, 0},
    {GEO_NORM_NARROW, Geo::AXES_RICH_LEFT, 15, 15, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_RICH_LEFT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_RICH_RIGHT, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_NARROW, Geo::AXES_RICH_RIGHT, -15, 15, true, GEO_NORM_CLIP},

    {GEO_NORM_LEVEL_EXT1, Geo::AXES_LEVEL, 15, 15, true, GEO_NORM_CLIP},
    {GEO_NORM_LEVEL_EXT1, Geo::AXES_LEVEL, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_LEVEL_EXT1, Geo::AXES_LEVEL, -15, 15, true, GEO_NORM_CLIP},
    {GEO_NORM_LEVEL, Geo::AXES_LEVEL, 30, 30, true, GEO_NORM_CLIP},
    {GEO_NORM_LEVEL, Geo::AXES_LEVEL, 0, 0, true, GEO_NORM_CLIP},
    {GEO_NORM_LEVEL, Geo::AXES_LEVEL, -30, 30, true, GEO_NORM_CLIP},
};

// --- Elements.
enum GeoKind
{
    GEO_BACKGROUND,
    GEO_HEADER_TEXT,    // area: the header line
    GEO_PAGE_NUMBER,    // area: the page counter
    GEO_SUMMARY,        // area: the summary text
    GEO_AREA_FRAME,     // area; clip = the sides
    GEO_AREA_NAME,      // area; name
    GEO_PEREGON,        // area: the km title text
    GEO_EVENT_AREA_NAME,
    GEO_NORM_LINES,     // the norm-line table, not counted as an element
    GEO_COORDINATES,    // position = the kind argument
    GEO_BRIDGE_AREA,
    GEO_BRIDGE,
    GEO_TUNNEL,
    GEO_CROSSING,
    GEO_CHAMFERED_JOINT,
    GEO_RFID,
    GEO_XMARK,
    GEO_WOB,            // position = the kind argument
    GEO_SUBGRADE,
    GEO_LINE,
    GEO_SWITCHES,
    GEO_SWITCH_SECTIONS,
    GEO_WAY_SECTION,
    GEO_INSULATED_JOINTS,
    GEO_OVERSTEPS,
    GEO_ANP,
    GEO_PSI,
    GEO_TAP,
    GEO_OTVOD_WIDTH,
    GEO_EVENTS,
    GEO_XLINE,
    GEO_PASSPORT_STATUS,
    GEO_SPALA_STATUS,
    GEO_THREAD_STATUS,
};

// Providers of the rows: own lines from 0, own marks from 100, own
// oversteps from 200, the common ones from 300.
constexpr size_t GEO_MARK_BASE = 100, GEO_OVR_BASE = 200;
enum GeoCommonData : size_t
{
    GEO_NO_DATA = 300,
    GEO_COORDS,
    GEO_BRIDGES,
    GEO_BRIDGE_ZONES,
    GEO_TUNNELS,
    GEO_TUNNEL_ZONES,
    GEO_CROSSINGS,
    GEO_CHAMFERED,
    GEO_RFIDS,
    GEO_OPERATOR_MARKS,
    GEO_WOB_LEFT,
    GEO_WOB_RIGHT,
    GEO_SUBGRADES,
    GEO_SWITCHES_1,
    GEO_SWITCHES_2,
    GEO_SWITCH_SECTIONS_1,
    GEO_SWITCH_SECTIONS_2,
    GEO_SWITCH_ZONES_LEFT,
    GEO_SWITCH_ZONES_RIGHT,
    GEO_SWITCH_SPANS,
    GEO_SIDEWAYS,
    GEO_INSULATED,
    GEO_SWITCH_MARKS_LEFT,
    GEO_SWITCH_MARKS_RIGHT,
    GEO_XLINES,
    GEO_PASSPORT_STATUSES,
    GEO_SPALA_STATUSES,
    GEO_THREAD_STATUSES,
};

constexpr size_t GeoMark(Geo::Mark m) { return GEO_MARK_BASE + m; }
constexpr size_t GeoOvr(Geo::Oversteps o) { return GEO_OVR_BASE + o; }

constexpr VColour GEO_WHITE = 0xffffffff, GEO_BLACK = 0x000000ff, GEO_BLUE = 0x0000ffff,
                  GEO_GREY = 0x808080ff, GEO_PASSPORT = 0x00800080, GEO_NAVY = 0x000080ff,
                  GEO_MAGENTA = 0xff00ffff, GEO_ORANGE = 0xffa500ff, GEO_RED = 0xff0000ff,
                  GEO_RED_SHADE = 0xff000040, GEO_ZONE = 0x00000040, GEO_NONE = 0x00000000;
constexpr VDash GEO_SOLID{0, 0}, GEO_CORRUPT_DASH{1.0, 1.0}, GEO_XLINE_DASH{0.25, 1.0};
// Graphs are cut at the left and right edges only.
constexpr uint32_t GEO_CLIP_LR = VArea::CLIP_LEFT | VArea::CLIP_RIGHT;
// Colour 2 is the corrupt-frame colour of SHOW_CORRUPT_GRAPH.
constexpr VColour GEO_CORRUPT = 0x00000001;

struct VGeoElementRow
{
    const wchar_t* layer;
    GeoKind kind;
    size_t place; // an Area for the area kinds, else an Axes
    size_t data;
    VColour colour = GEO_BLACK;
    VColour colour2 = GEO_BLACK;
    double width = 0;
    VDash dash2 = GEO_SOLID;
    uint32_t clip = 0;
    double length = 0;
    int32_t position = 0;
    bool labels = false;
    GeoWhen when = GEO_ALWAYS;
    const wchar_t* name = nullptr;
};

VGeoElementRow GeoAreaRow(const wchar_t* layer, GeoKind kind, Geo::Area area, uint32_t sides = 0,
                          const wchar_t* name = nullptr)
{
    VGeoElementRow row{layer, kind, area, GEO_NO_DATA};
    row.clip = sides;
    row.name = name;
    return row;
}

VGeoElementRow GeoStripRow(GeoKind kind, Geo::Axes axes, size_t data, VColour colour = GEO_BLACK,
                           VColour colour2 = GEO_BLACK, double width = 0, uint32_t clip = 0)
{
    VGeoElementRow row{L"Graphs", kind, axes, data, colour, colour2, width};
    row.clip = clip;
    return row;
}

VGeoElementRow GeoLineRow(Geo::Axes axes, size_t data, VColour colour, VColour colour2, VDash dash2,
                          GeoWhen when = GEO_ALWAYS)
{
    VGeoElementRow row{L"Graphs", GEO_LINE, axes, data, colour, colour2, 0, dash2, GEO_CLIP_LR};
    row.when = when;
    return row;
}

VGeoElementRow GeoMarkRow(Geo::Axes axes, size_t data, VColour colour, double width, double length,
                          int32_t position, GeoWhen when)
{
    VGeoElementRow row{L"Graphs", GEO_XMARK, axes, data, colour, colour, width};
    row.length = length;
    row.position = position;
    row.labels = true;
    row.when = when;
    return row;
}

VGeoElementRow GeoZoneRow(Geo::Axes axes, size_t data, GeoWhen when)
{
    VGeoElementRow row{L"Graphs", GEO_WAY_SECTION, axes, data, GEO_BLACK, GEO_ZONE, 0};
    row.when = when;
    return row;
}

const std::vector<VGeoElementRow>& GeoElementRows()
{
    static const std::vector<VGeoElementRow> rows = [] {
        std::vector<VGeoElementRow> r;
        VGeoElementRow background{L"Background", GEO_BACKGROUND, 0, GEO_NO_DATA, GEO_WHITE};
        r.push_back(background);
        r.push_back(GeoAreaRow(L"Summary", GEO_HEADER_TEXT, Geo::AREA_HEADER));
        r.push_back(GeoAreaRow(L"Summary", GEO_PAGE_NUMBER, Geo::AREA_PAGE_NUMBER));
        r.push_back(GeoAreaRow(L"Summary", GEO_SUMMARY, Geo::AREA_SUMMARY));
        r.push_back(GeoAreaRow(L"Summary", GEO_AREA_FRAME, Geo::AREA_SUMMARY, 13));
        r.push_back(GeoAreaRow(L"Summary", GEO_AREA_FRAME, Geo::AREA_MARGIN, 2));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_FRAME, Geo::AREA_KM, 15));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_KM, 0, L"Км"));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_PIT_LEFT, 0, L"Пр. лв."));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_PIT_RIGHT, 0, L"Пр. пр."));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_WIDTH, 0, L"Шаблон"));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_RICH_LEFT, 0, L"Рихтовка л."));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_RICH_RIGHT, 0, L"Рихтовка пр."));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_NAME, Geo::AREA_LEVEL, 0, L"Уровень"));
        r.push_back(GeoAreaRow(L"Frames", GEO_AREA_FRAME, Geo::AREA_FRAME, 10));
        r.push_back(GeoAreaRow(L"Events", GEO_PEREGON, Geo::AREA_EVENTS));
        r.push_back(GeoAreaRow(L"Events", GEO_EVENT_AREA_NAME, Geo::AREA_EVENTS));
        r.push_back(GeoAreaRow(L"Frames", GEO_NORM_LINES, Geo::AREA_FRAME));

        VGeoElementRow coordinates = GeoStripRow(GEO_COORDINATES, Geo::AXES_KM1, GEO_COORDS);
        coordinates.position = 1;
        r.push_back(coordinates);
        r.push_back(GeoStripRow(GEO_BRIDGE_AREA, Geo::AXES_KM1, GEO_BRIDGE_ZONES, GEO_GREY));
        r.push_back(GeoStripRow(GEO_BRIDGE_AREA, Geo::AXES_KM1, GEO_TUNNEL_ZONES, GEO_GREY));
        r.push_back(GeoStripRow(GEO_BRIDGE, Geo::AXES_KM1, GEO_BRIDGES));
        r.push_back(GeoStripRow(GEO_TUNNEL, Geo::AXES_KM1, GEO_TUNNELS));
        r.push_back(GeoStripRow(GEO_CROSSING, Geo::AXES_KM1, GEO_CROSSINGS));
        r.push_back(GeoStripRow(GEO_CHAMFERED_JOINT, Geo::AXES_KM1, GEO_CHAMFERED, GEO_BLUE));
        r.push_back(GeoStripRow(GEO_RFID, Geo::AXES_KM1, GEO_RFIDS, GEO_BLACK, GEO_BLACK, 0.2,
                                VArea::CLIP_ALL));
        r.push_back(GeoMarkRow(Geo::AXES_KM1, GEO_OPERATOR_MARKS, GEO_BLACK, 0.25, 1.0, 1,
                               GEO_ALWAYS));
        for (size_t wob : {GEO_WOB_LEFT, GEO_WOB_RIGHT})
        {
            VGeoElementRow row = GeoStripRow(GEO_WOB, Geo::AXES_KM2, wob);
            row.position = 1;
            r.push_back(row);
        }
        r.push_back(GeoStripRow(GEO_SUBGRADE, Geo::AXES_KM3, GEO_SUBGRADES));
        r.push_back(GeoLineRow(Geo::AXES_LEVEL, Geo::LINE_PASSPORT_LEVEL, GEO_PASSPORT,
                               GEO_PASSPORT, GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_RICH_LEFT, Geo::LINE_PASSPORT_PLAN, GEO_PASSPORT,
                               GEO_PASSPORT, GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_RICH_RIGHT, Geo::LINE_PASSPORT_PLAN, GEO_PASSPORT,
                               GEO_PASSPORT, GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_WIDTH, Geo::LINE_NORM_WIDTH, GEO_PASSPORT, GEO_PASSPORT,
                               GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_RICH_LEFT, Geo::LINE_ZERO_LINE_PLAN, GEO_NAVY, GEO_NONE,
                               GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_RICH_RIGHT, Geo::LINE_ZERO_LINE_PLAN, GEO_NAVY, GEO_NONE,
                               GEO_SOLID));
        r.push_back(GeoLineRow(Geo::AXES_LEVEL, Geo::LINE_ZERO_LINE_LEVEL, GEO_NAVY, GEO_NONE,
                               GEO_SOLID));
        r.push_back(GeoStripRow(GEO_SWITCHES, Geo::AXES_KM1, GEO_SWITCHES_1, GEO_BLACK, GEO_BLACK,
                                0.2, VArea::CLIP_ALL));
        r.push_back(GeoStripRow(GEO_SWITCHES, Geo::AXES_KM1, GEO_SWITCHES_2, GEO_BLUE, GEO_BLUE,
                                0.2, VArea::CLIP_ALL));
        r.push_back(GeoStripRow(GEO_SWITCH_SECTIONS, Geo::AXES_KM1, GEO_SWITCH_SECTIONS_1,
                                GEO_BLACK, GEO_BLACK, 0.2, VArea::CLIP_ALL));
        r.push_back(GeoStripRow(GEO_SWITCH_SECTIONS, Geo::AXES_KM1, GEO_SWITCH_SECTIONS_2,
                                GEO_BLUE, GEO_BLUE, 0.2, VArea::CLIP_ALL));
        r.push_back(GeoZoneRow(Geo::AXES_RICH_LEFT, GEO_SWITCH_ZONES_LEFT, GEO_436));
        r.push_back(GeoZoneRow(Geo::AXES_RICH_RIGHT, GEO_SWITCH_ZONES_RIGHT, GEO_436));
        r.push_back(GeoZoneRow(Geo::AXES_WIDTH, GEO_SWITCH_SPANS, GEO_436_DEV));
        r.push_back(GeoZoneRow(Geo::AXES_KM1, GEO_SIDEWAYS, GEO_ALWAYS));
        r.push_back(GeoStripRow(GEO_INSULATED_JOINTS, Geo::AXES_KM1, GEO_INSULATED, GEO_BLUE,
                                GEO_BLUE, 0.2, VArea::CLIP_ALL));

        // The measured lines.
        const std::pair<Geo::Axes, Geo::Line> measured[] = {
            {Geo::AXES_PIT_LEFT, Geo::LINE_PIT_LEFT},
            {Geo::AXES_PIT_RIGHT, Geo::LINE_PIT_RIGHT},
            {Geo::AXES_WIDTH, Geo::LINE_WIDTH},
            {Geo::AXES_RICH_LEFT, Geo::LINE_RICH_LEFT},
            {Geo::AXES_RICH_RIGHT, Geo::LINE_RICH_RIGHT},
            {Geo::AXES_RICH_LEFT, Geo::LINE_RICH_VARIANT_LEFT},
            {Geo::AXES_RICH_RIGHT, Geo::LINE_RICH_VARIANT_RIGHT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_VARIANT},
        };
        for (const auto& [axes, line] : measured)
        {
            const bool variant = line == Geo::LINE_RICH_VARIANT_LEFT ||
                                 line == Geo::LINE_RICH_VARIANT_RIGHT ||
                                 line == Geo::LINE_LEVEL_VARIANT;
            r.push_back(GeoLineRow(axes, line, variant ? GEO_ORANGE : GEO_BLACK, GEO_CORRUPT,
                                   GEO_CORRUPT_DASH));
        }

        // Developer lines.
        const std::pair<Geo::Axes, Geo::Line> developer[] = {
            {Geo::AXES_WIDTH, Geo::LINE_WEAR_NORM},
            {Geo::AXES_WIDTH, Geo::LINE_MAX_NORM_WIDTH},
            {Geo::AXES_WIDTH, Geo::LINE_MIN_NORM_WIDTH},
            {Geo::AXES_RICH_LEFT, Geo::LINE_PLAN_MODEL},
            {Geo::AXES_RICH_LEFT, Geo::LINE_RICH_ZERO_LEFT},
            {Geo::AXES_RICH_RIGHT, Geo::LINE_RICH_ZERO_RIGHT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_ZERO_DIFF},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_WEIGHT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_WEIGHT_LEFT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_WEIGHT_RIGHT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_ZERO_LEFT},
            {Geo::AXES_LEVEL, Geo::LINE_LEVEL_ZERO_RIGHT},
        };
        for (const auto& [axes, line] : developer)
            r.push_back(GeoLineRow(axes, line, GEO_MAGENTA, GEO_MAGENTA, GEO_SOLID, GEO_DEV));

        r.push_back(GeoMarkRow(Geo::AXES_PIT_LEFT, GeoMark(Geo::MARK_ZAZOR_LEFT), GEO_MAGENTA, 0.2,
                               2.0, 2, GEO_DEV));
        r.push_back(GeoMarkRow(Geo::AXES_PIT_RIGHT, GeoMark(Geo::MARK_ZAZOR_RIGHT), GEO_MAGENTA,
                               0.2, 2.0, 2, GEO_DEV));
        r.push_back(GeoMarkRow(Geo::AXES_KM1, GeoMark(Geo::MARK_PPR_LEFT), GEO_MAGENTA, 0.2, 1.0, 2,
                               GEO_617_OR_DEV));
        r.push_back(GeoMarkRow(Geo::AXES_KM1, GeoMark(Geo::MARK_PPR_RIGHT), GEO_MAGENTA, 0.2, 1.0,
                               1, GEO_617_OR_DEV));
        r.push_back(GeoMarkRow(Geo::AXES_PIT_LEFT, GEO_SWITCH_MARKS_LEFT, GEO_MAGENTA, 0.2, 1.0, 1,
                               GEO_DEV));
        r.push_back(GeoMarkRow(Geo::AXES_PIT_RIGHT, GEO_SWITCH_MARKS_RIGHT, GEO_MAGENTA, 0.2, 1.0,
                               2, GEO_DEV));

        const std::pair<Geo::Axes, Geo::Oversteps> oversteps[] = {
            {Geo::AXES_PIT_LEFT, Geo::OVR_PIT_LEFT},     {Geo::AXES_PIT_RIGHT, Geo::OVR_PIT_RIGHT},
            {Geo::AXES_WIDTH, Geo::OVR_WIDTH},           {Geo::AXES_RICH_LEFT, Geo::OVR_RICH_LEFT},
            {Geo::AXES_RICH_RIGHT, Geo::OVR_RICH_RIGHT}, {Geo::AXES_LEVEL, Geo::OVR_LEVEL},
        };
        for (const auto& [axes, list] : oversteps)
            r.push_back(GeoStripRow(GEO_OVERSTEPS, axes, GeoOvr(list), GEO_RED, GEO_RED_SHADE, 0.2,
                                    GEO_CLIP_LR));

        r.push_back(GeoStripRow(GEO_ANP, Geo::AXES_ANP, GeoMark(Geo::MARK_ANP)));
        r.push_back(GeoStripRow(GEO_PSI, Geo::AXES_ANP, GeoMark(Geo::MARK_PSI)));
        r.push_back(GeoStripRow(GEO_TAP, Geo::AXES_ANP, GeoMark(Geo::MARK_TAP)));
        r.push_back(GeoStripRow(GEO_OTVOD_WIDTH, Geo::AXES_ANP, GeoMark(Geo::MARK_OTVOD_WIDTH)));
        VGeoElementRow events = GeoStripRow(GEO_EVENTS, Geo::AXES_EVENTS, GEO_NO_DATA);
        events.layer = L"Events";
        r.push_back(events);
        r.push_back(GeoStripRow(GEO_XLINE, Geo::AXES_FRAME, GEO_XLINES, GEO_BLACK, GEO_BLACK, 0,
                                VArea::CLIP_BOTTOM));
        r.push_back(GeoStripRow(GEO_PASSPORT_STATUS, Geo::AXES_FRAME, GEO_PASSPORT_STATUSES,
                                GEO_BLACK, GEO_BLACK, 0, VArea::CLIP_ALL));
        r.push_back(GeoStripRow(GEO_SPALA_STATUS, Geo::AXES_KM1, GEO_SPALA_STATUSES, GEO_BLACK,
                                GEO_BLACK, 0, VArea::CLIP_ALL));
        r.push_back(GeoStripRow(GEO_THREAD_STATUS, Geo::AXES_KM1, GEO_THREAD_STATUSES, GEO_BLACK,
                                GEO_BLACK, 0, VArea::CLIP_ALL));
        return r;
    }();
    return rows;
}
} // namespace

VRTGeometryGraph::VRTGeometryGraph(const std::wstring& reportFolder,
                                   const std::wstring& rideFolder, const std::wstring& fileBase)
    : VRTGraph(VRTPageKind::GEOMETRY, reportFolder, rideFolder, fileBase)
{
    SetBaseFontSize(0.25);
    SetBaseGlyphSize(0.25);
    for (const wchar_t* layer : {L"Background", L"Summary", L"Frames", L"Graphs", L"Events", L"Debug"})
        AddLayer(layer);

    for (auto& area : m_areas)
        area = std::make_shared<VArea>();
    m_headerArea = m_areas[AREA_HEADER];
    m_leftArea = m_areas[AREA_SUMMARY];
    m_leftAreaTall = m_areas[AREA_MARGIN];
    m_cornerArea = m_areas[AREA_PAGE_NUMBER];
    for (const VGeoPlacementRow& row : geoPlacements)
    {
        const Area area = CheckedDetectOptions().IsInstruction436p() ? row.area436 : row.area;
        m_placements.push_back(
            std::make_shared<VAreaSizer>(m_areas[area], row.x, row.y, row.width, row.height));
    }

    for (size_t i = 0; i < AXES_COUNT; ++i)
    {
        const VGeoAxesRow& row = geoAxes[i];
        const bool i436 = CheckedDetectOptions().IsInstruction436p();
        auto axes = std::make_shared<VAxes>(m_areas[row.area], device);
        axes->SetScaleY(GeoScaleValue(row.scale));
        axes->SetOrigin(row.origin);
        axes->SetMargin(i436 ? row.margin436 : row.margin);
        if (row.down436 && i436)
            axes->SetDirectionY(true);
        m_pageAxes[i] = axes;
        m_axes.push_back(axes);
    }
    // The graph frame spans the whole width: its far end closes a page.
    m_mainAxes = m_pageAxes[AXES_FRAME];

    m_coordinates = std::make_shared<VCoordinatesData>(
        CheckedSituation().GetAprinfo(), VOptionalRange(0, std::numeric_limits<double>::max()));
    for (auto& line : m_lines)
        line = std::make_shared<VVectorData>();
    for (auto& marks : m_marks)
        marks = std::make_shared<VDequeData>();
    for (auto& list : m_oversteps)
        list = std::make_shared<VRTOverstepData>();

    AddElements();
    Layout();
    SetXScale(GetGraphScale());
    const bool inverse = INVERSE_X_AXIS::Instance().value;
    for (const auto& axes : m_axes)
        axes->SetDirectionX(inverse);
}

VRTGeometryGraph::~VRTGeometryGraph() = default;

std::shared_ptr<VDataProvider> VRTGeometryGraph::Data(size_t id) const
{
    if (id < GEO_MARK_BASE)
        return m_lines.at(id);
    if (id < GEO_OVR_BASE)
        return m_marks.at(id - GEO_MARK_BASE);
    if (id < GEO_NO_DATA)
        return m_oversteps.at(id - GEO_OVR_BASE);
    switch (static_cast<GeoCommonData>(id))
    {
    case GEO_COORDS:
        return m_coordinates;
    case GEO_BRIDGES:
        return m_bridges;
    case GEO_BRIDGE_ZONES:
        return m_bridgeZones;
    case GEO_TUNNELS:
        return m_tunnels;
    case GEO_TUNNEL_ZONES:
        return m_tunnelZones;
    case GEO_CROSSINGS:
        return m_crossings;
    case GEO_CHAMFERED:
        return m_chamferedJoints;
    case GEO_RFIDS:
        return m_rfid;
    case GEO_OPERATOR_MARKS:
        return m_operatorMarks;
    case GEO_WOB_LEFT:
        return m_wobLeft;
    case GEO_WOB_RIGHT:
        return m_wobRight;
    case GEO_SUBGRADES:
        return m_subgrade;
    case GEO_SWITCHES_1:
        return m_switches;
    case GEO_SWITCHES_2:
        return m_switches2;
    case GEO_SWITCH_SECTIONS_1:
        return m_switchSections;
    case GEO_SWITCH_SECTIONS_2:
        return m_switchSections2;
    case GEO_SWITCH_ZONES_LEFT:
        return m_switchZonesLeft;
    case GEO_SWITCH_ZONES_RIGHT:
        return m_switchZonesRight;
    case GEO_SWITCH_SPANS:
        return m_switchSpans;
    case GEO_SIDEWAYS:
        return m_sideways;
    case GEO_INSULATED:
        return m_insulatedJoints;
    case GEO_SWITCH_MARKS_LEFT:
        return m_switchMarksLeft;
    case GEO_SWITCH_MARKS_RIGHT:
        return m_switchMarksRight;
    case GEO_XLINES:
        return m_xLines;
    case GEO_PASSPORT_STATUSES:
        return m_passportStatus;
    case GEO_SPALA_STATUSES:
        return m_spalaStatus;
    case GEO_THREAD_STATUSES:
        return m_threadStatus;
    case GEO_NO_DATA:
        break;
    }
    throw std::out_of_range("geometry page: no provider " + std::to_string(id));
}

void VRTGeometryGraph::AddElements()
{
    for (const VGeoElementRow& row : GeoElementRows())
    {
        if (!GeoRowWanted(row.when))
            continue;
        const std::shared_ptr<VArea>& area = m_areas.at(row.place);
        const std::shared_ptr<VAxes> axes =
            row.place < AXES_COUNT ? m_pageAxes[row.place] : std::shared_ptr<VAxes>();
        const VColour colour2 = row.colour2 == GEO_CORRUPT ? GetCorruptShadeColour() : row.colour2;
        std::shared_ptr<VElement> element;
        switch (row.kind)
        {
        case GEO_BACKGROUND:
            element = std::make_shared<VBackgroundElement>(row.colour);
            break;
        case GEO_HEADER_TEXT:
            element = std::make_shared<VTextElement>(area, device, m_header);
            break;
        case GEO_PAGE_NUMBER:
            element = std::make_shared<VPageNumberElement>(area, device, m_pageNumber);
            break;
        case GEO_SUMMARY:
            element = std::make_shared<VKVLPSummaryElement>(area, device, m_summaryText);
            break;
        case GEO_AREA_FRAME:
            element = std::make_shared<VAreaFrameElement>(area, device, row.width, row.clip);
            break;
        case GEO_AREA_NAME:
            element = std::make_shared<VKVLPAreaNameElement>(area, device, row.name, row.width);
            break;
        case GEO_PEREGON:
            element = std::make_shared<VKVLPPeregonElement>(area, device, m_peregonText);
            break;
        case GEO_EVENT_AREA_NAME:
            element = std::make_shared<VKVLPEventAreaName>(area, device, row.width);
            break;
        case GEO_NORM_LINES:
            AddNormLines();
            continue;
        case GEO_COORDINATES:
            element = std::make_shared<VKVLPCoordinatesElement>(Data(row.data), axes, row.position);
            break;
        case GEO_BRIDGE_AREA:
            element = std::make_shared<VKVLPBridgeAreaElement>(Data(row.data), axes, row.colour);
            break;
        case GEO_BRIDGE:
            element = std::make_shared<VKVLPBridgeElement>(Data(row.data), axes, row.colour);
            break;
        case GEO_TUNNEL:
            element = std::make_shared<VKVLPTunnelElement>(Data(row.data), axes, row.colour);
            break;
        case GEO_CROSSING:
            element = std::make_shared<VKVLPCrossingElement>(Data(row.data), axes, row.colour);
            break;
        case GEO_CHAMFERED_JOINT:
            element =
                std::make_shared<VKVLPChamferedJointElement>(Data(row.data), axes, row.colour);
            break;
        case GEO_RFID:
            element = std::make_shared<VKVLPRFIDElement>(Data(row.data), axes, row.colour, colour2,
                                                         row.width, row.clip);
            break;
        case GEO_XMARK:
            element = std::make_shared<VXMarkGraph>(Data(row.data), axes, row.colour, colour2,
                                                    row.width, row.length, row.position,
                                                    row.labels);
            break;
        case GEO_WOB:
            element = std::make_shared<VKVLPWobElement>(Data(row.data), axes, row.position);
            break;
        case GEO_SUBGRADE:
            element = std::make_shared<VKVLPSubgradeElement>(Data(row.data), axes);
            break;
        case GEO_LINE:
            element = std::make_shared<VLineGraph>(Data(row.data), axes, row.colour, colour2,
                                                   GEO_SOLID, row.dash2, row.width, row.clip);
            break;
        case GEO_SWITCHES:
            element = std::make_shared<VKVLPSwitchesElement>(Data(row.data), axes, row.colour,
                                                             colour2, row.width, row.clip);
            break;
        case GEO_SWITCH_SECTIONS:
            element = std::make_shared<VKVLPSwitchSectionsElement>(Data(row.data), axes, row.colour,
                                                                   colour2, row.width, row.clip);
            break;
        case GEO_WAY_SECTION:
            // Labels off, the short label where the long one does not fit.
            element = std::make_shared<VWaySectionGraph>(Data(row.data), axes, row.colour, colour2,
                                                         row.width, false, true);
            break;
        case GEO_INSULATED_JOINTS:
            element = std::make_shared<VKVLPInsulatedJointsElement>(
                Data(row.data), axes, row.colour, colour2, row.width, row.clip);
            break;
        case GEO_OVERSTEPS:
            element = std::make_shared<VKVLPOverstepElement>(Data(row.data), axes, row.colour,
                                                             colour2, row.width, row.clip);
            break;
        case GEO_ANP:
            element = std::make_shared<VKVLPAnpElement>(Data(row.data), axes);
            break;
        case GEO_PSI:
            element = std::make_shared<VKVLPPsiElement>(Data(row.data), axes);
            break;
        case GEO_TAP:
            element = std::make_shared<VKVLPTapElement>(Data(row.data), axes);
            break;
        case GEO_OTVOD_WIDTH:
            element = std::make_shared<VKVLPOtvodWidthElement>(Data(row.data), axes);
            break;
        case GEO_EVENTS:
            element = std::make_shared<VKVLPEventElement>(m_events, axes);
            break;
        case GEO_XLINE:
            element = std::make_shared<VXLineGraph>(Data(row.data), axes, GEO_XLINE_DASH,
                                                    row.colour, row.width, row.clip);
            break;
        case GEO_PASSPORT_STATUS:
            element = std::make_shared<VKVLPPassportStatusElement>(Data(row.data), axes, row.clip);
            break;
        case GEO_SPALA_STATUS:
            element = std::make_shared<VKVLPSpalaStatusElement>(Data(row.data), axes, row.clip);
            break;
        case GEO_THREAD_STATUS:
            element = std::make_shared<VKVLPThreadStatusElement>(Data(row.data), axes, row.clip);
            break;
        }
        GetLayer(row.layer)->AddElement(element);
        ++m_elementCount;
    }
}

void VRTGeometryGraph::AddNormLines()
{
    const VOptionPtr scale = CheckedDetectOptions().GetOption(L"SCALE");
    const bool mainScale = scale->Is(L"основной");
    const bool extra1 = scale->Is(L"дополнительный 1");
    for (const VGeoNormRow& row : geoNormLines)
    {
        const bool wanted = (row.set == GEO_NORM_MAIN && mainScale) ||
                            (row.set == GEO_NORM_NARROW && !mainScale) ||
                            (row.set == GEO_NORM_LEVEL_EXT1 && extra1) ||
                            (row.set == GEO_NORM_LEVEL && !extra1);
        if (!wanted)
            continue;
        const std::shared_ptr<VAxes>& axes = m_pageAxes[row.axes];
        auto data = std::make_shared<VYConstantData>(
            axes, row.value, row.labelled ? FormatAxisLabel(row.labelValue) : std::wstring());
        const VDash dash = row.value == 0 ? VDash{1.0, 1.0} : GEO_XLINE_DASH;
        GetLayer(L"Frames")->AddElement(std::make_shared<VConstantLineYElement>(
            data, axes, dash, GEO_BLUE, GEO_WHITE, 0, row.clip, VConstantLineYElement::LABEL_RIGHT));
        m_normLines.push_back({data, row.axes, row.clip});
    }
}
