/*
 * Paints the furniture of a page onto a cairo context, mostly inside an area or the area of a pair
 * of axes. Constructors refuse the null collaborators they cannot work without, so Paint can use
 * those without testing them again. Painting in an area is bracketed by BeginPaint, whose mask
 * says which sides clip, and EndPaint; between the two, coordinates run from the area's top left
 * corner. Millimetres become drawing units at paint time, through the device or the axes. Text is
 * placed by its measured extents, so the font has to be set before the text is measured.
 */
#include "grlib/page_elements.h"

#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/data_provider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The grid colours: zero line of X, zero and other lines of Y, other X lines.
constexpr VColour kPageGridZeroX = 0x00000064;
constexpr VColour kPageGridY = 0x00000040;
constexpr VColour kPageGridX = 0x00000032;

// The caller passes its own file and line, so that the fault names the constructor that was given
// the null and not this helper.
void PageCheck(bool present, const char* file, int line)
{
    if (!present)
        ThrowNullPointer(file, line);
}

// The format must take exactly one double. Widening byte by byte is enough because the number
// formats used here yield plain ASCII; snprintf cuts a longer result to 63 characters.
std::wstring PageFormat(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

// "%0.1f" over a span above 10 value units, else "%0.2f".
const char* PageLabelFormat(double span)
{
    return span > 10 ? "%0.1f" : "%0.2f";
}

// Measures with the font now set on the context, so a SetFont after this call makes the extents
// stale.
cairo_text_extents_t PageMeasure(cairo_t* cr, const std::wstring& text)
{
    cairo_text_extents_t extents;
    GetTextExtents(cr, text, &extents);
    return extents;
}

// A text reading downwards from the current point.
void PageShowDownwards(cairo_t* cr, const std::wstring& text)
{
    // The path, and with it the current point, is not part of what cairo_save keeps, so the text
    // still starts where the caller moved to. The restore takes back the quarter turn, which
    // points the text's direction down the page.
    cairo_save(cr);
    cairo_rotate(cr, M_PI / 2);
    ShowText(cr, text);
    cairo_restore(cr);
}

// A text in the bottom right corner of the area, 1 mm from both edges.
void PageShowInCorner(cairo_t* cr, const VArea& area, const VDrawingDevice& device,
                      const std::wstring& text, double w)
{
    // The point is the left end of the baseline: with an area 500 wide, a text 60 wide and 4 units
    // to the millimetre, the text starts at 436 and ends at 496. Descenders reach into the bottom
    // millimetre.
    cairo_move_to(cr, area.GetWidth() - w - MmToX(device, 1.0),
                  area.GetHeight() - MmToY(device, 1.0));
    ShowText(cr, text);
}
} // namespace

void VBackgroundElement::Paint(cairo_t* cr)
{
    SetColour(cr, colour);
    cairo_paint(cr);
}

// ------------------------------------------------------------------- frame

VAreaFrameElement::VAreaFrameElement(std::shared_ptr<VArea> area,
                                     std::shared_ptr<VDrawingDevice> device, double width,
                                     uint32_t sides)
    : area(std::move(area)), device(std::move(device)), width(width), sides(sides)
{
    // The check reads the members through this->, because the parameters of the same names have
    // been moved from by now and are null.
    PageCheck(this->area && this->device, __FILE__, __LINE__);
}

void VAreaFrameElement::Paint(cairo_t* cr)
{
    cairo_save(cr);
    SetLineWidth(cr, MmToY(*device, area->Get() ? 0.4 : width));
    SetColour(cr, BLACK_COLOUR);
    area->BeginPaint(cr, 0);
    const double W = area->GetWidth(), H = area->GetHeight();
    // Drops any path left on the context, which the stroke below would otherwise draw as well. The
    // chosen sides are gathered in one path and stroked together; an empty mask strokes nothing.
    cairo_new_path(cr);
    const auto side = [cr](double x1, double y1, double x2, double y2) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    };
    if (sides & SIDE_TOP)
        side(0, 0, W, 0);
    if (sides & SIDE_LEFT)
        side(0, 0, 0, H);
    if (sides & SIDE_BOTTOM)
        side(0, H, W, H);
    if (sides & SIDE_RIGHT)
        side(W, 0, W, H);
    cairo_stroke(cr);
    area->EndPaint(cr);
    cairo_restore(cr);
}

