// The database list on a real ".databases" file and the entry editor, whose
// test connection goes to the local test server.
#include "uilib/database/database_list_dialog.h"

#include "dblib/ib_text.h"
#include "uilib/tests/common/db/track_db_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <fstream>

using namespace dbtest;

namespace
{
// Returns the file's bytes unchanged, so two readings can be compared exactly; a file that cannot
// be opened gives an empty string.
std::string ReadListFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own path for the list file in the temporary folder. The path alone is set up
// here; the file appears when OpenList gets entries to write.
class DatabaseListTest : public TrackDbTest
{
protected:
    void SetUp() override
    {
        TrackDbTest::SetUp();
        listFile = dir.File(".databases");
    }
    // The list file with these entries, opened as the main frame opens it.
    std::unique_ptr<wxFileConfig> OpenList(const std::vector<std::wstring>& entries)
    {
        // Without entries no file is written, so the configuration starts from a missing file.
        // With entries, the stream closes at the end of this block, before the configuration reads
        // the file; otherwise part of the text could still be in the buffer.
        if (!entries.empty())
        {
            std::ofstream out(listFile, std::ios::binary);
            // Keys count from 1 while the vector counts from 0: FOUR[0] becomes Database1 and
            // FOUR[3] becomes Database4.
            for (size_t i = 0; i < entries.size(); ++i)
                out << "Database" << i + 1 << "=" << dbtext::WideToUtf8(entries[i]) << "\n";
        }
        return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString(listFile),
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    }
    static std::vector<std::wstring> Row(wxListCtrl* list, long row)
    {
        return {list->GetItemText(row, 0).ToStdWstring(), list->GetItemText(row, 1).ToStdWstring(),
                list->GetItemText(row, 2).ToStdWstring()};
    }
    static void Select(wxListCtrl* list, long row)
    {
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Enabled states of New, Edit, Delete, Open after an update-UI pass.
    static std::vector<bool> States(VOpenBaseDialog& dialog)
    {
        // No event loop is running here, so the update handlers are called by hand; without this
        // the buttons would still show their earlier states.
        dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        std::vector<bool> states;
        for (int id : {wxID_NEW, wxID_EDIT, wxID_DELETE, wxID_OPEN})
            states.push_back(dialog.FindWindow(id)->IsEnabled());
        return states;
    }
    // Lets the dialog run modally; the step runs inside its loop.
    static void RunInside(uitest::VDialogScript& dialogs, std::function<void(wxDialog*)> step)
    {
        // CallAfter only queues the step, and the dialog's own loop runs it once the dialog is
        // modal. The step is copied for that reason, but whatever it captures by reference must
        // live until the modal call ends. Call this before the click or ShowModal that opens the
        // dialog.
        dialogs.Act(
            [step](wxDialog* shown)
            {
                wxTheApp->CallAfter([step, shown] { step(shown); });
                return wxID_NONE;
            });
    }

    std::string listFile;
};

// Fields are name, server, file and folder, then up to two numbers. The entries have 4, 5, 4 and 6
// fields, so each allowed length occurs, and the second has an empty server.
const std::vector<std::wstring> FOUR = {L"Дорога;localhost;/db/road.fdb;/rides/road",
                                        L"Вторая;;/db/two.fdb;/rides/two;3", L"a;b;c;d",
                                        L"Четвёртая;10.0.0.5;/db/4.fdb;/r4;1;2"};
} // namespace

TEST_F(DatabaseListTest, ColumnsRowsAndStates)
{
    auto config = OpenList(FOUR);
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    wxListCtrl* list = dialog.GetList();
    ASSERT_EQ(list->GetColumnCount(), 3);
    const wchar_t* headers[] = {L"Название", L"База", L"Файлы"};
    for (int c = 0; c < 3; ++c)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, item);
        EXPECT_EQ(item.GetText(), headers[c]);
    }
    ASSERT_EQ(list->GetItemCount(), 4);
    // The base column joins server and file with a colon. The second entry has no server, so its
    // row shows the file alone, without a leading colon.
    EXPECT_EQ(Row(list, 0),
              (std::vector<std::wstring>{L"Дорога", L"localhost:/db/road.fdb", L"/rides/road"}));
    EXPECT_EQ(Row(list, 1), (std::vector<std::wstring>{L"Вторая", L"/db/two.fdb", L"/rides/two"}));
    EXPECT_EQ(Row(list, 3),
              (std::vector<std::wstring>{L"Четвёртая", L"10.0.0.5:/db/4.fdb", L"/r4"}));
    EXPECT_EQ(dialog.GetTitle(), L"Открыть БД");

    // New, Edit, Delete, Open.
    EXPECT_EQ(States(dialog), (std::vector<bool>{true, false, false, false}));
    Select(list, 2);
    EXPECT_EQ(States(dialog), (std::vector<bool>{true, true, true, true}));

    // The same list with 0 as the second argument, which takes the permission to edit away: three
    // buttons are hidden and disabled, and Open still waits for a selection.
    VOpenBaseDialog viewer(nullptr, 0, config.get());
    for (int id : {wxID_NEW, wxID_EDIT, wxID_DELETE})
        EXPECT_FALSE(viewer.FindWindow(id)->IsShown()) << id;
    EXPECT_TRUE(viewer.FindWindow(wxID_OPEN)->IsShown());
    EXPECT_EQ(States(viewer), (std::vector<bool>{false, false, false, false}));
    Select(viewer.GetList(), 0);
    EXPECT_EQ(States(viewer), (std::vector<bool>{false, false, false, true}));
    {
        // A double click edits only with the permission.
        uitest::VDialogScript dialogs;
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, viewer.GetList()->GetId());
        activated.SetEventObject(viewer.GetList());
        activated.m_itemIndex = 0;
        viewer.GetList()->ProcessWindowEvent(activated);
        EXPECT_TRUE(dialogs.shown.empty());
    }
    {
        // The editor is cancelled at once; what counts here is that activating the row opened it.
        uitest::VDialogScript dialogs({wxID_CANCEL});
        wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        activated.SetEventObject(list);
        activated.m_itemIndex = 0;
        list->ProcessWindowEvent(activated);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"База данных");
    }
}

