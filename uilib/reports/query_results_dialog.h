// VQueryResultsDialog: the rows of a query in a multi-selection list, all
// selected at first, for the operator to keep some; GetSelection says which.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

class VIBDataHandlerParameter;

class VQueryResultsDialog : public wxDialog
{
public:
    // captions: "ALIAS=Caption;ALIAS=Caption"; only the columns named there
    // are shown, in the order of the result. A malformed list raises the
    // parse error before anything is shown.
    VQueryResultsDialog(wxWindow* parent, const std::wstring& title,
                        const VIBDataHandlerParameter& result, const std::wstring& captions);

    // One flag per list row (row i is result row i): selected or not.
    std::vector<bool> GetSelection() const;

private:
    void OnSelectionChanged(wxListEvent& event);
    void OnFocusChanged(wxListEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void UpdateCountLabel();

    wxBoxSizer* mainBox = nullptr;
    wxBoxSizer* buttonBox = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    // A virtual list over the texts of the shown columns.
    wxListCtrl* list = nullptr;
    wxStaticText* countLabel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
