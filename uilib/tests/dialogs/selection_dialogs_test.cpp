/*
 * Drives the selection dialogs as an operator would: ticks, list choices and button clicks go in,
 * then the return code and the public result fields are read back. The dialogs are opened with
 * Show and not run modally, so the test keeps control between clicks and can show the same dialog
 * again. Message boxes are answered by a VDialogScript, which takes its answers in advance and
 * lists the boxes in shown, so it has to exist before the click that raises a box. The source
 * lists hold three fixed entries followed by the records, so index 4 means record 1.
 */
#include "uilib/dialogs/selection_dialogs.h"

#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/fileconf.h>
#include <wx/grid.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const std::vector<std::wstring> kSelTestTypes = {L"Уровень", L"Шаблон", L"Перекос", L"Рихтовка"};
const std::vector<std::wstring> kSelTestFixed = {L"Файл", L"База", L"Сервер"};
// Every text is different, so a result shows both which record was taken and which of its two
// texts landed in which field.
const std::vector<VSourceRecord> kSelTestRecords = {{L"r0a", L"r0b"}, {L"r1a", L"r1b"}, {L"r2a", L"r2b"}};

// Reads the list back as one flag per item, in list order, so that a whole state can be compared
// in one check.
std::vector<bool> SelTestTicks(const wxCheckListBox& list)
{
    std::vector<bool> t;
    for (unsigned i = 0; i < list.GetCount(); ++i)
        t.push_back(list.IsChecked(i));
    return t;
}

// SetValue changes the box without sending an event, so the checkbox event is built and sent by
// hand. The value goes into the event as well, so a handler that reads the event and one that
// reads the box see the same state.
void ToggleSelTestBox(wxCheckBox* box, bool value)
{
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value ? 1 : 0);
    box->ProcessWindowEvent(event);
}

// Runs a Python script through the shell and returns what it printed. The script is put between
// single quotes, so it may use double quotes but must not contain a single quote. If the pipe
// cannot be opened, the result is an empty text, which the caller's comparison then reports.
std::string RunSelTestPython(const std::string& script)
{
    FILE* pipe = popen(("python3 -c '" + script + "'").c_str(), "r");
    std::string out;
    if (!pipe)
        return out;
    // Longer output arrives in pieces of at most 255 characters, which are joined unchanged.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // pclose waits for the command and gives its exit status, so a script that stopped with an
    // error fails here even if part of its output looks right.
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}
} // namespace

TEST(SourceSelection, FixedModesAndRecords)
{
    struct Case
    {
        int selection;
        bool accepted;
        int mode;
        std::wstring first;
    };
    // Selections 0 and 2 become the mode itself and leave the record alone. Selections 3 and 5
    // give mode 3 and copy record selection - 3, so 5 takes record 2, r2a. One past the last
    // record (3 + 3 = 6) and -1, the value of wxNOT_FOUND, are refused with mode and record
    // untouched.
    const Case cases[] = {
        {0, true, 0, L"old"}, {2, true, 2, L"old"},  {3, true, 3, L"r0a"},
        {5, true, 3, L"r2a"}, {6, false, 9, L"old"}, {-1, false, 9, L"old"},
    };
    for (const Case& c : cases)
    {
        // None of the accepted cases gives mode 9, so a 9 afterwards proves that the function did
        // not write it.
        int mode = 9;
        VSourceRecord chosen{L"old", L"old2"};
        EXPECT_EQ(ApplySourceSelection(c.selection, kSelTestRecords, mode, chosen), c.accepted) << c.selection;
        EXPECT_EQ(mode, c.mode) << c.selection;
        EXPECT_EQ(chosen.first, c.first) << c.selection;
    }
}