TEST_F(DatabaseListTest, EmptyOrMissingListHasHeaderWidths)
{
    auto config = OpenList({});
    // Makes sure the case is really a missing file and that opening the configuration did not
    // create one.
    ASSERT_FALSE(fs::exists(listFile));
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    wxListCtrl* list = dialog.GetList();
    EXPECT_EQ(list->GetItemCount(), 0);
    for (int c = 0; c < 3; ++c)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, item);
        // With no rows to measure, the header text alone sets the least width of a column.
        EXPECT_GE(list->GetColumnWidth(c), list->GetTextExtent(item.GetText()).x) << c;
    }
}

// Refuses the deletion first, then confirms it. Entries after the deleted one move down by one
// key: Database2 takes the text of the third and Database3 that of the fourth, and Database4 must
// be gone, or the last entry would be listed twice.
TEST_F(DatabaseListTest, DeletingTheSecondRenumbers)
{
    auto config = OpenList(FOUR);
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    Select(dialog.GetList(), 1);
    {
        uitest::VDialogScript dialogs({wxID_NO});
        uitest::Click(&dialog, wxID_DELETE);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Удаление базы");
        EXPECT_EQ(dialogs.shown[0].message,
                  L"Удалить базу \"Вторая\" из списка? При этом файлы базы априорных данных и "
                  L"файлы поездок сохранятся");
        EXPECT_EQ(dialog.GetList()->GetItemCount(), 4);
    }
    // Selected anew, so that the second attempt does not depend on what the refused one left
    // selected.
    Select(dialog.GetList(), 1);
    uitest::VDialogScript dialogs({wxID_YES});
    uitest::Click(&dialog, wxID_DELETE);
    EXPECT_EQ(config->Read(L"Database1", L""), FOUR[0]);
    EXPECT_EQ(config->Read(L"Database2", L""), FOUR[2]);
    EXPECT_EQ(config->Read(L"Database3", L""), FOUR[3]);
    EXPECT_FALSE(config->HasEntry(L"Database4"));
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 3);
}

