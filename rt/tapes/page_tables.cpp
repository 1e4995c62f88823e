// The shared rows of the tape pages and the making of an element from a row.
#include "rt/tapes/page_tables.h"

#include "grlib/cairo_draw.h"
#include "grlib/element.h"
#include "grlib/event_strip.h"
#include "grlib/graph_elements.h"
#include "grlib/page_elements.h"
#include "grlib/strip_elements.h"
#include "rt/tapes/page_utils.h"
#include "rt/tapes/tape_page.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>

// Makes a row for the kinds that take an area. The frame sides travel in `clip`, which the
// TAPE_AREA_FRAME case hands on, and TAPE_NO_DATA makes AddTableElements pass a null provider.
VTapeElementRow TapeAreaRow(const wchar_t* layer, VTapeKind kind, size_t area, uint32_t sides,
                            const wchar_t* name, int32_t when)
{
    VTapeElementRow row{layer, kind, area, TAPE_NO_DATA};
    row.clip = sides;
    row.name = name;
    row.when = when;
    return row;
}

VTapeElementRow TapeStripRow(VTapeKind kind, size_t axes, size_t data, VColour colour,
                             VColour colour2, double width, uint32_t clip, int32_t when)
{
    // The braces fill the row in declaration order up to `width`. `dash2` lies between `width` and
    // `clip`, so `clip` is set by name to leave the dash at its default.
    VTapeElementRow row{L"Graphs", kind, axes, data, colour, colour2, width};
    row.clip = clip;
    row.when = when;
    return row;
}

VTapeElementRow TapeLineRow(size_t axes, size_t data, VColour colour, VColour colour2, VDash dash2,
                            int32_t when)
{
    // Positional all the way to `clip`, with 0 as the width: a field added or moved before `clip`
    // in VTapeElementRow would shift these values. `dash2` goes with the second colour only, since
    // AddTableElement fixes the first dash as solid.
    VTapeElementRow row{L"Graphs", TAPE_LINE, axes, data, colour, colour2, 0, dash2, TAPE_CLIP_LR};
    row.when = when;
    return row;
}

VTapeElementRow TapeMarkRow(size_t axes, size_t data, VColour colour, double width, double length,
                            int32_t position, int32_t when)
{
    // Both colours are the same, so a mark looks alike whichever of the two its element uses.
    // `clip` stays 0 because the TAPE_XMARK case does not read it.
    VTapeElementRow row{L"Graphs", TAPE_XMARK, axes, data, colour, colour, width};
    row.length = length;
    row.position = position;
    row.labels = true;
    row.when = when;
    return row;
}

VTapeElementRow TapeZoneRow(size_t axes, size_t data, int32_t when)
{
    // The zone shade goes in as the second colour: its last byte is the alpha, 0x40 of 0xff, so
    // about a quarter opaque black.
    VTapeElementRow row{L"Graphs", TAPE_WAY_SECTION, axes, data, TAPE_BLACK, TAPE_ZONE, 0};
    row.when = when;
    return row;
}

// The index arguments are positions in the page's area array, not in its axes array. Rows become
// elements in vector order, so the order here is the order in which elements reach their layer.
void AppendTapeHeadRows(std::vector<VTapeElementRow>& rows, size_t header, size_t pageNumber,
                        size_t summary, size_t margin, size_t km)
{
    // The area index 0 is only a filler: the background case reads nothing but the colour.
    VTapeElementRow background{L"Background", TAPE_BACKGROUND, 0, TAPE_NO_DATA, TAPE_WHITE};
    rows.push_back(background);
    rows.push_back(TapeAreaRow(L"Summary", TAPE_HEADER_TEXT, header));
    rows.push_back(TapeAreaRow(L"Summary", TAPE_PAGE_NUMBER, pageNumber));
    rows.push_back(TapeAreaRow(L"Summary", TAPE_SUMMARY, summary));
    rows.push_back(TapeAreaRow(L"Summary", TAPE_AREA_FRAME, summary, 13));
    rows.push_back(TapeAreaRow(L"Summary", TAPE_AREA_FRAME, margin, 2));
    rows.push_back(TapeAreaRow(L"Frames", TAPE_AREA_FRAME, km, 15));
}

