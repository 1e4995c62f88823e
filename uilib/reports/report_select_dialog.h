// VReportSelectDialog: the report templates of two folders with a check box
// each and, beside them, the parameters of the template under the cursor.
// "Выполнить" is open once a template is ticked; the caller then builds one
// report per ticked template with the parameters edited here.
#pragma once

#include <wx/dialog.h>
#include <wx/sizer.h>

#include <memory>
#include <string>
#include <vector>

class VIBDatabase;
class VReportParametersGrid;
class VReportTemplateTree;
class VXMLReportBuilder;
class wxButton;
class wxSplitterWindow;
class wxTreeEvent;

class VReportSelectDialog : public wxDialog
{
public:
    // The filter keeps the templates whose filter text holds it (without
    // regard to case); the mode goes to every template.
    VReportSelectDialog(wxWindow* parent, const std::wstring& title,
                        const std::wstring& programTemplateFolder,
                        const std::wstring& dataTemplateFolder,
                        std::shared_ptr<VIBDatabase> database, const std::wstring& filter,
                        int mode);

    // The ticked templates in tree order; they outlive the dialog.
    std::vector<std::shared_ptr<VXMLReportBuilder>> GetCheckedTemplates() const;

    VReportTemplateTree* GetTree() const { return tree; }
    VReportParametersGrid* GetGrid() const { return grid; }

private:
    void OnRun(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnTemplateSelected(wxTreeEvent& event);
    void OnUpdateRun(wxUpdateUIEvent& event);

    wxBoxSizer* mainBox = nullptr;
    wxBoxSizer* buttonBox = nullptr;
    wxSplitterWindow* splitter = nullptr;
    VReportTemplateTree* tree = nullptr;
    VReportParametersGrid* grid = nullptr;
    std::shared_ptr<VIBDatabase> database;
    wxButton* runButton = nullptr;
    wxButton* closeButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};
