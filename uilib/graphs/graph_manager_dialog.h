// VGraphManagerDialog: the graph descriptions of a context in a tree, with
// buttons for their files. OK ends the dialog with a description selected.
#pragma once

#include <wx/dialog.h>

class VGraphTreeCtrl;

class VGraphManagerDialog : public wxDialog
{
public:
    // The button ids; 4 has no action of its own, it follows the selection
    // like OK.
    enum
    {
        ID_NEW = 1,
        ID_IMPORT = 2,
        ID_EXPORT = 3,
        ID_SHOW = 4,
        ID_EDIT = 5,
        ID_DELETE = 6,
    };

    // Empty folders stand for the program's and the user's graphics folders.
    VGraphManagerDialog(wxWindow* parent, const wxString& context,
                        const wxString& programFolder = wxString(),
                        const wxString& userFolder = wxString());

    VGraphTreeCtrl* GetTree() const { return tree; }

private:
    void LayOut();
    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);

    VGraphTreeCtrl* tree = nullptr;

    wxDECLARE_EVENT_TABLE();
};
