// The parameter grid's allowed values from a query on the local test server.
#include "uilib/reports/report_parameters_grid.h"

#include "baselib/tests/temp_folder.h"
#include "dblib/tests/db_fixture.h"
#include "reports/xml_report_builder.h"
#include "uilib/tests/gui_kit.h"
#include "uilib/tests/reports/report_template_files.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>

// Follows the allowed values from the template's query, through the server, to the drop-down list
// of the cell. A parameter whose query fails must not cost the others their rows.
TEST(ReportParametersGridDb, ValueQueryOnTheServer)
{
    const dbtest::ServerInfo& server = dbtest::TestServer();
    dbtest::UseServerSettings();
    dbtest::TempDir dir;
    const std::string path = dir.File("grid.fdb");
    dbtest::CreateDatabase(path, server.host, server.password);
    auto db = std::make_shared<VIBDatabase>();
    db->Attach(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(),
               VIBDatabase::SV_3, true);
    {
        VIBTransaction t;
        db->StartTransaction(t);
        db->ExecuteCommand(t, "create table dirs (name varchar(20), pos integer)");
        // Firebird lets statements use a new table only after the transaction that created it has
        // been committed, so the inserts run in a second one.
        db->CommitTransaction(t);
        db->StartTransaction(t);
        // The rows go in against the order of pos, so the list can come out right only if the
        // query's own sorting is kept.
        db->ExecuteCommand(t, "insert into dirs values ('Москва', 2)");
        db->ExecuteCommand(t, "insert into dirs values ('Тверь', 1)");
        db->CommitTransaction(t);
    }

    TempFolder folder;
    using uireporttest::Parameter;
    // Three kinds of parameter: one with a working query, one with a query on a table that does
    // not exist, and one with no query that comes after the failing one.
    uireporttest::WriteTemplate(
        folder.path / "q.xml", "name=\"Q\"",
        Parameter("name=\"dir\" description=\"Направление\" value=\"Тверь\" "
                  "avail_query=\"select name from dirs order by pos\"") +
            Parameter("name=\"bad\" description=\"Плохой\" value=\"1\" "
                      "avail_query=\"select nothing from nowhere\"") +
            Parameter("name=\"late\" value=\"2\""));
    auto report = std::make_shared<VXMLReportBuilder>(true);
    report->LoadTemplate(folder.Wide("q.xml"));

    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid db", wxDefaultPosition, wxSize(500, 300));
    auto* grid = new VReportParametersGrid(frame, wxID_ANY);
    frame->Show();
    // The failing query's error passes; the first row is filled.
    EXPECT_THROW(grid->SetTemplate(report, db), std::exception);
    // All three rows are there despite the exception, including the one after the failure.
    ASSERT_EQ(grid->GetNumberRows(), 3);
    EXPECT_EQ(grid->GetCellValue(0, 0), wxString(L"Тверь"));
    EXPECT_EQ(grid->GetRowLabelValue(1), wxString(L"Плохой"));

    grid->SetGridCursor(0, 0);
    // The cell is opened for editing first, so that the editor has its control and the control is
    // filled with the values.
    grid->EnableCellEditControl();
    wxGridCellEditor* editor = grid->GetCellEditor(0, 0);
    auto* combo = dynamic_cast<wxComboBox*>(editor->GetControl());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetString(0), wxString(L"Тверь"));
    EXPECT_EQ(combo->GetString(1), wxString(L"Москва"));
    // GetCellEditor hands out a counted reference, which the caller must release.
    editor->DecRef();
    grid->DisableCellEditControl();
    // A top-level window is not deleted at once by Destroy but when events are next handled, so
    // the pump lets that happen inside this test.
    frame->Destroy();
    uitest::Pump();
}
