#include "uilib/images/plain_image_panel.h"

#include <wx/dcclient.h>

VImagePanel::VImagePanel(wxWindow* parent, wxWindowID id) : wxPanel(parent, id)
{
    Bind(wxEVT_PAINT, &VImagePanel::OnPaint, this);
}

void VImagePanel::SetImage(const wxImage& picture)
{
    image = picture;
    Refresh();
}

void VImagePanel::OnPaint(wxPaintEvent&)
{
    // Drawn in the paint handler: a client context outside paint events is
    // unreliable on GTK 3.
    wxPaintDC dc(this);
    if (image.IsOk())
    {
        dc.DrawBitmap(wxBitmap(image), 0, 0, false);
        return;
    }
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
}
