// The structure update with toy scripts on a track database of the
// project's scripts, through the local test server.
#include "uilib/database/update_dialog.h"

#include "baselib/folders.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"
#include "uilib/common/progress_window.h"
#include "uilib/tests/common/db/track_db_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <wx/checkbox.h>
#include <wx/gauge.h>

#include <fstream>
#include <optional>

using namespace dbtest;

namespace
{
// The dialog's settings file, kept as it was before the test.
class UpdateSettingsFile
{
public:
    // Saves the present contents and removes the file, so each test starts without remembered
    // boxes.
    UpdateSettingsFile()
        : file(dbtext::WideToUtf8(
              VFileName(VFolders::Instance().GetConfigFolder(), L".update_dialog").GetFullPath()))
    {
        std::ifstream in(file, std::ios::binary);
        if (in)
            saved = std::string(std::istreambuf_iterator<char>(in), {});
        fs::remove(file);
    }
    ~UpdateSettingsFile()
    {
        fs::remove(file);
        // Writes the file back only if there was one; an empty file is restored as empty, and an
        // absent one stays absent.
        if (saved)
            std::ofstream(file, std::ios::binary) << *saved;
    }

private:
    std::string file;
    std::optional<std::string> saved;
};

// Adds a folder of small scripts, one for each version, to the copied database. Each script
// inserts its own number into srv_version, which is how the version moves forward.
class UpdateTest : public TrackDbTest
{
protected:
    void SetUp() override
    {
        TrackDbTest::SetUp();
        scripts = dir.Path() / "sql";
        fs::create_directory(scripts);
        // Version 1394 is left out on purpose: an update from 1390 stops there unless a test
        // writes that script itself. Version 1392 is added below with a procedure, whose inner
        // semicolons must not end the statement.
        for (int v : {1391, 1393, 1395, 1396})
            Script(v, "insert into srv_version (version) values (" + std::to_string(v) + ");\n");
        // Comments, a changed terminator and a procedure.
        Script(1392, "-- a procedure of this version\n"
                     "set term ^ ;\n"
                     "create or alter procedure p1392 returns (x integer) as\n"
                     "begin\n  x = 1392; /* the version */\n  suspend;\nend^\n"
                     "set term ; ^\n"
                     "insert into srv_version (version) values (1392);\n");
    }
    // The stream is a temporary, so the file is closed by the end of the line. A second call for
    // the same version replaces the text.
    void Script(int version, const std::string& text) { std::ofstream(Path(version)) << text; }
    std::string Path(int version) const
    {
        return (scripts / ("alter_" + std::to_string(version) + ".sql")).string();
    }
    // Takes the connection as a parameter, because the tests ask the one given to the dialog and
    // not the fixture's db.
    int Version(VIBDatabase& connection)
    {
        return static_cast<int>(GetDatabaseVersion(connection));
    }

    // As a member it is made before SetUp and destroyed after TearDown, so the operator's file
    // returns even when a test ends early.
    UpdateSettingsFile settingsFile;
    fs::path scripts;
};
} // namespace

// From 1390 the scripts 1391, 1392 and 1393 run and are committed one by one. The missing 1394
// then stops the update, and 1395 and 1396 are not tried although their files exist.
TEST_F(UpdateTest, AMissingScriptStopsAfterTheCommittedOnes)
{
    SetVersion(1390);
    VIBDatabasePtr connection = Open();
    VUpdateDBDialog dialog(nullptr, connection, wxFileName());
    EXPECT_EQ(dialog.GetCurrentVersion(), 1390);
    uitest::VDialogScript dialogs({wxID_OK});
    EXPECT_FALSE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    EXPECT_EQ(dialogs.shown[0].message, L"Отсутствует файл\n" + dbtext::Utf8ToWide(Path(1394)));
    EXPECT_EQ(dialogs.shown[0].style & wxICON_MASK, wxICON_ERROR);
    EXPECT_EQ(Version(*connection), 1393);
    EXPECT_EQ(connection->GetOpenTransactionCount(), 0u);
    // The fixture's own connection is opened after the update, so the procedure it finds must have
    // been committed.
    Connect();
    EXPECT_EQ(Query("select count(*) from rdb$procedures where rdb$procedure_name = 'P1392'"),
              L"1");
}

