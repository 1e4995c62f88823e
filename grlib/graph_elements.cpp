/*
 * Draws a provider's points on a cairo context in several forms: lines, bars, rectangles, sticks,
 * marks, sections and bare labels. A Paint method fetches the visible index range, where a result
 * of two elements means an inclusive first and last index, and converts values to drawing
 * coordinates through the axes. It draws between BeginPaint and EndPaint of the area, so an early
 * return has to come before BeginPaint. Points with non-finite coordinates are left out. The cairo
 * context is shared state: the current path, source colour and font carry over from one point to
 * the next, which is why the order of stroke, measure and label calls matters. Line drawing has a
 * second route for axes that wrap Y, which first collects runs of points and then strokes them.
 */
#include "grlib/graph_elements.h"

#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "grlib/axes.h"
#include "grlib/cairo_draw.h"
#include "grlib/data_provider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// False as soon as either number is NaN or infinite, so one call screens a coordinate pair.
bool GraphFinite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// Both lengths go through the Y scale, as does the line width, so dash proportions stay tied to
// the thickness of the line.
void GraphSetDash(cairo_t* cr, const VAxes& axes, const VDash& dash)
{
    SetDash(cr, MmToY(axes, dash.on), MmToY(axes, dash.off));
}

void GraphSetWidth(cairo_t* cr, const VAxes& axes, double mm)
{
    SetLineWidth(cr, MmToY(axes, mm));
}

void GraphSetFont(cairo_t* cr, const VAxes& axes, cairo_font_face_t* face)
{
    SetFont(cr, face, axes.GetFontSize());
}

// The extents of a text: width and height.
std::pair<double, double> GraphMeasure(cairo_t* cr, const std::wstring& text)
{
    cairo_text_extents_t extents;
    GetTextExtents(cr, text, &extents);
    return {extents.width, extents.height};
}

// IsEqual, answered without it when the two plainly differ (device
// coordinates are whole numbers).
bool GraphSame(double a, double b)
{
    // A difference of 1e-6 or more is decided here without calling IsEqual, and a NaN on either
    // side gives false.
    return a == b || (std::fabs(a - b) < 1e-6 && IsEqual(a, b));
}

// More edge points than this per device unit of a segment's width merge
// into one block; beyond it they are thinned (values far out of scale).
constexpr double kGraphCrossingsPerUnit = 4.0;
} // namespace

VGraphElement::VGraphElement(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes)
    : provider(std::move(provider)), axes(std::move(axes))
{
    // The parameters hide the members of the same name and have been moved from by now, so the
    // test must go through this->. A bare `provider` would be null here even for good input.
    if (!this->provider || !this->axes)
        ThrowNullPointer(__FILE__, __LINE__);
}

VFilledGraph::VFilledGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                           const VColour& colour, const VColour& fillColour, double width,
                           uint32_t clip, bool labels)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour),
      fillColour(fillColour), width(width), clip(clip), labels(labels)
{
}

// ---------------------------------------------------------------- VLineGraph

VLineGraph::VLineGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                       const VColour& colour, const VColour& colour2, const VDash& dash,
                       const VDash& dash2, double width, uint32_t clip)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour), colour2(colour2),
      dash(dash), dash2(dash2), width(width), clip(clip)
{
}

void VLineGraph::SetStyle(cairo_t* cr, uint64_t flags) const
{
    SetColour(cr, flags == 0 ? colour : colour2);
    GraphSetDash(cr, *axes, flags == 0 ? dash : dash2);
}

