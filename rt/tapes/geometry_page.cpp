// The geometry tape's construction: every area, placement, axes, norm line
// and element of the page is a row of the tables below, built in table order.
#include "rt/tapes/geometry_page.h"

#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"
#include "rt/tapes/page_utils.h"

#include <stdexcept>

namespace
{
using Geo = VRTGeometryGraph;

// When a row is built.
enum GeoWhen
{
    // Table rows carry these values as plain int32_t and AddElements casts them back. As the first
    // enumerator this one is 0.
    GEO_ALWAYS,
    GEO_436,          // instruction "ЦДИ-436/р"
    GEO_436_DEV,      // "ЦДИ-436/р" in developer mode
    GEO_DEV,          // developer mode
    GEO_617_OR_DEV,   // instruction "ЦП-617", or developer mode
};

// Decides for one element row whether it goes on the page. The options and developer mode are read
// at the moment of the call, while the page is being built, so a later change does not alter a
// page that already exists.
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
    // Reached only by a number that is no GeoWhen value; such a row is left out.
    return false;
}

// --- Placements: x, y, width, height in percent of the page area. Under
// "ЦДИ-436/р" the right rail's pit and alignment rows come first.
struct VGeoPlacementRow
{
    // The rectangle belongs to the row and the area is what changes: area is placed there
    // normally, area436 under "ЦДИ-436/р". Across the table each area must occur once in either
    // column, or it would be placed twice or not at all.
    Geo::Area area;
    Geo::Area area436;
    double x, y, width, height;
};

// From the km strip to the events the rows stack without gaps: 5+7+7+12+13+13+17+26 = 100. Two
// rows lie over others: the ANP strip, 68 to 71, is inside the level row, 57 to 74, and the frame,
// 5 to 74, spans all graphs between the km strip and the events. A changed height therefore means
// moving every row below it and checking these two.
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
    // For strips that show marks instead of a measured size; GeoScaleValue turns it into 1.0.
    GEO_SCALE_ONE,
    GEO_SCALE_EXTRA, // GetGraphScaleExtra: 20, 10, 10
    GEO_SCALE_MAIN,  // GetGraphScaleMain: 40, 20, 20
    GEO_SCALE_GRAPH, // GetGraphScale: 40, 20, 40
};

struct VGeoAxesRow
{
    // Names the area itself, not its place on the page, so the axes follow an area that
    // "ЦДИ-436/р" moves to another row.
    Geo::Area area;
    GeoScale scale;
    // The value that lies on the origin line: 1520 for the gauge, so that its curve swings about
    // the nominal width, and 0 elsewhere.
    double origin;
    double margin;
    double margin436;
    // When set, the Y direction is turned under "ЦДИ-436/р"; under other instructions the flag has
    // no effect.
    bool down436;
};

// Row i makes axes i, so the order must be that of Geo::Axes. The alignment rows change margin and
// direction together. Normally the left origin is at 90 % from the top and values grow upwards,
// which leaves most of the height to the norm line at +30. Under "ЦДИ-436/р" the origin moves to
// 25 % and values grow downwards, so +30 again has the larger part. The right rail mirrors this
// for -30. Changing only one of the two would squeeze the curve into the small part.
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

// The scale functions are asked here, during the building of the page, because their result
// depends on the SCALE option and cannot stand in a constexpr table.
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
        // The case is written out and there is no default, so a compiler that checks switches over
        // enums can report a scale added later without a case.
        break;
    }
    return 1.0;
}

// --- Norm lines: blue, dashed 0.25 on 1.0 off (1.0 on 1.0 off at 0),
// labelled right of the area from the label value (by FormatAxisLabel), or
// without label; clipped top and bottom unless the row says otherwise.
enum GeoNormSet
{
    // Two sets apply at a time, one of the first two and one of the level sets. "основной" takes
    // GEO_NORM_MAIN with GEO_NORM_LEVEL, "дополнительный 1" takes GEO_NORM_NARROW with
    // GEO_NORM_LEVEL_EXT1, and any other scale takes GEO_NORM_NARROW with GEO_NORM_LEVEL. This
    // follows the scale functions above, where the level has its small scale only in the second
    // case.
    GEO_NORM_MAIN,       // SCALE "основной": pits, gauge, alignments
    GEO_NORM_NARROW,     // any other SCALE
    GEO_NORM_LEVEL_EXT1, // SCALE "дополнительный 1": level
    GEO_NORM_LEVEL,      // any other SCALE: level
};

