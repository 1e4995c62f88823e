/*
 * Draws the symbols of chart strips with cairo: lines, boxes, ticks and labels placed along the X
 * axis for the items of a data provider, and upright texts beside or inside an area. As a rule a
 * provider-bound element asks for the visible index range, opens its area through
 * VStripAreaPainting, converts item values with the axes and millimetre sizes with MmToX and
 * MmToY, and adds a symbol per item, skipping those whose position is not finite. Strips of a
 * similar shape share helpers that take the symbol as a lambda. The area texts work from an area,
 * a device and a text instead of a provider.
 */
#include "grlib/strip_elements.h"

#include "baselib/exception.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/data_provider.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr VColour kStripSubgradeColour = 0x0000FF80;

bool StripFinite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// The device span a..b (a <= b) of item i's extent; false when not finite.
bool StripExtent(const VDataProvider& provider, const VAxes& axes, uint64_t i, double& a,
                 double& b)
{
    // The raw values are tested first and the converted ones again below, because x + size can
    // overflow to infinity even when both parts are finite.
    const double x = provider.GetX(i), size = provider.GetSizeX(i);
    if (!StripFinite(x, size))
        return false;
    const double xa = axes.ToDrawingX(x), xb = axes.ToDrawingX(x + size);
    if (!StripFinite(xa, xb))
        return false;
    // With a reversed X axis or a negative size, x + size lands left of x. For ends at 300 and 250
    // this gives a = 250 and b = 300. Callers rely on that order: StripTwoLines places its wings
    // at a - e and b + e, which would fall inside the span if the ends were swapped.
    a = std::min(xa, xb);
    b = std::max(xa, xb);
    return true;
}

// X(x_i); false when not finite.
bool StripMarkX(const VDataProvider& provider, const VAxes& axes, uint64_t i, double& x)
{
    x = axes.ToDrawingX(provider.GetX(i));
    return std::isfinite(x);
}

// Only adds to the current path; the caller strokes it. The cairo_move_to starts a new subpath, so
// lines added one after another are not joined.
void StripLine(cairo_t* cr, double x1, double y1, double x2, double y2)
{
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
}

// The width is converted on the Y scale alone, so on a device whose X and Y scales differ,
// vertical and horizontal lines still get the same width.
void StripSetWidth(cairo_t* cr, const VAxes& axes, double mm)
{
    SetLineWidth(cr, MmToY(axes, mm));
}

// Measures with the font in effect on cr, so SetFont must come before this call and must not
// change between measuring and showing the text.
cairo_text_extents_t StripMeasure(cairo_t* cr, const std::wstring& text)
{
    cairo_text_extents_t extents;
    GetTextExtents(cr, text, &extents);
    return extents;
}

// The visible indices of a provider-bound strip element; empty when none
// (and when the provider is empty, if asked to check that first).
std::vector<uint64_t> StripRange(const VDataProvider& provider, const VAxes& axes,
                                 bool needItems)
{
    if (needItems && provider.GetCount() == 0)
        return {};
    // A usable result is exactly two numbers, the first and the last index, both inclusive; it is
    // not a list of items. Any other size is turned into an empty vector, so callers need only
    // test empty() before they read range[0] and range[1].
    auto range = GetVisibleIndices(provider, axes);
    if (range.size() != 2)
        range.clear();
    return range;
}

// Two lines a..b at y0 +- 1.5 mm, each with wings `wing` mm further from
// the middle line (negative: towards it) at 0.5 mm beyond both ends;
// wing 0 draws plain lines.
void StripTwoLines(cairo_t* cr, const VAxes& axes, double a, double b, double y0, double wing)
{
    const double d = MmToY(axes, 1.5), w = MmToY(axes, wing), e = MmToX(axes, 0.5);
    for (const double side : {1.0, -1.0})
    {
        // Y grows downwards, so side 1 is the lower line and side -1 the upper. A wing of 0.5 mm
        // ends 1.5 + 0.5 = 2.0 mm from the middle line, and a wing of -0.5 mm ends 1.5 - 0.5 = 1.0
        // mm from it; multiplying by side mirrors this for the upper line.
        const double y = y0 + side * d;
        if (wing != 0)
        {
            // The wing, the line and the other wing form one subpath, so cairo joins them at the
            // corners instead of capping three separate lines.
            cairo_move_to(cr, a - e, y + side * w);
            cairo_line_to(cr, a, y);
            cairo_line_to(cr, b, y);
            cairo_line_to(cr, b + e, y + side * w);
        }
        else
            StripLine(cr, a, y, b, y);
    }
}