// ------------------------------------------------------------------ X grid

VGridLinesXElement::VGridLinesXElement(std::shared_ptr<VAxes> axes, bool labels)
    : axes(std::move(axes)), labels(labels)
{
    PageCheck(this->axes != nullptr, __FILE__, __LINE__);
}

void VGridLinesXElement::Paint(cairo_t* cr)
{
    const double minX = axes->GetMinX(), maxX = axes->GetMaxX();
    const double span = std::fabs(maxX - minX);
    // A window of more than 2 cm gets a line per scale unit, a narrower one a line per half unit.
    // With a scale of 5 and a span of 8, which is 1.6 cm, the step is 2.5.
    const double step = axes->ToCmX(span) > 2 ? axes->GetScaleX() : axes->GetScaleX() / 2;
    const auto area = axes->GetArea();
    const double W = area->GetWidth(), H = area->GetHeight();
    // Top and bottom stay unclipped because the labels are drawn below the area, at H and beyond.
    area->BeginPaint(cr, VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
    SetLineWidth(cr, MmToY(*axes, 0.2));
    SetFont(cr, GetArialFace(), axes->GetFontSize());
    SetDash(cr, MmToY(*axes, 2.5), MmToY(*axes, 2.5));
    const double e = axes->ToDrawingX(0.0);
    // The strict comparison leaves out a zero line that would fall on the area's edge, and a NaN
    // position as well. This line is stroked at once since it has its own colour and dash; the
    // loops below start at 1 and -1 and so never repeat it.
    if (e > 0 && e < W)
    {
        SetColour(cr, kPageGridZeroX);
        cairo_move_to(cr, e, 1);
        cairo_line_to(cr, e, H - 2);
        cairo_stroke(cr);
        if (labels)
        {
            SetColour(cr, BLACK_COLOUR);
            cairo_move_to(cr, e, H + 2);
            PageShowDownwards(cr, PageFormat("%0.0f", 0.0));
        }
    }
    SetDash(cr, MmToY(*axes, 5.0), MmToY(*axes, 1.25));
    // A step that is zero or not finite, or an infinite limit, could keep the loops below from
    // ending, so no multiples are drawn then.
    if (step > 0 && std::isfinite(step) && std::isfinite(minX) && std::isfinite(maxX))
    {
        const double below = MmToY(*axes, 1.0);
        const char* format = PageLabelFormat(span);
        // Adds one line to the current path without stroking it, and shows its label straight
        // away. The negated test also turns away NaN.
        const auto line = [&](double v) {
            const double h = axes->ToDrawingX(v);
            if (!(h > 0 && h < W))
                return;
            cairo_move_to(cr, h, 1);
            cairo_line_to(cr, h, H - 2);
            if (labels)
            {
                SetColour(cr, BLACK_COLOUR);
                cairo_move_to(cr, h, H + below);
                PageShowDownwards(cr, PageFormat(format, v));
            }
        };
        // The positive multiples below maxX, then the negative ones above
        // minX, each run starting at the first multiple inside the window
        // (on absolute coordinates, far from 0).
        cairo_new_path(cr);
        // Rounding down may start one multiple before the window, which the lambda then drops.
        // With minX 1003, maxX 1022 and step 5, k starts at 200: 1000 is outside, and 1005, 1010,
        // 1015 and 1020 are drawn.
        for (double k = std::max(1.0, std::floor(minX / step)); k * step < maxX; ++k)
            line(k * step);
        // The labels leave the context black, so the grid colour has to be set after the loop,
        // just before the gathered lines are stroked.
        SetColour(cr, kPageGridX);
        cairo_stroke(cr);
        // The mirror of the run above: with minX -22, maxX 3 and step 5, k starts at -1 and gives
        // -5, -10, -15 and -20.
        for (double k = std::min(-1.0, std::ceil(maxX / step)); k * step > minX; --k)
            line(k * step);
        SetColour(cr, kPageGridX);
        cairo_stroke(cr);
    }
    area->EndPaint(cr);
}

// ------------------------------------------------------------------ Y grid

VGridLinesYElement::VGridLinesYElement(std::shared_ptr<VAxes> axes, bool labels, int32_t side)
    : axes(std::move(axes)), labels(labels), side(side)
{
    PageCheck(this->axes != nullptr, __FILE__, __LINE__);
}

void VGridLinesYElement::Paint(cairo_t* cr)
{
    const double minY = axes->GetMinY(), maxY = axes->GetMaxY();
    const double span = std::fabs(maxY - minY);
    const double step = axes->ToCmY(span) > 2 ? axes->GetScaleY() : axes->GetScaleY() / 2;
    const auto area = axes->GetArea();
    const double W = area->GetWidth(), H = area->GetHeight();
    const double gap = MmToX(*axes, 1.0);
    // The mask is empty because the labels stand outside the area, to its left or right.
    area->BeginPaint(cr, 0);
    SetLineWidth(cr, MmToY(*axes, 0.2));
    SetFont(cr, GetArialFace(), axes->GetFontSize());
    SetDash(cr, MmToY(*axes, 5.0), MmToY(*axes, 1.5));
    // Centres the text's height on the line. On the left the text ends one gap before the area:
    // with a gap of 4 and a width of 30 it starts at -34. It leaves the colour black and the
    // current point moved, so callers must set both again.
    const auto label = [&](const std::wstring& text, double y) {
        const auto extents = PageMeasure(cr, text);
        const double x = side == -1 ? -(gap + extents.width) : W + gap;
        SetColour(cr, BLACK_COLOUR);
        cairo_move_to(cr, x, y + extents.height / 2);
        ShowText(cr, text);
    };
    const double f = axes->ToDrawingY(0.0);
    if (f > 0 && f < H)
    {
        SetColour(cr, kPageGridY);
        cairo_move_to(cr, 1, f);
        cairo_line_to(cr, W - 2, f);
        cairo_stroke(cr);
        if (labels)
            label(PageFormat("%0.0f", 0.0), f);
    }
    cairo_new_path(cr);
    if (step > 0 && std::isfinite(step) && std::isfinite(minY) && std::isfinite(maxY))
    {
        const char* format = PageLabelFormat(span);
        // Multiples of the step from RoundTo(minY) to RoundTo(maxY); counted
        // by an integer so that no value near 0 is a second zero line.
        const double first = std::floor(minY / step + 0.5), last = std::floor(maxY / step + 0.5);
        for (double k = first; k <= last; ++k)
        {
            const double v = k * step;
            // Skips k = 0, whose line has already been drawn above with its label. In the example
            // that leaves -5, 5 and 10.
            if (v >= -step / 2 && v <= step / 2)
                continue;
            const double m = axes->ToDrawingY(v);
            // Unlike the vertical grid, lines lying exactly on the area's edges are kept. NaN
            // fails the test and is skipped.
            if (!(m >= 0 && m <= H))
                continue;
            cairo_move_to(cr, 1, m);
            cairo_line_to(cr, W - 2, m);
            if (labels)
                label(PageFormat(format, v), m);
        }
    }
    // Set here because the labels drawn in the loop changed the colour to black.
    SetColour(cr, kPageGridY);
    cairo_stroke(cr);
    area->EndPaint(cr);
}

// ----------------------------------------------------------- constant line

VConstantLineYElement::VConstantLineYElement(std::shared_ptr<VDataProvider> provider,
                                             std::shared_ptr<VAxes> axes, const VDash& dash,
                                             const VColour& colour, const VColour& fillColour,
                                             double width, uint32_t clip, uint32_t labelMode)
    : provider(std::move(provider)), axes(std::move(axes)), dash(dash), colour(colour),
      fillColour(fillColour), width(width), clip(clip), labelMode(labelMode)
{
    PageCheck(this->provider && this->axes, __FILE__, __LINE__);
}

void VConstantLineYElement::Paint(cairo_t* cr)
{
    if (provider->GetCount() == 0)
        return;
    const auto area = axes->GetArea();
    const double W = area->GetWidth();
    const double value = provider->GetY(0);
    const double y = axes->ToDrawingY(value);
    // A value with no finite position draws neither the line nor the label.
    if (!std::isfinite(y))
        return;
    area->BeginPaint(cr, clip);
    SetLineWidth(cr, MmToY(*axes, width));
    SetDash(cr, MmToY(*axes, dash.on), MmToY(*axes, dash.off));
    SetColour(cr, colour);
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, W, y);
    cairo_stroke(cr);
    // The line's clip ends here, since the side labels lie outside the area and need a painting
    // bracket of their own without clipping.
    area->EndPaint(cr);

    const std::wstring text = provider->GetLabel(0);
    if (labelMode == LABEL_LEFT || labelMode == LABEL_RIGHT)
    {
        // Ordering the limits makes the test below hold for an axis whose values run either way.
        // It keeps a side label from standing beside a line that is out of view.
        const double lo = std::min(axes->GetMinY(), axes->GetMaxY());
        const double hi = std::max(axes->GetMinY(), axes->GetMaxY());
        if (!(value >= lo && value <= hi))
            return;
        area->BeginPaint(cr, 0);
        SetFont(cr, GetArialFace(), axes->GetFontSize());
        const auto e = PageMeasure(cr, text);
        const double x = labelMode == LABEL_LEFT ? -e.width - MmToX(*axes, 1.0) : W + MmToX(*axes, 1.0);
        cairo_move_to(cr, x, y + e.height / 2);
        ShowText(cr, text);
        area->EndPaint(cr);
    }
    else if (labelMode == LABEL_BOXED)
    {
        area->BeginPaint(cr, clip);
        SetFont(cr, GetArialFace(), axes->GetFontSize());
        const auto e = PageMeasure(cr, text);
        // The box keeps 1 mm from the area's right edge and 1 mm between its sides and the text.
        // With W 500, 4 units to the millimetre and a text 40 wide, the box runs from 448 to 496
        // and the text from 452 to 492.
        const double left = W - MmToX(*axes, 3.0) - e.width, right = W - MmToX(*axes, 1.0);
        const double top = y - MmToY(*axes, 0.5) - e.height / 2;
        const double bottom = y + MmToY(*axes, 0.5) + e.height / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, left, top);
        cairo_line_to(cr, right, top);
        cairo_line_to(cr, right, bottom);
        cairo_line_to(cr, left, bottom);
        cairo_close_path(cr);
        SetColour(cr, fillColour);
        // Keeps the path so that the outline below can use it again. Filling first hides the
        // constant line behind the box, and the text comes last so that nothing covers it.
        cairo_fill_preserve(cr);
        SetColour(cr, colour);
        SetLineWidth(cr, MmToY(*axes, width));
        cairo_stroke(cr);
        cairo_move_to(cr, W - MmToX(*axes, 2.0) - e.width, y + e.height / 2);
        ShowText(cr, text);
        area->EndPaint(cr);
    }
}

