/*
 * Draws one picture enlarged and shifted, with an optional ruler at the pointer. The mouse
 * handlers change the zoom, the offset and the ruler position and then request a repaint; Draw
 * reads this state and does not change it. Fit brings the offset back into range and must follow a
 * change of zoom or offset: the handlers call it, while SetZoom and SetOffset leave it to their
 * caller. The zoom, clamping and ruler arithmetic sits in static functions that depend on their
 * arguments alone.
 */
#include "uilib/images/image_panel.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace
{
wxCursor MakeHiddenCursor()
{
    // All black with black as the mask colour: every pixel transparent.
    wxImage blank(32, 32);
    blank.SetRGB(wxRect(0, 0, 32, 32), 0, 0, 0);
    blank.SetMaskColour(0, 0, 0);
    return wxCursor(blank);
}
} // namespace

// The base is default-constructed and the window made by Create, so the background style is
// already set when the window appears. With wxBG_STYLE_PAINT the system does not erase the
// background before a paint event, which avoids flicker.
VImagePanel2::VImagePanel2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxString& name)
    : hiddenCursor(MakeHiddenCursor())
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style, name);
}

// Neither repaints nor resets the view: zoom and offset carry over to the next picture, and the
// caller follows with Paint.
void VImagePanel2::SetImage(const wxImage& picture)
{
    image = picture;
    bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
}

// With a delta of 120, a rotation of 120 adds one step and 60 adds none, as the division drops the
// fraction. From zoom 2, a rotation of -240 would give 0 and is held at 1.
int VImagePanel2::WheelZoom(int zoom, int rotation, int delta)
{
    if (delta == 0)
        return zoom;
    return std::max(1, zoom + rotation / delta);
}

// The offset is in picture pixels, so the panel's size is in effect divided by the zoom. A 640
// wide panel and a 640 wide picture at zoom 2 give (640 - 1280) / 2 = -320, so x stays within -320
// to 0. The lower bound is applied last and therefore wins for a picture smaller than the panel:
// 320 wide at zoom 1 gives x = 320.
wxPoint VImagePanel2::ClampOffset(const wxPoint& offset, const wxSize& panel, const wxSize& picture,
                                  int zoom)
{
    const int z = std::max(1, zoom);
    wxPoint result(std::min(offset.x, 0), std::min(offset.y, 0));
    result.x = std::max(result.x, (panel.x - z * picture.x) / z);
    result.y = std::max(result.y, (panel.y - z * picture.y) / z);
    return result;
}

// Replaces the toolkit's Fit, which would resize the window. An invalid image counts as 0 x 0,
// because asking it for its size would raise an assertion.
void VImagePanel2::Fit()
{
    const wxSize picture = image.IsOk() ? image.GetSize() : wxSize(0, 0);
    offset = ClampOffset(offset, GetClientSize(), picture, zoom);
}

VRulerDrawing VImagePanel2::MakeRuler(double rulerScale, int zoom)
{
    VRulerDrawing ruler;
    // Screen pixels per millimetre. With scale 0.8 and zoom 1 the 100 mm line ends at y = -80, the
    // mark for 10 mm lies at -8 with its label at -18, and the 75 mm bracket reaches x = -60.
    const double d = zoom * rulerScale;
    auto cut = [](double v) { return static_cast<int>(v); };
    ruler.lines.push_back({{0, 0}, {0, cut(-100 * d)}});
    for (int i = 0; i <= 100; ++i)
    {
        const int y = cut(-i * d);
        if (i % 10 == 0)
        {
            ruler.lines.push_back({{-30, y}, {0, y}});
            ruler.texts.push_back({wxString::Format("%i", i), {5, cut(-i * d - 10)}});
        }
        else if (i % 5 == 0)
            ruler.lines.push_back({{-10, y}, {0, y}});
        else if (zoom > 2)
            ruler.lines.push_back({{-5, y}, {0, y}});
    }
    ruler.texts.push_back({wxString::FromUTF8("мм"), {5, cut(-110 * d - 10)}});
    const int x75 = cut(-75 * d);
    ruler.lines.push_back({{0, 20}, {0, 40}});
    ruler.lines.push_back({{x75, 20}, {x75, 40}});
    ruler.lines.push_back({{x75, 40}, {0, 40}});
    ruler.texts.push_back({wxString::FromUTF8("75 мм"), {cut(-55 * d), 20}});
    return ruler;
}

