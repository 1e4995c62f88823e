#include "uilib/common/tree.h"

#include <wx/toplevel.h>

VTree::VTree(wxWindow* parent, wxWindowID id, const wxString& rootText, long style)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                 wxTreeCtrlNameStr)
{
    if (!rootText.empty())
        root = AddRoot(rootText);
    Bind(wxEVT_KEY_DOWN, &VTree::OnTreeKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &VTree::OnTreeKillFocus, this);
    Bind(wxEVT_SIZE, &VTree::OnTreeSize, this);
}

VTree::~VTree()
{
    if (GetHandle() == nullptr)
        return;
    Freeze();
    DeleteAllItems();
    Thaw();
}

void VTree::OnTreeKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    const bool altKey = event.AltDown() && (code == 'A' || code == 'D' || code == 'S');
    const bool controlKey = event.ControlDown() && code == 'R';
    if (!altKey && !controlKey)
    {
        event.Skip();
        return;
    }
    // Every ancestor up to the top-level window hears the shortcut, whatever
    // the nearer ones did with it: the shortcuts of a dialog and of the frame
    // behind it both stay reachable from inside the tree.
    for (wxWindow* w = GetParent(); w != nullptr; w = w->GetParent())
    {
        wxKeyEvent copy(event);
        copy.SetEventObject(this);
        w->GetEventHandler()->ProcessEvent(copy);
        if (w->IsTopLevel())
            break;
    }
}

void VTree::OnTreeKillFocus(wxFocusEvent&)
{
    // Consumed: the selection keeps its highlight while another control of
    // the dialog has the focus.
}

void VTree::OnTreeSize(wxSizeEvent& event)
{
    Freeze();
    const wxTreeItemId focused = GetFocusedItem();
    if (focused.IsOk())
        EnsureVisible(focused);
    event.Skip();
    Thaw();
}