// Opens the third row, "a;b;c;d", from inside the modal loop. The chosen entry goes under the key
// "Database" without a number, with its two absent fields filled in as 7 and 2147483647.
TEST_F(DatabaseListTest, OpenWritesTheSixFieldEntryAndFlushes)
{
    auto config = OpenList(FOUR);
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    uitest::VDialogScript dialogs;
    RunInside(dialogs,
              [](wxDialog* shown)
              {
                  Select(static_cast<VOpenBaseDialog*>(shown)->GetList(), 2);
                  uitest::Click(shown, wxID_OPEN);
              });
    EXPECT_EQ(dialog.ShowModal(), wxID_OPEN);
    // Read back by a fresh configuration object and by python's parser.
    wxFileConfig fresh(wxEmptyString, wxEmptyString, wxString(listFile), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
    // The first configuration object is still alive and unsaved changes would be visible only
    // through it, so a correct value here shows that the dialog flushed to disk.
    EXPECT_EQ(fresh.Read(L"Database", L""), L"a;b;c;d;7;2147483647");
    std::string out;
    // Python's parser refuses keys outside a section, hence the "[root]" line put in front of the
    // text. The newline in the expected output comes from print.
    EXPECT_EQ(RunCommand("python3 -c \"import configparser,sys; p=configparser.ConfigParser(); "
                         "p.read_string('[root]\\n'+open(sys.argv[1],encoding='utf-8').read()); "
                         "print(p['root']['Database'])\" '" +
                             listFile + "'",
                         &out),
              0)
        << out;
    EXPECT_EQ(out, "a;b;c;d;7;2147483647\n");
}

// Three fields are too few and seven too many. The bad entry is reported with its text and
// skipped, while the good one before it is still listed.
TEST_F(DatabaseListTest, MalformedEntriesAreShownAndNothingIsWritten)
{
    for (const wchar_t* bad : {L"a;b;c", L"a;b;c;d;1;2;3"})
    {
        auto config = OpenList({L"x;y;z;w", bad});
        const std::string before = ReadListFile(listFile);
        // Declared before the dialog because the error box comes up during its construction; the
        // dialog is never shown.
        uitest::VDialogScript dialogs({wxID_OK});
        {
            VOpenBaseDialog dialog(nullptr, 1, config.get());
            EXPECT_EQ(dialog.GetList()->GetItemCount(), 1);
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
        // A search backwards from position 0 can match only at the start, so this checks the
        // beginning of the message and lets more text follow.
        EXPECT_EQ(dialogs.shown[0].message.rfind(std::wstring(L"Ошибка разбора строки: ") + bad, 0),
                  0u)
            << dbtext::WideToUtf8(dialogs.shown[0].message);
        // A wxFileConfig writes pending changes when destroyed. Comparing the file after that also
        // catches a change that was made in memory and not flushed.
        config.reset();
        EXPECT_EQ(ReadListFile(listFile), before);
    }
}

TEST_F(DatabaseListTest, NewEntryStartsFromDefaultsAndGoesLast)
{
    auto config = OpenList(FOUR);
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    const std::string rides = dir.File("rides");
    // The folder has to exist, or saving would ask whether to create it, and the script has no
    // answer for a second dialog.
    fs::create_directory(rides);
    uitest::VDialogScript dialogs;
    std::wstring name, server;
    RunInside(dialogs,
              [&](wxDialog* shown)
              {
                  auto* editor = static_cast<VEditBaseDialog*>(shown);
                  name = editor->GetNameControl()->GetValue().ToStdWstring();
                  server = editor->GetServerControl()->GetValue().ToStdWstring();
                  // A file that does not exist yet is not connected to.
                  editor->GetFilePicker()->SetPath(dir.File("later.fdb"));
                  editor->GetFolderPicker()->SetPath(rides);
                  uitest::Click(shown, wxID_SAVE);
              });
    uitest::Click(&dialog, wxID_NEW);
    EXPECT_EQ(name, L"Новая база");
    EXPECT_EQ(server, L"localhost");
    // Four entries exist, so the new one gets key 5. Both numbers are 2147483647 here, unlike the
    // 7 filled in when a four-field entry is opened.
    EXPECT_EQ(config->Read(L"Database5", L""),
              dbtext::Utf8ToWide("Новая база;localhost;" + dir.File("later.fdb") + ";" + rides +
                                 ";2147483647;2147483647"));
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 5);
}

// Each case breaks one rule or several, and the message tells which is tested first: name, file,
// folder, then the existing file. The fifth case has both an empty folder and an existing file,
// and the folder is reported.
TEST_F(DatabaseListTest, EditorRefusesInOrder)
{
    const std::string existing = dir.File("exists.fdb");
    std::ofstream(existing) << "x";
    struct Case
    {
        std::wstring name, file, folder;
        // With 1 the file must not exist yet; with 0 that is not asked.
        int newFile;
        std::wstring message;
    } cases[] = {
        {L"", L"", L"", 0, L"Необходимо ввести название базы"},
        {L"", L"/f.fdb", L"/r", 0, L"Необходимо ввести название базы"},
        {L"n", L"", L"/r", 0, L"Необходимо выбрать файл базы"},
        {L"n", L"/f.fdb", L"", 0, L"Необходимо выбрать папку поездок"},
        {L"n", dbtext::Utf8ToWide(existing), L"", 1, L"Необходимо выбрать папку поездок"},
        {L"n", dbtext::Utf8ToWide(existing), L"/r", 1,
         L"Файл базы данных с заданным именем уже существует"},
        {L"a;b", L"/f.fdb", L"/r", 0, L"Название, сервер и пути не могут содержать символ \";\""},
        {L"n", L"/f;1.fdb", L"/r", 0, L"Название, сервер и пути не могут содержать символ \";\""},
    };
    for (const Case& c : cases)
    {
        VEditBaseDialog editor(nullptr, VDatabaseEntry{}, c.newFile);
        editor.GetNameControl()->SetValue(c.name);
        editor.GetFilePicker()->SetPath(c.file);
        editor.GetFolderPicker()->SetPath(c.folder);
        // One answer is enough, because the editor stops at the first rule broken; a second box
        // would fail the count below.
        uitest::VDialogScript dialogs({wxID_OK});
        uitest::Click(&editor, wxID_SAVE);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
        EXPECT_EQ(dialogs.shown[0].message, c.message)
            << dbtext::WideToUtf8(c.name + L"|" + c.file);
    }
    // A ";" in the server is refused too.
    VEditBaseDialog editor(nullptr, VDatabaseEntry{L"n", L"host;x", L"/f.fdb", L"/r"}, 0);
    uitest::VDialogScript dialogs({wxID_OK});
    uitest::Click(&editor, wxID_SAVE);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, L"Название, сервер и пути не могут содержать символ \";\"");
}