// The extent strips: every visible item's span a..b through `symbol`,
// stroked at the width (mm) in the colour with all four sides clipped.
template <class Symbol>
void StripPaintExtents(cairo_t* cr, const VDataProvider& provider, const VAxes& axes,
                       const VColour& colour, double width, Symbol&& symbol)
{
    const auto range = StripRange(provider, axes, false);
    if (range.empty())
        return;
    // Opened only once there is something to draw. From here on, the early return below still ends
    // the painting, through the destructor.
    VStripAreaPainting painting(cr, *axes.GetArea(), VArea::CLIP_ALL);
    const double y0 = axes.ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    StripSetWidth(cr, axes, width);
    SetColour(cr, colour);
    // cairo_save and cairo_restore do not cover the path, so whatever an earlier painter left in
    // it has to be dropped before the symbols are collected.
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double a, b;
        if (StripExtent(provider, axes, i, a, b))
            symbol(a, b, y0);
    }
    // The symbols only add to the path and are stroked together here. A symbol must therefore not
    // stroke, clear the path or change the colour or width, as that would affect the items before
    // it.
    cairo_stroke(cr);
}

// The bottom marks (ANP, PSI, TAP, gauge ramps): black, all sides clipped,
// at the width in effect; `symbol` adds the item's path (given the area
// height), which is filled or stroked at the end.
template <class Symbol>
void StripPaintBottomMarks(cairo_t* cr, const VDataProvider& provider, const VAxes& axes,
                           bool filled, Symbol&& symbol)
{
    // The item count is checked first here, so an empty provider never reaches GetVisibleIndices.
    const auto range = StripRange(provider, axes, true);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes.GetArea(), VArea::CLIP_ALL);
    SetColour(cr, BLACK_COLOUR);
    cairo_new_path(cr);
    // The height serves as the Y of the area's bottom edge: inside the painting, coordinates start
    // at the area's top left corner, so marks are placed at H minus a distance.
    const double H = axes.GetAreaHeight();
    for (uint64_t i = range[0]; i <= range[1]; ++i)
        symbol(i, H);
    // Filling suits symbols that are closed shapes, stroking those made of lines. A symbol that
    // returns early for an unusable item adds nothing, and the others are still drawn.
    if (filled)
        cairo_fill(cr);
    else
        cairo_stroke(cr);
}

// A horizontal line over each item's extent at its Y (subgrade, long rails).
void StripPaintLevelLines(cairo_t* cr, const VDataProvider& provider, const VAxes& axes,
                          const VColour& colour)
{
    const auto range = StripRange(provider, axes, false);
    if (range.empty())
        return;
    // Only the left and right sides are clipped, so a level whose Y lies beyond the area's top or
    // bottom is not cut off there.
    VStripAreaPainting painting(cr, *axes.GetArea(), VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
    StripSetWidth(cr, axes, 0.4);
    SetColour(cr, colour);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double x = provider.GetX(i), size = provider.GetSizeX(i);
        const double x1 = axes.ToDrawingX(x), x2 = axes.ToDrawingX(x + size);
        const double y = axes.ToDrawingY(provider.GetY(i));
        // The ends are not put in order as StripExtent does, because a plain line looks the same
        // drawn from either end.
        if (StripFinite(x1, x2) && std::isfinite(y))
            StripLine(cr, x1, y, x2, y);
    }
    cairo_stroke(cr);
}

// The file and line come from the caller, so that the error points at the constructor that got the
// null pointer and not at this helper.
void StripCheck(bool present, const char* file, int line)
{
    if (!present)
        ThrowNullPointer(file, line);
}
} // namespace

// Pairs BeginPaint with EndPaint by scope. Create it after the checks that need no painting and
// before anything is drawn, since the coordinates used afterwards are relative to the area.
VStripAreaPainting::VStripAreaPainting(cairo_t* cr, const VArea& area, uint32_t clip)
    : cr(cr), area(area)
{
    area.BeginPaint(cr, clip);
}

// Runs on every way out of a Paint method, early returns and exceptions included, so the
// BeginPaint of the constructor is always matched.
VStripAreaPainting::~VStripAreaPainting()
{
    area.EndPaint(cr);
}

// The text starts at (x, y) and runs up to about y minus its width, with x as the baseline and the
// letters standing to its left. Callers that want the text to end at a given height must therefore
// add its measured width to y.
void ShowTextUpwards(cairo_t* cr, double x, double y, const std::wstring& text)
{
    // The point is set before the rotation because cairo keeps the current point in device space:
    // the rotation then turns only the text. Set afterwards, x and y would themselves be rotated
    // by 90 degrees and the text would land elsewhere.
    cairo_move_to(cr, x, y);
    cairo_save(cr);
    cairo_rotate(cr, -M_PI / 2);
    ShowText(cr, text);
    cairo_restore(cr);
}