// On axes that do not wrap Y the points are stroked directly by PaintPlain. On wrapping axes
// CollectWrappedRuns first turns them into runs that already hold the edge points, and this method
// only strokes them in order.
void VLineGraph::Paint(cairo_t* cr)
{
    const auto range = GetVisibleIndices(*provider, *axes);
    const auto area = axes->GetArea();
    area->BeginPaint(cr, clip);
    if (range.size() == 2)
    {
        GraphSetWidth(cr, *axes, width);
        if (!axes->IsWrapY())
        {
            PaintPlain(cr, range[0], range[1]);
        }
        else
        {
            const auto runs = CollectWrappedRuns(range[0], range[1]);
            cairo_new_path(cr);
            for (const auto& run : runs)
            {
                // The previous turn left the current point at the end of its run. A joined run
                // draws on from there; for any other run the point is dropped, and its first
                // cairo_line_to then acts as a move.
                if (!run.joined)
                    cairo_new_path(cr);
                for (const auto& p : run.points)
                    cairo_line_to(cr, p.x, p.y);
                SetColour(cr, run.colour);
                GraphSetDash(cr, *axes, run.dash);
                cairo_stroke(cr);
                // Stroking empties the path, so the last point is set again for a joined run to
                // start from. Calling back() is valid because runs without points are not stored.
                cairo_move_to(cr, run.points.back().x, run.points.back().y);
            }
            cairo_new_path(cr);
        }
    }
    area->EndPaint(cr);
}

// Builds one path for as long as the flags stay the same and strokes it at the point where they
// change, that point included. With flags 0, 0, 1, 1 for points A to D, A-B-C is stroked in the
// first style when C is reached, then C-D in the second. A single point between two breaks gives
// no segment.
void VLineGraph::PaintPlain(cairo_t* cr, uint64_t first, uint64_t last) const
{
    // `open`: a path holds the previous finite point; `prevFlags` is its flags.
    bool open = false;
    uint64_t prevFlags = 0;
    const VDrawingTransform t = axes->GetDrawingTransform();
    cairo_new_path(cr);
    for (uint64_t i = first; i <= last; ++i)
    {
        const double x = t.X(provider->GetX(i));
        const double y = t.Y(provider->GetY(i));
        if (!GraphFinite(x, y))
        {
            // The line breaks at a point it cannot place.
            if (open)
            {
                // What has been gathered so far must be stroked before the break, because the next
                // finite point starts with cairo_new_path and would discard it.
                SetStyle(cr, prevFlags);
                cairo_stroke(cr);
            }
            open = false;
            continue;
        }
        const uint64_t flags = provider->GetFlags(i);
        if (!open)
        {
            cairo_new_path(cr);
            cairo_move_to(cr, x, y);
            open = true;
            prevFlags = flags;
            continue;
        }
        cairo_line_to(cr, x, y);
        if (flags != prevFlags || i == last)
        {
            // The style is that of the earlier flags, since the path was built under them. The
            // move to the same point afterwards lets the next segment connect without a gap.
            SetStyle(cr, prevFlags);
            cairo_stroke(cr);
            cairo_move_to(cr, x, y);
        }
        prevFlags = flags;
    }
    cairo_new_path(cr);
}

