// A panel that draws its picture unscaled in its top-left corner, without
// zoom, panning or ruler; black while it has no picture.
#pragma once

#include <wx/image.h>
#include <wx/panel.h>

class VImagePanel : public wxPanel
{
public:
    explicit VImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY);

    void SetImage(const wxImage& picture);
    const wxImage& GetImage() const { return image; }

private:
    void OnPaint(wxPaintEvent& event);

    wxImage image;
};
