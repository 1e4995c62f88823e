// The a-priori check report of the start-of-ride dialog over a real track
// database: a template of the "rt" filter with a previewed query, the rows
// picked in the query results dialog, the report written into the chosen
// folder and handed to a recording opener.
#include "rt/shell/start_ride_dialog.h"

#include "rt/tests/shell/shell_test_kit.h"
#include "rt/tests/shell/start_ride_kit.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/report_options.h"
#include "reports/xml_report_builder.h"
#include "rt/rt_config.h"
#include "uilib/common/choosers.h"
#include "uilib/reports/report_select_dialog.h"
#include "uilib/reports/report_template_tree.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

// Prefers the fixed path and falls back to a search through PATH.
std::string Python()
{
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// The rows of way 30 of the fixture, three times over, so that the operator
// has rows to pick from.
std::string CheckTemplate(const std::string& name)
{
    // The cross join repeats the way's row with n = 1, 2, 3, and the ordering by n ties list row i
    // to n = i + 1. The tests rely on that to tell from the report which rows were picked.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<report name=\"" +
           name + "\" group=\"Проверка\" filter=\"rt\" out_file=\"" + name +
           ".xml\">\n"
           "<QUERY sql=\"select s.adm_way_id, s.start_km, s.end_m, n.n from (%SQL_WAY_SECTIONS%) s "
           "cross join (select 1 as n from rdb$database union all select 2 from rdb$database "
           "union all select 3 from rdb$database) n order by n.n\" preview=\"N=Номер\" "
           "preview_title=\"Участки\"><r way=\"%adm_way_id%\" km=\"%start_km%\" m=\"%end_m%\" "
           "n=\"%n%\"/></QUERY>\n</report>\n";
}

// The first list control under the window.
wxListCtrl* FindList(wxWindow* top)
{
    // Depth first: a child is tested before its own children, and the search ends at the first
    // hit. Null means there is no list at any depth.
    for (wxWindow* child : top->GetChildren())
    {
        if (auto* list = dynamic_cast<wxListCtrl*>(child))
            return list;
        if (wxListCtrl* inner = FindList(child))
            return inner;
    }
    return nullptr;
}

// Ticks every template of the selection dialog's tree.
void TickAll(wxTreeCtrl* tree, const wxTreeItemId& parent)
{
    // Each level of the recursion has its own cookie, since wxTreeCtrl keeps the position of a
    // child walk in it.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie))
    {
        // Items without report data, such as groups, are not ticked but still searched. The flag
        // is set directly in the item's data, with no click on the tree.
        if (auto* data = dynamic_cast<VTreeItemReport*>(tree->GetItemData(item)))
            data->checked = true;
        TickAll(tree, item);
    }
}

// Selects the first way directly under the root whose text starts with the prefix. Without a match
// it records a failure and returns, so the calling test runs on with the selection unchanged.
void SelectMainWay(wxTreeCtrl* tree, const wxString& prefix)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId i = tree->GetFirstChild(tree->GetRootItem(), cookie); i.IsOk();
         i = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->GetItemText(i).StartsWith(prefix))
            return tree->SelectItem(i);
    ADD_FAILURE() << "no way " << prefix;
}