// Appends the edge points between two neighbouring points of a wrapped line, as pairs of exit edge
// and entry edge. The input is in values, not folded drawing coordinates, because the number of
// edges crossed can only be told from the unfolded distance. Nothing is appended when no edge is
// crossed, when the area has no height or when an end cannot be placed.
void VLineGraph::AppendCrossings(double xa, double ya, double xb, double yb,
                                 std::vector<point_t>& out) const
{
    const double H = axes->GetAreaHeight();
    if (!(H > 0))
        return;
    const double O = axes->GetOriginY(), P = axes->GetPositionY();
    // Unfolded drawing Y, growing downwards from the top of the area, with P as a percentage of
    // the height. The result may lie far below 0 or above H, which is what the band test and the
    // folding need.
    double Ya = H * P / 100.0 - axes->CmToDrawingY(axes->ToCmY(ya - O));
    double Yb = H * P / 100.0 - axes->CmToDrawingY(axes->ToCmY(yb - O));
    // Both ends in one band [kH, (k + 1)H): no edge is crossed (the
    // common case, decided without folding).
    if (!GraphFinite(Ya, Yb) || std::floor(Ya / H) == std::floor(Yb / H))
        return;
    // Fold the segment so that its start lies within the area: the start
    // ends at or below H when above it, at or above 0 when below 0.
    if (Ya > H)
    {
        double r = std::fmod(Ya, H);
        // A start exactly on an edge is taken as the bottom of the band above. With H = 100, a
        // segment from 200 to 150 becomes 100 to 50 and stays inside, so no edge points are added.
        if (r == 0.0)
            r = H;
        const double shift = Ya - r;
        Ya = r;
        Yb -= shift;
    }
    else if (Ya < 0)
    {
        double r = std::fmod(Ya, H);
        if (r < 0)
            r += H;
        const double shift = r - Ya;
        Ya = r;
        Yb += shift;
    }
    // Most segments stay inside the area.
    if (Yb <= H && Yb >= 0)
        return;
    const double Xa = axes->ToDrawingX(xa), Xb = axes->ToDrawingX(xb);
    const double lo = std::min(Xa, Xb), hi = std::max(Xa, Xb);
    // A segment without width has no x strictly between its ends, so it gets no edge points.
    if (!GraphFinite(Xa, Xb) || !(hi > lo))
        return;
    const VLine segment(point_t{Xa, Ya}, point_t{Xb, Yb});
    // k runs over the multiples of H that the segment passes; far out of
    // scale values are thinned to a few crossings per device unit.
    const double count = Yb > H ? std::floor(Yb / H) : std::floor(-Yb / H) + 1.0;
    const double limit = kGraphCrossingsPerUnit * (hi - lo) + 2.0;
    // With a width of 2 units the limit is 10; a count of 95 then gives a step of 10, so k runs 1,
    // 11, ... 91 and ten crossings remain. The counter is a double, so very large counts do not
    // overflow an integer.
    const double step = count > limit ? std::ceil(count / limit) : 1.0;
    for (double k = Yb > H ? 1.0 : 0.0; k <= count; k += step)
    {
        const double level = Yb > H ? k * H : -k * H;
        const point_t p = segment.Intersect(VLine(level));
        // Crossings at or outside the segment's ends end the loop. Written as a negation, the test
        // also stops on NaN.
        if (!(p.x > lo && p.x < hi))
            break;
        // The exit edge has to come first: passing H leaves at the bottom and goes on from the
        // top, passing 0 does the reverse. In the wrong order the line would run right across the
        // area to reach the far edge.
        if (Yb > H)
        {
            out.push_back({p.x, H});
            out.push_back({p.x, 0.0});
        }
        else
        {
            out.push_back({p.x, 0.0});
            out.push_back({p.x, H});
        }
    }
}

// Looks up the visible range itself and yields no runs when there is none; Paint has the range
// already and calls the overload with indices.
std::vector<VLineGraph::Run> VLineGraph::CollectWrappedRuns() const
{
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return {};
    return CollectWrappedRuns(range[0], range[1]);
}

// Gathers points into runs and puts the edge points from AppendCrossings between them. A run takes
// its style from the flags of the point that opens it. It closes after a flag change when the two
// colours differ, at MAX_RUN points, at the last index, and before a point that cannot be placed.
// With differing colours and flags 0, 0, 1, 1, the first run holds points 0 to 2 in the first
// colour, and the second is joined and holds point 3 in the second colour.
std::vector<VLineGraph::Run> VLineGraph::CollectWrappedRuns(uint64_t first, uint64_t last) const
{
    std::vector<Run> runs;
    Run run;
    // The previous placed point (values) when the line goes on from it.
    bool havePrev = false;
    double prevX = 0.0, prevY = 0.0;
    const auto closeRun = [&runs, &run]() {
        // Empty runs are never stored, which Paint relies on. The fresh Run afterwards gives a
        // known empty state after the move.
        if (!run.points.empty())
            runs.push_back(std::move(run));
        run = Run();
    };
    const VDrawingTransform t = axes->GetDrawingTransform();
    for (uint64_t i = first; i <= last; ++i)
    {
        const double vx = provider->GetX(i), vy = provider->GetY(i);
        const double x = t.X(vx), y = t.Y(vy);
        const uint64_t flags = provider->GetFlags(i);
        // The values are tested as well as the coordinates, since they are kept as prevX and prevY
        // and passed to AppendCrossings.
        if (!GraphFinite(vx, vy) || !GraphFinite(x, y))
        {
            closeRun();
            // Clearing this makes the next run start unjoined, so no line bridges the gap.
            havePrev = false;
            continue;
        }
        const point_t p{x, y};
        if (run.points.empty())
        {
            // The few extra places are for edge points that the last segment can add past MAX_RUN;
            // with more of them the vector simply grows.
            run.points.reserve(MAX_RUN + 8);
            run.colour = flags == 0 ? colour : colour2;
            run.dash = flags == 0 ? dash : dash2;
            // The point it goes on from is not copied into this run; Paint still has it as the
            // current point.
            run.joined = havePrev;
            // A run that goes on from the previous one takes the edge
            // points of the segment between them too.
            if (havePrev)
                AppendCrossings(prevX, prevY, vx, vy, run.points);
            run.points.push_back(p);
        }
        else if (!(GraphSame(p.x, run.points.back().x) && GraphSame(p.y, run.points.back().y)))
        {
            AppendCrossings(prevX, prevY, vx, vy, run.points);
            run.points.push_back(p);
        }
        havePrev = true;
        prevX = vx;
        prevY = vy;
        const bool flagsChanged = colour != colour2 && i > first && provider->GetFlags(i - 1) != flags;
        // Closing at MAX_RUN does not break the line: havePrev stays true, so the next run is
        // joined.
        if (flagsChanged || run.points.size() >= MAX_RUN || i == last)
            closeRun();
    }
    closeRun();
    return runs;
}

