/*
 * Builds a dialog of two lists with equal stretch, so they share any extra width when the window
 * grows.
 */
#include "rt/shell/ovrs_dialog.h"

#include "rt/shell/list_ctrl.h"
#include "uilib/common/functions.h"

#include <wx/sizer.h>

VRtOvrsDialog::VRtOvrsDialog(wxWindow* parent, const wxString& title)
    : VRtDialogMaxMin(parent, wxID_ANY, title, wxDefaultPosition, wxSize(600, 1000),
                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX)
{
    // Both lists are children of the dialog, which destroys them; the members only give access.
    left = new VRtOvrList(this, wxID_ANY);
    right = new VRtOvrList(this, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(left, 1, wxEXPAND | wxALL, 1);
    sizer->Add(right, 1, wxEXPAND | wxALL, 1);
    SetSizerAndFit(sizer);
    sizer->SetSizeHints(this);
    Fit();
    KeepOnDisplay(this);
}
