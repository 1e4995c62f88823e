// VTree: the base of the program's tree controls. An optional root item, a
// few shortcuts (Alt+A, Alt+D, Alt+S, Ctrl+R) handed to every window around
// the tree so that the dialog or frame holding it can act on them, and a
// tear-down that deletes the items under a frozen control.
#pragma once

#include <wx/treectrl.h>

class VTree : public wxTreeCtrl
{
public:
    // An empty root text gives a tree without a root item.
    VTree(wxWindow* parent, wxWindowID id, const wxString& rootText, long style);
    ~VTree() override;

protected:
    // For a class registered with the run-time class information: the
    // members exist, the window does not.
    VTree() = default;

    // The root item; not valid when the tree has none.
    wxTreeItemId root;

private:
    void OnTreeKeyDown(wxKeyEvent& event);
    void OnTreeKillFocus(wxFocusEvent& event);
    void OnTreeSize(wxSizeEvent& event);
};
