/*
 * Fills a one-column grid from a report template and sends each cell edit back to it. The row
 * number is the parameter index throughout, in SetTemplate as in OnCellChanged, so the rows must
 * not be reordered or removed singly. The template and the database are held by shared pointers.
 */
#include "uilib/reports/report_parameters_grid.h"

#include "baselib/exception.h"
#include "reports/xml_report_builder.h"

wxBEGIN_EVENT_TABLE(VReportParametersGrid, wxGrid)
    EVT_GRID_CELL_CHANGED(VReportParametersGrid::OnCellChanged)
wxEND_EVENT_TABLE()

namespace
{
constexpr int REPORT_GRID_COLUMN_WIDTH = 150;
constexpr int REPORT_GRID_MARGIN = 20;
} // namespace

VReportParametersGrid::VReportParametersGrid(wxWindow* parent, wxWindowID id)
    : wxGrid(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)
{
    CreateGrid(0, 1, wxGridSelectCells);
    SetColMinimalWidth(0, REPORT_GRID_COLUMN_WIDTH);
    SetColSize(0, REPORT_GRID_COLUMN_WIDTH);
    SetColLabelSize(0);
    SetMargins(REPORT_GRID_MARGIN, REPORT_GRID_MARGIN);
}

void VReportParametersGrid::SetTemplate(std::shared_ptr<VXMLReportBuilder> newReport,
                                        std::shared_ptr<VIBDatabase> newDatabase)
{
    // An open editor is closed with its text kept: it still belongs to the
    // template shown so far.
    if (IsCellEditControlShown())
        DisableCellEditControl();
    // Thrown before the members and the rows are touched, so a refused call leaves the former
    // template shown and editable.
    if (!newReport)
        ThrowNullPointer(__FILE__, __LINE__);
    report = std::move(newReport);
    database = std::move(newDatabase);

    if (GetNumberRows() > 0)
        DeleteRows(0, GetNumberRows());
    const int count = static_cast<int>(report->GetParameterCount());
    if (count > 0)
        AppendRows(count);
    for (int i = 0; i < count; ++i)
    {
        SetRowLabelValue(i, report->GetParameterDescription(i));
        const std::list<std::wstring> values = report->GetParameterValues(i, database);
        if (!values.empty())
        {
            wxArrayString choices;
            for (const std::wstring& value : values)
                choices.Add(value);
            // The cell takes ownership of the editor; false forbids typing a value outside the
            // choices.
            SetCellEditor(i, 0, new wxGridCellChoiceEditor(choices, false));
        }
        // Setting a value from code raises no cell-changed event, so filling the rows does not
        // write back to the template.
        SetCellValue(i, 0, report->GetParameterValue(i));
    }
    SetRowLabelSize(wxGRID_AUTOSIZE);
}

void VReportParametersGrid::OnCellChanged(wxGridEvent& event)
{
    if (!report)
        return;
    const int row = event.GetRow();
    report->SetParameterValue(static_cast<uint64_t>(row), GetCellValue(row, 0).ToStdWstring());
}
