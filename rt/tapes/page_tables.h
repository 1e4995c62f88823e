// The rows the tape page constructors are built from. A row names the kind
// of element it makes, the layer, the area or axes (an index into the page's
// own arrays), the provider (a page's own below TAPE_NO_DATA, a common one
// of VRTGraph from there on), the colours, widths, dashes, clips and mark
// settings, the page's condition (`when`, read by the page) and the name of
// an area name box. VRTGraph::AddTableElement turns a row into its element;
// the rows that every page has in the same order are made by the
// AppendTape... functions below.
#pragma once

#include "grlib/cairo_draw.h"
#include "grlib/colour.h"
#include "grlib/drawing.h"
#include "grlib/graph_elements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum VTapeKind
{
    TAPE_BACKGROUND,
    TAPE_HEADER_TEXT,    // area: the header line
    TAPE_PAGE_NUMBER,    // area: the page counter
    TAPE_SUMMARY,        // area: the summary text
    TAPE_AREA_FRAME,     // area; clip = the sides
    TAPE_AREA_NAME,      // area; name
    TAPE_PEREGON,        // area: the km title text
    TAPE_EVENT_AREA_NAME,
    TAPE_NORM_LINES,     // the page's norm lines, made by the page itself
    TAPE_COORDINATES,    // position = the kind argument
    TAPE_BRIDGE_AREA,
    TAPE_BRIDGE,
    TAPE_TUNNEL,
    TAPE_CROSSING,
    TAPE_CHAMFERED_JOINT,
    TAPE_RFID,
    TAPE_XMARK,
    TAPE_WOB,            // position = the kind argument
    TAPE_SUBGRADE,
    TAPE_LINE,
    TAPE_STICKS,         // labels = value labels
    TAPE_BUTT_STRAPS,
    TAPE_SWITCHES,
    TAPE_SWITCH_SECTIONS,
    TAPE_WAY_SECTION,
    TAPE_INSULATED_JOINTS,
    TAPE_OVERSTEPS,
    TAPE_ANP,
    TAPE_PSI,
    TAPE_TAP,
    TAPE_OTVOD_WIDTH,
    TAPE_EVENTS,
    TAPE_XLINE,
    TAPE_PASSPORT_STATUS,
    TAPE_SPALA_STATUS,
    TAPE_THREAD_STATUS,
};

// Row data ids: a page's own lines from 0, own marks from TAPE_MARK_BASE,
// own overstep lists from TAPE_OVR_BASE, the common providers of VRTGraph
// from TAPE_NO_DATA on.
constexpr size_t TAPE_MARK_BASE = 100, TAPE_OVR_BASE = 200;
enum VTapeCommonData : size_t
{
    TAPE_NO_DATA = 300,
    TAPE_COORDS,
    TAPE_BRIDGES,
    TAPE_BRIDGE_ZONES,
    TAPE_TUNNELS,
    TAPE_TUNNEL_ZONES,
    TAPE_CROSSINGS,
    TAPE_CHAMFERED,
    TAPE_RFIDS,
    TAPE_OPERATOR_MARKS,
    TAPE_WOB_LEFT,
    TAPE_WOB_RIGHT,
    TAPE_SUBGRADES,
    TAPE_SWITCHES_1,
    TAPE_SWITCHES_2,
    TAPE_SWITCH_SECTIONS_1,
    TAPE_SWITCH_SECTIONS_2,
    TAPE_SWITCH_ZONES_LEFT,
    TAPE_SWITCH_ZONES_RIGHT,
    TAPE_SWITCH_SPANS,
    TAPE_SIDEWAYS,
    TAPE_INSULATED,
    TAPE_SWITCH_MARKS_LEFT,
    TAPE_SWITCH_MARKS_RIGHT,
    TAPE_XLINES,
    TAPE_PASSPORT_STATUSES,
    TAPE_SPALA_STATUSES,
    TAPE_THREAD_STATUSES,
};

