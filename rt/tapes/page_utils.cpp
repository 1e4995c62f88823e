/*
 * Turns detection options and numbers into what the tapes show: switches, colours, label texts and
 * the butt-strap glyph. Options are read at each call, not cached. Both axis label functions end
 * in FormatAxisLabelFixed, which settles sign and decimals.
 */
#include "rt/tapes/page_utils.h"

#include "baselib/text.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "grlib/fonts.h"

#include <cstdio>
#include <vector>

bool DetectOptionYes(const wchar_t* key)
{
    return CheckedDetectOptions().GetOption(key)->IsYes();
}

bool GetShowDiffWidth()
{
    return SHOW_DIFF_WIDTH::Instance().value;
}

VColour GetCorruptShadeColour()
{
    return CheckedDetectOptions().GetOption(L"SHOW_CORRUPT_GRAPH")->IsYes() ? 0xff000040u : 0u;
}

std::wstring FormatAxisLabel(double value)
{
    return FormatAxisLabelFixed(value, 0);
}

std::wstring FormatAxisLabelFixed(double value, int32_t decimals)
{
    if (CheckedDetectOptions().IsInstruction436p())
        value = std::fabs(value);
    char buffer[64];
    // Negative decimals count as 0, so 12.6 with -1 gives "13"; AddNormRows filters negative
    // values itself, as there they mean no label.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    return ToWide(buffer);
}

std::wstring FormatEventMetre(float metre)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.0f", static_cast<double>(metre));
    return ToWide(buffer);
}

std::wstring SpeedsText(const VSpeeds& speeds)
{
    return CheckedDetectOptions().IsInstruction436p() ? speeds.ToShortString() : speeds.ToString();
}

std::array<double, 4> VButtStrapGlyph::Paint(cairo_t* cr, const VAxes& axes)
{
    const double g = GetBaseGlyphSize();
    const double b = std::ceil(axes.CmToDrawingX(g * 0.5));
    const double d = std::ceil(axes.CmToDrawingY(g / 6.0));
    cairo_move_to(cr, -b / 2, -d);
    cairo_line_to(cr, b / 2, -d);
    cairo_move_to(cr, -b, 0);
    cairo_line_to(cr, b, 0);
    cairo_move_to(cr, -b / 2, d);
    cairo_line_to(cr, b / 2, d);
    std::array<double, 4> box{};
    // The extents have to be read before cairo_stroke, which clears the path they are computed
    // from.
    cairo_stroke_extents(cr, &box[0], &box[1], &box[2], &box[3]);
    cairo_stroke(cr);
    return box;
}