TEST(LoadDataDialog, RefusesEmptyTicksInvertsAndEndsWithItsIds)
{
    VLoadDataDialog dialog(nullptr, kSelTestTypes, kSelTestFixed, kSelTestRecords);
    dialog.Show();
    {
        // Open and Refresh are both tried with nothing ticked, and each must raise its own box,
        // hence two answers.
        uitest::VDialogScript script({wxID_OK, wxID_OK});
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OPEN));
        ASSERT_TRUE(uitest::Click(&dialog, wxID_REFRESH));
        ASSERT_EQ(script.shown.size(), 2u);
        EXPECT_EQ(script.shown[0].message, L"Необходимо выбрать типы загружаемых данных.");
        EXPECT_TRUE(dialog.IsShown());
    }

    // Select All inverts: items 1 and 3 ticked leave 0 and 2 ticked.
    dialog.GetDataTypes()->Check(1);
    dialog.GetDataTypes()->Check(3);
    ASSERT_TRUE(uitest::Click(&dialog, wxID_SELECTALL));
    EXPECT_EQ(SelTestTicks(*dialog.GetDataTypes()), (std::vector<bool>{true, false, true, false}));

    // The HRONODATE question: No clears the box, Yes keeps it.
    {
        uitest::VDialogScript script({wxID_NO, wxID_YES});
        // The box is already ticked when the question appears, so the answer No has to take the
        // tick away again.
        ToggleSelTestBox(dialog.GetIgnoreHronodateBox(), true);
        EXPECT_FALSE(dialog.GetIgnoreHronodateBox()->GetValue());
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Вы уверены?");
        EXPECT_NE(script.shown[0].style & wxNO_DEFAULT, 0);
        EXPECT_NE(script.shown[0].style & wxICON_WARNING, 0);
        ToggleSelTestBox(dialog.GetIgnoreHronodateBox(), false);  // clearing asks nothing
        EXPECT_EQ(script.shown.size(), 1u);
    }
    // Entry 4 is record 1 after the three fixed entries, which gives mode 3 with r1a and r1b.
    dialog.GetSourceChoice()->SetSelection(4);
    ASSERT_TRUE(uitest::Click(&dialog, wxID_REFRESH));
    // Refresh ends the dialog with wxID_OPEN too. The update flag tells the two buttons apart:
    // true here, false after the click on Open further down.
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OPEN);
    EXPECT_TRUE(dialog.update);
    EXPECT_FALSE(dialog.ignoreHronodate);
    EXPECT_EQ(dialog.mode, 3);
    EXPECT_EQ(dialog.chosenRecord.first, L"r1a");
    EXPECT_EQ(dialog.chosenRecord.second, L"r1b");

    // The same object is shown again, so the results of the first run are still in its fields. The
    // later check that a fixed mode leaves the record texts alone relies on this.
    dialog.Show();
    {
        uitest::VDialogScript script({wxID_YES});
        ToggleSelTestBox(dialog.GetIgnoreHronodateBox(), true);
        EXPECT_TRUE(dialog.GetIgnoreHronodateBox()->GetValue());
    }
    dialog.GetSourceChoice()->SetSelection(2);
    ASSERT_TRUE(uitest::Click(&dialog, wxID_OPEN));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OPEN);
    EXPECT_FALSE(dialog.update);
    EXPECT_EQ(dialog.mode, 2);
    EXPECT_EQ(dialog.chosenRecord.first, L"r1a");  // texts unchanged by a fixed mode

    dialog.Show();
    ASSERT_TRUE(uitest::Click(&dialog, wxID_NETWORK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_NETWORK);
}

TEST(CompareDataDialog, RefusesEmptyTicksThenStoresTheRecord)
{
    VCompareDataDialog dialog(nullptr, kSelTestTypes, kSelTestFixed, kSelTestRecords);
    // Filled beforehand so that both outcomes can be seen: a refused OK must leave the two items,
    // an accepted one must empty the list.
    dialog.chosenItems = {1, 2};
    dialog.Show();
    {
        uitest::VDialogScript script({wxID_OK});
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Необходимо выбрать типы данных для сравнения.");
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(dialog.chosenItems.size(), 2u);
    }
    // With a type ticked the first reason for a refusal is gone, so the next box can come from the
    // source choice alone.
    dialog.GetDataTypes()->Check(0);
    {
        // A choice that names no entry is refused, results unchanged.
        uitest::VDialogScript script({wxID_OK});
        dialog.GetSourceChoice()->SetSelection(wxNOT_FOUND);
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Выбранный источник данных отсутствует в списке.");
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(dialog.mode, 0);
        EXPECT_EQ(dialog.chosenItems.size(), 2u);
    }
    dialog.GetSourceChoice()->SetSelection(5);
    ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.mode, 3);
    EXPECT_EQ(dialog.chosenRecord.first, L"r2a");
    EXPECT_TRUE(dialog.chosenItems.empty());
}

