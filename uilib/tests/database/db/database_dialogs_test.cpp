// The operator-mark and object list dialogs, the station and way selection
// and the restore and settings dialogs over a copy of the project's track
// database on the local test server.
#include "uilib/database/database_settings_dialogs.h"
#include "uilib/database/operator_mark_dialog.h"
#include "uilib/database/station_way_dialog.h"

#include "dblib/database_entry.h"
#include "dblib/ib_text.h"
#include "uilib/tests/common/db/track_db_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <fstream>

using namespace dbtest;

namespace
{
// Shows the dialog modally, clicks OK in it and answers the message boxes
// that follow with OK; a dialog still open after the click ends with
// wxID_ABORT.
int ClickOkModally(uitest::VDialogScript& dialogs, wxDialog& dialog, int messages = 0)
{
    // The script's callback gets the dialog when it is about to run modally. The click is put off
    // with CallAfter so that it lands inside the dialog's modal loop, and wxID_NONE leaves the
    // dialog open until then.
    dialogs.Act(
        [](wxDialog* shown)
        {
            wxTheApp->CallAfter(
                [shown]
                {
                    // Message boxes raised by the OK handler run inside this click, so they are
                    // answered before the check below. A dialog that accepted OK is no longer
                    // modal by then; one that refused is ended here, as ShowModal() would
                    // otherwise not return.
                    uitest::Click(shown, wxID_OK);
                    if (shown->IsModal())
                        shown->EndModal(wxID_ABORT);
                });
            return wxID_NONE;
        });
    // Queued after the dialog's own entry, because the script is used up in the order in which
    // dialogs appear. The dialog itself thus stands at shown[0] and the first message box at
    // shown[1].
    for (int i = 0; i < messages; ++i)
        dialogs.Answer(wxID_OK);
    return dialog.ShowModal();
}

// Returns the texts of one row across the columns the list has, so a change in the number of
// columns also fails the comparisons.
std::vector<std::wstring> ListRow(wxListCtrl* list, long row)
{
    std::vector<std::wstring> cells;
    for (int c = 0; c < list->GetColumnCount(); ++c)
        cells.push_back(list->GetItemText(row, c).ToStdWstring());
    return cells;
}

// The mask names just the selected bit, so the row's other states, such as focus, stay as they
// are.
void SelectRow(wxListCtrl* list, long row)
{
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Fixture that gives a test the base class's database plus a second connection, shared, which the
// dialogs work on. TearDown() runs in the reverse order of SetUp(): the extra connection is closed
// before the base class cleans up.
class DialogDbTest : public TrackDbTest
{
protected:
    void SetUp() override
    {
        TrackDbTest::SetUp();
        Connect();
        shared = Open();
    }
    void TearDown() override
    {
        shared->Disconnect();
        TrackDbTest::TearDown();
    }
    // The bindings as isql-fb finds them: "object point:mark" per line.
    std::string Bindings()
    {
        // A separate isql process sees committed rows and nothing of a transaction still open in
        // the test. The angle brackets mark the values, so they can be told from blank lines and
        // other output.
        const std::string out = RunIsql(
            server.host + ":" + path,
            "set heading off;\nselect '<' || stw_point_to_object_id || ':' || stw_opmark_id || "
            "'>' from stw_opmark_to_point order by stw_opmark_id, stw_point_to_object_id;\n",
            server.password);
        std::string pairs;
        // With "<3:2>" at position 0 the closing bracket is at 4, and substr(1, 3) gives "3:2". A
        // blank follows every pair, hence the trailing blank in the expected strings.
        for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1))
            pairs += out.substr(at + 1, out.find('>', at) - at - 1) + " ";
        return pairs;
    }

    // Handed to the dialogs and to LoadOperatorMarks().
    VIBDatabasePtr shared;
};
} // namespace

