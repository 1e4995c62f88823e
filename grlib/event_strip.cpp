#include "grlib/event_strip.h"

#include "baselib/exception.h"
#include "calclib/options/detect_options.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/live_providers.h"
#include "grlib/strip_elements.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr VColour kEventMutedColour = 0x00000050;

// Where a column's text sits along the column, in mm above the baseline
// position 1 mm over the strip's bottom: from there upwards (`starts`), or
// ending there.
struct EventColumnPlace
{
    double mm;
    bool starts;
};

constexpr EventColumnPlace kEventColumns[7] = {{0, true},   {7, true},   {18, false}, {25, false},
                                               {30, false}, {37, false}, {38, true}};

// The headings' offsets above the baseline position, mm.
constexpr double kEventHeadingOffsets[7] = {0, 7, 15, 19, 26, 31, 38};

// The frame of a service event over the column's full height, and for a
// beginning or an end an arrow pointing into the event's extent (towards
// larger coordinates for a beginning).
void EventPaintServiceMarks(cairo_t* cr, const VAxes& axes, double e, double column, double H,
                            uint64_t kind, bool reversed)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, e - column / 2, 0, column, H);
    cairo_stroke(cr);
    const bool begin = kind == VRTEventInfo::BEGIN, end = kind == VRTEventInfo::END;
    if (!begin && !end)
        return;
    // Right on the page: a beginning on a forward page, an end on a reversed one.
    const double dir = (begin != reversed) ? 1.0 : -1.0;
    const double u = axes.GetFontSize() / 2;
    const double top = H - MmToY(axes, 1.0) - MmToY(axes, 7.0), ya = top + u / 2;
    cairo_move_to(cr, e, top);
    cairo_line_to(cr, e + dir * u, ya);
    cairo_line_to(cr, e, top + u);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, e, ya);
    cairo_line_to(cr, e - dir * u, ya);
    cairo_stroke(cr);
}
} // namespace

VKVLPEventElement::VKVLPEventElement(std::shared_ptr<VRTEventInfoData> provider,
                                     std::shared_ptr<VAxes> axes)
    : axes(std::move(axes)), provider(std::move(provider))
{
    if (!this->provider || !this->axes)
        ThrowNullPointer(__FILE__, __LINE__);
}

void VKVLPEventElement::Paint(cairo_t* cr)
{
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return;
    const auto area = axes->GetArea();
    VStripAreaPainting painting(cr, *area, 0);
    const double W = area->GetWidth(), H = area->GetHeight();
    const bool reversed = axes->IsReversedX();
    const double F = axes->GetFontSize();
    const double column = F + MmToX(*axes, 1.0);
    const double yb = H - MmToY(*axes, 1.0);
    double place[7];
    for (int c = 0; c < 7; ++c)
        place[c] = MmToY(*axes, kEventColumns[c].mm);
    double edge = reversed ? W : 0.0;
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double x = axes->ToDrawingX(provider->GetX(i));
        if (!std::isfinite(x))
        {
            // Never placeable: consumed so that it does not wait for
            // every following page.
            provider->MarkDrawn(i);
            continue;
        }
        const double e = reversed ? std::min(edge, x) : std::max(edge, x);
        if (e < 0 || e > W)
            continue;
        provider->MarkDrawn(i);
        const VRTEventInfo& event = provider->GetEvent(i);
        SetColour(cr, event.muted ? kEventMutedColour : BLACK_COLOUR);
        edge = reversed ? e - column : e + column;
        if (event.service)
            EventPaintServiceMarks(cr, *axes, e, column, H, event.kind, reversed);
        SetFont(cr, event.highlighted ? GetArialNarrowBoldFace() : GetArialNarrowFace(), F);
        const bool metre = event.kind == VRTEventInfo::END || event.kind == VRTEventInfo::POINT ||
                           event.kind == VRTEventInfo::BEGIN;
        const std::wstring* texts[7] = {metre ? &event.metre_text : nullptr, &event.name_text,
                                        &event.degree_text,  &event.value_text,
                                        &event.length_text,  &event.amount_text,
                                        &event.restriction_text};
        for (int c = 0; c < 7; ++c)
        {
            if (!texts[c] || texts[c]->empty())
                continue;
            cairo_text_extents_t extents;
            GetTextExtents(cr, *texts[c], &extents);
            const double y = kEventColumns[c].starts ? yb - place[c]
                                                     : yb - place[c] + extents.width;
            ShowTextUpwards(cr, e + extents.height / 2, y, *texts[c]);
        }
    }
}

VKVLPEventAreaName::VKVLPEventAreaName(std::shared_ptr<VArea> area,
                                       std::shared_ptr<VDrawingDevice> device, double width)
    : area(std::move(area)), device(std::move(device)), width(width)
{
    if (!this->area || !this->device)
        ThrowNullPointer(__FILE__, __LINE__);
}

void VKVLPEventAreaName::Paint(cairo_t* cr)
{
    // Asked first: an option group that was never loaded raises before
    // anything is drawn.
    const bool counted = CheckedDetectOptions().IsInstruction617();
    const wchar_t* headings[7] = {L"м",   L"Отст", L"Ст", L"Откл", L"Дл.", counted ? L"Кол" : L"Балл",
                                  L"Огр.ск."};
    cairo_save(cr);
    SetFont(cr, GetArialNarrowFace(), device->GetFontSize());
    StrokeStripNameBox(cr, *area, *device, width);
    const double x = area->GetX() + area->GetWidth() + MmToX(*device, 11.0);
    const double base = area->GetY() + area->GetHeight() - MmToY(*device, 1.0);
    for (int c = 0; c < 7; ++c)
        ShowTextUpwards(cr, x, base - MmToY(*device, kEventHeadingOffsets[c]), headings[c]);
    cairo_restore(cr);
}