// Every row here is placed on the same axes and keeps `when` at 0. The provider ids are common
// ones, so the page's data callback has to resolve them, for instance through CommonData.
void AppendTapeStripRows(std::vector<VTapeElementRow>& rows, size_t km1)
{
    VTapeElementRow coordinates = TapeStripRow(TAPE_COORDINATES, km1, TAPE_COORDS);
    // TapeStripRow has no parameter for the position, so it is set on the row before the row is
    // copied into the vector.
    coordinates.position = 1;
    rows.push_back(coordinates);
    // Bridge and tunnel zones share one element kind and one colour; only the provider id tells
    // the two rows apart.
    rows.push_back(TapeStripRow(TAPE_BRIDGE_AREA, km1, TAPE_BRIDGE_ZONES, TAPE_GREY));
    rows.push_back(TapeStripRow(TAPE_BRIDGE_AREA, km1, TAPE_TUNNEL_ZONES, TAPE_GREY));
    rows.push_back(TapeStripRow(TAPE_BRIDGE, km1, TAPE_BRIDGES));
    rows.push_back(TapeStripRow(TAPE_TUNNEL, km1, TAPE_TUNNELS));
    rows.push_back(TapeStripRow(TAPE_CROSSING, km1, TAPE_CROSSINGS));
    rows.push_back(TapeStripRow(TAPE_CHAMFERED_JOINT, km1, TAPE_CHAMFERED, TAPE_BLUE));
    // The two switch providers use the same element kind and differ by colour, black for the first
    // and blue for the second. The switch sections below follow the same pairing.
    rows.push_back(TapeStripRow(TAPE_SWITCHES, km1, TAPE_SWITCHES_1, TAPE_BLACK, TAPE_BLACK, 0.2,
                                VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_SWITCHES, km1, TAPE_SWITCHES_2, TAPE_BLUE, TAPE_BLUE, 0.2,
                                VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_SWITCH_SECTIONS, km1, TAPE_SWITCH_SECTIONS_1, TAPE_BLACK,
                                TAPE_BLACK, 0.2, VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_SWITCH_SECTIONS, km1, TAPE_SWITCH_SECTIONS_2, TAPE_BLUE,
                                TAPE_BLUE, 0.2, VArea::CLIP_ALL));
    rows.push_back(TapeZoneRow(km1, TAPE_SIDEWAYS));
    rows.push_back(TapeStripRow(TAPE_INSULATED_JOINTS, km1, TAPE_INSULATED, TAPE_BLUE, TAPE_BLUE,
                                0.2, VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_RFID, km1, TAPE_RFIDS, TAPE_BLACK, TAPE_BLACK, 0.2,
                                VArea::CLIP_ALL));
    rows.push_back(TapeMarkRow(km1, TAPE_OPERATOR_MARKS, TAPE_BLACK, 0.25, 1.0, 1));
}

void AppendTapeTailRows(std::vector<VTapeElementRow>& rows, size_t events, size_t frame, size_t km1)
{
    // `events` is an axes index. The row has no data id because the TAPE_EVENTS case takes
    // m_events directly, and its layer is changed from the "Graphs" that TapeStripRow sets.
    VTapeElementRow table = TapeStripRow(TAPE_EVENTS, events, TAPE_NO_DATA);
    table.layer = L"Events";
    rows.push_back(table);
    // Only the colour, width and clip of this row are used; the dotted dash is fixed in
    // AddTableElement.
    rows.push_back(TapeStripRow(TAPE_XLINE, frame, TAPE_XLINES, TAPE_BLACK, TAPE_BLACK, 0,
                                VArea::CLIP_BOTTOM));
    rows.push_back(TapeStripRow(TAPE_PASSPORT_STATUS, frame, TAPE_PASSPORT_STATUSES, TAPE_BLACK,
                                TAPE_BLACK, 0, VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_SPALA_STATUS, km1, TAPE_SPALA_STATUSES, TAPE_BLACK,
                                TAPE_BLACK, 0, VArea::CLIP_ALL));
    rows.push_back(TapeStripRow(TAPE_THREAD_STATUS, km1, TAPE_THREAD_STATUSES, TAPE_BLACK,
                                TAPE_BLACK, 0, VArea::CLIP_ALL));
}

