// Edits the comment of a measurement file and writes it back into the file.
#pragma once

#include "calclib/dataset/data_set.h"

#include <wx/dialog.h>

class wxTextCtrl;

class VCommentDialog : public wxDialog
{
public:
    // Opens the file (read-only until the comment is saved) and shows its
    // comment; errors of opening reach the caller.
    VCommentDialog(wxWindow* parent, const VFileName& file);

    wxTextCtrl* GetText() const { return text; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxTextCtrl* text = nullptr;
    VDataSet dataSet;
};