// Uses coordinates of the whole drawing, not of the area, because the box stands outside it: from
// 8 to 12 mm right of the area's right edge, inset by 0.5 mm at the top and bottom, hence the
// height less 1 mm. It changes the line width and leaves it so; a caller that minds must save the
// state.
void StrokeStripNameBox(cairo_t* cr, const VArea& area, const VDrawingDevice& device, double width)
{
    SetLineWidth(cr, MmToY(device, width));
    cairo_new_path(cr);
    cairo_rectangle(cr, area.GetX() + area.GetWidth() + MmToX(device, 8.0),
                    area.GetY() + MmToY(device, 0.5), MmToX(device, 4.0),
                    area.GetHeight() - MmToY(device, 1.0));
    cairo_stroke(cr);
}

// ------------------------------------------------------------------ bases

VKVLPColouredElement::VKVLPColouredElement(std::shared_ptr<VDataProvider> provider,
                                           std::shared_ptr<VAxes> axes, const VColour& colour)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour)
{
}

// Only stores the settings. The width is in millimetres and is converted when painting, and clip
// is handed to VStripAreaPainting as it is, so the creator of the element chooses the clipped
// sides.
VKVLPStyledElement::VKVLPStyledElement(std::shared_ptr<VDataProvider> provider,
                                       std::shared_ptr<VAxes> axes, const VColour& colour,
                                       const VColour& colour2, double width, uint32_t clip)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour), colour2(colour2),
      width(width), clip(clip)
{
}

VKVLPClippedElement::VKVLPClippedElement(std::shared_ptr<VDataProvider> provider,
                                         std::shared_ptr<VAxes> axes, uint32_t clip)
    : VGraphElement(std::move(provider), std::move(axes)), clip(clip)
{
}

// ------------------------------------------------------------ coordinates

VKVLPCoordinatesElement::VKVLPCoordinatesElement(std::shared_ptr<VDataProvider> provider,
                                                 std::shared_ptr<VAxes> axes, int32_t kind)
    : VGraphElement(std::move(provider), std::move(axes)), kind(kind)
{
}

void VKVLPCoordinatesElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
    // Marks appear only when the scale leaves room for them: 1000 units of X must take more than 1
    // cm for the kilometre marks and 100 units more than 0.5 cm for the pickets. Exactly 1 cm or
    // 0.5 cm is not enough.
    const bool kms = axes->ToCmX(1000) > 1, pickets = axes->ToCmX(100) > 0.5;
    if (!kms && !pickets)
        return;
    const double H = axes->GetAreaHeight();
    const double gap = MmToX(*axes, 1.0), base = H - MmToY(*axes, 0.5);
    const bool reversed = axes->IsReversedX();
    StripSetWidth(cr, *axes, 0.2);
    SetColour(cr, BLACK_COLOUR);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const uint64_t flags = provider->GetFlags(i);
        // The flags hold two values: the low 32 bits are the kind of mark and the high 32 bits a
        // number that matters only for kind 2. Flags of 0x0000000500000002 give kind 2 with a
        // number of 5, so a picket; plain 2 has a number of 0 and is skipped, as are kinds from 5
        // up.
        const uint32_t markKind = static_cast<uint32_t>(flags);
        const bool km = markKind == 0 || markKind == 1 || markKind == 3 || markKind == 4;
        const bool picket = markKind == 2 && (flags >> 32) != 0;
        if (!(km && kms) && !(picket && pickets))
            continue;
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            continue;
        cairo_new_path(cr);
        StripLine(cr, x, H, x, H - MmToY(*axes, km ? 3.0 : 2.0));
        cairo_stroke(cr);
        // The font has to be set before the label is measured, because the weight differs between
        // kilometres and pickets and with it the text width.
        SetFont(cr, km ? GetArialBoldFace() : GetArialFace(), axes->GetFontSize());
        const std::wstring label = provider->GetLabel(i);
        // The label follows the direction of growing X: right of the tick normally, left of it on
        // a reversed axis. Text is always shown from its left end, so only the reversed case needs
        // the width, to start at x - w - gap and finish one gap before the tick.
        const double w = reversed ? StripMeasure(cr, label).width : 0.0;
        cairo_move_to(cr, reversed ? x - w - gap : x + gap, base);
        ShowText(cr, label);
    }
}

// ---------------------------------------------------------- extent strips

VKVLPBridgeElement::VKVLPBridgeElement(std::shared_ptr<VDataProvider> provider,
                                       std::shared_ptr<VAxes> axes, const VColour& colour)
    : VKVLPColouredElement(std::move(provider), std::move(axes), colour)
{
}

void VKVLPBridgeElement::Paint(cairo_t* cr)
{
    StripPaintExtents(cr, *provider, *axes, colour, 0.4, [&](double a, double b, double y0) {
        StripTwoLines(cr, *axes, a, b, y0, 0.5);
    });
}

VKVLPBridgeAreaElement::VKVLPBridgeAreaElement(std::shared_ptr<VDataProvider> provider,
                                               std::shared_ptr<VAxes> axes, const VColour& colour)
    : VKVLPColouredElement(std::move(provider), std::move(axes), colour)
{
}