// Heights accept either decimal sign, and "-", which the lists show for a height of 0, reads back
// as 0. Text after the number and an empty text throw instead of giving a partial value. Record
// ids are stricter: a leading blank is refused too, and the refusal is a false result, not an
// exception.
TEST(OperatorMarkHeights, CommaAndPointAlike)
{
    EXPECT_EQ(ParseHeight(L"12,5"), 12.5);
    EXPECT_EQ(ParseHeight(L"12.5"), 12.5);
    EXPECT_EQ(ParseHeight(L"-"), 0.0);
    EXPECT_THROW(ParseHeight(L"12,5 см"), std::invalid_argument);
    EXPECT_THROW(ParseHeight(L""), std::invalid_argument);
    int64_t id = 0;
    EXPECT_TRUE(ParseRecordId(L"42", id));
    EXPECT_EQ(id, 42);
    for (const wchar_t* bad : {L"", L"1 or 1=1", L"1;", L"x", L" 1"})
        EXPECT_FALSE(ParseRecordId(bad, id)) << dbtext::WideToUtf8(bad);
}

// Binding and unbinding queue their statements while the list shows the
// state to come; OK writes them in one transaction.
TEST_F(DialogDbTest, OperatorMarksBindAndUnbind)
{
    // Two marks: the first is bound to object 1, the second to none, which gives one row to unbind
    // and one to bind.
    std::vector<VOperatorMarkRecord> marks = LoadOperatorMarks(*shared, L"St1201_3_a.s5f");
    ASSERT_EQ(marks.size(), 2u);
    VOperatorMarkDialog dialog(nullptr, L"St1201_3_a.s5f", shared, marks, "1", L"3");
    wxListCtrl* list = dialog.GetList();
    EXPECT_EQ(ListRow(list, 0), (std::vector<std::wstring>{L"Светофор", L"120.00", L"Св Н1", L"3",
                                                           L"12.50", L"12.00"}));
    EXPECT_EQ(ListRow(list, 1),
              (std::vector<std::wstring>{L"Стрелка '12'", L"340.25", L"-", L"-", L"-", L"-"}));
    // Name and way are joined with a blank and put in SQL quotes, ready for a list of literals;
    // these are the objects the choice leaves out.
    EXPECT_EQ(dialog.GetExcludedObjects(), "'Св Н1 3'");

    // Nothing selected: binding and unbinding one mark are out of range.
    EXPECT_THROW(dialog.BindObject(), std::exception);
    EXPECT_THROW(dialog.UnbindSelected(), std::exception);

    // The bound object is not offered; a height of 0 shows "-".
    SelectRow(list, 1);
    std::vector<std::vector<std::wstring>> offered;
    uitest::VDialogScript dialogs;
    // Must be set up before BindObject(), which opens the object list modally and returns once
    // this callback has chosen a row.
    dialogs.Act(
        [&](wxDialog* shown)
        {
            auto* objects = dynamic_cast<VObjectListDialog*>(shown);
            // Both return statements of the lambda must have the same type, so the ids are cast to
            // int.
            if (!objects)
                return int(wxID_CANCEL);
            for (long r = 0; r < objects->GetList()->GetItemCount(); ++r)
            {
                offered.push_back(ListRow(objects->GetList(), r));
                if (offered.back()[0] == L"Св Ч'2")
                    SelectRow(objects->GetList(), r);
            }
            // AcceptSelection() tells whether a row was selected. Should the wanted object be
            // missing from the list, the choice ends as cancelled and the row checks below fail.
            return objects->AcceptSelection() ? int(wxID_OK) : int(wxID_CANCEL);
        });
    dialog.BindObject();
    // Sorted so that the check covers which objects are offered, not the order in which the dialog
    // lists them.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::vector<std::wstring>>{
                           {L"Св Ч'2", L"-", L"7.25", L"-"},
                           {L"Стр 12", L"0 км 340.00 м", L"-", L"-"}}));
    EXPECT_EQ(ListRow(list, 1),
              (std::vector<std::wstring>{L"Стрелка '12'", L"340.25", L"Св Ч'2", L"3", L"7.25", L"-"}));
    // The newly bound object joins the exclusions although nothing is written yet, and its
    // apostrophe is doubled: Св Ч'2 becomes 'Св Ч''2 3'.
    EXPECT_EQ(dialog.GetExcludedObjects(), "'Св Н1 3','Св Ч''2 3'");

    SelectRow(list, 0);
    dialog.UnbindSelected();
    EXPECT_EQ(ListRow(list, 0),
              (std::vector<std::wstring>{L"Светофор", L"120.00", L"-", L"-", L"-", L"-"}));
    // One entry for the binding of row 1 and one for the unbinding of row 0.
    EXPECT_EQ(dialog.GetQueue().size(), 2u);
    // Nothing written before OK.
    EXPECT_EQ(Bindings(), "1:1 ");
    EXPECT_TRUE(dialog.ApplyChanges());
    EXPECT_TRUE(dialog.GetQueue().empty());
    // Mark 1 has lost object 1 and mark 2 has gained object 3, so both queued changes were
    // committed, not just the last.
    EXPECT_EQ(Bindings(), "3:2 ");
}

