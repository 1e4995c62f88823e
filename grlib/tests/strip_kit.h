// The 300 dpi canvas of the strip and event-strip tests.
#pragma once

#include "grlib/tests/support.h"

#include <cairo.h>

#include <cmath>

// A millimetre is 11.81 units. X scale 10 m per cm makes a metre of track
// a millimetre of paper; the Y origin (the middle line of a strip) lies in
// the middle of the area.
constexpr double kStripUnitsPerCm = 300 / 2.54;
constexpr double kStripMm = kStripUnitsPerCm / 10;
constexpr uint32_t kStripWhite = 0xFFFFFFu;

class StripTestCanvas : public VChartCanvas
{
public:
    explicit StripTestCanvas(double width = 600, double height = 120)
        : VChartCanvas(width, height, kStripUnitsPerCm)
    {
        axes->SetMargin(50);
        // As on a fresh context: the rails, the name box and the headings
        // take the colour in effect.
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    // Any ink in the 3 x 3 pixels round a point given in mm from the
    // area's top left corner.
    bool Ink(double xmm, double ymm) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(std::floor(xmm * kStripMm) + dx, std::floor(ymm * kStripMm) + dy) !=
                    kStripWhite)
                    return true;
        return false;
    }
    uint32_t ColourAt(double xmm, double ymm) const { return At(xmm * kStripMm, ymm * kStripMm); }
};

// The extents of a text in a face at the canvas's base size.
inline cairo_text_extents_t StripTextExtents(VChartCanvas& canvas, cairo_font_face_t* face,
                                             const std::wstring& text)
{
    cairo_save(canvas.cr);
    SetFont(canvas.cr, face, canvas.axes->GetFontSize());
    cairo_text_extents_t extents;
    GetTextExtents(canvas.cr, text, &extents);
    cairo_restore(canvas.cr);
    return extents;
}