constexpr VColour TAPE_WHITE = 0xffffffff, TAPE_BLACK = 0x000000ff, TAPE_BLUE = 0x0000ffff,
                  TAPE_GREY = 0x808080ff, TAPE_RED = 0xff0000ff, TAPE_RED_SHADE = 0xff000040,
                  TAPE_ZONE = 0x00000040, TAPE_NONE = 0x00000000;
// Colour 2 of a row that takes the corrupt-frame colour of SHOW_CORRUPT_GRAPH.
constexpr VColour TAPE_CORRUPT = 0x00000001;
constexpr VDash TAPE_SOLID{0, 0}, TAPE_CORRUPT_DASH{1.0, 1.0}, TAPE_DOTTED{0.25, 1.0};
// Graphs are cut at the left and right edges only.
constexpr uint32_t TAPE_CLIP_LR = VArea::CLIP_LEFT | VArea::CLIP_RIGHT;
constexpr uint32_t TAPE_CLIP_TB = VArea::CLIP_TOP | VArea::CLIP_BOTTOM;

// A norm line of a page table: on the page's axes of that index, at the
// value, labelled with the fixed text, else with the label value by
// FormatAxisLabelFixed with that many decimals (no label when decimals is
// negative); made when the page's condition `when` holds.
struct VTapeNormRow
{
    size_t axes;
    double value;
    double labelValue;
    int32_t decimals;
    const wchar_t* text;
    VDash dash;
    uint32_t clip;
    int32_t when = 0;
};

struct VTapeElementRow
{
    const wchar_t* layer;
    VTapeKind kind;
    size_t place; // an area index for the area kinds, else an axes index
    size_t data;
    VColour colour = TAPE_BLACK;
    VColour colour2 = TAPE_BLACK;
    double width = 0;
    VDash dash2 = TAPE_SOLID;
    uint32_t clip = 0;
    double length = 0;
    int32_t position = 0;
    bool labels = false;
    int32_t when = 0; // 0: always; the rest the page's own conditions
    const wchar_t* name = nullptr;
};

VTapeElementRow TapeAreaRow(const wchar_t* layer, VTapeKind kind, size_t area, uint32_t sides = 0,
                            const wchar_t* name = nullptr, int32_t when = 0);
VTapeElementRow TapeStripRow(VTapeKind kind, size_t axes, size_t data, VColour colour = TAPE_BLACK,
                             VColour colour2 = TAPE_BLACK, double width = 0, uint32_t clip = 0,
                             int32_t when = 0);
// A measured or a-priori line, cut at the left and right edges.
VTapeElementRow TapeLineRow(size_t axes, size_t data, VColour colour, VColour colour2, VDash dash2,
                            int32_t when = 0);
// Marks with labels.
VTapeElementRow TapeMarkRow(size_t axes, size_t data, VColour colour, double width, double length,
                            int32_t position, int32_t when = 0);
// Way sections: labels off, the short label where the long one does not fit.
VTapeElementRow TapeZoneRow(size_t axes, size_t data, int32_t when = 0);

// What every page starts with: the white background, the header line, the
// page number, the summary text with its frame, the left margin line and
// the km strip's frame.
void AppendTapeHeadRows(std::vector<VTapeElementRow>& rows, size_t header, size_t pageNumber,
                        size_t summary, size_t margin, size_t km);
// The km strip's a-priori objects of the additional pages, on the axes of
// its first line: coordinates, bridge and tunnel zones, bridges, tunnels,
// crossings, chamfered joints, both switch and switch-section providers,
// side-way stretches, insulated joints, RFID labels and operator marks.
void AppendTapeStripRows(std::vector<VTapeElementRow>& rows, size_t km1);
// What every page ends with: the event table, the x-lines over the graph
// frame, the passport status on the frame and the sleeper and rail-thread
// status on the km strip.
void AppendTapeTailRows(std::vector<VTapeElementRow>& rows, size_t events, size_t frame, size_t km1);