struct VGeoNormRow
{
    GeoNormSet set;
    Geo::Axes axes;
    // Where the line lies, in units of the axes. It is kept apart from the label because several
    // lines show their size without the sign: -30 on the right alignment is labelled 30.
    double value;
    double labelValue;
    bool labelled;
    uint32_t clip;
};

// Without these flags a line whose value falls outside the height of its area would run through
// the neighbouring row.
constexpr uint32_t GEO_NORM_CLIP = VArea::CLIP_TOP | VArea::CLIP_BOTTOM;

// The steps follow the scale of each graph: pits at 10 with the scale 20 and at 5 with 10,
// alignments at 30 with 40 and at 15 with 20. Whoever changes a scale function has to bring these
// values along. Pit labels keep their minus sign, alignment and level labels do not.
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

constexpr size_t GeoMark(Geo::Mark m) { return TAPE_MARK_BASE + m; }
// Element rows name marks and overstep lists by one number, for the common lists of all tapes as
// well as for the page's own. The base shifts the page's own numbers, so MARK_ANP must go through
// GeoMark, while common lists such as TAPE_OPERATOR_MARKS are passed bare. Line numbers take no
// base.
constexpr size_t GeoOvr(Geo::Oversteps o) { return TAPE_OVR_BASE + o; }

// Red, green, blue and opacity, one byte each: 0xffa500ff is full orange, and 0x00800080 is green
// at about half opacity, which lets the lines beneath the passport lines show through.
constexpr VColour GEO_PASSPORT = 0x00800080, GEO_NAVY = 0x000080ff, GEO_MAGENTA = 0xff00ffff,
                  GEO_ORANGE = 0xffa500ff;