// Edits the same entry twice, first with a file that is no database and then with the fixture's
// real one. The stored text must stay as it was after the first and change only in its name after
// the second.
TEST_F(DatabaseListTest, EditingTestsTheConnectionAndKeepsTheReminders)
{
    const std::string rides = dir.File("rides");
    fs::create_directory(rides);
    const std::string bad = dir.File("bad.fdb");
    std::ofstream(bad) << "not a database";
    const std::wstring entry =
        dbtext::Utf8ToWide("Дорога;" + server.host + ";" + path + ";" + rides + ";3;30");
    auto config = OpenList({entry});
    VOpenBaseDialog dialog(nullptr, 1, config.get());
    Select(dialog.GetList(), 0);
    {
        // A bad file: the error is shown, the editor stays open.
        uitest::VDialogScript dialogs;
        bool stayedOpen = false;
        RunInside(dialogs,
                  [&](wxDialog* shown)
                  {
                      static_cast<VEditBaseDialog*>(shown)->GetFilePicker()->SetPath(bad);
                      uitest::Click(shown, wxID_SAVE);
                      // Read straight after the refused save, since the next click closes the
                      // editor and would hide the difference.
                      stayedOpen = shown->IsModal();
                      uitest::Click(shown, wxID_CLOSE);
                  });
        // Answers are used in the order the dialogs appear: the editor first, then the error box
        // that its save brings up. Both must be queued before the click on Edit, which returns
        // only when the editor has closed.
        dialogs.Answer(wxID_OK);
        uitest::Click(&dialog, wxID_EDIT);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].caption, L"Ошибка");
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(config->Read(L"Database1", L""), entry);
    }
    {
        // The station's login reaches the database: saved, intervals kept.
        uitest::VDialogScript dialogs;
        RunInside(dialogs,
                  [&](wxDialog* shown)
                  {
                      static_cast<VEditBaseDialog*>(shown)->GetNameControl()->SetValue(
                          L"Новое имя");
                      uitest::Click(shown, wxID_SAVE);
                  });
        uitest::Click(&dialog, wxID_EDIT);
        // The editor is the only dialog, so the connection test passed without an error box.
        EXPECT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(
            config->Read(L"Database1", L""),
            dbtext::Utf8ToWide("Новое имя;" + server.host + ";" + path + ";" + rides + ";3;30"));
        EXPECT_EQ(dialog.GetList()->GetItemText(0, 0), L"Новое имя");
    }
}