// The script for 1394 inserts its version before it goes wrong. The version must still read 1393
// afterwards, so that insert may not survive, while the three versions before it do.
TEST_F(UpdateTest, AFailingScriptRollsBackItsVersionOnly)
{
    struct Case
    {
        const char* name;
        std::string text;
        const wchar_t* error; // a part of the shown error
    } cases[] = {
        {"server error",
         "insert into srv_version (version) values (1394);\ninsert into no_such_table values "
         "(1);\n",
         L"NO_SUCH_TABLE"},
        {"not UTF-8", "insert into srv_version (version) values (1394); -- \xff\xfe\n",
         L"Требуется файл SQL в UTF-8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first case leaves the database at 1393. Going back to 1390 makes the second case run
        // 1391 to 1393 again, which the procedure allows because it is written as create or alter.
        SetVersion(1390);
        {
            Connect();
            Execute("delete from srv_version where version > 1390");
            db.Disconnect();
        }
        Script(1394, c.text);
        VIBDatabasePtr connection = Open();
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        uitest::VDialogScript dialogs({wxID_OK});
        // Made just before the update, so records left by the first case cannot satisfy the log
        // check of the second.
        LogSince log;
        EXPECT_FALSE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const std::wstring& message = dialogs.shown[0].message;
        // The message begins with the script's path and a blank line, and the error follows. The
        // server's wording is not fixed, so only a known part of it is looked for.
        const std::wstring head = dbtext::Utf8ToWide(Path(1394)) + L"\n\n";
        EXPECT_EQ(message.substr(0, head.size()), head) << dbtext::WideToUtf8(message);
        EXPECT_NE(message.find(c.error), std::wstring::npos) << dbtext::WideToUtf8(message);
        // The path heads the error in the log as well.
        EXPECT_TRUE(log.Has(dbtext::Utf8ToWide(Path(1394))));
        EXPECT_EQ(Version(*connection), 1393);
        EXPECT_EQ(connection->GetOpenTransactionCount(), 0u);
    }
}

// One step from 1395 to 1396 first, then an update that has nothing to do. Both succeed, and the
// full list of log lines shows which steps ran.
TEST_F(UpdateTest, FromTheLastVersionsOneScriptOrNone)
{
    SetVersion(1395);
    VIBDatabasePtr connection = Open();
    {
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        // The progress window as the first script has run.
        int range = -1;
        wxString title;
        // The call is queued before the update and runs when the update handles events, while its
        // progress window is still open. If no such window were found, the range would stay at -1
        // and the check below would fail.
        wxTheApp->CallAfter(
            [&]
            {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* progress = dynamic_cast<VProgressWindow*>(w))
                    {
                        range = progress->GetGauge(0)->GetRange();
                        title = progress->GetTitle();
                    }
            });
        uitest::VDialogScript dialogs;
        LogSince log;
        EXPECT_TRUE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
        EXPECT_TRUE(dialogs.shown.empty());
        // The gauge counts the scripts to run: 1396 - 1395 = 1.
        EXPECT_EQ(range, 1);
        EXPECT_EQ(title, L"Обновление базы 1395 -> 1396");
        EXPECT_EQ(Version(*connection), 1396);
        EXPECT_EQ(log.Texts(),
                  (std::vector<std::wstring>{
                      L"Обновление до версии 1396", L"Обновление завершено",
                      L"Структура БД успешно обновлена с версии 1395 до версии 1396."}));
    }
    {
        // At the program's version nothing runs.
        fs::remove(Path(1396));
        // The connection is at 1396 after the block above. The last script has just been deleted,
        // so even looking for it would end in the missing file error.
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        uitest::VDialogScript dialogs;
        LogSince log;
        // Success is still reported in the log, with the same number on both sides.
        EXPECT_TRUE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
        EXPECT_EQ(log.Texts(),
                  (std::vector<std::wstring>{
                      L"Структура БД успешно обновлена с версии 1396 до версии 1396."}));
    }
}