// Holds what the check needs around the dialog: a track database, process-wide options set for a
// custom open command, a template folder and an output folder. Tests add their templates with
// AddTemplate before they press the button; TearDown removes those files and restores the shared
// state that would reach later tests.
class AprinfoCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shelltest::ClearConfigFolder();
        VRtConfig& config = VSingleton<VRtConfig>::Instance();
        // Loaded after the folder has been cleared, so settings left by an earlier test do not
        // reach this one.
        config = VRtConfig::Load((shelltest::ConfigFolder() / ".lavesta").wstring());
        config.SetInitialized(true);
        VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
        detect.SetInitialized(true);
        detect.SetDefaults();

        VBuildReportOptions& options = VSingleton<VBuildReportOptions>::Instance();
        options.SetInitialized(true);
        // Defaults come first: called after the SetValue lines below, they would overwrite them.
        options.SetDefaults();
        options.SetValue(L"SAVE_MODE", L"Спрашивать при сохранении");
        options.SetValue(L"REPORT_FILE_FORMAT", L"XML");
        options.SetValue(L"OPEN_MODE", L"Произвольная команда");
        // The opener records its arguments, one a line.
        const fs::path opener = track.dir.File("opener.py");
        // The script takes the record file as its first argument and appends the remaining ones as
        // a Python list. A path split at its blanks would show as several elements, and a second
        // opening as a second line.
        std::ofstream(opener)
            << "import sys\nopen(sys.argv[1], 'a').write(repr(sys.argv[2:]) + '\\n')\n";
        // The program puts the report's path in place of %f; the interpreter, script and record
        // file before it are fixed here.
        options.SetValue(L"OPEN_COMMAND", wxString::FromUTF8(Python() + " " + opener.string() +
                                                             " " + record.string() + " %f")
                                              .ToStdWstring());

        templateFolder = VFolders::Instance().GetTemplateFolder().GetFullPath();
        // This folder belongs to the program's folders, not to the track's temporary directory, so
        // the files put there have to be removed one by one in TearDown.
        fs::create_directories(templateFolder);
        fs::create_directories(documents);
    }
    void TearDown() override
    {
        // The chooser is global and the tests' lambdas hold references to their locals and to this
        // fixture, so it must be reset before those are gone.
        SetPathChooser({});
        for (const fs::path& file : templates)
            fs::remove(file);
        VSingleton<VBuildReportOptions>::Instance().SetDefaults();
    }
    void AddTemplate(const std::string& name)
    {
        // The path is noted before the file is written, so TearDown removes even a half-written
        // template. The prefix is on the template file alone: the report's out_file stays
        // name.xml, as in a.xml.
        templates.push_back(templateFolder / ("aprinfo_check_" + name + ".xml"));
        std::ofstream(templates.back()) << CheckTemplate(name);
    }

    // Must stay the first member: record and documents take their paths from its directory while
    // the fixture is constructed.
    startride::TrackDb track;
    VRtWayList ways;
    fs::path record = fs::path(track.dir.File("opened.txt"));
    // A blank in the folder: the path must still reach the opener whole.
    fs::path documents = fs::path(track.dir.File("documents and reports"));
    fs::path templateFolder;
    std::vector<fs::path> templates;
};

// The outer action runs once the start dialog is modal. It queues answers for the dialogs the
// button will open, in the order they appear, then presses the button.
TEST_F(AprinfoCheckTest, WritesThePickedRowsAndOpensTheReport)
{
    AddTemplate("a");
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    uitest::VDialogScript script;
    std::vector<std::wstring> pathRequests;
    script.Act(
        [&](wxDialog*)
        {
            SelectMainWay(dialog.mainWayTree, L"11000-1");
            // Each request is kept, so the test can tell that one report asks for a folder once.
            SetPathChooser(
                [&](const VPathRequest& r)
                {
                    pathRequests.push_back(r.message);
                    return documents.wstring();
                });
            // Queued before the click, because the click does not return until the dialogs it
            // opens have been answered.
            script.Act(
                [](wxDialog* select)
                {
                    auto* selectDialog = static_cast<VReportSelectDialog*>(select);
                    TickAll(selectDialog->GetTree(), selectDialog->GetTree()->GetRootItem());
                    return wxID_OK;
                });
            script.Act(
                [](wxDialog* results)
                {
                    // The second of the three rows is dropped.
                    wxListCtrl* list = FindList(results);
                    EXPECT_NE(list, nullptr);
                    if (list)
                    {
                        EXPECT_EQ(list->GetItemCount(), 3);
                        // The rows come up selected, so clearing the state of index 1 leaves n = 1
                        // and n = 3.
                        list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
                    }
                    return wxID_OK;
                });
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_CHECK_APRINFO));
            // The opener creates the file before it writes its line.
            EXPECT_TRUE(uitest::PumpUntil(
                [&]
                {
                    const std::string line = shelltest::ReadBytes(record);
                    return !line.empty() && line.back() == '\n';
                }));
            // Closes the start dialog itself and lets ShowModal return.
            return wxID_CANCEL;
        });
    dialog.ShowModal();

    // Guards the indexes below. Entry 0 is the start dialog, 1 the template selection, 2 the
    // preview of the query.
    ASSERT_GE(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[1].caption, L"Проверка априорных данных");
    EXPECT_EQ(script.shown[2].caption, L"Участки");
    EXPECT_EQ(pathRequests.size(), 1u);
    const fs::path report = documents / "a.xml";
    // One list with one element: the opener ran once and got the path, blanks included, as a
    // single argument.
    EXPECT_EQ(shelltest::ReadBytes(record), "['" + report.string() + "']\n");

    // The written report as python3 reads it: rows 1 and 3 of way 30.
    const std::string command =
        Python() +
        " -c 'import sys, xml.etree.ElementTree as t; print(\";\".join("
        "r.get(\"way\") + \",\" + r.get(\"km\") + \",\" + r.get(\"m\") + \",\" "
        "+ r.get(\"n\") for r in t.parse(sys.argv[1]).iter(\"r\")))' '" +
        report.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    // Reads until the end of the output or 255 bytes, and has to come before pclose, which closes
    // the pipe and gives the exit status.
    const size_t n = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
    // Rows are joined by semicolons, values by commas as way, km, m, n: way 30, start km 5, end
    // metre 250, and n without the 2.
    EXPECT_EQ(std::string(buffer, n), "30,5,250,1;30,5,250,3\n");
}