// Gives the page's elements as data, in the order in which they are to be built. Nothing here
// looks at the options: a condition is stored in its row and tested later through GeoRowWanted, so
// one table can serve pages built under different options.
const std::vector<VTapeElementRow>& GeoElementRows()
{
    // Built at the first call and kept until the program ends; later pages get a reference to the
    // same rows and must not expect a rebuild.
    static const std::vector<VTapeElementRow> rows = [] {
        std::vector<VTapeElementRow> r;
        AppendTapeHeadRows(r, Geo::AREA_HEADER, Geo::AREA_PAGE_NUMBER, Geo::AREA_SUMMARY,
                           Geo::AREA_MARGIN, Geo::AREA_KM);
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_KM, 0, L"Км"));
        // The names are tied to areas, so "Пр. лв." moves with the left pit graph when "ЦДИ-436/р"
        // exchanges the rows.
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_PIT_LEFT, 0, L"Пр. лв."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_PIT_RIGHT, 0, L"Пр. пр."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_WIDTH, 0, L"Шаблон"));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_RICH_LEFT, 0, L"Рихтовка л."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_RICH_RIGHT, 0, L"Рихтовка пр."));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_NAME, Geo::AREA_LEVEL, 0, L"Уровень"));
        r.push_back(TapeAreaRow(L"Frames", TAPE_AREA_FRAME, Geo::AREA_FRAME, 10));
        r.push_back(TapeAreaRow(L"Events", TAPE_PEREGON, Geo::AREA_EVENTS));
        r.push_back(TapeAreaRow(L"Events", TAPE_EVENT_AREA_NAME, Geo::AREA_EVENTS));
        // A single row stands for all norm lines; AddElements connects it with AddNormLines. Its
        // place here puts them ahead of the strips and curves in the building order.
        r.push_back(TapeAreaRow(L"Frames", TAPE_NORM_LINES, Geo::AREA_FRAME));

        // The row is completed in a variable first, because its position is set apart from the
        // helper's arguments.
        VTapeElementRow coordinates = TapeStripRow(TAPE_COORDINATES, Geo::AXES_KM1, TAPE_COORDS);
        coordinates.position = 1;
        r.push_back(coordinates);
        // Bridges and tunnels share one kind of zone element and differ only in the list it reads.
        r.push_back(TapeStripRow(TAPE_BRIDGE_AREA, Geo::AXES_KM1, TAPE_BRIDGE_ZONES, TAPE_GREY));
        r.push_back(TapeStripRow(TAPE_BRIDGE_AREA, Geo::AXES_KM1, TAPE_TUNNEL_ZONES, TAPE_GREY));
        r.push_back(TapeStripRow(TAPE_BRIDGE, Geo::AXES_KM1, TAPE_BRIDGES));
        r.push_back(TapeStripRow(TAPE_TUNNEL, Geo::AXES_KM1, TAPE_TUNNELS));
        r.push_back(TapeStripRow(TAPE_CROSSING, Geo::AXES_KM1, TAPE_CROSSINGS));
        r.push_back(TapeStripRow(TAPE_CHAMFERED_JOINT, Geo::AXES_KM1, TAPE_CHAMFERED, TAPE_BLUE));
        r.push_back(TapeStripRow(TAPE_RFID, Geo::AXES_KM1, TAPE_RFIDS, TAPE_BLACK, TAPE_BLACK, 0.2,
                                VArea::CLIP_ALL));
        r.push_back(TapeMarkRow(Geo::AXES_KM1, TAPE_OPERATOR_MARKS, TAPE_BLACK, 0.25, 1.0, 1,
                               GEO_ALWAYS));
        // Both lists go on the second km axes with the same position, so the two rails share one
        // line of the strip.
        for (size_t wob : {TAPE_WOB_LEFT, TAPE_WOB_RIGHT})
        {
            VTapeElementRow row = TapeStripRow(TAPE_WOB, Geo::AXES_KM2, wob);
            row.position = 1;
            r.push_back(row);
        }
        r.push_back(TapeStripRow(TAPE_SUBGRADE, Geo::AXES_KM3, TAPE_SUBGRADES));
        r.push_back(TapeLineRow(Geo::AXES_LEVEL, Geo::LINE_PASSPORT_LEVEL, GEO_PASSPORT,
                               GEO_PASSPORT, TAPE_SOLID));
        // One plan list is used by two rows, one per rail. Each axes applies its own origin and
        // direction, so the same points give a fitting curve on both graphs. The zero line below
        // works the same way.
        r.push_back(TapeLineRow(Geo::AXES_RICH_LEFT, Geo::LINE_PASSPORT_PLAN, GEO_PASSPORT,
                               GEO_PASSPORT, TAPE_SOLID));
        r.push_back(TapeLineRow(Geo::AXES_RICH_RIGHT, Geo::LINE_PASSPORT_PLAN, GEO_PASSPORT,
                               GEO_PASSPORT, TAPE_SOLID));
        r.push_back(TapeLineRow(Geo::AXES_WIDTH, Geo::LINE_NORM_WIDTH, GEO_PASSPORT, GEO_PASSPORT,
                               TAPE_SOLID));
        r.push_back(TapeLineRow(Geo::AXES_RICH_LEFT, Geo::LINE_ZERO_LINE_PLAN, GEO_NAVY, TAPE_NONE,
                               TAPE_SOLID));
        r.push_back(TapeLineRow(Geo::AXES_RICH_RIGHT, Geo::LINE_ZERO_LINE_PLAN, GEO_NAVY, TAPE_NONE,
                               TAPE_SOLID));
        r.push_back(TapeLineRow(Geo::AXES_LEVEL, Geo::LINE_ZERO_LINE_LEVEL, GEO_NAVY, TAPE_NONE,
                               TAPE_SOLID));
        r.push_back(TapeStripRow(TAPE_SWITCHES, Geo::AXES_KM1, TAPE_SWITCHES_1, TAPE_BLACK, TAPE_BLACK,
                                0.2, VArea::CLIP_ALL));
        r.push_back(TapeStripRow(TAPE_SWITCHES, Geo::AXES_KM1, TAPE_SWITCHES_2, TAPE_BLUE, TAPE_BLUE,
                                0.2, VArea::CLIP_ALL));
        r.push_back(TapeStripRow(TAPE_SWITCH_SECTIONS, Geo::AXES_KM1, TAPE_SWITCH_SECTIONS_1,
                                TAPE_BLACK, TAPE_BLACK, 0.2, VArea::CLIP_ALL));
        r.push_back(TapeStripRow(TAPE_SWITCH_SECTIONS, Geo::AXES_KM1, TAPE_SWITCH_SECTIONS_2,
                                TAPE_BLUE, TAPE_BLUE, 0.2, VArea::CLIP_ALL));
        // The switch zones belong to "ЦДИ-436/р" alone, and the spans on the gauge need developer
        // mode as well; the sideways zones on the km strip have no condition.
        r.push_back(TapeZoneRow(Geo::AXES_RICH_LEFT, TAPE_SWITCH_ZONES_LEFT, GEO_436));
        r.push_back(TapeZoneRow(Geo::AXES_RICH_RIGHT, TAPE_SWITCH_ZONES_RIGHT, GEO_436));
        r.push_back(TapeZoneRow(Geo::AXES_WIDTH, TAPE_SWITCH_SPANS, GEO_436_DEV));
        r.push_back(TapeZoneRow(Geo::AXES_KM1, TAPE_SIDEWAYS, GEO_ALWAYS));
        r.push_back(TapeStripRow(TAPE_INSULATED_JOINTS, Geo::AXES_KM1, TAPE_INSULATED, TAPE_BLUE,
                                TAPE_BLUE, 0.2, VArea::CLIP_ALL));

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
        // The variants are drawn on the same axes as the plain curves, so colour is what tells
        // them apart. They need no condition here: DrawKm gives them points only under
        // "ЦДИ-436/р".
        for (const auto& [axes, line] : measured)
        {
            const bool variant = line == Geo::LINE_RICH_VARIANT_LEFT ||
                                 line == Geo::LINE_RICH_VARIANT_RIGHT ||
                                 line == Geo::LINE_LEVEL_VARIANT;
            r.push_back(TapeLineRow(axes, line, variant ? GEO_ORANGE : TAPE_BLACK, TAPE_CORRUPT,
                                   TAPE_CORRUPT_DASH));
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
        // GEO_DEV matches the developer checks in DrawKm. A line added to this list needs its
        // AddPoint under the same check there, or it stays empty.
        for (const auto& [axes, line] : developer)
            r.push_back(TapeLineRow(axes, line, GEO_MAGENTA, GEO_MAGENTA, TAPE_SOLID, GEO_DEV));

        // DrawKm collects the gaps in every mode; this condition alone decides whether they appear
        // on the pit graphs.
        r.push_back(TapeMarkRow(Geo::AXES_PIT_LEFT, GeoMark(Geo::MARK_ZAZOR_LEFT), GEO_MAGENTA, 0.2,
                               2.0, 2, GEO_DEV));
        r.push_back(TapeMarkRow(Geo::AXES_PIT_RIGHT, GeoMark(Geo::MARK_ZAZOR_RIGHT), GEO_MAGENTA,
                               0.2, 2.0, 2, GEO_DEV));
        // Two conditions have to hold for these marks: the one in this row, and the
        // USE_SWITCHES_LEFT_PPR or USE_SWITCHES_RIGHT_PPR option, without which DrawKm adds none.
        r.push_back(TapeMarkRow(Geo::AXES_KM1, GeoMark(Geo::MARK_PPR_LEFT), GEO_MAGENTA, 0.2, 1.0, 2,
                               GEO_617_OR_DEV));
        r.push_back(TapeMarkRow(Geo::AXES_KM1, GeoMark(Geo::MARK_PPR_RIGHT), GEO_MAGENTA, 0.2, 1.0,
                               1, GEO_617_OR_DEV));
        r.push_back(TapeMarkRow(Geo::AXES_PIT_LEFT, TAPE_SWITCH_MARKS_LEFT, GEO_MAGENTA, 0.2, 1.0, 1,
                               GEO_DEV));
        r.push_back(TapeMarkRow(Geo::AXES_PIT_RIGHT, TAPE_SWITCH_MARKS_RIGHT, GEO_MAGENTA, 0.2, 1.0,
                               2, GEO_DEV));

        const std::pair<Geo::Axes, Geo::Oversteps> oversteps[] = {
            {Geo::AXES_PIT_LEFT, Geo::OVR_PIT_LEFT},     {Geo::AXES_PIT_RIGHT, Geo::OVR_PIT_RIGHT},
            {Geo::AXES_WIDTH, Geo::OVR_WIDTH},           {Geo::AXES_RICH_LEFT, Geo::OVR_RICH_LEFT},
            {Geo::AXES_RICH_RIGHT, Geo::OVR_RICH_RIGHT}, {Geo::AXES_LEVEL, Geo::OVR_LEVEL},
        };
        // Each graph has its own overstep list, filled by the base-type switch of DrawKm, so an
        // overstep is shaded only on the graph of the size it concerns.
        for (const auto& [axes, list] : oversteps)
            r.push_back(TapeStripRow(TAPE_OVERSTEPS, axes, GeoOvr(list), TAPE_RED, TAPE_RED_SHADE, 0.2,
                                    TAPE_CLIP_LR));

        // The four kinds of mark share one strip and one origin line at its top, since AXES_ANP
        // has the margin 0 and the marks carry the value 0.
        r.push_back(TapeStripRow(TAPE_ANP, Geo::AXES_ANP, GeoMark(Geo::MARK_ANP)));
        r.push_back(TapeStripRow(TAPE_PSI, Geo::AXES_ANP, GeoMark(Geo::MARK_PSI)));
        r.push_back(TapeStripRow(TAPE_TAP, Geo::AXES_ANP, GeoMark(Geo::MARK_TAP)));
        r.push_back(TapeStripRow(TAPE_OTVOD_WIDTH, Geo::AXES_ANP, GeoMark(Geo::MARK_OTVOD_WIDTH)));
        AppendTapeTailRows(r, Geo::AXES_EVENTS, Geo::AXES_FRAME, Geo::AXES_KM1);
        return r;
    }();
    return rows;
}
} // namespace

