/*
 * Drives the parameter grid and the report selection dialog through real windows, using templates
 * written to temporary folders. The helpers load a template and edit a cell as an operator would:
 * open the editor, work on its control, close it, after which the value is looked for in the
 * report object. The first test takes the grid alone through choices, edits and rejected
 * templates. The second follows one edited value from the tree and grid through a modal run into
 * the list of ticked templates, which is checked after the dialog is gone.
 */
#include "uilib/reports/report_parameters_grid.h"
#include "uilib/reports/report_select_dialog.h"
#include "uilib/reports/report_template_tree.h"

#include "baselib/tests/temp_folder.h"
#include "reports/xml_report_builder.h"
#include "uilib/tests/gui_kit.h"
#include "uilib/tests/reports/report_template_files.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace
{
// Each call overwrites the same grid.xml, so after a second call in one folder the first builder
// can no longer be reloaded with its own text.
std::shared_ptr<VXMLReportBuilder> ReportGridTemplate(const TempFolder& folder, const std::string& parameters)
{
    uireporttest::WriteTemplate(folder.path / "grid.xml", "name=\"Grid\"", parameters);
    auto report = std::make_shared<VXMLReportBuilder>(false);
    report->LoadTemplate(folder.Wide("grid.xml"));
    return report;
}

// Opens the cell's editor, lets the action work on its control and closes
// it, keeping the value as the operator's Enter would.
void ReportGridEdit(wxGrid* grid, int row, const std::function<void(wxControl*)>& action)
{
    // The edit control opens on the cell under the grid cursor, so the cursor has to move first.
    grid->SetGridCursor(row, 0);
    grid->EnableCellEditControl();
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(row, 0);
    action(editor->GetControl());
    // GetCellEditor hands out a counted reference, which has to be given back here or the editor
    // would leak.
    editor->DecRef();
    // Closing the editor stores the value in the cell and sends the change event at once, so
    // callers can check the report right after this helper.
    grid->DisableCellEditControl();
}

void ReportGridTypeText(wxControl* control, const wxString& text)
{
    auto* field = dynamic_cast<wxTextCtrl*>(control);
    ASSERT_NE(field, nullptr);
    field->SetValue(text);
}
} // namespace

TEST(ReportParametersGrid, RowsChoicesAndEdits)
{
    TempFolder folder;
    using uireporttest::Parameter;
    // The list has stray blanks around "b", and the editor check below expects them trimmed.
    // "bare" has no description, so its row label falls back to the name.
    auto report = ReportGridTemplate(
        folder, Parameter("name=\"kind\" description=\"Вид\" value=\"b\" avail_list=\"a; b ;c\"") +
                    Parameter("name=\"text\" description=\"Текст\" value=\"x\"") +
                    Parameter("name=\"bare\" value=\"1\""));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(500, 300));
    auto* grid = new VReportParametersGrid(frame, wxID_ANY);
    frame->Show();
    grid->SetTemplate(report, nullptr);
    ASSERT_EQ(grid->GetNumberRows(), 3);
    EXPECT_EQ(grid->GetNumberCols(), 1);
    EXPECT_EQ(grid->GetColLabelSize(), 0);
    EXPECT_EQ(grid->GetRowLabelValue(0), wxString(L"Вид"));
    EXPECT_EQ(grid->GetRowLabelValue(2), wxString(L"bare"));
    EXPECT_EQ(grid->GetCellValue(0, 0), wxString("b"));
    EXPECT_EQ(grid->GetCellValue(1, 0), wxString("x"));

    // The choice editor holds exactly the list and takes nothing else.
    ReportGridEdit(grid, 0, [](wxControl* control) {
        auto* combo = dynamic_cast<wxComboBox*>(control);
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
        ASSERT_EQ(combo->GetCount(), 3u);
        EXPECT_EQ(combo->GetString(0), wxString("a"));
        EXPECT_EQ(combo->GetString(1), wxString("b"));
        EXPECT_EQ(combo->GetString(2), wxString("c"));
        // Setting the selection from code sends no event; "c" reaches the report only when the
        // helper closes the editor.
        combo->SetSelection(2);
    });
    EXPECT_EQ(report->GetParameterValue(0), L"c");
    EXPECT_TRUE(report->IsModified());

    // An edit to the value the cell had leaves the template unmodified.
    report->LoadTemplate(folder.Wide("grid.xml"));
    // The reload drops the "c" chosen above along with the modified flag, and the grid is refilled
    // to match.
    grid->SetTemplate(report, nullptr);
    // A hand-built change event for row 1, whose cell still shows "x", runs the grid's handler
    // without any typing.
    wxGridEvent same(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 1, 0);
    grid->GetEventHandler()->ProcessEvent(same);
    EXPECT_FALSE(report->IsModified());
    ReportGridEdit(grid, 1, [](wxControl* control) { ReportGridTypeText(control, L"новое"); });
    EXPECT_EQ(report->GetParameterValue(1), L"новое");
    EXPECT_TRUE(report->IsModified());

    // No template: the raising line of this control, nothing changed.
    try
    {
        grid->SetTemplate(nullptr, nullptr);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        const std::string text = e.what();
        // A source line number follows this prefix. Only its being above zero is checked, so
        // moving code in the grid's source does not break the test.
        const std::string prefix = "Null pointer report_parameters_grid.cpp:";
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        // The check above does not stop the test, so min keeps the pointer inside the string when
        // the message is shorter than the prefix.
        EXPECT_GT(std::atoi(text.c_str() + std::min(text.size(), prefix.size())), 0) << text;
    }
    EXPECT_EQ(grid->GetNumberRows(), 3);

    // A parameter without a value: its error passes, the rows before it are
    // filled.
    auto broken = ReportGridTemplate(folder, Parameter("name=\"a\" description=\"A\" value=\"1\"") +
                                                 Parameter("name=\"b\" description=\"B\"") +
                                                 Parameter("name=\"c\" value=\"3\""));
    try
    {
        grid->SetTemplate(broken, nullptr);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Неправильно составлен шаблон. Не указано значение параметра", 0), 0u)
            << e.what();
    }
    // The previous template also had three rows, so the count proves little. The refill shows in
    // "1" replacing "b" in row 0, and in label "B", which is set before the missing value raises
    // the error.
    ASSERT_EQ(grid->GetNumberRows(), 3);
    EXPECT_EQ(grid->GetCellValue(0, 0), wxString("1"));
    EXPECT_EQ(grid->GetRowLabelValue(1), wxString("B"));
    // Destroy only queues a frame for deletion; the event loop has to run for it to go.
    frame->Destroy();
    uitest::Pump();
}