void VKVLPBridgeAreaElement::Paint(cairo_t* cr)
{
    StripPaintExtents(cr, *provider, *axes, colour, 0.2, [&](double a, double b, double y0) {
        StripTwoLines(cr, *axes, a, b, y0, 0.0);
    });
}

VKVLPTunnelElement::VKVLPTunnelElement(std::shared_ptr<VDataProvider> provider,
                                       std::shared_ptr<VAxes> axes, const VColour& colour)
    : VKVLPColouredElement(std::move(provider), std::move(axes), colour)
{
}

void VKVLPTunnelElement::Paint(cairo_t* cr)
{
    StripPaintExtents(cr, *provider, *axes, colour, 0.2, [&](double a, double b, double y0) {
        StripTwoLines(cr, *axes, a, b, y0, -0.5);
    });
}

VKVLPCrossingElement::VKVLPCrossingElement(std::shared_ptr<VDataProvider> provider,
                                           std::shared_ptr<VAxes> axes, const VColour& colour)
    : VKVLPColouredElement(std::move(provider), std::move(axes), colour)
{
}

void VKVLPCrossingElement::Paint(cairo_t* cr)
{
    StripPaintExtents(cr, *provider, *axes, colour, 0.2, [&](double a, double b, double y0) {
        // The end bars reach 2.25 mm to both sides of the middle line and the outer lines lie at
        // 1.5 mm, so the bars stick out by 0.75 mm.
        const double d = MmToY(*axes, 1.5), bar = MmToY(*axes, 2.25);
        for (const double y : {y0 + d, y0, y0 - d})
            StripLine(cr, a, y, b, y);
        StripLine(cr, a, y0 - bar, a, y0 + bar);
        StripLine(cr, b, y0 - bar, b, y0 + bar);
    });
}

VKVLPChamferedJointElement::VKVLPChamferedJointElement(std::shared_ptr<VDataProvider> provider,
                                                       std::shared_ptr<VAxes> axes,
                                                       const VColour& colour)
    : VKVLPColouredElement(std::move(provider), std::move(axes), colour)
{
}

void VKVLPChamferedJointElement::Paint(cairo_t* cr)
{
    StripPaintExtents(cr, *provider, *axes, colour, 0.4, [&](double a, double b, double y0) {
        StripTwoLines(cr, *axes, a, b, y0, 0.0);
    });
}

// ------------------------------------------------------------ mark strips

VKVLPSwitchesElement::VKVLPSwitchesElement(std::shared_ptr<VDataProvider> provider,
                                           std::shared_ptr<VAxes> axes, const VColour& colour,
                                           const VColour& colour2, double width, uint32_t clip)
    : VKVLPStyledElement(std::move(provider), std::move(axes), colour, colour2, width, clip)
{
}

void VKVLPSwitchesElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    // The clipped sides come from the element's settings here. The branches drawn below reach 3 mm
    // from the middle line, so whether they are cut in a low strip depends on this value.
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double h = axes->ToDrawingY(0.0);
    if (!std::isfinite(h))
        return;
    const double fx = MmToX(*axes, 0.5), fy = MmToY(*axes, 0.5), g = MmToY(*axes, 2.0);
    StripSetWidth(cr, *axes, width);
    SetColour(cr, colour);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double e;
        if (!StripMarkX(*provider, *axes, i, e))
            continue;
        const uint64_t flags = provider->GetFlags(i);
        StripLine(cr, e, h + g, e, h - g);
        // The high 32 bits only switch on the small diamond, 0.5 mm to each side of the stem's
        // middle; the low 32 bits choose the arms further down.
        if ((flags >> 32) != 0)
        {
            cairo_move_to(cr, e - fx, h);
            cairo_line_to(cr, e, h - fy);
            cairo_line_to(cr, e + fx, h);
            cairo_line_to(cr, e, h + fy);
            cairo_close_path(cr);
        }
        // The point: two arms from one end (-1 top, +1 bottom) back towards
        // the middle.
        const auto point = [&](double end) {
            // The stem's end is 2 mm from the middle and the arms come back to half of that, so an
            // arm goes from 2 mm to 1 mm while moving 0.5 mm sideways.
            StripLine(cr, e, h + end * g, e - fx, h + end * g / 2);
            StripLine(cr, e, h + end * g, e + fx, h + end * g / 2);
        };
        // The branch from one end (-1 top, +1 bottom) to one side.
        const auto branch = [&](double end, double side) {
            // The branch goes on outwards past the stem's end, from 2 mm to 3 mm from the middle,
            // while moving 1.5 mm to the side.
            StripLine(cr, e, h + end * g, e + side * 3 * fx, h + end * 1.5 * g);
        };
        switch (static_cast<uint32_t>(flags))
        {
        // Kinds 1 to 4 put the point at one end and the branch at the opposite one. Kind 1, for
        // example, has its point at the top and a branch from the bottom to the right; kind 4 is
        // the same with the branch to the left. Any other kind, 0 included, gets a point at both
        // ends and no branch.
        case 1: point(-1); branch(1, 1); break;
        case 2: point(1); branch(-1, -1); break;
        case 3: point(1); branch(-1, 1); break;
        case 4: point(-1); branch(1, -1); break;
        default: point(-1); point(1); break;
        }
    }
    cairo_stroke(cr);
}