// Builds the page from the bottom up: areas first, then their placements, the axes on them, and
// last the elements that refer to the axes. Each step uses pointers made by the one before, so the
// order cannot be changed. The options are read all along the way and must be loaded before.
VRTGeometryGraph::VRTGeometryGraph(const std::wstring& reportFolder,
                                   const std::wstring& rideFolder, const std::wstring& fileBase)
    : VRTTablePage(VRTPageKind::GEOMETRY, reportFolder, rideFolder, fileBase)
{
    StartPage();
    // Every slot needs its object before the sizers and axes below take their copies of the
    // pointer; an area created later would not be the one they hold.
    for (auto& area : m_areas)
        area = std::make_shared<VArea>();
    SetFrameAreas();
    for (const VGeoPlacementRow& row : geoPlacements)
    {
        // Under "ЦДИ-436/р" the rectangle at 5 % goes to the right pit and the one at 12 % to the
        // left. Only the areas change places; their lists, names and axes stay with them.
        const Area area = CheckedDetectOptions().IsInstruction436p() ? row.area436 : row.area;
        m_placements.push_back(
            std::make_shared<VAreaSizer>(m_areas[area], row.x, row.y, row.width, row.height));
    }

    // The same index picks the table row and the number of the axes, so geoAxes needs a row for
    // each value below AXES_COUNT.
    for (size_t i = 0; i < AXES_COUNT; ++i)
    {
        const VGeoAxesRow& row = geoAxes[i];
        const bool i436 = CheckedDetectOptions().IsInstruction436p();
        VAxes& axes = AddPageAxes(i, m_areas[row.area], GeoScaleValue(row.scale), row.origin,
                                  i436 ? row.margin436 : row.margin);
        if (row.down436 && i436)
            axes.SetDirectionY(true);
    }
    // Comes after the loop, when all axes exist, and before the elements that are placed on them.
    FinishAxes();

    AddElements();
    FinishPage();
}