// Presses the button three times in one showing of the dialog, and each time counts the windows
// shown to see how far the check got.
TEST_F(AprinfoCheckTest, CancelsStopTheCheckAndWriteNothing)
{
    AddTemplate("a");
    AddTemplate("b");
    AddTemplate("c");
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    uitest::VDialogScript script;
    const VLogCapture log(VLogCapture::EveryLevel{});
    auto tickAll = [](wxDialog* select)
    {
        auto* selectDialog = static_cast<VReportSelectDialog*>(select);
        TickAll(selectDialog->GetTree(), selectDialog->GetTree()->GetRootItem());
        return wxID_OK;
    };
    size_t shownBefore = 0;
    script.Act(
        [&](wxDialog*)
        {
            SelectMainWay(dialog.mainWayTree, L"11000-1");

            // A cancelled folder choice: no report runs.
            SetPathChooser([](const VPathRequest&) { return std::wstring(); });
            script.Act(tickAll);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_CHECK_APRINFO));
            // The start dialog and the selection dialog; no preview followed.
            EXPECT_EQ(script.shown.size(), 2u);

            // The first preview of three reports cancelled: the others never run.
            SetPathChooser([&](const VPathRequest&) { return documents.wstring(); });
            script.Act(tickAll);
            // One answer for three ticked templates: a preview of the second would push the count
            // below past 4.
            script.Answer(wxID_CANCEL);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_CHECK_APRINFO));
            // Two more than before, the selection dialog and one preview.
            EXPECT_EQ(script.shown.size(), 4u);

            // A station way: the check has nothing to run and says nothing.
            dialog.GetStartRideData()->waySelectionMode = 2;
            script.Act(tickAll);
            shownBefore = script.shown.size();
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_CHECK_APRINFO));
            // The selection dialog alone is added: neither a preview nor a message box.
            EXPECT_EQ(script.shown.size(), shownBefore + 1);
            return wxID_CANCEL;
        });
    dialog.ShowModal();
    EXPECT_TRUE(fs::is_empty(documents));
    EXPECT_FALSE(fs::exists(record));
    const std::vector<std::wstring> info = log.At(3);
    // Counted over all three presses, so the interruption may be logged for just one of them.
    EXPECT_EQ(std::count(info.begin(), info.end(), L"Построение ведомости прервано пользователем"),
              1);
}

TEST_F(AprinfoCheckTest, RefusesWithoutDatabaseOrWay)
{
    VRtWayList none;
    VRtStartRideDialog offline(nullptr, nullptr, &none, false);
    uitest::VDialogScript script;
    try
    {
        // The dialog is not shown modally here; the click handler runs directly and its exception
        // reaches this try block.
        uitest::Click(&offline, VRtStartRideDialog::ID_CHECK_APRINFO);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Отсутствует соединение с базой данных"),
                  std::string::npos);
    }
    // The missing connection is found before the template selection opens.
    EXPECT_TRUE(script.shown.empty());

    // Connected, no way chosen: the box, and no report.
    AddTemplate("a");
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    // A valid folder is on offer, so the empty folder at the end is not due to a cancelled choice.
    SetPathChooser([&](const VPathRequest&) { return documents.wstring(); });
    script.Act(
        [&](wxDialog*)
        {
            script.Act(
                [](wxDialog* select)
                {
                    auto* selectDialog = static_cast<VReportSelectDialog*>(select);
                    TickAll(selectDialog->GetTree(), selectDialog->GetTree()->GetRootItem());
                    return wxID_OK;
                });
            // Answers the error box. It is the third window, after the start dialog and the
            // template selection, so the way is checked once templates have been picked.
            script.Answer(wxID_OK);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_CHECK_APRINFO));
            return wxID_CANCEL;
        });
    dialog.ShowModal();
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[2].message, L"Выберите направление и путь");
    EXPECT_EQ(script.shown[2].caption, L"Ошибка");
    EXPECT_TRUE(fs::is_empty(documents));
}

} // namespace
