/*
 * Shows a tree of graph descriptions beside a column of buttons and passes clicks such as New or
 * Delete on to the tree, whose methods do the actual work. The constructor creates the tree, then
 * lays out the window, then applies the theme. Whether a button can be used depends on the tree's
 * current selection, asked for again at each update event, so the handlers keep no state of their
 * own. OK and Cancel end the modal dialog with their own id as the result.
 */
#include "uilib/graphs/graph_manager_dialog.h"

#include "uilib/common/functions.h"
#include "uilib/common/theme.h"
#include "uilib/graphs/graph_tree.h"

#include <wx/button.h>
#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(VGraphManagerDialog, wxDialog)
    EVT_BUTTON(VGraphManagerDialog::ID_NEW, VGraphManagerDialog::OnNew)
    EVT_BUTTON(VGraphManagerDialog::ID_IMPORT, VGraphManagerDialog::OnImport)
    EVT_BUTTON(VGraphManagerDialog::ID_EXPORT, VGraphManagerDialog::OnExport)
    EVT_BUTTON(VGraphManagerDialog::ID_EDIT, VGraphManagerDialog::OnEdit)
    EVT_BUTTON(VGraphManagerDialog::ID_DELETE, VGraphManagerDialog::OnDelete)
    EVT_BUTTON(wxID_OK, VGraphManagerDialog::OnOk)
    EVT_BUTTON(wxID_CANCEL, VGraphManagerDialog::OnCancel)
    EVT_UPDATE_UI(wxID_ANY, VGraphManagerDialog::OnUpdateUI)
wxEND_EVENT_TABLE()

VGraphManagerDialog::VGraphManagerDialog(wxWindow* parent, const wxString& context,
                                         const wxString& programFolder,
                                         const wxString& userFolder)
    : wxDialog(parent, wxID_ANY, L"Графики", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    // The tree must exist before LayOut, which puts it in the sizer; as a child window it is
    // destroyed with the dialog.
    tree = new VGraphTreeCtrl(this, wxID_ANY, context, programFolder, userFolder);
    LayOut();
    ApplyWindowTheme(this);
}

void VGraphManagerDialog::LayOut()
{
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const std::pair<int, const wchar_t*> labels[] = {
        {ID_NEW, L"Создать"},   {ID_IMPORT, L"Импорт"}, {ID_EXPORT, L"Экспорт"},
        {ID_SHOW, L"Просмотр"}, {ID_EDIT, L"Изменить"}, {ID_DELETE, L"Удалить"},
    };
    for (const auto& [id, label] : labels)
        buttons->Add(new wxButton(this, id, label), 0, wxEXPAND | wxALL, 4);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxEXPAND | wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxEXPAND | wxALL, 4);

    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(tree, 1, wxEXPAND | wxALL, 4);
    main->Add(buttons, 0, wxEXPAND | wxALL, 4);
    SetSizer(main);
    const wxSize scaled = GetScaledWindowSize(0);
    // Three quarters of the scaled width at full scaled height: 1200 by 800 becomes 900 by 800.
    SetSize(wxSize(scaled.GetWidth() * 3 / 4, scaled.GetHeight()));
    Centre(wxBOTH);
}

void VGraphManagerDialog::OnNew(wxCommandEvent&)
{
    tree->NewGraph();
}

void VGraphManagerDialog::OnEdit(wxCommandEvent&)
{
    tree->EditGraph();
}

void VGraphManagerDialog::OnImport(wxCommandEvent&)
{
    tree->ImportGraph();
}

void VGraphManagerDialog::OnExport(wxCommandEvent&)
{
    tree->ExportGraph();
}

void VGraphManagerDialog::OnDelete(wxCommandEvent&)
{
    tree->DeleteGraph();
}

void VGraphManagerDialog::OnOk(wxCommandEvent&)
{
    EndDialog(wxID_OK);
}

void VGraphManagerDialog::OnCancel(wxCommandEvent&)
{
    EndDialog(wxID_CANCEL);
}

void VGraphManagerDialog::OnUpdateUI(wxUpdateUIEvent& event)
{
    switch (event.GetId())
    {
    case ID_EXPORT:
    case ID_SHOW:
    case ID_EDIT:
    case ID_DELETE:
    case wxID_OK:
        // These commands need a selected graph. New and Import fall to the default branch and so
        // stay usable with nothing selected.
        event.Enable(tree->IsGraphSelected());
        break;
    default:
        event.Skip();
        break;
    }
}