// The order of the cases matters: the first two share a folder, and answering Yes creates it, so
// No has to come first. The third folder lies under a parent that does not exist; there Yes
// creates nothing and the editor is not saved.
TEST_F(DatabaseListTest, MissingRidesFolderIsMadeOnYes)
{
    const std::string made = dir.File("made");
    const std::string orphan = dir.File("no/parent");
    struct Case
    {
        std::string folder;
        int answer;
        int result;
        bool exists;
    } cases[] = {{made, wxID_NO, wxID_CANCEL, false},
                 {made, wxID_YES, wxID_SAVE, true},
                 {orphan, wxID_YES, wxID_CANCEL, false}};
    for (const Case& c : cases)
    {
        // The database file does not exist, so no connection is tried and the question about the
        // folder is all that save brings up.
        VEditBaseDialog editor(
            nullptr, VDatabaseEntry{L"n", L"", dbtext::Utf8ToWide(dir.File("none.fdb")), L""}, 0);
        editor.GetFolderPicker()->SetPath(c.folder);
        uitest::VDialogScript dialogs;
        RunInside(dialogs,
                  [](wxDialog* shown)
                  {
                      uitest::Click(shown, wxID_SAVE);
                      // After No or a failed creation the editor is still open and must be closed
                      // here, or ShowModal would not return; that gives wxID_CANCEL. After a
                      // successful save it has already ended with wxID_SAVE.
                      if (shown->IsModal())
                          uitest::Click(shown, wxID_CLOSE);
                  });
        dialogs.Answer(c.answer);
        EXPECT_EQ(editor.ShowModal(), c.result) << c.folder;
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].caption, L"Папка не найдена");
        EXPECT_EQ(dialogs.shown[1].message, L"Папка не существует. Создать её?");
        EXPECT_EQ(fs::is_directory(c.folder), c.exists) << c.folder;
    }
}