// A failing statement at OK rolls the whole confirmation back, keeps the
// queue and says why; a key that is no number is refused before anything
// is queued; a ride without marks shows none.
TEST_F(DialogDbTest, OperatorMarkFailuresLoseNothing)
{
    // The trigger refuses inserts alone. Below, an unbinding is queued ahead of a binding, so the
    // pair mixes a change the database would take with one it refuses; finding "1:1" afterwards
    // shows that neither stayed.
    Execute("create exception no_binding 'Привязка запрещена'");
    Execute("create trigger no_binding for stw_opmark_to_point before insert as begin "
            "exception no_binding; end");
    std::vector<VOperatorMarkRecord> marks = LoadOperatorMarks(*shared, L"St1201_3_a.s5f");
    VOperatorMarkDialog dialog(nullptr, L"St1201_3_a.s5f", shared, marks, "1", L"3");
    dialog.UnbindAll();
    SelectRow(dialog.GetList(), 1);
    uitest::VDialogScript dialogs;
    dialogs.Act(
        [&](wxDialog* shown)
        {
            auto* objects = dynamic_cast<VObjectListDialog*>(shown);
            SelectRow(objects->GetList(), 0);
            return objects->AcceptSelection() ? int(wxID_OK) : int(wxID_CANCEL);
        });
    // The unbinding queued by UnbindAll() and this binding make the two entries expected next.
    dialog.BindObject();
    ASSERT_EQ(dialog.GetQueue().size(), 2u);
    // Answers the error box that ApplyChanges() raises. It is the second dialog shown, after the
    // object list.
    dialogs.Answer(wxID_OK);
    EXPECT_FALSE(dialog.ApplyChanges());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].caption, L"Ошибка");
    EXPECT_NE(dialogs.shown[1].message.find(L"Привязка запрещена"), std::wstring::npos);
    // The queue is emptied on success only, so the same changes can be confirmed again once the
    // cause is gone.
    EXPECT_EQ(dialog.GetQueue().size(), 2u);
    EXPECT_EQ(Bindings(), "1:1 ");

    // Changes the loaded copy, not the database, to bring an id that is no number into a new
    // dialog.
    marks[0].id = L"1 or 1=1";
    VOperatorMarkDialog strange(nullptr, L"St1201_3_a.s5f", shared, marks, "1", L"3");
    SelectRow(strange.GetList(), 0);
    // The message box is modal, so its answer has to be queued before the call that raises it; the
    // same holds for the two answers below.
    dialogs.Answer(wxID_OK);
    strange.UnbindSelected();
    EXPECT_TRUE(strange.GetQueue().empty());
    EXPECT_EQ(dialogs.shown.back().message, L"Идентификатор должен быть целым числом");
    dialogs.Answer(wxID_OK);
    // The constructor itself loads the list and reports the bad park id, so the answer must be in
    // place before the object is built. The list then stays empty.
    VObjectListDialog badPark(nullptr, L"x", shared, "", L"3", "1 or 1=1");
    EXPECT_EQ(badPark.GetList()->GetItemCount(), 0);
    EXPECT_EQ(dialogs.shown.back().message, L"Идентификатор должен быть целым числом");
    dialogs.Answer(wxID_OK);
    // With no row to select, accepting is refused with a message of its own and the dialog would
    // stay open.
    EXPECT_FALSE(badPark.AcceptSelection());
    EXPECT_EQ(dialogs.shown.back().message, L"Необходимо выбрать объект для привязки");

    EXPECT_TRUE(LoadOperatorMarks(*shared, L"St1201_3_c.s5f").empty());
    // The ride whose file name holds apostrophes.
    const auto quoted = LoadOperatorMarks(*shared, L"St1201_3_'b'.s5f");
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0].text, L"Отметка");
}