TEST(ReportSelectDialog, TicksParametersAndResult)
{
    TempFolder program, data;
    using uireporttest::Parameter;
    // The dialog is opened with the filter "rt": this template matches directly, "RT;main" matches
    // by its first part in another case, and "station" does not, which leaves two children in the
    // group.
    uireporttest::WriteTemplate(program.path / "one.xml", "name=\"One\" group=\"G\" filter=\"rt\"",
                              Parameter("name=\"p\" description=\"P\" value=\"v1\""));
    uireporttest::WriteTemplate(data.path / "two.xml", "name=\"Two\" group=\"G\" filter=\"RT;main\"",
                              Parameter("name=\"q\" description=\"Q\" value=\"w1\"") +
                                  Parameter("name=\"r\" description=\"R\" value=\"w2\""));
    uireporttest::WriteTemplate(data.path / "other.xml", "name=\"Other\" group=\"G\" filter=\"station\"");

    // Declared outside the block so that the shared pointers keep the reports alive after the
    // dialog is destroyed.
    std::vector<std::shared_ptr<VXMLReportBuilder>> checked;
    {
        VReportSelectDialog dialog(nullptr, L"Проверка априорных данных", program.Wide(), data.Wide(),
                                   nullptr, L"rt", 1);
        dialog.Show();
        VReportTemplateTree* tree = dialog.GetTree();
        VReportParametersGrid* grid = dialog.GetGrid();
        auto* run = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->GetLabel(), wxString(L"Выполнить"));
        EXPECT_NE(dialog.FindWindow("splitter"), nullptr);

        const wxTreeItemId group = tree->GetLastChild(tree->GetRootItem());
        ASSERT_EQ(tree->GetChildrenCount(group), 2u);
        tree->Expand(group);
        wxTreeItemIdValue cookie;
        const wxTreeItemId one = tree->GetFirstChild(group, cookie);
        const wxTreeItemId two = tree->GetNextChild(group, cookie);
        uitest::Pump();
        // Runs the update handlers now instead of at idle time, so the button's state is current
        // for the check.
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(run->IsEnabled());

        tree->SelectItem(one);
        ASSERT_EQ(grid->GetNumberRows(), 1);
        EXPECT_EQ(grid->GetCellValue(0, 0), wxString("v1"));
        ReportGridEdit(grid, 0, [](wxControl* control) { ReportGridTypeText(control, "v2"); });
        tree->SelectItem(two);
        ASSERT_EQ(grid->GetNumberRows(), 2);
        EXPECT_EQ(grid->GetRowLabelValue(1), wxString("R"));
        // Coming back refills the grid from the first report, so "v2" shows that the edit was kept
        // there and not just in the cell.
        tree->SelectItem(one);
        ASSERT_EQ(grid->GetNumberRows(), 1);
        EXPECT_EQ(grid->GetCellValue(0, 0), wxString("v2"));

        // Ticking a template opens "Выполнить".
        auto* data1 = static_cast<VTreeItemReport*>(tree->GetItemData(one));
        data1->checked = true;
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(run->IsEnabled());

        uitest::VDialogScript script;
        script.Act([](wxDialog* d) {
            // CallAfter queues the click for the event loop instead of pressing the button inside
            // this callback.
            d->CallAfter([d] { uitest::Click(d, wxID_OK); });
            return wxID_NONE;
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        checked = dialog.GetCheckedTemplates();
    }
    uitest::Pump();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]->GetName(), L"One");
    EXPECT_EQ(checked[0]->GetParameterValue(0), L"v2");
    EXPECT_TRUE(checked[0]->GetProtect());
}