// ----------------------------------------------------------------- VBarGraph

VBarGraph::VBarGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                     const VColour& colour, const VColour& fillColour, double width,
                     uint32_t clip, bool labels)
    : VFilledGraph(std::move(provider), std::move(axes), colour, fillColour, width, clip, labels)
{
}

// A bar's rectangle is filled, measured and stroked from one and the same path, and its label is
// placed from the measured extents.
void VBarGraph::Paint(cairo_t* cr)
{
    if (provider->GetCount() == 0)
        return;
    const auto range = GetVisibleIndices(*provider, *axes);
    const auto area = axes->GetArea();
    area->BeginPaint(cr, clip);
    if (range.size() == 2)
    {
        cairo_new_path(cr);
        GraphSetWidth(cr, *axes, width);
        const double y0 = axes->ToDrawingY(0.0);
        for (uint64_t i = range[0]; i <= range[1]; ++i)
        {
            const double xi = provider->GetX(i);
            const double x1 = axes->ToDrawingX(xi);
            const double y = axes->ToDrawingY(provider->GetY(i));
            const double x2 = axes->ToDrawingX(xi + provider->GetSizeX(i));
            // Equal edges mean the bar has no width in drawing units. Skipping happens before
            // anything is added to the path, so nothing is left behind for the next bar.
            if (x1 == x2 || !GraphFinite(x1, x2) || !GraphFinite(y, y0))
                continue;
            // The height is signed. With the zero line at 100, a bar ending at 40 gets height 60,
            // and a negative value ending at 130 gets height -30; both reach the zero line.
            cairo_rectangle(cr, x1, y, x2 - x1, y0 - y);
            SetColour(cr, fillColour);
            cairo_fill_preserve(cr);
            double ex1, ey1, ex2, ey2;
            // The extents must be read while the path exists, as cairo_stroke clears it. They come
            // back ordered, so the label code need not care about a negative width or height.
            cairo_path_extents(cr, &ex1, &ey1, &ex2, &ey2);
            SetColour(cr, colour);
            cairo_stroke(cr);
            if (labels)
            {
                // Confines the rotation, font and black colour to the label; without the restore
                // the next bar would be drawn rotated.
                cairo_save(cr);
                SetColour(cr, BLACK_COLOUR);
                GraphSetFont(cr, *axes, GetArialFace());
                const std::wstring label = provider->GetLabel(i);
                const auto [w, h] = GraphMeasure(cr, label);
                // After the quarter turn the text width runs upwards and its height lies across.
                // For extents 10 to 30 by 40 to 100 and a label 24 wide and 8 high, it starts at
                // (24, 82), covers x 16 to 24 and y 58 to 82, and is centred on (20, 70).
                cairo_move_to(cr, (ex1 + ex2) / 2 + h / 2, (ey1 + ey2) / 2 + w / 2);
                // Turning after the move is fine: cairo keeps the current point in place when the
                // transform changes.
                cairo_rotate(cr, -M_PI / 2);
                ShowText(cr, label);
                cairo_restore(cr);
            }
        }
    }
    area->EndPaint(cr);
}

// -------------------------------------------------------------- VSquareGraph