// The choices depend on one another: road, station, park, way, and from these the output name. OK
// needs a name and a visit to the file chooser, so the test watches the button at each step.
TEST_F(DialogDbTest, StationWayNaming)
{
    int64_t now = 1700000000;
    // The clock is passed in and stands still, which makes the time stamp in the file names
    // predictable.
    VStationWayDialog dialog(nullptr, &db, dir.Path().wstring(), L"/tmp", [&] { return now; });
    wxComboBox* roads = dialog.GetRoadCombo();
    ASSERT_EQ(roads->GetCount(), 2u);
    EXPECT_EQ(roads->GetString(0), L"28 - Северная железная дорога");
    // Setting a combo box's selection from code sends no event, so the handlers are called by hand
    // with this empty one.
    wxCommandEvent event;

    // Road 51 has no station with parks.
    roads->SetSelection(1);
    dialog.OnRoadChanged(event);
    for (wxComboBox* c : {dialog.GetStationCombo(), dialog.GetParkCombo(), dialog.GetWayCombo()})
    {
        EXPECT_EQ(c->GetCount(), 0u);
        EXPECT_FALSE(c->IsEnabled());
    }
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());

    // Road 28: the stations with parks by name, the first park and way.
    roads->SetSelection(0);
    dialog.OnRoadChanged(event);
    EXPECT_EQ(dialog.GetStationCombo()->GetCount(), 2u);
    EXPECT_EQ(dialog.GetStationCombo()->GetValue(), L"1204 - Озёрная");
    EXPECT_EQ(dialog.GetWayCombo()->GetValue(), L"1");
    const std::wstring name = dialog.GetOutputField()->GetValue().ToStdWstring();
    // The stamp is the time in base 36: 1700000000 = 28*36^5 + 4*36^4 + 4*36^3 + 32*36^2 + 14*36 +
    // 8, which is written s44we8.
    EXPECT_EQ(name, L"St1204_1_s44we8.s5f");
    EXPECT_EQ(dialog.GetOutputName().GetPark(), L"Главный парк");
    EXPECT_EQ(dialog.GetOutputName().GetRoadCode(), L"28");
    // The name is complete, but no file has been chosen yet.
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());

    // The raw-frame file after the name enables OK.
    {
        // Answers with a path when asked for a file to open and with an empty one, which stands
        // for cancelling, for other kinds of request. The block limits the script to this one
        // call.
        ChooserScript chooser([](const VPathRequest& r)
                              { return r.kind == VPathRequest::OPEN_FILE ? L"/tmp/a.inm" : L""; });
        dialog.OnSelectInmFile(event);
    }
    EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());
    EXPECT_EQ(dialog.GetInmFile().GetName(), L"a.inm");

    // A file of that name exists: the time stamp goes up.
    std::ofstream(dir.File(dbtext::WideToUtf8(name))) << "x";
    // Choosing the way again works the name out anew. The clock has not moved, so the step from
    // s44we8 to s44we9 comes from the name already being taken in the folder.
    dialog.OnWayChanged(event);
    EXPECT_EQ(dialog.GetOutputField()->GetValue(), L"St1204_1_s44we9.s5f");
    EXPECT_TRUE(dialog.GetOkButton()->IsEnabled());

    // A park with apostrophes in the name of a station with them.
    dialog.GetStationCombo()->SetSelection(1);
    dialog.OnStationChanged(event);
    EXPECT_EQ(dialog.GetParkCombo()->GetValue(), L"Парк 'Б'");
    EXPECT_EQ(dialog.GetWayCombo()->GetValue(), L"5'а");
    // Back to s44we8: the file created above belongs to another station's name, so nothing
    // collides here.
    EXPECT_EQ(dialog.GetOutputField()->GetValue(), L"St1201_5'а_s44we8.s5f");

    // Two stations of the same entry text: no name, OK stays off.
    Execute("insert into adm_station (id, code, name) values (9, '1201', 'Синегорск')");
    dialog.OnWayChanged(event);
    EXPECT_TRUE(dialog.GetOutputField()->GetValue().empty());
    EXPECT_FALSE(dialog.GetOkButton()->IsEnabled());

    // Cancelling the file dialog while a name is shown enables OK.
    VStationWayDialog other(nullptr, &db, dir.Path().wstring(), L"/tmp", [&] { return now; });
    other.GetRoadCombo()->SetSelection(0);
    other.OnRoadChanged(event);
    ASSERT_FALSE(other.GetOutputField()->GetValue().empty());
    {
        ChooserScript chooser([](const VPathRequest&) { return L""; });
        other.OnSelectInmFile(event);
    }
    EXPECT_TRUE(other.GetInmField()->GetValue().empty());
    EXPECT_TRUE(other.GetOkButton()->IsEnabled());
}