VKVLPSwitchSectionsElement::VKVLPSwitchSectionsElement(std::shared_ptr<VDataProvider> provider,
                                                       std::shared_ptr<VAxes> axes,
                                                       const VColour& colour,
                                                       const VColour& colour2, double width,
                                                       uint32_t clip)
    : VKVLPStyledElement(std::move(provider), std::move(axes), colour, colour2, width, clip)
{
}

void VKVLPSwitchSectionsElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double y0 = axes->ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    const double top = MmToY(*axes, 1.0);
    StripSetWidth(cr, *axes, width);
    SetColour(cr, colour);
    SetFont(cr, GetArialFace(), axes->GetFontSize());
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double a, b;
        if (!StripExtent(*provider, *axes, i, a, b))
            continue;
        // Each line is stroked before its label is shown, so the path is empty again when the text
        // moves the current point.
        cairo_new_path(cr);
        StripLine(cr, a, y0, b, y0);
        cairo_stroke(cr);
        const std::wstring label = provider->GetLabel(i);
        const auto extents = StripMeasure(cr, label);
        // Centres the label on the span: for a = 100, b = 200 and a text 30 wide it starts at 135.
        // Text is placed by its baseline, so the height is added to keep the letters below the 1
        // mm margin. A label wider than its span runs over both ends.
        cairo_move_to(cr, (a + b) / 2 - extents.width / 2, top + extents.height);
        ShowText(cr, label);
    }
}

VKVLPInsulatedJointsElement::VKVLPInsulatedJointsElement(std::shared_ptr<VDataProvider> provider,
                                                         std::shared_ptr<VAxes> axes,
                                                         const VColour& colour,
                                                         const VColour& colour2, double width,
                                                         uint32_t clip)
    : VKVLPStyledElement(std::move(provider), std::move(axes), colour, colour2, width, clip)
{
}

void VKVLPInsulatedJointsElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double y0 = axes->ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    // The symbol stands above the middle line: a stem from 0.6 to 2.6 mm above it, a bar 2 mm wide
    // across the stem's top, and a 1 mm tick centred on each end of the bar.
    const double t = y0 - MmToY(*axes, 2.6), stem = y0 - MmToY(*axes, 0.6);
    const double half = MmToX(*axes, 1.0), tick = MmToY(*axes, 0.5);
    StripSetWidth(cr, *axes, width);
    SetColour(cr, colour);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            continue;
        StripLine(cr, x, stem, x, t);
        StripLine(cr, x - half, t, x + half, t);
        StripLine(cr, x - half, t - tick, x - half, t + tick);
        StripLine(cr, x + half, t - tick, x + half, t + tick);
    }
    cairo_stroke(cr);
}

VKVLPRFIDElement::VKVLPRFIDElement(std::shared_ptr<VDataProvider> provider,
                                   std::shared_ptr<VAxes> axes, const VColour& colour,
                                   const VColour& colour2, double width, uint32_t clip)
    : VKVLPStyledElement(std::move(provider), std::move(axes), colour, colour2, width, clip)
{
}

void VKVLPRFIDElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double y0 = axes->ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    const double r = MmToY(*axes, 0.4);
    StripSetWidth(cr, *axes, width);
    SetColour(cr, colour);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            continue;
        // Without a new subpath, cairo_arc would draw a line from the end of the previous circle
        // to the start of this one, and the single fill at the end would take in the shapes
        // between them.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y0, r, 0, 2 * M_PI);
    }
    cairo_fill(cr);
}

// --------------------------------------------------------------- oversteps

VKVLPOverstepElement::VKVLPOverstepElement(std::shared_ptr<VDataProvider> provider,
                                           std::shared_ptr<VAxes> axes, const VColour& colour,
                                           const VColour& fillColour, double width, uint32_t clip)
    : VKVLPStyledElement(std::move(provider), std::move(axes), colour, fillColour, width, clip)
{
}

void VKVLPOverstepElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, true);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    // The boxes are centred on the axes' origin Y and not on Y = 0 as in the strips above, so they
    // follow a shifted origin.
    const double yc = axes->ToDrawingY(axes->GetOriginY());
    if (!std::isfinite(yc))
        return;
    StripSetWidth(cr, *axes, width);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double degree = provider->GetSizeY(i);
        if (!std::isfinite(degree))
            continue;
        double half;
        // The degree is clamped before the cast because converting a double outside the range of
        // int is undefined; infinities and NaN were dropped above. Fractions are cut, so 2.9
        // counts as 2, while 0.7 becomes 0 and 8 becomes 5, which both reach the default, whose
        // continue moves on to the next item. The value chosen is half the box height in mm:
        // degree 4 gives a box 5 mm high.
        switch (static_cast<int>(std::trunc(std::clamp(degree, -1.0, 5.0))))
        {
        case 1: half = 0.2; break;
        case 2: half = 0.5; break;
        case 3: half = 1.0; break;
        case 4: half = 2.5; break;
        default: continue;
        }
        const double x = provider->GetX(i), size = provider->GetSizeX(i);
        const double x1 = axes->ToDrawingX(x), x2 = axes->ToDrawingX(x + size);
        if (!StripFinite(x, size) || !StripFinite(x1, x2))
            continue;
        const double hy = MmToY(*axes, half);
        cairo_new_path(cr);
        // On a reversed axis x2 - x1 is negative; cairo_rectangle accepts that and draws the same
        // box, so the ends need no ordering.
        cairo_rectangle(cr, x1, yc - hy, x2 - x1, 2 * hy);
        if (provider->GetFlags(i) == 0)
        {
            // Flags of 0 give a box filled with colour2 and outlined in colour; other flags give
            // only an outline in colour2. The fill must preserve the path, or the stroke below
            // would have nothing to draw.
            SetColour(cr, colour2);
            cairo_fill_preserve(cr);
            SetColour(cr, colour);
        }
        else
            SetColour(cr, colour2);
        cairo_stroke(cr);
    }
}

// ------------------------------------------------------------ status strips

VKVLPPassportStatusElement::VKVLPPassportStatusElement(std::shared_ptr<VDataProvider> provider,
                                                       std::shared_ptr<VAxes> axes, uint32_t clip)
    : VKVLPClippedElement(std::move(provider), std::move(axes), clip)
{
}

void VKVLPPassportStatusElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double tick = MmToY(*axes, 0.6);
    StripSetWidth(cr, *axes, 0.2);
    SetColour(cr, BLACK_COLOUR);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        double x;
        // The tick hangs from the area's top edge, where Y is 0. Any set bit in the flags is
        // enough to draw it.
        if (provider->GetFlags(i) != 0 && StripMarkX(*provider, *axes, i, x))
            StripLine(cr, x, 0, x, tick);
    }
    cairo_stroke(cr);
}

VKVLPSpalaStatusElement::VKVLPSpalaStatusElement(std::shared_ptr<VDataProvider> provider,
                                                 std::shared_ptr<VAxes> axes, uint32_t clip)
    : VKVLPClippedElement(std::move(provider), std::move(axes), clip)
{
}

void VKVLPSpalaStatusElement::Paint(cairo_t* cr)
{
    // Opened before the visible range is asked for, unlike in the other strips, because the two
    // rails are drawn across the whole width even when there are no items.
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double y0 = axes->ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    const double rail = MmToY(*axes, 0.6), step = MmToX(*axes, 0.5);
    // The rails, in the line settings the element found.
    cairo_new_path(cr);
    StripLine(cr, 0, y0 + rail, axes->GetArea()->GetWidth(), y0 + rail);
    StripLine(cr, 0, y0 - rail, axes->GetArea()->GetWidth(), y0 - rail);
    // The rails need their own stroke: cairo applies the width and colour in effect when stroking,
    // so left in the path they would take on the settings of the ticks. The stroke also empties
    // the path for the ticks.
    cairo_stroke(cr);
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    StripSetWidth(cr, *axes, 0.2);
    SetColour(cr, BLACK_COLOUR);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        int ticks;
        // The whole 64-bit value is compared, so flags with any of the high 32 bits set match no
        // case and the item is skipped.
        switch (provider->GetFlags(i))
        {
        case 0: ticks = 2; break;
        case 1:
        case 3: ticks = 3; break;
        case 2: ticks = 1; break;
        default: continue;
        }
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            continue;
        // The first tick stands at the item's X and the others follow 0.5 mm apart to the right,
        // also on a reversed axis. Flags of 1 thus give ticks at x, x + 0.5 mm and x + 1 mm.
        for (int k = 0; k < ticks; ++k)
            StripLine(cr, x + k * step, y0 - rail, x + k * step, y0 + rail);
    }
    cairo_stroke(cr);
}

VKVLPThreadStatusElement::VKVLPThreadStatusElement(std::shared_ptr<VDataProvider> provider,
                                                   std::shared_ptr<VAxes> axes, uint32_t clip)
    : VKVLPClippedElement(std::move(provider), std::move(axes), clip)
{
}