// Refusing the backup altogether stops the update without a word in the log. A backup that was
// agreed to but not made leads to a second question, and that answer decides.
TEST_F(UpdateTest, BackupDeclinedOrFailed)
{
    SetVersion(1395);
    VIBDatabasePtr connection = Open();
    // Sets the box directly. SetValue sends no event, so the dialog must read the box when it
    // needs the answer.
    auto tick = [](VUpdateDBDialog& dialog, int id)
    { static_cast<wxCheckBox*>(dialog.FindWindow(id))->SetValue(true); };
    {
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        tick(dialog, VUpdateDBDialog::ID_BACKUP);
        uitest::VDialogScript dialogs({wxID_NO});
        LogSince log;
        EXPECT_FALSE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Начать резервное копирование БД?");
        EXPECT_TRUE(log.Texts().empty());
        EXPECT_EQ(Version(*connection), 1395);
    }
    // The order of the answers matters: No leaves the version at 1395 for the next pass, while Yes
    // moves it to 1396.
    for (int goOn : {wxID_NO, wxID_YES})
    {
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        tick(dialog, VUpdateDBDialog::ID_BACKUP);
        // The file chooser is cancelled: the backup is not made.
        ChooserScript chooser([](const VPathRequest&) { return std::wstring(); });
        // The first answer agrees to the backup and the second says whether to go on without it.
        uitest::VDialogScript dialogs({wxID_YES, goOn});
        LogSince log;
        EXPECT_EQ(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())),
                  goOn == wxID_YES);
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].caption, L"Ошибка резервного копирования БД");
        EXPECT_EQ(dialogs.shown[1].message,
                  L"Резервное копирование БД не выполнено.\nВсе равно обновить БД?");
        // The question must not have Yes as its default, so that pressing Enter does not start an
        // update without a backup.
        EXPECT_TRUE(dialogs.shown[1].style & wxNO_DEFAULT);
        EXPECT_TRUE(log.Has(goOn == wxID_YES
                                ? L"Резервное копирование не выполнено."
                                : L"Резервное копирование не выполнено, БД не обновлена."));
        EXPECT_EQ(Version(*connection), goOn == wxID_YES ? 1396 : 1395);
    }
}

