/*
 * Joins a template tree and a parameter grid in a splitter and returns the operator's choice
 * through the modal result. Selecting a template in the tree raises an event that reaches the
 * dialog, which hands that same builder object to the grid; parameter edits therefore land in the
 * object that GetCheckedTemplates later returns.
 */
#include "uilib/reports/report_select_dialog.h"

#include "uilib/common/functions.h"
#include "uilib/reports/report_parameters_grid.h"
#include "uilib/reports/report_template_tree.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "reports/xml_report_builder.h"

#include <wx/button.h>
#include <wx/splitter.h>

wxBEGIN_EVENT_TABLE(VReportSelectDialog, wxDialog)
    EVT_BUTTON(wxID_OK, VReportSelectDialog::OnRun)
    EVT_BUTTON(wxID_CANCEL, VReportSelectDialog::OnClose)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VReportSelectDialog::OnTemplateSelected)
    EVT_UPDATE_UI(wxID_OK, VReportSelectDialog::OnUpdateRun)
wxEND_EVENT_TABLE()

VReportSelectDialog::VReportSelectDialog(wxWindow* parent, const std::wstring& title,
                                         const std::wstring& programTemplateFolder,
                                         const std::wstring& dataTemplateFolder,
                                         std::shared_ptr<VIBDatabase> connection,
                                         const std::wstring& filter, int mode)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, GetScaledWindowSize(1),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    SetMinSize(wxSize(640, 480));
    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_3D | wxSP_BORDER, "splitter");
    splitter->SetMinimumPaneSize(250);
    tree = new VReportTemplateTree(splitter, wxID_ANY);
    grid = new VReportParametersGrid(splitter, wxID_ANY);
    tree->LoadTemplates(programTemplateFolder, dataTemplateFolder, filter, mode);
    database = std::move(connection);

    buttonBox = new wxBoxSizer(wxHORIZONTAL);
    runButton = new wxButton(this, wxID_OK, L"Выполнить");
    // Closed until OnUpdateRun first finds a ticked template.
    runButton->Disable();
    closeButton = new wxButton(this, wxID_CANCEL, L"Закрыть");
    buttonBox->Add(runButton, 0, wxALL, 5);
    buttonBox->Add(closeButton, 0, wxALL, 5);

    splitter->SplitVertically(tree, grid);
    // Extra width is shared equally: widening the dialog by 100 pixels moves the sash by 50.
    splitter->SetSashGravity(0.5);

    mainBox = new wxBoxSizer(wxVERTICAL);
    mainBox->Add(splitter, 1, wxEXPAND | wxALL, 5);
    mainBox->Add(buttonBox, 0, wxALIGN_RIGHT);
    SetSizer(mainBox);
    Centre(wxBOTH);
}

std::vector<std::shared_ptr<VXMLReportBuilder>> VReportSelectDialog::GetCheckedTemplates() const
{
    return tree->GetCheckedTemplates();
}

void VReportSelectDialog::OnRun(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

// Only the result code differs from OnRun. Parameter edits already made stay in the builders;
// nothing is rolled back here.
void VReportSelectDialog::OnClose(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

// Errors end here as messages, since an exception must not travel out through the event loop.
// Without a selected template the grid keeps what it shows.
void VReportSelectDialog::OnTemplateSelected(wxTreeEvent&)
{
    const std::shared_ptr<VXMLReportBuilder> report = tree->GetSelectedTemplate();
    if (!report)
        return;
    // A template whose value query fails still shows the rows read so far;
    // the operator sees why the rest is missing and the dialog stays open.
    try
    {
        grid->SetTemplate(report, database);
    }
    catch (const VException& e)
    {
        ShowException(e, this);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

// The toolkit repeats this query while idle, so the tree need not report each tick to the dialog.
void VReportSelectDialog::OnUpdateRun(wxUpdateUIEvent& event)
{
    event.Enable(tree->HasCheckedTemplates());
}