void VKVLPThreadStatusElement::Paint(cairo_t* cr)
{
    const auto range = StripRange(*provider, *axes, false);
    if (range.empty())
        return;
    VStripAreaPainting painting(cr, *axes->GetArea(), clip);
    const double y0 = axes->ToDrawingY(0.0);
    if (!std::isfinite(y0))
        return;
    const double near = MmToY(*axes, 0.6), far = MmToY(*axes, 1.2);
    StripSetWidth(cr, *axes, 0.2);
    SetColour(cr, BLACK_COLOUR);
    cairo_new_path(cr);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        // Takes the low 32 bits as a signed number, so 0xFFFFFFFF becomes -1. Only -1 and 1 pass
        // the test below, which lets the number serve as the direction as well.
        const int32_t kind = static_cast<int32_t>(static_cast<uint32_t>(provider->GetFlags(i)));
        if (kind != -1 && kind != 1)
            continue;
        double x;
        if (StripMarkX(*provider, *axes, i, x))
            StripLine(cr, x, y0 + kind * near, x, y0 + kind * far);
    }
    cairo_stroke(cr);
}

// ------------------------------------------------------------ bottom marks

VKVLPAnpElement::VKVLPAnpElement(std::shared_ptr<VDataProvider> provider,
                                 std::shared_ptr<VAxes> axes)
    : VGraphElement(std::move(provider), std::move(axes))
{
}

void VKVLPAnpElement::Paint(cairo_t* cr)
{
    StripPaintBottomMarks(cr, *provider, *axes, true, [&](uint64_t i, double H) {
        const double x0 = provider->GetX(i), size = provider->GetSizeX(i);
        // The mark stands at the middle of the extent: a start of 100 and a size of 50 put it at
        // 125. Its triangle has an upright left side from 1 to 3 mm above the bottom and its tip 1
        // mm to the right, on a reversed axis too.
        const double x = axes->ToDrawingX(x0 + size / 2);
        if (!StripFinite(x0, size) || !std::isfinite(x))
            return;
        const double yb = H - MmToY(*axes, 1.0);
        cairo_move_to(cr, x, yb);
        cairo_line_to(cr, x, yb - MmToY(*axes, 2.0));
        cairo_line_to(cr, x + MmToX(*axes, 1.0), yb - MmToY(*axes, 1.0));
        cairo_close_path(cr);
    });
}

VKVLPPsiElement::VKVLPPsiElement(std::shared_ptr<VDataProvider> provider,
                                 std::shared_ptr<VAxes> axes)
    : VGraphElement(std::move(provider), std::move(axes))
{
}

void VKVLPPsiElement::Paint(cairo_t* cr)
{
    StripPaintBottomMarks(cr, *provider, *axes, false, [&](uint64_t i, double H) {
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            return;
        // The four lines cross in one point 2 mm above the bottom and make a star 2 mm wide and
        // high.
        const double y = H - MmToY(*axes, 2.0), dx = MmToX(*axes, 1.0), dy = MmToY(*axes, 1.0);
        StripLine(cr, x, y - dy, x, y + dy);
        StripLine(cr, x - dx, y, x + dx, y);
        StripLine(cr, x - dx, y - dy, x + dx, y + dy);
        StripLine(cr, x - dx, y + dy, x + dx, y - dy);
    });
}

VKVLPTapElement::VKVLPTapElement(std::shared_ptr<VDataProvider> provider,
                                 std::shared_ptr<VAxes> axes)
    : VGraphElement(std::move(provider), std::move(axes))
{
}

void VKVLPTapElement::Paint(cairo_t* cr)
{
    StripPaintBottomMarks(cr, *provider, *axes, false, [&](uint64_t i, double H) {
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            return;
        // An open angle pointing right, its ends 1 and 3 mm above the bottom. It is left unclosed
        // because this strip is stroked, not filled.
        cairo_move_to(cr, x, H - MmToY(*axes, 1.0));
        cairo_line_to(cr, x + MmToX(*axes, 1.0), H - MmToY(*axes, 2.0));
        cairo_line_to(cr, x, H - MmToY(*axes, 3.0));
    });
}

VKVLPOtvodWidthElement::VKVLPOtvodWidthElement(std::shared_ptr<VDataProvider> provider,
                                               std::shared_ptr<VAxes> axes)
    : VGraphElement(std::move(provider), std::move(axes))
{
}

void VKVLPOtvodWidthElement::Paint(cairo_t* cr)
{
    StripPaintBottomMarks(cr, *provider, *axes, false, [&](uint64_t i, double H) {
        double x;
        if (!StripMarkX(*provider, *axes, i, x))
            return;
        const double d = MmToX(*axes, 1.0);
        // An open angle pointing up: the feet are 1 mm above the bottom and 1 mm to each side of
        // x, the tip 2 mm above the bottom.
        cairo_move_to(cr, x - d, H - MmToY(*axes, 1.0));
        cairo_line_to(cr, x, H - MmToY(*axes, 2.0));
        cairo_line_to(cr, x + d, H - MmToY(*axes, 1.0));
    });
}

// ------------------------------------------------------------ level lines

VKVLPSubgradeElement::VKVLPSubgradeElement(std::shared_ptr<VDataProvider> provider,
                                           std::shared_ptr<VAxes> axes)
    : VGraphElement(std::move(provider), std::move(axes))
{
}