// ------------------------------------------------------------------ header

VHeaderElement::VHeaderElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device)
    : area(std::move(area)), device(std::move(device))
{
    PageCheck(this->area != nullptr, __FILE__, __LINE__);
}

void VHeaderElement::Paint(cairo_t* cr)
{
    // The device may be null here, so the constructor checks the area alone; a default device then
    // supplies the font size.
    const double size = device ? device->GetFontSize() : VDrawingDevice().GetFontSize();
    area->BeginPaint(cr, VArea::CLIP_ALL);
    SetColour(cr, BLACK_COLOUR);
    SetFont(cr, GetArialBoldFace(), size);
    const double W = area->GetWidth();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto e = PageMeasure(cr, lines[i]);
        cairo_move_to(cr, W / 2 - e.width / 2, 1.5 * e.height * static_cast<double>(i + 1));
        ShowText(cr, lines[i]);
    }
    area->EndPaint(cr);
}

// ------------------------------------------------------------------ legend

VLegendElement::VLegendElement(std::shared_ptr<VAxes> axes, bool title)
    : axes(std::move(axes)), title(title)
{
    PageCheck(this->axes != nullptr, __FILE__, __LINE__);
}

void VLegendElement::AddGraph(const std::shared_ptr<VDataProvider>& graph, const VColour& colour)
{
    // Checked before either list grows, because Paint pairs graphs and colours by index and the
    // two must stay equally long.
    PageCheck(graph != nullptr, __FILE__, __LINE__);
    graphs.push_back(graph);
    colours.push_back(colour);
}