TEST(CheckSelectionDialog, WritesTheThirteenKeys)
{
    TempFolder dir;
    const std::string path = dir.File("checks.ini");
    {
        wxFileConfig config(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // The current path of the config decides the group the keys are written to; the script
        // below looks for them in the section Checks.
        config.SetPath(L"/Checks");
        VCheckSelectionDialog dialog(nullptr, &config);
        dialog.Show();
        ASSERT_TRUE(uitest::Click(&dialog, wxID_SELECTALL));
        EXPECT_EQ(SelTestTicks(*dialog.GetChecks()), std::vector<bool>(13, true));
        // One tick, at index 9, follows the state with all thirteen set. It must come back as the
        // tenth key, Check_ISSO, which ties the order of the list to the names of the keys.
        for (unsigned i = 0; i < 13; ++i)
            dialog.GetChecks()->Check(i, i == 9);
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    }
    // Flushed at OK: an independent reader sees every key.
    const std::string out = RunSelTestPython(
        "import configparser\n"
        "c = configparser.ConfigParser()\n"
        "c.optionxform = str\n"
        "c.read(\"" + path + "\")\n"
        "print(\" \".join(k + \"=\" + str(c.getboolean(\"Checks\", k)) for k in c[\"Checks\"]))\n");
    // Python's configparser lowers key names unless optionxform is replaced, so the script sets it
    // to str to compare the exact spelling. Keys are printed in file order, which makes this text
    // a check of the order as well.
    EXPECT_EQ(out,
              "Checked_KM=False Checked_Switches=False Checked_Curves=False Check_Speeds=False "
              "Check_Crosstie=False Check_CheckSections=False Check_ChamJoints=False "
              "Check_Stations=False Check_TestRuns=False Check_ISSO=True Check_NormaWidth=False "
              "Check_NormaLevel=False Check_LSide=False\n");
}

TEST(ValueTableDialog, UpdatesKnownNamesOnly)
{
    VValueTableDialog dialog(nullptr, {{L"Шаг", L"1"}, {L"Порог", L"20"}});
    wxGrid* grid = dialog.GetGrid();
    ASSERT_EQ(grid->GetNumberRows(), 2);
    // A third row whose label is not among the names given to the dialog. OK must skip it, so the
    // result still has two entries.
    grid->AppendRows(1);
    grid->SetRowLabelValue(2, L"Чужое");
    grid->SetCellValue(2, 0, L"x");
    // Each value is made from its own row's label. The check therefore holds whichever row a name
    // stands in, and a value stored under the wrong name would show.
    for (int row = 0; row < 2; ++row)
        grid->SetCellValue(row, 0, grid->GetRowLabelValue(row) + L"!");
    dialog.Show();
    ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.values, (std::map<std::wstring, std::wstring>{{L"Шаг", L"Шаг!"}, {L"Порог", L"Порог!"}}));
}

TEST(OkDialog, EndsOnlyWithOk)
{
    VOkDialog dialog(nullptr, L"Сообщение", L"Текст");
    // Neither a close box nor an Escape button exists, so OK is the way out that remains to the
    // operator.
    EXPECT_EQ(dialog.GetWindowStyle() & wxCLOSE_BOX, 0);
    EXPECT_EQ(dialog.GetEscapeId(), wxID_NONE);
    dialog.Show();
    ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
}

TEST(LoadOptionsDialog, OpenInvertAndSource)
{
    VLoadOptionsDialog dialog(nullptr, kSelTestTypes, kSelTestFixed, kSelTestRecords, L"Первая", L"Вторая");
    dialog.Show();
    {
        uitest::VDialogScript script({wxID_OK});
        // Button 5000 refuses while nothing is ticked and, further down, ends the dialog with its
        // own id as the return code.
        ASSERT_TRUE(uitest::Click(&dialog, 5000));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Необходимо выбрать типы загружаемых данных.");
        EXPECT_TRUE(dialog.IsShown());
    }
    dialog.GetDataTypes()->Check(0);
    dialog.GetDataTypes()->Check(2);
    ASSERT_TRUE(uitest::Click(&dialog, 5037));
    EXPECT_EQ(SelTestTicks(*dialog.GetDataTypes()), (std::vector<bool>{false, true, false, true}));

    dialog.GetSourceChoice()->SetSelection(4);
    // Only the second option is ticked, so mixing up the two flags would fail one of the checks
    // below.
    dialog.GetSecondOptionCheck()->SetValue(true);
    ASSERT_TRUE(uitest::Click(&dialog, 5000));
    EXPECT_EQ(dialog.GetReturnCode(), 5000);
    EXPECT_EQ(dialog.mode, 3);
    EXPECT_EQ(dialog.chosenRecord.first, L"r1a");
    EXPECT_EQ(dialog.chosenRecord.second, L"r1b");
    EXPECT_FALSE(dialog.firstOption);
    EXPECT_TRUE(dialog.secondOption);

    // Inverting an empty list does nothing.
    VLoadOptionsDialog empty(nullptr, {}, kSelTestFixed, {}, L"a", L"b");
    empty.Show();
    ASSERT_TRUE(uitest::Click(&empty, 5037));
    EXPECT_EQ(empty.GetDataTypes()->GetCount(), 0u);
}

TEST(OkCancelDialog, EndsWithTheButtonsId)
{
    for (const int id : {wxID_OK, wxID_CANCEL})
    {
        // A new dialog for each id, so the return code cannot be left over from the pass before.
        VOkCancelDialog dialog(nullptr, L"Вопрос", L"Продолжить?");
        dialog.Show();
        ASSERT_TRUE(uitest::Click(&dialog, id));
        EXPECT_EQ(dialog.GetReturnCode(), id);
        EXPECT_FALSE(dialog.IsShown());
    }
}