VSquareGraph::VSquareGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                           const VColour& colour, const VColour& fillColour, double width,
                           uint32_t clip, bool labels)
    : VFilledGraph(std::move(provider), std::move(axes), colour, fillColour, width, clip, labels)
{
}

// Unlike the bars, a rectangle here starts at the point's own Y, and a zero extent is widened
// rather than skipped.
void VSquareGraph::Paint(cairo_t* cr)
{
    if (provider->GetCount() == 0)
        return;
    const auto range = GetVisibleIndices(*provider, *axes);
    const auto area = axes->GetArea();
    area->BeginPaint(cr, clip);
    cairo_new_path(cr);
    GraphSetWidth(cr, *axes, width);
    const double W = area->GetWidth();
    if (range.size() == 2)
    {
        for (uint64_t i = range[0]; i <= range[1]; ++i)
        {
            const double xi = provider->GetX(i), yi = provider->GetY(i);
            const double x1 = axes->ToDrawingX(xi), y1 = axes->ToDrawingY(yi);
            const double x2 = axes->ToDrawingX(xi + provider->GetSizeX(i));
            const double y2 = axes->ToDrawingY(yi + provider->GetSizeY(i));
            if (!GraphFinite(x1, x2) || !GraphFinite(y1, y2))
                continue;
            // Only an exact zero becomes 1; a negative extent keeps its sign and the rectangle
            // grows the other way.
            const double w = x2 - x1 == 0.0 ? 1.0 : x2 - x1;
            const double h = y2 - y1 == 0.0 ? 1.0 : y2 - y1;
            cairo_rectangle(cr, x1, y1, w, h);
            SetColour(cr, fillColour);
            cairo_fill_preserve(cr);
            SetColour(cr, colour);
            cairo_stroke(cr);
            if (labels)
            {
                cairo_save(cr);
                SetColour(cr, BLACK_COLOUR);
                GraphSetFont(cr, *axes, GetArialFace());
                const std::wstring label = provider->GetLabel(i);
                const auto [tw, th] = GraphMeasure(cr, label);
                // Horizontally the label is centred in the visible part: with W = 100, x1 = -50
                // and x2 = 150, the middle is 50, and a text 20 wide starts at 40. Vertically it
                // uses the whole rectangle, even where that reaches outside the area.
                cairo_move_to(cr, (std::max(0.0, x1) + std::min(W, x2)) / 2 - tw / 2,
                              (y1 + y2) / 2 + th / 2);
                ShowText(cr, label);
                cairo_restore(cr);
            }
        }
    }
    area->EndPaint(cr);
}

// --------------------------------------------------------------- VStickGraph

VStickGraph::VStickGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour, const VColour& colour2, double width,
                         uint32_t clip, bool labels)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour), colour2(colour2),
      width(width), clip(clip), labels(labels)
{
}

// Each stick is stroked on its own, before its label, so the label's black never reaches it.
void VStickGraph::Paint(cairo_t* cr)
{
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return;
    const auto area = axes->GetArea();
    area->BeginPaint(cr, clip);
    cairo_new_path(cr);
    const double y0 = axes->ToDrawingY(0.0);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double yi = provider->GetY(i);
        const double x = axes->ToDrawingX(provider->GetX(i)), y = axes->ToDrawingY(yi);
        if (!GraphFinite(x, y) || !std::isfinite(y0))
            continue;
        // Width and colour are set again for each stick, because the label's black is set outside
        // the save and restore and would otherwise stay for the next one.
        GraphSetWidth(cr, *axes, width);
        SetColour(cr, provider->GetFlags(i) != 0 ? colour2 : colour);
        cairo_move_to(cr, x, y0);
        cairo_line_to(cr, x, y);
        cairo_stroke(cr);
        if (labels)
        {
            GraphSetFont(cr, *axes, GetArialFace());
            const std::wstring label = provider->GetLabel(i);
            const double h = GraphMeasure(cr, label).second;
            // Beyond the stick's end: above a positive one, below a negative one.
            const double v = yi >= 0 ? MmToY(*axes, 1.0) : -MmToY(*axes, 2.5);
            // Half the text height to the right centres the upright text on the stick.
            cairo_move_to(cr, x + h / 2, y - v);
            SetColour(cr, BLACK_COLOUR);
            cairo_save(cr);
            cairo_rotate(cr, -M_PI / 2);
            ShowText(cr, label);
            cairo_restore(cr);
            // The path is not part of what cairo_restore brings back, so the label's current point
            // is dropped here.
            cairo_new_path(cr);
        }
    }
    area->EndPaint(cr);
}