// The check runs before the update, yet its date belongs on the row that the update adds. The
// dialog therefore has to remember that the check passed until the scripts have run.
TEST_F(UpdateTest, APassedCheckDatesTheNewestVersionAndTheBoxesComeBack)
{
    SetVersion(1395);
    VIBDatabasePtr connection = Open();
    {
        VUpdateDBDialog dialog(nullptr, connection, wxFileName());
        static_cast<wxCheckBox*>(dialog.FindWindow(VUpdateDBDialog::ID_CHECK))->SetValue(true);
        uitest::VDialogScript dialogs;
        dialogs.Act(
            [](wxDialog* shown)
            {
                // Queued, because the dialog can be clicked only once its modal loop is running;
                // the later boxes are answered directly.
                wxTheApp->CallAfter([shown] { uitest::Click(shown, wxID_YES); });
                return wxID_NONE;
            });
        dialogs.Answer(wxID_YES); // start the check
        dialogs.Answer(wxID_OK);  // no errors found
        // As the main frame does: closed while the dialog is shown, connected
        // again for the update.
        connection->Disconnect();
        // The check needs to be the only attachment, so the shared connection is closed during
        // this call and opened again before the scripts run.
        EXPECT_EQ(dialog.ShowModal(), wxID_YES);
        connection->Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(),
                            true);
        // In order: the dialog itself, the question before the check and the result of the check.
        ASSERT_EQ(dialogs.shown.size(), 3u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Требуется обновление базы данных");
        EXPECT_EQ(dialogs.shown[1].message,
                  L"Проверка БД займет длительное время.\n\nНачать проверку БД?");
        EXPECT_EQ(dialogs.shown[2].message, L"Ошибок БД не обнаружено.");
        EXPECT_TRUE(dialog.IsCheckPassed());
        EXPECT_TRUE(UpdateDatabaseStructure(dialog, dbtext::Utf8ToWide(scripts.string())));
    }
    Connect();
    // The row that the script added carries the date.
    EXPECT_EQ(Query("select count(*) from srv_version where version = 1396 and "
                    "last_check = current_date"),
              L"1");
    // Counts the dates in the whole table, so the older rows at 1395 must have stayed without one.
    EXPECT_EQ(Query("select count(*) from srv_version where last_check is not null"), L"1");
    // The settings file was removed before the test, so the tick on the check box can come only
    // from the dialog above. The backup box was not ticked there and stays clear.
    VUpdateDBDialog again(nullptr, connection, wxFileName());
    EXPECT_TRUE(static_cast<wxCheckBox*>(again.FindWindow(VUpdateDBDialog::ID_CHECK))->GetValue());
    EXPECT_FALSE(
        static_cast<wxCheckBox*>(again.FindWindow(VUpdateDBDialog::ID_BACKUP))->GetValue());
}

// One dialog object is shown twice and must answer No both times, first when the operator declines
// the check and then when the check cannot run.
TEST_F(UpdateTest, ACheckDeclinedOrFailedAnswersNo)
{
    SetVersion(1395);
    VIBDatabasePtr connection = Open();
    VUpdateDBDialog dialog(nullptr, connection, wxFileName());
    // The dialog was made while the connection was open; it is closed here so that it does not
    // stand in the way of the check.
    connection->Disconnect();
    static_cast<wxCheckBox*>(dialog.FindWindow(VUpdateDBDialog::ID_CHECK))->SetValue(true);
    auto clickYes = [](wxDialog* shown)
    {
        wxTheApp->CallAfter([shown] { uitest::Click(shown, wxID_YES); });
        return wxID_NONE;
    };
    {
        uitest::VDialogScript dialogs;
        dialogs.Act(clickYes);
        dialogs.Answer(wxID_NO); // no check
        EXPECT_EQ(dialog.ShowModal(), wxID_NO);
        // Only the dialog and the question were shown: declining is no error and brings no further
        // box.
        EXPECT_EQ(dialogs.shown.size(), 2u);
    }
    {
        // The service manager refuses the login: the check fails.
        VIBSettings wrong = GetIBSettings();
        // The wrong password stays until TearDown resets the settings. Nothing in between needs
        // the service manager again.
        wrong.servicePassword = "wrong";
        SetIBSettings(wrong);
        uitest::VDialogScript dialogs;
        dialogs.Act(clickYes);
        dialogs.Answer(wxID_YES); // start the check
        dialogs.Answer(wxID_OK);  // the error
        dialogs.Answer(wxID_OK);  // errors to mend first
        EXPECT_EQ(dialog.ShowModal(), wxID_NO);
        // The dialog, the question, the error from the service and the advice to mend the database
        // first. A check that could not run is treated like one that found errors, and it does not
        // count as passed.
        ASSERT_EQ(dialogs.shown.size(), 4u);
        EXPECT_EQ(dialogs.shown[2].caption, L"Ошибка");
        EXPECT_EQ(dialogs.shown[3].caption, L"Найдены ошибки БД");
        EXPECT_EQ(dialogs.shown[3].message,
                  L"Перед обновлением БД необходимо исправить ошибки с помощью редактора БД.");
        EXPECT_FALSE(dialog.IsCheckPassed());
    }
}