VRTGeometryGraph::~VRTGeometryGraph() = default;

void VRTGeometryGraph::AddElements()
{
    VTapeTargets targets = Targets();
    // The common table code knows only a number; what it means is particular to this page, hence
    // the cast back to GeoWhen.
    targets.wanted = [](int32_t when) { return GeoRowWanted(static_cast<GeoWhen>(when)); };
    // Captures this, which is fine for a targets object that lives only during this call. The row
    // itself is not needed, because AddNormLines has its own table.
    targets.normLines = [this](const VTapeElementRow&) { AddNormLines(); };
    AddTableElements(GeoElementRows(), targets);
}

// Picks the rows that suit the SCALE option and adds each as a norm line on its axes. It reads
// m_pageAxes, so the axes must have been made before.
void VRTGeometryGraph::AddNormLines()
{
    const VOptionPtr scale = CheckedDetectOptions().GetOption(L"SCALE");
    const bool mainScale = scale->Is(L"основной");
    const bool extra1 = scale->Is(L"дополнительный 1");
    for (const VGeoNormRow& row : geoNormLines)
    {
        // The pairs exclude each other, so no axes gets the lines of two scales. With
        // "дополнительный 1" the level has 15, 0 and 15; with any other scale 30, 0 and 30.
        const bool wanted = (row.set == GEO_NORM_MAIN && mainScale) ||
                            (row.set == GEO_NORM_NARROW && !mainScale) ||
                            (row.set == GEO_NORM_LEVEL_EXT1 && extra1) ||
                            (row.set == GEO_NORM_LEVEL && !extra1);
        // The exact comparison with 0 is sound because the values are literals from the table. The
        // zero lines get the longer dashes; the gauge has none, so its 1520 is dotted like the
        // rest. The 1510 row is not labelled, and its label value 0 is not formatted.
        if (wanted)
            AddNormLine(row.axes, m_pageAxes[row.axes], row.value,
                        row.labelled ? FormatAxisLabel(row.labelValue) : std::wstring(),
                        row.value == 0 ? TAPE_CORRUPT_DASH : TAPE_DOTTED, row.clip);
    }
}