// Returns the pointer the member holds at this moment, shared with the page. A provider replaced
// after a row was resolved does not reach the element already made, so replacements come before
// the rows. m_coordinates is filled by MakeCoordinates, not by the constructor.
std::shared_ptr<VDataProvider> VRTGraph::CommonData(size_t id) const
{
    // The enum has size_t as its fixed underlying type, so casting any id is well defined. An id
    // with no enumerator, such as 5, which is a page's own line, matches no case and ends in the
    // throw below.
    switch (static_cast<VTapeCommonData>(id))
    {
    case TAPE_COORDS:
        return m_coordinates;
    case TAPE_BRIDGES:
        return m_bridges;
    case TAPE_BRIDGE_ZONES:
        return m_bridgeZones;
    case TAPE_TUNNELS:
        return m_tunnels;
    case TAPE_TUNNEL_ZONES:
        return m_tunnelZones;
    case TAPE_CROSSINGS:
        return m_crossings;
    case TAPE_CHAMFERED:
        return m_chamferedJoints;
    case TAPE_RFIDS:
        return m_rfid;
    case TAPE_OPERATOR_MARKS:
        return m_operatorMarks;
    case TAPE_WOB_LEFT:
        return m_wobLeft;
    case TAPE_WOB_RIGHT:
        return m_wobRight;
    case TAPE_SUBGRADES:
        return m_subgrade;
    case TAPE_SWITCHES_1:
        return m_switches;
    case TAPE_SWITCHES_2:
        return m_switches2;
    case TAPE_SWITCH_SECTIONS_1:
        return m_switchSections;
    case TAPE_SWITCH_SECTIONS_2:
        return m_switchSections2;
    case TAPE_SWITCH_ZONES_LEFT:
        return m_switchZonesLeft;
    case TAPE_SWITCH_ZONES_RIGHT:
        return m_switchZonesRight;
    case TAPE_SWITCH_SPANS:
        return m_switchSpans;
    case TAPE_SIDEWAYS:
        return m_sideways;
    case TAPE_INSULATED:
        return m_insulatedJoints;
    case TAPE_SWITCH_MARKS_LEFT:
        return m_switchMarksLeft;
    case TAPE_SWITCH_MARKS_RIGHT:
        return m_switchMarksRight;
    case TAPE_XLINES:
        return m_xLines;
    case TAPE_PASSPORT_STATUSES:
        return m_passportStatus;
    case TAPE_SPALA_STATUSES:
        return m_spalaStatus;
    case TAPE_THREAD_STATUSES:
        return m_threadStatus;
    // The "no data" id is not a provider, so it raises too; AddTableElements filters it out before
    // asking for data.
    case TAPE_NO_DATA:
        break;
    }
    throw std::out_of_range("tape page: no common provider " + std::to_string(id));
}

