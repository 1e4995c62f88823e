// VImagePanel2: one track picture that the operator enlarges in whole steps
// with the mouse wheel and moves by dragging; for calibrated camera
// pictures a millimetre ruler follows the pointer (the pointer itself is
// hidden over the picture then).
//
// The picture is drawn at the offset, in zoomed units: the drawing is
// scaled by the zoom, so every picture pixel is a zoom x zoom square. The
// panel paints its whole area itself; what the picture does not cover is
// left alone, and an empty or undecodable picture clears it to black.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <vector>

class wxDC;

// What the ruler draws, relative to the pointer, in screen pixels.
struct VRulerDrawing
{
    struct VLine
    {
        wxPoint from, to;
    };
    struct VText
    {
        wxString text;
        wxPoint at;
    };
    std::vector<VLine> lines;
    std::vector<VText> texts;
};

class VImagePanel2 : public wxPanel
{
public:
    VImagePanel2(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxASCII_STR(wxPanelNameStr));

    // The picture shown; an invalid one shows black.
    void SetImage(const wxImage& picture);
    const wxImage& GetImage() const { return image; }

    // Draws the panel now.
    void Paint();
    // Clamps the picture offset: never right of or below the panel's
    // top-left corner, and a picture larger than the panel no further than
    // its right or bottom edge; a smaller one is pushed against them.
    void Fit() override;

    void SetRulerScale(double value) { rulerScale = value; }
    double GetRulerScale() const { return rulerScale; }
    void SetRulerShown(bool value) { rulerShown = value; }
    bool IsRulerShown() const { return rulerShown; }
    int GetZoom() const { return zoom; }
    void SetZoom(int value) { zoom = value < 1 ? 1 : value; }
    wxPoint GetOffset() const { return offset; }
    void SetOffset(const wxPoint& value) { offset = value; }
    wxPoint GetRulerPosition() const { return rulerPosition; }

    // Draws everything the panel shows into the context (its size).
    void Draw(wxDC& dc);

    // max(1, zoom + rotation / delta), integer division.
    static int WheelZoom(int zoom, int rotation, int delta);
    static wxPoint ClampOffset(const wxPoint& offset, const wxSize& panel, const wxSize& picture,
                               int zoom);
    // The ruler of 100 millimetres above the pointer and the 75 mm bracket
    // to its left; minor ticks only from zoom 3 on.
    static VRulerDrawing MakeRuler(double rulerScale, int zoom);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);

    wxImage image;
    // Made from the picture when it is set, not at every paint.
    wxBitmap bitmap;
    double rulerScale = 0.8;
    int zoom = 1;
    wxPoint dragAnchor;
    wxPoint offset{0, 0};
    wxPoint rulerPosition{0, 0};
    bool rulerShown = true;
    wxCursor hiddenCursor;

    wxDECLARE_EVENT_TABLE();
};
