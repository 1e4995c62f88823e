// Small helpers of the tape page constructors: the glyph of butt straps
// (VGlyphGraph<VButtStrapGlyph>), the tuning switch of the gauge-difference
// graph, the shade colour of corrupt frames and the labels of norm lines.
// The base text and glyph sizes are grlib's GetBaseFontSize and
// GetBaseGlyphSize (grlib/fonts.h).
#pragma once

#include "baselib/exception.h"
#include "calclib/aprinfo/speeds.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/colour.h"
#include "grlib/data_provider.h"
#include "grlib/element.h"

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

// The detection option (which must be loaded) is "Да".
bool DetectOptionYes(const wchar_t* key);

// The tuning value SHOW_DIFF_WIDTH: the gauge-difference graphs are drawn.
bool GetShowDiffWidth();

// The second colour of the measured lines, over corrupt frames: red at a
// quarter alpha when SHOW_CORRUPT_GRAPH is "Да", else fully transparent (the
// line is not seen there). Reads the detection options, which must be loaded.
VColour GetCorruptShadeColour();

// "%0.0f" of the value; of its absolute value under "ЦДИ-436/р", whose tapes
// label norms without sign.
std::wstring FormatAxisLabel(double value);
// Fixed notation with that many decimals; absolute under "ЦДИ-436/р".
std::wstring FormatAxisLabelFixed(double value, int32_t decimals);

// The metre of a way coordinate as the events show it: "%0.0f".
std::wstring FormatEventMetre(float metre);
// A speed set on the tapes: the short form under "ЦДИ-436/р", else the
// full one. Reads the detection options, which must be loaded.
std::wstring SpeedsText(const VSpeeds& speeds);

// The butt-strap mark: three horizontal strokes around the current origin,
// the middle one twice as long as the two others, b = BASE_GLYPH_SIZE x 0.5
// cm and d = BASE_GLYPH_SIZE / 6 cm in device units, each rounded up:
// (-b/2, -d)..(b/2, -d), (-b, 0)..(b, 0), (-b/2, d)..(b/2, d). Stroked with
// the context's colour and width; answers the stroke extents (x1, y1, x2, y2).
class VButtStrapGlyph
{
public:
    static std::array<double, 4> Paint(cairo_t* cr, const VAxes& axes);
};

// Marks every visible point of the provider with the glyph, in the axes'
// area, cut at its left and right edges only (a mark near the top or bottom
// edge stays whole). Draws in the element's colour with 0.2 mm lines; skips
// points whose device position is not finite.
template <class Glyph> class VGlyphGraph : public VElement
{
public:
    // Raises "Null pointer %1%:%2%" when the provider or the axes are null.
    VGlyphGraph(std::shared_ptr<VDataProvider> points, std::shared_ptr<VAxes> axes,
                const VColour& colour)
        : points(std::move(points)), axes(std::move(axes)), colour(colour)
    {
        if (!this->points || !this->axes)
            ThrowNullPointer(__FILE__, __LINE__);
    }

    void Paint(cairo_t* cr) override
    {
        const std::vector<uint64_t> range = GetVisibleIndices(*points, *axes);
        if (range.empty())
            return;
        const std::shared_ptr<VArea> area = axes->GetArea();
        area->BeginPaint(cr, VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
        SetColour(cr, colour);
        cairo_set_line_width(cr, axes->CmToDrawingX(0.02));
        for (uint64_t i = range[0]; i <= range[1]; ++i)
        {
            const double x = axes->ToDrawingX(points->GetX(i));
            const double y = axes->ToDrawingY(points->GetY(i));
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            cairo_save(cr);
            cairo_translate(cr, x, y);
            Glyph::Paint(cr, *axes);
            cairo_restore(cr);
        }
        area->EndPaint(cr);
    }

private:
    std::shared_ptr<VDataProvider> points;
    std::shared_ptr<VAxes> axes;
    VColour colour;
};