// ---------------------------------------------------------------- VTextGraph

VTextGraph::VTextGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                       int32_t orientation, int32_t position)
    : VGraphElement(std::move(provider), std::move(axes)), orientation(orientation),
      position(position)
{
}

// Clips only left and right, so labels may reach above and below the area.
void VTextGraph::Paint(cairo_t* cr)
{
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return;
    const auto area = axes->GetArea();
    area->BeginPaint(cr, VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
    SetColour(cr, BLACK_COLOUR);
    GraphSetFont(cr, *axes, GetArialFace());
    const bool pushed = orientation == TEXT_VERTICAL && position >= 4 && position <= 7;
    // Starting from the lowest double leaves the first label where it is, since adding a text
    // height and the gap still gives a hugely negative number.
    double anchor = std::numeric_limits<double>::lowest();
    const double gap = MmToX(*axes, 1.0);
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const std::wstring label = provider->GetLabel(i);
        const double x0 = provider->GetX(i) + provider->GetSizeX(i) / 2;
        double x = axes->ToDrawingX(x0);
        const double y = axes->ToDrawingY(provider->GetY(i));
        if (!GraphFinite(x, y))
            continue;
        cairo_save(cr);
        const double h = GraphMeasure(cr, label).second;
        if (pushed)
        {
            // The anchor is the pushed position, so shifts carry on along a dense row. With a
            // height of 8 and a gap of 4, labels at 100, 103 and 130 go to 100, 112 and 130.
            // Labels are moved right only, in index order.
            x = std::max(x, anchor + h + gap);
            anchor = x;
        }
        ShowTextAt(cr, *axes, x, y, label, orientation, position, 0.1);
        cairo_restore(cr);
    }
    area->EndPaint(cr);
}

// --------------------------------------------------------------- VXLineGraph

VXLineGraph::VXLineGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VDash& dash, const VColour& colour, double width, uint32_t clip)
    : VGraphElement(std::move(provider), std::move(axes)), dash(dash), colour(colour),
      width(width), clip(clip)
{
}

void VXLineGraph::Paint(cairo_t* cr)
{
    if (!provider || !axes)
        ThrowNullPointer(__FILE__, __LINE__);
    if (provider->GetCount() == 0)
        return;
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return;
    const auto area = axes->GetArea();
    area->BeginPaint(cr, VArea::CLIP_ALL);
    cairo_new_path(cr);
    const double H = area->GetHeight();
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double x = axes->ToDrawingX(provider->GetX(i));
        if (!std::isfinite(x))
            continue;
        SetColour(cr, colour);
        GraphSetWidth(cr, *axes, width);
        GraphSetDash(cr, *axes, dash);
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, H);
        cairo_stroke(cr);
        cairo_save(cr);
        GraphSetFont(cr, *axes, GetArialFace());
        // The text starts 1 mm above the bottom edge and 1 mm left of the line. Turned to read
        // upwards, its letters extend to the left, so it stays clear of the line, and it keeps the
        // line's colour.
        cairo_move_to(cr, x - MmToX(*axes, 1.0), H - MmToY(*axes, 1.0));
        cairo_rotate(cr, -M_PI / 2);
        ShowText(cr, provider->GetLabel(i));
        cairo_restore(cr);
        cairo_new_path(cr);
    }
    area->EndPaint(cr);
}

// --------------------------------------------------------------- VXMarkGraph

VXMarkGraph::VXMarkGraph(std::shared_ptr<VDataProvider> provider, std::shared_ptr<VAxes> axes,
                         const VColour& colour, const VColour& colour2, double width,
                         double length, int32_t position, bool labels)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour), colour2(colour2),
      width(width), length(length), position(position), labels(labels)
{
}

