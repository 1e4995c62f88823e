// VRtOvrsDialog: a resizable window with two overstep lists side by side;
// the main frame keeps two of them, hidden until their menu commands.
#pragma once

#include <wx/dialog.h>

class VRtOvrList;

// The base of the live program's plain dialogs; nothing of its own yet.
class VRtDialog : public wxDialog
{
public:
    VRtDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style)
        : wxDialog(parent, id, title, pos, size, style)
    {
    }
};

// A dialog with minimise and maximise boxes; nothing of its own yet.
class VRtDialogMaxMin : public wxDialog
{
public:
    VRtDialogMaxMin(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                    const wxSize& size, long style)
        : wxDialog(parent, id, title, pos, size, style)
    {
    }
};

class VRtOvrsDialog : public VRtDialogMaxMin
{
public:
    VRtOvrsDialog(wxWindow* parent, const wxString& title);

    VRtOvrList* GetLeftList() const { return left; }
    VRtOvrList* GetRightList() const { return right; }

private:
    VRtOvrList* left = nullptr;
    VRtOvrList* right = nullptr;
};