void VImagePanel2::Draw(wxDC& dc)
{
    if (!bitmap.IsOk())
    {
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        return;
    }
    // The offset is scaled along with the picture: x = -10 at zoom 3 moves it 30 screen pixels to
    // the left.
    dc.SetUserScale(zoom, zoom);
    dc.DrawBitmap(bitmap, offset.x, offset.y, false);
    // The ruler needs a pointer position above 0 on both axes, so the initial (0, 0) and the (-1,
    // -1) set by OnLeave both hide it.
    if (rulerShown && rulerPosition.x > 0 && rulerPosition.y > 0)
    {
        const wxPen kept = dc.GetPen();
        dc.SetPen(*wxRED_PEN);
        dc.SetTextForeground(*wxRED);
        dc.SetFont(*wxSMALL_FONT);
        // MakeRuler has already multiplied by the zoom; at the picture's scale the ruler would be
        // enlarged twice.
        dc.SetUserScale(1, 1);
        const VRulerDrawing ruler = MakeRuler(rulerScale, zoom);
        const wxPoint o = rulerPosition;
        for (const auto& line : ruler.lines)
            dc.DrawLine(line.from + o, line.to + o);
        for (const auto& text : ruler.texts)
            dc.DrawText(text.text, text.at + o);
        dc.SetPen(kept);
        dc.SetUserScale(zoom, zoom);
    }
}

void VImagePanel2::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

// Refresh merely marks the panel as needing a repaint; Update carries it out before returning.
void VImagePanel2::Paint()
{
    Refresh(false);
    Update();
}

void VImagePanel2::OnEnter(wxMouseEvent&)
{
    SetCursor(rulerShown && image.IsOk() ? hiddenCursor : wxCursor(wxCURSOR_ARROW));
}

void VImagePanel2::OnLeave(wxMouseEvent&)
{
    SetCursor(wxCursor(wxCURSOR_ARROW));
    rulerPosition = wxPoint(-1, -1);
    Paint();
}

// Skip passes the click on to the toolkit's default handling as well.
void VImagePanel2::OnLeftDown(wxMouseEvent& event)
{
    dragAnchor = event.GetPosition();
    SetCursor(wxCursor(wxCURSOR_HAND));
    event.Skip();
}

void VImagePanel2::OnLeftUp(wxMouseEvent& event)
{
    SetCursor(rulerShown ? hiddenCursor : wxCursor(wxCURSOR_ARROW));
    event.Skip();
}

void VImagePanel2::OnMotion(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    if (event.LeftIsDown())
    {
        // Panel pixels added to zoomed units: the picture moves zoom times
        // as far as the pointer.
        offset += at - dragAnchor;
        // Moving the anchor makes each motion event add just the distance since the previous one.
        dragAnchor = at;
        Fit();
        Refresh(false);
    }
    if (rulerShown)
    {
        rulerPosition = at;
        Refresh(false);
    }
}

// The offset is in picture pixels, so zooming keeps the picture's point at the panel's top-left
// corner: with x = -100, column 100 stays at the left edge unless Fit has to move it.
void VImagePanel2::OnWheel(wxMouseEvent& event)
{
    zoom = WheelZoom(zoom, event.GetWheelRotation(), event.GetWheelDelta());
    Fit();
    Refresh(false);
}

// The event tables stay as written (the rest of the file is formatted).
// clang-format off
wxBEGIN_EVENT_TABLE(VImagePanel2, wxPanel)
    EVT_PAINT(VImagePanel2::OnPaint)
    EVT_ENTER_WINDOW(VImagePanel2::OnEnter)
    EVT_LEAVE_WINDOW(VImagePanel2::OnLeave)
    EVT_LEFT_DOWN(VImagePanel2::OnLeftDown)
    EVT_LEFT_UP(VImagePanel2::OnLeftUp)
    EVT_MOTION(VImagePanel2::OnMotion)
    EVT_MOUSEWHEEL(VImagePanel2::OnWheel)
wxEND_EVENT_TABLE()