// Collects marks as runs and paints them in batches. While runs are pending, the source colour
// must stay that of pendingColour, because the paint lambda sets none. Anything that changes the
// colour or draws something else therefore calls paint first.
void VXMarkGraph::Paint(cairo_t* cr)
{
    if (!provider || !axes)
        ThrowNullPointer(__FILE__, __LINE__);
    if (provider->GetCount() == 0)
        return;
    const auto range = GetVisibleIndices(*provider, *axes);
    if (range.size() != 2)
        return;
    const auto area = axes->GetArea();
    area->BeginPaint(cr, VArea::CLIP_LEFT | VArea::CLIP_RIGHT);
    cairo_new_path(cr);
    const double H = area->GetHeight();
    const double L = MmToY(*axes, length);
    // `to` is the free end of the mark, where its label goes. With H = 200 and L = 10 the marks
    // run from 200 to 190 by default, 10 to 0 for position 1, 0 to -10 for 3 and 200 to 210 for 4.
    double from = H, to = H - L;
    switch (position)
    {
    case 1: from = L; to = 0; break;
    case 3: from = 0; to = -L; break;
    case 4: from = H; to = H + L; break;
    default: break;
    }
    // A ride gives a mark per frame, thousands a page, most of them closer
    // than their width. Consecutive marks of one colour are painted at once:
    // with butt caps and no dash the strokes of marks that touch or overlap
    // cover exactly the rectangle from the first one's left edge to the
    // last one's right edge, which is filled instead; a lone mark is
    // stroked. A semi-transparent mark is painted on its own, as
    // overlapping strokes darken where one shape would not. A label is
    // drawn over the marks before it and under those after it, so a label
    // paints what is pending first.
    GraphSetWidth(cr, *axes, width);
    // Read back from the context so that the filled rectangles match the width the strokes really
    // get.
    const double lineWidth = cairo_get_line_width(cr);
    const bool bars =
        cairo_get_line_cap(cr) == CAIRO_LINE_CAP_BUTT && cairo_get_dash_count(cr) == 0;
    const double top = std::min(from, to), bottom = std::max(from, to);
    // The pending marks: runs of touching ones, [lo, hi] by their X.
    struct Run
    {
        double lo, hi;
    };
    std::vector<Run> runs;
    VColour pendingColour = colour;
    // Lone marks are stroked together and merged runs filled together, in two passes because a
    // stroke and a fill each use up the whole path. With a line width of 2, marks at 10, 12 and 13
    // form the run [10, 13], which is filled from 9 to 14.
    const auto paint = [&] {
        if (runs.empty())
            return;
        bool lone = false;
        for (const Run& run : runs)
            if (run.lo == run.hi)
            {
                cairo_move_to(cr, run.lo, from);
                cairo_line_to(cr, run.lo, to);
                lone = true;
            }
        if (lone)
            cairo_stroke(cr);
        bool wide = false;
        for (const Run& run : runs)
            if (run.lo != run.hi)
            {
                cairo_rectangle(cr, run.lo - lineWidth / 2, top, run.hi - run.lo + lineWidth,
                                bottom - top);
                wide = true;
            }
        if (wide)
            cairo_fill(cr);
        runs.clear();
    };
    // A mark wholly beyond the left or right edge is clipped away; painted
    // with the others it would still be written out.
    const double W = area->GetWidth();
    const double reach = lineWidth / 2 + 1.0;
    bool fontSet = false;
    std::wstring measured;
    double measuredWidth = 0.0;
    for (uint64_t i = range[0]; i <= range[1]; ++i)
    {
        const double x = axes->ToDrawingX(provider->GetX(i));
        if (!std::isfinite(x))
            continue;
        // Half the line width plus one unit is allowed on either side, so a mark partly inside is
        // kept. The label below is handled even when the mark is left out, since its text may
        // still reach into the area.
        if (x + reach >= 0 && x - reach <= W)
        {
            const VColour markColour = provider->GetFlags(i) != 0 ? colour2 : colour;
            if (!runs.empty() && markColour != pendingColour)
                paint();
            if (runs.empty())
            {
                SetColour(cr, markColour);
                pendingColour = markColour;
            }
            // A mark joins when it lies within one line width of the last run's ends, so the
            // strokes at least touch. With width 2 and the run [10, 12], x = 14 extends it to [10,
            // 14], while 15 starts a new run.
            if (!runs.empty() && bars && x >= runs.back().lo - lineWidth &&
                x <= runs.back().hi + lineWidth)
            {
                runs.back().lo = std::min(runs.back().lo, x);
                runs.back().hi = std::max(runs.back().hi, x);
            }
            else if (runs.empty() || x != runs.back().lo || x != runs.back().hi)
            {
                runs.push_back({x, x});
            }
            if (GetAlpha(markColour) != 0xFF)
                paint();
        }
        if (!labels)
            continue;
        const std::wstring label = provider->GetLabel(i);
        // An empty label shows nothing.
        if (label.empty())
            continue;
        paint();
        if (!fontSet)
        {
            GraphSetFont(cr, *axes, GetArialBoldFace());
            fontSet = true;
        }
        // Consecutive equal labels are measured once. The initial empty text cannot match, as
        // empty labels have been skipped already.
        if (label != measured)
        {
            measuredWidth = GraphMeasure(cr, label).first;
            measured = label;
        }
        SetColour(cr, colour);
        cairo_move_to(cr, x - measuredWidth / 2, to);
        ShowText(cr, label);
        // Removes the current point left by the text, so the next batch starts from an empty path.
        cairo_new_path(cr);
    }
    // Marks still pending after the loop have to be painted before the area is closed.
    paint();
    area->EndPaint(cr);
}