// A real backup, a text file and a target that already exists go through the dialog. An existing
// target keeps it open with an error, while a source that is no backup is still accepted and
// merely reported as kind 0.
TEST_F(DialogDbTest, RestoreChoosesABackupAndAFreeTarget)
{
    const std::string backup = dir.File("road.fbk");
    std::string out;
    // The source must be a genuine backup, since the dialog tells the kind from the file. The
    // tool's output is kept so that a failed backup explains itself.
    ASSERT_EQ(RunCommand("gbak -b -user SYSDBA -password '" + server.password + "' '" +
                             server.host + ":" + path + "' '" + backup + "'",
                         &out),
              0)
        << out;
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "не резервная копия\n";
    struct Case
    {
        std::string backup, target;
        int kind;
        // True where OK must leave the dialog open, which also means that one message box has to
        // be answered.
        bool open;
    } cases[] = {{backup, dir.File("new.fdb"), 3, false},
                 {text, dir.File("new.fdb"), 0, false},
                 {backup, path, 3, true}};
    for (const Case& c : cases)
    {
        VRestoreDBDialog dialog(nullptr);
        dialog.GetBackupPicker()->SetPath(c.backup);
        dialog.GetDatabasePicker()->SetPath(c.target);
        uitest::VDialogScript dialogs;
        const int result = ClickOkModally(dialogs, dialog, c.open ? 1 : 0);
        EXPECT_EQ(dialog.GetBackupKind(), c.kind);
        if (c.open)
        {
            EXPECT_EQ(result, wxID_ABORT);
            // The dialog itself comes first, its error box second.
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialogs.shown[1].message,
                      L"Файл базы данных " + dbtext::Utf8ToWide(path) + L" уже существует.");
            EXPECT_EQ(dialogs.shown[1].style & wxICON_MASK, wxICON_ERROR);
        }
        else
        {
            EXPECT_EQ(result, wxID_OK);
            EXPECT_EQ(dialog.GetDatabaseFile(), dbtext::Utf8ToWide(c.target));
        }
    }
}