void VLegendElement::Paint(cairo_t* cr)
{
    const double s = MmToY(*axes, 0.1), left = MmToX(*axes, 1.0);
    const auto area = axes->GetArea();
    area->BeginPaint(cr, VArea::CLIP_ALL);
    SetFont(cr, GetArialFace(), axes->GetFontSize());
    // Every line steps by one height: the tallest ascent plus the deepest descent of the texts
    // shown. Each text's own height would let a name without descenders ride up into the name
    // above it when that one has them.
    double ascent = 0, descent = 0;
    // y_bearing is negative for the part above the baseline: a text with y_bearing -9 and height
    // 12 has an ascent of 9 and a descent of 3.
    const auto reach = [&](const std::wstring& text) {
        const auto e = PageMeasure(cr, text);
        ascent = std::max(ascent, -e.y_bearing);
        descent = std::max(descent, e.height + e.y_bearing);
    };
    const std::wstring legend = title ? axes->GetLegend() : std::wstring();
    if (title)
        reach(legend);
    // Empty graphs are not measured, as they are not listed either; otherwise a hidden tall name
    // would spread the visible lines.
    for (const auto& graph : graphs)
        if (graph->GetCount() != 0)
            reach(graph->GetName());
    const double step = ascent + descent + s;
    // Number of the next baseline, counted in steps from the top. It advances only for names that
    // are shown, so an empty graph leaves no gap.
    double n = 1;
    if (title)
    {
        SetColour(cr, BLACK_COLOUR);
        cairo_move_to(cr, left, step);
        ShowText(cr, legend);
        n = 2;
    }
    for (size_t i = 0; i < graphs.size(); ++i)
    {
        SetColour(cr, colours[i]);
        if (graphs[i]->GetCount() == 0)
            continue;
        cairo_move_to(cr, left, step * n);
        ShowText(cr, graphs[i]->GetName());
        ++n;
    }
    area->EndPaint(cr);
}

