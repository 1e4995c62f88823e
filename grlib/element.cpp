#include "grlib/element.h"

#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/data_provider.h"
#include "grlib/fonts.h"

#include <cmath>

namespace
{
cairo_font_face_t* GrlibSharedFace(const wchar_t* family, cairo_font_weight_t weight)
{
    return CreateCairoFont(family, CAIRO_FONT_SLANT_NORMAL, weight);
}
} // namespace

cairo_font_face_t* GetArialFace()
{
    static cairo_font_face_t* const face = GrlibSharedFace(L"Arial", CAIRO_FONT_WEIGHT_NORMAL);
    return face;
}

cairo_font_face_t* GetArialBoldFace()
{
    static cairo_font_face_t* const face = GrlibSharedFace(L"Arial", CAIRO_FONT_WEIGHT_BOLD);
    return face;
}

cairo_font_face_t* GetArialNarrowFace()
{
    static cairo_font_face_t* const face =
        GrlibSharedFace(L"Arial Narrow", CAIRO_FONT_WEIGHT_NORMAL);
    return face;
}

cairo_font_face_t* GetArialNarrowBoldFace()
{
    static cairo_font_face_t* const face = GrlibSharedFace(L"Arial Narrow", CAIRO_FONT_WEIGHT_BOLD);
    return face;
}

double MmToX(const VAxes& axes, double mm)
{
    return axes.CmToDrawingX(mm / 10.0);
}

double MmToY(const VAxes& axes, double mm)
{
    return axes.CmToDrawingY(mm / 10.0);
}

double MmToX(const VDrawingDevice& device, double mm)
{
    return device.CmToDrawingX(mm / 10.0);
}

double MmToY(const VDrawingDevice& device, double mm)
{
    return device.CmToDrawingY(mm / 10.0);
}

std::vector<uint64_t> GetVisibleIndices(const VDataProvider& provider, const VAxes& axes)
{
    return provider.GetVisibleRange(axes.GetMinX(), axes.GetMaxY(), axes.GetMaxX(),
                                    axes.GetMinY());
}

void ShowTextAt(cairo_t* cr, const VAxes& axes, double x, double y, const std::wstring& text,
                int32_t orientation, int32_t code, double offset)
{
    cairo_text_extents_t extents;
    GetTextExtents(cr, text, &extents);
    const double w = extents.width, h = extents.height;
    const double d = axes.CmToDrawingY(offset), dx = axes.CmToDrawingX(offset);
    const double H = axes.GetAreaHeight();
    const bool vertical = orientation == TEXT_VERTICAL;
    bool placed = true;
    double sx = 0.0, sy = 0.0;
    if (!vertical)
    {
        switch (code)
        {
        case 0: sx = x - w / 2; sy = y - d; break;
        case 1: sx = x - w / 2; sy = y + h + d; break;
        case 2: sx = x - w - dx; sy = y + h / 2; break;
        case 3: sx = x + dx; sy = y + h / 2; break;
        case 4: sx = x - w / 2; sy = H - d; break;
        case 5: sx = x - w / 2; sy = H + h + d; break;
        case 6: sx = x - w / 2; sy = -d; break;
        case 7: sx = x - w / 2; sy = d + h; break;
        default: placed = false; break;
        }
    }
    else
    {
        switch (code)
        {
        case 0: sx = x + h / 2; sy = y - d; break;
        case 1: sx = x + h / 2; sy = y + w + d; break;
        case 2: sx = x - dx; sy = y + w / 2; break;
        case 3: sx = x + dx + h; sy = y + w / 2; break;
        case 4: sx = x + h / 2; sy = H - d; break;
        case 5: sx = x + h / 2; sy = H + d + w; break;
        case 6: sx = x + h / 2; sy = -d; break;
        case 7: sx = x + h / 2; sy = d + w; break;
        default: placed = false; break;
        }
    }
    if (placed)
    {
        if (!std::isfinite(sx) || !std::isfinite(sy))
            return;
        cairo_move_to(cr, sx, sy);
    }
    if (vertical)
        cairo_rotate(cr, -M_PI / 2);
    ShowText(cr, text);
}