// Checks what OK writes and, through the trigger on SRV_OPTIONS, also what it leaves alone. The
// reminders come back through the entry passed to the dialog, the folder and the km length through
// the database.
TEST_F(DialogDbTest, SettingsWriteFolderKmLengthAndReminders)
{
    // A second folder row, so that the count of 2 below proves that the new path and description
    // reach both rows.
    Execute("insert into srv_local_folder values (2, '/old', 'Старые')");
    Execute("create table km_log (v integer)");
    // Leaves one row in km_log for every updated row of SRV_OPTIONS, which makes even an update to
    // the same value visible.
    Execute("create trigger km_log for srv_options after update as begin "
            "insert into km_log values (new.default_km_length); end");
    auto run = [&](const std::wstring& folder, const std::wstring& km, int messages)
    {
        // A fresh entry for each run, so its defaults show whether the dialog has changed it.
        VDatabaseEntry entry;
        VBaseSettingsDialog dialog(nullptr, db, entry);
        dialog.GetFolderPicker()->SetPath(folder);
        dialog.GetDescription()->ChangeValue(L"Поездки 'новые'");
        dialog.GetBackupReminder()->SetValue(L"Не предупреждать");
        dialog.GetCheckReminder()->SetValue(L"14");
        dialog.GetKmLength()->SetValue(km);
        uitest::VDialogScript dialogs;
        const int result = ClickOkModally(dialogs, dialog, messages);
        EXPECT_EQ(dialogs.shown.size(), size_t(messages) + 1);
        // The entry is copied out before the locals go. When no box was expected, the last message
        // is that of the settings dialog itself.
        return std::make_tuple(result, entry, dialogs.shown.back().message);
    };
    {
        VDatabaseEntry entry;
        VBaseSettingsDialog dialog(nullptr, db, entry);
        EXPECT_EQ(dialog.GetKmLength()->GetValue(), L"1000");
        EXPECT_EQ(dialog.GetDescription()->GetValue(), L"Поездки вагона");
    }
    // Unchanged km length: nothing sent to SRV_OPTIONS.
    auto [result, entry, message] = run(L"/data/ride's", L"1000", 0);
    EXPECT_EQ(result, wxID_OK);
    // The text for no reminder is stored as the largest 32-bit number of days.
    EXPECT_EQ(entry.backupDays, 2147483647);
    EXPECT_EQ(entry.checkDays, 14);
    EXPECT_EQ(Query("select count(*) from srv_local_folder where path = '/data/ride''s' and "
                    "description = 'Поездки ''новые'''"),
              L"2");
    EXPECT_EQ(Query("select count(*) from km_log"), L"0");

    // A km length that is no number is refused before anything runs.
    for (const wchar_t* bad : {L"1000; drop table x", L"abc"})
    {
        // The first text begins with a valid number, so the whole field has to be checked, not
        // just the leading digits.
        auto [refused, unchanged, text] = run(L"/elsewhere", bad, 1);
        EXPECT_EQ(refused, wxID_ABORT);
        EXPECT_EQ(text, L"Длина километра должна быть числом");
        EXPECT_EQ(unchanged.backupDays, VDatabaseEntry::NEVER);
        // run() enters 14 for this reminder, so NEVER means that the refused dialog left the entry
        // untouched.
        EXPECT_EQ(unchanged.checkDays, VDatabaseEntry::NEVER);
    }
    EXPECT_EQ(Query("select count(*) from srv_local_folder where path = '/elsewhere'"), L"0");

    // Blanks around the number are dropped. The value differs from the stored 1000, so this run
    // makes the one update found in km_log.
    auto [written, e2, m2] = run(L"/data", L" 1200 ", 0);
    EXPECT_EQ(written, wxID_OK);
    EXPECT_EQ(Query("select default_km_length from srv_options"), L"1200");
    EXPECT_EQ(Query("select count(*) from km_log"), L"1");

    // An empty table gets row 1.
    Execute("delete from srv_local_folder");
    run(L"/fresh", L"1200", 0);
    // Id and path are joined, so "1/fresh" is row 1 with the path /fresh.
    EXPECT_EQ(Query("select id || path from srv_local_folder"), L"1/fresh");
    // The leading number counts and the words after it do not; a text without a number gives 0.
    EXPECT_EQ(ParseReminderDays(L"7 дней"), 7);
    EXPECT_EQ(ParseReminderDays(L"никогда"), 0);
}