// -------------------------------------------------------------------- text

VTextElement::VTextElement(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device,
                           std::shared_ptr<VTextProvider> texts)
    : area(std::move(area)), device(std::move(device)), texts(std::move(texts))
{
    PageCheck(this->area && this->device && this->texts, __FILE__, __LINE__);
}

void VTextElement::Paint(cairo_t* cr)
{
    // Returns before text 0 is asked for, which exists only when the count is not zero.
    if (texts->GetCount() == 0)
        return;
    area->BeginPaint(cr, VArea::CLIP_ALL);
    SetColour(cr, BLACK_COLOUR);
    SetFont(cr, GetArialFace(), device->GetFontSize());
    const std::wstring& text = texts->GetText(0);
    PageShowInCorner(cr, *area, *device, text, PageMeasure(cr, text).width);
    area->EndPaint(cr);
}

// ------------------------------------------------------------- page number

VPageNumberElement::VPageNumberElement(std::shared_ptr<VArea> area,
                                       std::shared_ptr<VDrawingDevice> device,
                                       std::shared_ptr<uint64_t> counter)
    : area(std::move(area)), device(std::move(device)), counter(std::move(counter))
{
    PageCheck(this->area && this->device, __FILE__, __LINE__);
}

void VPageNumberElement::Paint(cairo_t* cr)
{
    // A null counter is allowed by the constructor and means no number. The shared counter is read
    // at each paint, so its owner can change the number between pages without touching the
    // element.
    if (!counter)
        return;
    const std::wstring text = L"Л: " + std::to_wstring(*counter);
    SetColour(cr, BLACK_COLOUR);
    SetFont(cr, GetArialBoldFace(), device->GetFontSize());
    const double w = PageMeasure(cr, text).width;
    area->BeginPaint(cr, VArea::CLIP_ALL);
    PageShowInCorner(cr, *area, *device, text, w);
    area->EndPaint(cr);
}
