// VReportParametersGrid: the parameters of one report template, one row per
// parameter (its description as the row label, its value in the cell); an
// edited value goes straight into the template. A parameter with allowed
// values gets a drop-down that takes only those.
#pragma once

#include <wx/grid.h>

#include <memory>

class VIBDatabase;
class VXMLReportBuilder;

class VReportParametersGrid : public wxGrid
{
public:
    VReportParametersGrid(wxWindow* parent, wxWindowID id);

    // Shows the template's parameters; the database runs the templates'
    // value queries. An empty template raises "Null pointer"; an error of
    // the template's accessors passes with the rows filled so far.
    void SetTemplate(std::shared_ptr<VXMLReportBuilder> report, std::shared_ptr<VIBDatabase> database);

private:
    void OnCellChanged(wxGridEvent& event);

    std::shared_ptr<VXMLReportBuilder> report;
    std::shared_ptr<VIBDatabase> database;

    wxDECLARE_EVENT_TABLE();
};