// Chooses the element class by the row's kind and passes only the fields that class takes; other
// fields of the row have no effect. `area`, `axes` and `data` may be null here, and each case uses
// just the ones its kind needs.
void VRTGraph::AddTableElement(const VTapeElementRow& row, const std::shared_ptr<VArea>& area,
                               const std::shared_ptr<VAxes>& axes,
                               const std::shared_ptr<VDataProvider>& data)
{
    // TAPE_CORRUPT is a marker, not a colour to paint. It is replaced while the element is made,
    // so the option value of that moment stays with the element, and the options are read only for
    // rows that carry the marker.
    const VColour colour2 = row.colour2 == TAPE_CORRUPT ? GetCorruptShadeColour() : row.colour2;
    std::shared_ptr<VElement> element;
    switch (row.kind)
    {
    case TAPE_BACKGROUND:
        element = std::make_shared<VBackgroundElement>(row.colour);
        break;
    case TAPE_HEADER_TEXT:
        // Gets the m_header pointer held now, so a page that puts in its own header provider has
        // to do it before this row is processed. The same goes for the page number, summary, km
        // title and event providers used below.
        element = std::make_shared<VTextElement>(area, device, m_header);
        break;
    case TAPE_PAGE_NUMBER:
        element = std::make_shared<VPageNumberElement>(area, device, m_pageNumber);
        break;
    case TAPE_SUMMARY:
        element = std::make_shared<VKVLPSummaryElement>(area, device, m_summaryText);
        break;
    case TAPE_AREA_FRAME:
        element = std::make_shared<VAreaFrameElement>(area, device, row.width, row.clip);
        break;
    case TAPE_AREA_NAME:
        element = std::make_shared<VKVLPAreaNameElement>(area, device, row.name, row.width);
        break;
    case TAPE_PEREGON:
        element = std::make_shared<VKVLPPeregonElement>(area, device, m_peregonText);
        break;
    case TAPE_EVENT_AREA_NAME:
        element = std::make_shared<VKVLPEventAreaName>(area, device, row.width);
        break;
    case TAPE_NORM_LINES:
        // AddTableElements hands this kind to targets.normLines and never gets here with it; only
        // a direct call does.
        throw std::logic_error("tape page: norm lines are made by the page");
    case TAPE_COORDINATES:
        element = std::make_shared<VKVLPCoordinatesElement>(data, axes, row.position);
        break;
    case TAPE_BRIDGE_AREA:
        element = std::make_shared<VKVLPBridgeAreaElement>(data, axes, row.colour);
        break;
    case TAPE_BRIDGE:
        element = std::make_shared<VKVLPBridgeElement>(data, axes, row.colour);
        break;
    case TAPE_TUNNEL:
        element = std::make_shared<VKVLPTunnelElement>(data, axes, row.colour);
        break;
    case TAPE_CROSSING:
        element = std::make_shared<VKVLPCrossingElement>(data, axes, row.colour);
        break;
    case TAPE_CHAMFERED_JOINT:
        element = std::make_shared<VKVLPChamferedJointElement>(data, axes, row.colour);
        break;
    case TAPE_RFID:
        element = std::make_shared<VKVLPRFIDElement>(data, axes, row.colour, colour2, row.width,
                                                     row.clip);
        break;
    case TAPE_XMARK:
        // The one kind that reads `length`. `position` and `labels` mean something only to the
        // kinds that pass them on.
        element = std::make_shared<VXMarkGraph>(data, axes, row.colour, colour2, row.width,
                                                row.length, row.position, row.labels);
        break;
    case TAPE_WOB:
        element = std::make_shared<VKVLPWobElement>(data, axes, row.position);
        break;
    case TAPE_SUBGRADE:
        element = std::make_shared<VKVLPSubgradeElement>(data, axes);
        break;
    case TAPE_LINE:
        element = std::make_shared<VLineGraph>(data, axes, row.colour, colour2, TAPE_SOLID,
                                               row.dash2, row.width, row.clip);
        break;
    case TAPE_STICKS:
        element = std::make_shared<VStickGraph>(data, axes, row.colour, colour2, row.width,
                                                row.clip, row.labels);
        break;
    case TAPE_BUTT_STRAPS:
        element = std::make_shared<VGlyphGraph<VButtStrapGlyph>>(data, axes, row.colour);
        break;
    case TAPE_SWITCHES:
        element = std::make_shared<VKVLPSwitchesElement>(data, axes, row.colour, colour2,
                                                         row.width, row.clip);
        break;
    case TAPE_SWITCH_SECTIONS:
        element = std::make_shared<VKVLPSwitchSectionsElement>(data, axes, row.colour, colour2,
                                                               row.width, row.clip);
        break;
    case TAPE_WAY_SECTION:
        // The two flags are constants, so setting `labels` or `clip` on a zone row changes
        // nothing.
        element = std::make_shared<VWaySectionGraph>(data, axes, row.colour, colour2, row.width,
                                                     false, true);
        break;
    case TAPE_INSULATED_JOINTS:
        element = std::make_shared<VKVLPInsulatedJointsElement>(data, axes, row.colour, colour2,
                                                                row.width, row.clip);
        break;
    case TAPE_OVERSTEPS:
        element = std::make_shared<VKVLPOverstepElement>(data, axes, row.colour, colour2,
                                                         row.width, row.clip);
        break;
    case TAPE_ANP:
        element = std::make_shared<VKVLPAnpElement>(data, axes);
        break;
    case TAPE_PSI:
        element = std::make_shared<VKVLPPsiElement>(data, axes);
        break;
    case TAPE_TAP:
        element = std::make_shared<VKVLPTapElement>(data, axes);
        break;
    case TAPE_OTVOD_WIDTH:
        element = std::make_shared<VKVLPOtvodWidthElement>(data, axes);
        break;
    case TAPE_EVENTS:
        element = std::make_shared<VKVLPEventElement>(m_events, axes);
        break;
    case TAPE_XLINE:
        element = std::make_shared<VXLineGraph>(data, axes, TAPE_DOTTED, row.colour, row.width,
                                                row.clip);
        break;
    case TAPE_PASSPORT_STATUS:
        element = std::make_shared<VKVLPPassportStatusElement>(data, axes, row.clip);
        break;
    case TAPE_SPALA_STATUS:
        element = std::make_shared<VKVLPSpalaStatusElement>(data, axes, row.clip);
        break;
    case TAPE_THREAD_STATUS:
        element = std::make_shared<VKVLPThreadStatusElement>(data, axes, row.clip);
        break;
    }
    // Every kind needs a case above that sets `element`. The layer is looked up by name, so
    // StartPage, which adds the layers, has to run before any row is turned into an element.
    GetLayer(row.layer)->AddElement(element);
    // Counts the elements made from rows; the norm lines of AddNormLine go straight to their layer
    // and are not included.
    ++m_elementCount;
}