void VKVLPSubgradeElement::Paint(cairo_t* cr)
{
    StripPaintLevelLines(cr, *provider, *axes, kStripSubgradeColour);
}

VKVLPWobElement::VKVLPWobElement(std::shared_ptr<VDataProvider> provider,
                                 std::shared_ptr<VAxes> axes, int32_t kind)
    : VGraphElement(std::move(provider), std::move(axes)), kind(kind)
{
}

void VKVLPWobElement::Paint(cairo_t* cr)
{
    StripPaintLevelLines(cr, *provider, *axes, GREY_COLOUR);
}

// ------------------------------------------------------------ area texts

VKVLPAreaNameElement::VKVLPAreaNameElement(std::shared_ptr<VArea> area,
                                           std::shared_ptr<VDrawingDevice> device,
                                           const std::wstring& name, double width)
    : area(std::move(area)), name(name), device(std::move(device)), width(width)
{
    // The members are tested through this->, because the parameters of the same names were moved
    // from above and are empty by now.
    StripCheck(this->area && this->device, __FILE__, __LINE__);
}

void VKVLPAreaNameElement::Paint(cairo_t* cr)
{
    // No area painting is opened, since the text and its box lie to the right of the area and use
    // coordinates of the whole drawing. The saved state keeps the font and line width set here
    // from reaching the next painter.
    cairo_save(cr);
    SetFont(cr, GetArialFace(), device->GetFontSize());
    StrokeStripNameBox(cr, *area, *device, width);
    const double w = StripMeasure(cr, name).width;
    // The baseline at 11 mm falls inside the box, which spans 8 to 12 mm. The text runs upwards,
    // so half its width is added to the middle: in an area 100 high at Y 0, a text 40 wide starts
    // at 70 and ends at 30.
    ShowTextUpwards(cr, area->GetX() + area->GetWidth() + MmToX(*device, 11.0),
                     area->GetY() + area->GetHeight() / 2 + w / 2, name);
    cairo_restore(cr);
}

VKVLPPeregonElement::VKVLPPeregonElement(std::shared_ptr<VArea> area,
                                         std::shared_ptr<VDrawingDevice> device,
                                         std::shared_ptr<VTextProvider> texts)
    : area(std::move(area)), device(std::move(device)), texts(std::move(texts))
{
    StripCheck(this->area && this->device && this->texts, __FILE__, __LINE__);
}

void VKVLPPeregonElement::Paint(cairo_t* cr)
{
    if (texts->GetCount() == 0)
        return;
    cairo_save(cr);
    SetFont(cr, GetArialFace(), device->GetFontSize());
    const std::wstring& text = texts->GetText(0);
    const double w = StripMeasure(cr, text).width;
    const double H = area->GetHeight();
    // The text normally ends 1 mm below the area's top, but its start is held at least 1 mm above
    // the bottom. With 1 mm equal to 4 units and a height of 100, a text 60 wide starts at 64 and
    // ends at 4; one 120 wide starts at 96 and runs 24 units past the top.
    ShowTextUpwards(cr, area->GetX() + area->GetWidth() + MmToX(*device, 7.0),
                     area->GetY() + std::min(MmToY(*device, 1.0) + w, H - MmToY(*device, 1.0)),
                     text);
    cairo_restore(cr);
}

VKVLPSummaryElement::VKVLPSummaryElement(std::shared_ptr<VArea> area,
                                         std::shared_ptr<VDrawingDevice> device,
                                         std::shared_ptr<VTextProvider> texts)
    : area(std::move(area)), device(std::move(device)), texts(std::move(texts))
{
    StripCheck(this->area && this->device && this->texts, __FILE__, __LINE__);
}

void VKVLPSummaryElement::Paint(cairo_t* cr)
{
    // Both texts are required; with one alone nothing is drawn. Texts after the second are
    // ignored.
    if (texts->GetCount() < 2)
        return;
    VStripAreaPainting painting(cr, *area, VArea::CLIP_ALL);
    SetColour(cr, BLACK_COLOUR);
    SetFont(cr, GetArialFace(), device->GetFontSize());
    const std::wstring& first = texts->GetText(0);
    const std::wstring& second = texts->GetText(1);
    const auto e1 = StripMeasure(cr, first), e2 = StripMeasure(cr, second);
    const double W = area->GetWidth(), top = MmToY(*device, 2.0);
    // Here the coordinates are relative to the area, as the painting is open. Adding each text's
    // own width makes both end 2 mm below the top whatever their lengths. The second text stands
    // next to the right edge and the first to its left, moved by a further 1 mm and its own
    // height.
    ShowTextUpwards(cr, W - MmToX(*device, 1.0), top + e2.width, second);
    ShowTextUpwards(cr, W - MmToX(*device, 2.0) - e1.height, top + e1.width, first);
}
