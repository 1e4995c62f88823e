#include "uilib/reports/query_results_dialog.h"

#include "uilib/common/functions.h"

#include "dblib/ib_data_handler.h"
#include "reports/xml_report_builder.h"

#include <wx/button.h>

#include <locale>
#include <vector>

wxBEGIN_EVENT_TABLE(VQueryResultsDialog, wxDialog)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, VQueryResultsDialog::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, VQueryResultsDialog::OnSelectionChanged)
    EVT_LIST_ITEM_FOCUSED(wxID_ANY, VQueryResultsDialog::OnFocusChanged)
    EVT_BUTTON(wxID_OK, VQueryResultsDialog::OnOk)
    EVT_BUTTON(wxID_CANCEL, VQueryResultsDialog::OnCancel)
wxEND_EVENT_TABLE()

namespace
{
// The rows as a virtual list: the control asks for the texts of the lines
// it draws instead of keeping (and measuring) a line object per cell, which
// made a list of ten thousand rows slow to fill.
class VQueryResultsList : public wxListCtrl
{
public:
    explicit VQueryResultsList(wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL)
    {
    }

    // The texts of each shown column, row by row.
    std::vector<std::vector<wxString>> columns;

private:
    wxString OnGetItemText(long item, long column) const override
    {
        if (column < 0 || static_cast<size_t>(column) >= columns.size())
            return wxString();
        const std::vector<wxString>& texts = columns[static_cast<size_t>(column)];
        return item >= 0 && static_cast<size_t>(item) < texts.size()
                   ? texts[static_cast<size_t>(item)]
                   : wxString();
    }
};
} // namespace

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

    auto* rowList = new VQueryResultsList(this);
    list = rowList;
    const size_t rows = result.GetRowCount();
    countLabel = new wxStaticText(this, wxID_ANY, wxString::Format(L"Выбрано %zu из %zu", rows, rows));

    if (rows > 0)
    {
        for (size_t c = 0; c < result.GetColumnCount(); ++c)
        {
            const auto caption = captionMap.find(GetFieldName(result.GetField(0, c)));
            if (caption == captionMap.end())
                continue;
            list->AppendColumn(caption->second, wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
            std::vector<wxString>& texts = rowList->columns.emplace_back();
            texts.reserve(rows);
            for (size_t r = 0; r < rows; ++r)
                texts.emplace_back(GetFieldWString(result.GetField(r, c), std::locale::classic()));
        }
        // The rows exist only with a shown column; every one starts selected
        // (the label already says so).
        if (!rowList->columns.empty())
        {
            list->SetItemCount(static_cast<long>(rows));
            list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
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
    UpdateCountLabel();
}

void VQueryResultsDialog::OnFocusChanged(wxListEvent&)
{
    // A virtual list extends a range selection (Shift with a click or an
    // arrow key) without a selection event, just after it moves the focus:
    // the label is redone once that is over.
    CallAfter(&VQueryResultsDialog::UpdateCountLabel);
}

void VQueryResultsDialog::OnOk(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void VQueryResultsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