void VRTGraph::AddTableElements(const std::vector<VTapeElementRow>& rows,
                                const VTapeTargets& targets)
{
    for (const VTapeElementRow& row : rows)
    {
        // Tested before anything is looked up, so a row whose condition fails never asks
        // targets.data for its provider.
        if (!targets.wanted(row.when))
            continue;
        if (row.kind == TAPE_NORM_LINES)
        {
            // Called at the row's own turn, so norm lines enter the layer between the elements of
            // the neighbouring rows.
            targets.normLines(row);
            continue;
        }
        // One index serves both arrays, as the row does not say which one it means. With 12 areas
        // and 9 axes, place 10 gives areas[10] and null axes, while place 3 gives both and the
        // kind decides which is used.
        const size_t at = row.place;
        AddTableElement(row, at < targets.areaCount ? targets.areas[at] : nullptr,
                        at < targets.axesCount ? targets.axes[at] : nullptr,
                        row.data == TAPE_NO_DATA ? nullptr : targets.data(row.data));
    }
}

// Makes the lines of one graph: the row's `place` is an axes index here and selects the table
// lines with the same `axes`. One table can so serve several norm-line rows, each at its own place
// in the page's order.
void VRTGraph::AddNormRows(const std::vector<VTapeNormRow>& table, const VTapeElementRow& row,
                           const VTapeTargets& targets)
{
    for (const VTapeNormRow& line : table)
    {
        // The line has its own condition, separate from the row's, so single norms can be left out
        // of a graph that is shown.
        if (line.axes != row.place || !targets.wanted(line.when))
            continue;
        std::wstring label;
        // Fixed text wins over the number. Without text, a labelValue of 1520 with 0 decimals
        // gives "1520", and decimals of -1 leave the label empty. `labelValue` is kept apart from
        // `value`, so the text may differ from the height of the line.
        if (line.text)
            label = line.text;
        else if (line.decimals >= 0)
            label = FormatAxisLabelFixed(line.labelValue, line.decimals);
        // The array is indexed directly, so a table line has to name an axes index below
        // axesCount.
        AddNormLine(line.axes, targets.axes[line.axes], line.value, label, line.dash, line.clip);
    }
}

// The element, the m_normLines record and the caller share one data object. That is how
// DropCrowdedNormLabels can empty a label after the element is already in its layer.
std::shared_ptr<VYConstantData> VRTGraph::AddNormLine(size_t axesIndex,
                                                      const std::shared_ptr<VAxes>& axes,
                                                      double value, const std::wstring& label,
                                                      VDash dash, uint32_t clip)
{
    auto data = std::make_shared<VYConstantData>(axes, value, label);
    GetLayer(L"Frames")->AddElement(std::make_shared<VConstantLineYElement>(
        data, axes, dash, TAPE_BLUE, TAPE_WHITE, 0, clip, VConstantLineYElement::LABEL_RIGHT));
    m_normLines.push_back({data, axesIndex, clip, dash});
    return data;
}

