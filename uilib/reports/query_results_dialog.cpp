#include "uilib/reports/query_results_dialog.h"

#include "uilib/common/functions.h"

#include "dblib/ib_data_handler.h"
#include "reports/xml_report_builder.h"

#include <wx/button.h>

#include <locale>

wxBEGIN_EVENT_TABLE(VQueryResultsDialog, wxDialog)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, VQueryResultsDialog::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, VQueryResultsDialog::OnSelectionChanged)
    EVT_BUTTON(wxID_OK, VQueryResultsDialog::OnOk)
    EVT_BUTTON(wxID_CANCEL, VQueryResultsDialog::OnCancel)
wxEND_EVENT_TABLE()

VQueryResultsDialog::VQueryResultsDialog(wxWindow* parent, const std::wstring& title,
                                         const VIBDataHandlerParameter& result,
                                         const std::wstring& captions)
{
    // Parsed before the window exists, so that a malformed list leaves
    // nothing behind.
    const VSubstList captionMap = ParseSubstList(captions);

    Create(parent, wxID_ANY, title, wxDefaultPosition, GetScaledWindowSize(0),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    buttonBox = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, L"Ok");
    cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    buttonBox->Add(okButton, 0, wxALL, 5);
    buttonBox->Add(cancelButton, 0, wxALL, 5);

    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    const size_t rows = result.GetRowCount();
    countLabel = new wxStaticText(this, wxID_ANY, wxString::Format(L"Выбрано %zu из %zu", rows, rows));

    if (rows > 0)
    {
        // Every selected row would otherwise redo the label while the list
        // fills; it already reads every row as selected.
        filling = true;
        list->Freeze();
        bool first = true;
        for (size_t c = 0; c < result.GetColumnCount(); ++c)
        {
            const auto caption = captionMap.find(GetFieldName(result.GetField(0, c)));
            if (caption == captionMap.end())
                continue;
            const long column = list->AppendColumn(caption->second, wxLIST_FORMAT_LEFT,
                                                   wxLIST_AUTOSIZE_USEHEADER);
            for (size_t r = 0; r < rows; ++r)
            {
                const wxString text = GetFieldWString(result.GetField(r, c), std::locale::classic());
                if (first)
                {
                    const long row = list->InsertItem(static_cast<long>(r), text);
                    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                }
                else
                    list->SetItem(static_cast<long>(r), column, text);
            }
            first = false;
        }
        list->Thaw();
        filling = false;
    }

    mainBox = new wxBoxSizer(wxVERTICAL);
    mainBox->Add(list, 1, wxEXPAND | wxALL, 5);
    mainBox->Add(countLabel, 0, wxEXPAND | wxALL, 5);
    mainBox->Add(buttonBox, 0, wxALIGN_RIGHT);
    SetSizer(mainBox);
    Centre(wxBOTH);
    SetMinSize(GetSize());
}

std::vector<bool> VQueryResultsDialog::GetSelection() const
{
    std::vector<bool> selection;
    const int count = list->GetItemCount();
    selection.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        selection.push_back(list->GetItemState(i, wxLIST_STATE_SELECTED) != 0);
    return selection;
}

void VQueryResultsDialog::UpdateCountLabel()
{
    countLabel->SetLabel(wxString::Format(L"Выбрано %d из %d", list->GetSelectedItemCount(),
                                          list->GetItemCount()));
}

void VQueryResultsDialog::OnSelectionChanged(wxListEvent&)
{
    if (filling)
        return;
    UpdateCountLabel();
}

void VQueryResultsDialog::OnOk(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void VQueryResultsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