// ---------------------------------------------------------- VWaySectionGraph

VWaySectionGraph::VWaySectionGraph(std::shared_ptr<VDataProvider> provider,
                                   std::shared_ptr<VAxes> axes, const VColour& colour,
                                   const VColour& fillColour, double width, bool labels,
                                   bool shortLabels)
    : VGraphElement(std::move(provider), std::move(axes)), colour(colour),
      fillColour(fillColour), width(width), labels(labels), shortLabels(shortLabels)
{
}

// Goes through all points because a section that starts left of the area can still reach into it;
// those lying wholly to one side are skipped by their edges.
void VWaySectionGraph::Paint(cairo_t* cr)
{
    const auto area = axes->GetArea();
    area->BeginPaint(cr, VArea::CLIP_ALL);
    const double W = area->GetWidth(), H = area->GetHeight();
    const uint64_t count = provider->GetCount();
    for (uint64_t i = 0; i < count; ++i)
    {
        const double xi = provider->GetX(i);
        const double x1 = axes->ToDrawingX(xi), x2 = axes->ToDrawingX(xi + provider->GetSizeX(i));
        if (!GraphFinite(x1, x2) || (x1 < 0 && x2 < 0) || (x1 > W && x2 > W))
            continue;
        cairo_new_path(cr);
        cairo_rectangle(cr, x1, 0, x2 - x1, H);
        SetColour(cr, fillColour);
        cairo_fill_preserve(cr);
        SetColour(cr, colour);
        GraphSetWidth(cr, *axes, width);
        cairo_stroke(cr);
        if (!labels)
            continue;
        SetColour(cr, BLACK_COLOUR);
        SetFont(cr, GetArialFace(), axes->GetFontSize());
        const std::wstring label = provider->GetLabel(i);
        const auto [w, h] = GraphMeasure(cr, label);
        // The visible part of the section, used both for the fit test and for centring, so a label
        // stays in view while its section is partly cut off.
        const double a = std::max(0.0, x1), b = std::min(W, x2);
        // With W = 500 and a section from -100 to 60, the visible part is 0 to 60. A label 80 wide
        // does not fit, so a short one 30 wide is drawn from 15. If that is empty or too wide as
        // well, nothing is drawn. With the fallback off, the full label is drawn even when too
        // wide.
        if (shortLabels && w > std::fabs(b - a))
        {
            const std::wstring shortLabel = provider->GetShortLabel(i);
            const auto [ws, hs] = GraphMeasure(cr, shortLabel);
            if (!shortLabel.empty() && ws <= std::fabs(b - a))
            {
                cairo_move_to(cr, (a + b - ws) / 2, H / 2 + hs / 2);
                ShowText(cr, shortLabel);
            }
        }
        else
        {
            cairo_move_to(cr, (a + b - w) / 2, H / 2 + h / 2);
            ShowText(cr, label);
        }
        cairo_new_path(cr);
    }
    area->EndPaint(cr);
}