// Greedy pass over all norm lines: each label is kept unless its box overlaps one kept earlier. It
// needs final area positions and axes, so FinishPage calls it last. A label emptied here is not
// restored by a later call.
void VRTGraph::DropCrowdedNormLabels()
{
    // Measured as the norm-line elements paint them: the page's font, the
    // label right of its area, its middle on the line.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), &cairo_surface_destroy);
    // Nothing is painted, only text is measured, so a single pixel is enough. Declared after the
    // surface, the context is released before it.
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                               &cairo_destroy);
    cairo_t* cr = context.get();
    PrepareContext(cr);
    SetFont(cr, GetArialFace(), device->GetFontSize());

    // In device units of the page with y growing downwards, so `top` is less than `bottom`.
    struct Box
    {
        double left, top, right, bottom;
    };
    // The label's box on the page; none when the line shows no label.
    auto box = [cr](const NormLine& line) -> std::optional<Box>
    {
        const std::wstring text = line.data->GetLabel(0);
        const std::shared_ptr<VAxes> axes = line.data->GetAxes();
        if (text.empty() || !axes || !axes->GetArea())
            return std::nullopt;
        const double value = line.data->GetY(0);
        // The axes may run either way, with the minimum above the maximum, so the bounds are
        // sorted before the test.
        const double lo = std::min(axes->GetMinY(), axes->GetMaxY());
        const double hi = std::max(axes->GetMinY(), axes->GetMaxY());
        const double y = axes->ToDrawingY(value);
        // Written as a negated range test so that a NaN value, for which both comparisons are
        // false, is rejected as well.
        if (!(value >= lo && value <= hi) || !std::isfinite(y))
            return std::nullopt;
        cairo_text_extents_t e;
        GetTextExtents(cr, text, &e);
        const VArea& area = *axes->GetArea();
        const double left = area.GetX() + area.GetWidth() + MmToX(*axes, 1.0) + e.x_bearing;
        // The baseline lies half the text height below the line and y_bearing leads from it to the
        // top. For a line at 100, a height of 20 and a bearing of -20, the box runs from 90 to 110
        // within the area.
        const double top = area.GetY() + y + e.height / 2 + e.y_bearing;
        return Box{left, top, left + e.width, top + e.height};
    };
    // Lines nearest their axes' origin keep their labels first: the nominal
    // value before the norms around it.
    auto fromOrigin = [](const NormLine& line)
    {
        // Measured in device units, so graphs with different scales compare by what is seen. Null
        // axes count as 0, which does no harm because box() returns nothing for them.
        const std::shared_ptr<VAxes> axes = line.data->GetAxes();
        return axes ? std::fabs(axes->ToDrawingY(line.data->GetY(0)) -
                                axes->ToDrawingY(axes->GetOriginY()))
                    : 0.0;
    };
    std::vector<size_t> order(m_normLines.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices, leaving m_normLines in its own order. Stable, so of two norms at equal
    // distance the one added first wins: distances 40, 0, 40 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b)
                     { return fromOrigin(m_normLines[a]) < fromOrigin(m_normLines[b]); });
    // Holds boxes of all graphs together, so a label can also give way to one of a neighbouring
    // area.
    std::vector<Box> kept;
    for (size_t i : order)
    {
        const NormLine& line = m_normLines[i];
        const std::optional<Box> b = box(line);
        if (!b)
            continue;
        const bool crowded = std::any_of(kept.begin(), kept.end(),
                                         [&b](const Box& k) {
                                             // Strict comparisons: boxes that only touch, one
                                             // ending at 110 and the next starting at 110, both
                                             // stay. Boxes 90 to 110 and 105 to 125 in the same
                                             // column overlap.
                                             return b->left < k.right && k.left < b->right &&
                                                    b->top < k.bottom && k.top < b->bottom;
                                         });
        // Only the text goes, the line stays. A dropped box does not enter `kept`: with 90 to 110,
        // 105 to 125 and 120 to 140 in this order, the second is dropped and the third remains.
        if (crowded)
            line.data->SetLabel(std::wstring());
        else
            kept.push_back(*b);
    }
}
