/*
 * Gives the elements their shared helpers: cached font faces, millimetre conversion, the visible
 * index query and text placement. Each face getter owns a fixed slot in a thread-local cache,
 * filled on first use. ShowTextAt measures with the font already set on the context, so a caller
 * sets face and size first. It may leave a rotation behind, which the caller's save and restore
 * must undo.
 */
#include "grlib/element.h"

#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/data_provider.h"
#include "grlib/fonts.h"

#include <cmath>
#include <cstddef>

namespace
{
// The four faces of one thread, made on its first use of each and released
// when the thread ends. Faces are never shared between threads: see
// CreateCairoFont.
class VGrlibThreadFaces
{
public:
    VGrlibThreadFaces() = default;
    // A copy would hold the same pointers, and both destructors would drop the one reference.
    VGrlibThreadFaces(const VGrlibThreadFaces&) = delete;
    VGrlibThreadFaces& operator=(const VGrlibThreadFaces&) = delete;
    ~VGrlibThreadFaces()
    {
        for (cairo_font_face_t* face : faces)
            if (face)
                cairo_font_face_destroy(face);
    }

    // The slot number alone picks the face: family and weight count only while the slot is empty,
    // so each number from 0 to 3 must keep one combination. The cache keeps the reference; callers
    // must not destroy the result.
    cairo_font_face_t* Get(size_t which, const wchar_t* family, cairo_font_weight_t weight)
    {
        if (!faces[which])
            faces[which] = CreateCairoFont(family, CAIRO_FONT_SLANT_NORMAL, weight);
        return faces[which];
    }

private:
    cairo_font_face_t* faces[4] = {};
};

thread_local VGrlibThreadFaces grlibThreadFaces;
} // namespace

cairo_font_face_t* GetArialFace()
{
    return grlibThreadFaces.Get(0, L"Arial", CAIRO_FONT_WEIGHT_NORMAL);
}

cairo_font_face_t* GetArialBoldFace()
{
    return grlibThreadFaces.Get(1, L"Arial", CAIRO_FONT_WEIGHT_BOLD);
}

cairo_font_face_t* GetArialNarrowFace()
{
    return grlibThreadFaces.Get(2, L"Arial Narrow", CAIRO_FONT_WEIGHT_NORMAL);
}

cairo_font_face_t* GetArialNarrowBoldFace()
{
    return grlibThreadFaces.Get(3, L"Arial Narrow", CAIRO_FONT_WEIGHT_BOLD);
}

double MmToX(const VAxes& axes, double mm)
{
    return axes.CmToDrawingX(mm / 10.0);
}

double MmToY(const VAxes& axes, double mm)
{
    return axes.CmToDrawingY(mm / 10.0);
}

// At the default 96 / 2.54 units per centimetre, 25.4 mm gives 96 units.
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
    // Measured before any rotation, so w runs along the text and h across it in both orientations.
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
        // Rotated glyphs rise to the left of their baseline, hence the added h: with x = 100, dx =
        // 2 and h = 8 the baseline is at 110 and the text spans about 102 to 110.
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
        // Codes 4 to 7 don't use y, so a non-finite y alone doesn't drop their text.
        if (!std::isfinite(sx) || !std::isfinite(sy))
            return;
        cairo_move_to(cr, sx, sy);
    }
    // The rotation follows the move because cairo keeps the current point in place when the
    // transform changes; rotating first would turn (sx, sy) about the origin.
    if (vertical)
        cairo_rotate(cr, -M_PI / 2);
    ShowText(cr, text);
}
