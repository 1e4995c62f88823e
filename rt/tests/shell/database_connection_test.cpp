// What follows a connection of the frame: the update offer, the Firebird 2.1
// notices and the backup and check offers, on a real embedded database.
#include "rt/shell/database_connection.h"

#include "calclib/tests/trackdb/fixture.h"
#include "baselib/text.h"
#include "dblib/ib_database.h"
#include "uilib/database/update_dialog.h"
#include "rt/shell/main_frame.h"
#include "rt/tests/shell/shell_test_kit.h"
#include "uilib/database/database_list_dialog.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

namespace
{
// Prepares a session around an embedded database whose structure counts as current. Tests change
// the version row, the entry or the probe, then connect and compare the dialogs shown with the
// expected ones. The session works with the same database and entry objects the tests hold, so
// changes made after construction count.
class DatabaseConnectionTest : public ::testing::Test
{
protected:
    DatabaseConnectionTest()
    {
        // The empty template has the tables only: a base of the program's
        // structure has its version row.
        track.Execute({L"insert into srv_version (version) values (1396)"});
        entry->database = ToWide(track.path);
        session.database = database;
        session.entry = entry;
        session.supportAddress = L"https://support.example";
        session.program = wxFileName(L"/nonexistent/lavesta");
    }

    // Connects through the session and runs what follows.
    void ConnectAndCheck()
    {
        // The fixture's own connection was needed for the preparing statements; it is closed so
        // that the session opens the file afresh.
        track.db.Disconnect();
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(ConnectSessionDatabase(session, L"Не удалось подключиться к базе: "));
    }

    // Comes before the other members and is ready when the constructor body runs, which writes to
    // it and takes its path.
    trackdb::TestDb track{trackdb::EmptyTemplate()};
    std::shared_ptr<VIBDatabase> database = std::make_shared<VIBDatabase>();
    std::shared_ptr<VDatabaseEntry> entry = std::make_shared<VDatabaseEntry>();
    VDatabaseSession session;
};

TEST_F(DatabaseConnectionTest, CurrentStructureMakesTheDueOffers)
{
    // Ten days is past the backup limit of 5 set below, which makes the backup offer due; the same
    // figure appears in the message.
    track.Execute({L"update srv_version set date_comp = cast(current_date - 10 as timestamp)"});
    entry->backupDays = 5;
    entry->checkDays = 30;
    // No to the backup, yes to the check, then no to the confirmation that follows the yes, so no
    // check is started.
    uitest::VDialogScript script({wxID_NO, wxID_YES, wxID_NO});
    ConnectAndCheck();
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[0].caption, L"Рекомендуется резервное копирование");
    EXPECT_EQ(script.shown[0].message,
              L"Выполнить резервное копирование?\nВремя с последнего резервного копирования (10 дней)");
    // The check is offered in spite of the 30-day limit, because this base has no earlier check to
    // count from.
    EXPECT_EQ(script.shown[1].message, L"Выполнить проверку БД?\nБД ни разу не проверялась.");
    EXPECT_EQ(script.shown[2].caption, L"Начать проверку БД?");
    // The confirmation has No as its default button.
    EXPECT_TRUE(script.shown[2].style & wxNO_DEFAULT);
    EXPECT_TRUE(database->IsConnected());
}

TEST_F(DatabaseConnectionTest, NothingDueAsksNothing)
{
    // No answers are queued, as the entry keeps its initial limits and the version is current.
    uitest::VDialogScript script;
    ConnectAndCheck();
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(DatabaseConnectionTest, DeclinedUpdateClosesWhileAskedAndReconnects)
{
    track.Execute({L"update srv_version set version = 1395"});
    // The probe stands in for asking the server its version; Firebird 3 is what lets the update be
    // offered.
    session.probe = [](const std::string&) { return VIBDatabase::SV_3; };
    // Starts with the value the test rejects, so an action that was not run would fail the check
    // below.
    bool connectedWhileAsked = true;
    bool updateDialog = false;
    uitest::VDialogScript script;
    script.Act(
        [&](wxDialog* d)
        {
            // The state has to be read while the dialog is open: the connection is back by the
            // time ConnectAndCheck returns.
            connectedWhileAsked = database->IsConnected();
            updateDialog = dynamic_cast<VUpdateDBDialog*>(d) != nullptr;
            return wxID_NO;
        });
    // Answers the notice about the outdated base that follows the refusal.
    script.Answer(wxID_OK);
    ConnectAndCheck();
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_TRUE(updateDialog);
    EXPECT_FALSE(connectedWhileAsked);
    EXPECT_EQ(script.shown[1].message, L"Вы используете устаревшую версию базы данных.");
    EXPECT_TRUE(database->IsConnected());
}

TEST_F(DatabaseConnectionTest, Firebird21BlocksTheUpdateAndTheOffers)
{
    track.Execute({L"update srv_version set version = 1395"});
    entry->checkDays = 0;
    // The same outdated version as in the test above, but a 2.1 server: one notice takes the place
    // of the update dialog, and nothing else is asked.
    session.probe = [](const std::string&) { return VIBDatabase::SV_21; };
    uitest::VDialogScript script({wxID_OK});
    ConnectAndCheck();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].caption, L"Прекращение поддержки Firebird 2.1");
    // rfind with position 0 looks at the start alone, so this is a "starts with" test; the rest of
    // the text is left open.
    EXPECT_EQ(script.shown[0].message.rfind(L"Обновление БД возможно только в Firebird 3!", 0), 0u);
    EXPECT_NE(script.shown[0].message.find(L"https://support.example"), std::wstring::npos);
}

TEST_F(DatabaseConnectionTest, UnreachableServerIsNoticedAndLogged)
{
    // Firebird's host/port form, with port 1 of the local machine, where no database server is
    // expected to answer.
    entry->server = L"127.0.0.1/1";
    // The probe answers even though the connection fails, so the notice about 2.1 is still shown.
    session.probe = [](const std::string&) { return VIBDatabase::SV_21; };
    trackdb::LogLines log;
    uitest::VDialogScript script({wxID_OK});
    EXPECT_FALSE(ConnectSessionDatabase(session, L"Не удалось подключиться к базе: "));
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].message.rfind(L"Поддержка Firebird 2.1 скоро будет прекращена.", 0), 0u);
    const auto errors = log.Level(1);
    // Stops here if nothing was logged, as back() on an empty vector is undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind(L"Не удалось подключиться к базе: ", 0), 0u);
    // Longer than the prefix, so the reason for the failure follows it.
    EXPECT_GT(errors.back().size(), std::wstring(L"Не удалось подключиться к базе: ").size());
}

TEST(BackupDirectory, DbeditNamesItElseTheProgramFolder)
{
    trackdb::TempDir dir;
    const std::string path = dir.File(".dbedit");
    // The file does not exist yet at this call, which gives the program's own backup folder.
    EXPECT_EQ(GetBackupDirectory(ToWide(path)),
              VFolders::Instance().GetBackupFolder().GetFullPath());
    shelltest::WriteBytes(path, "Backup_directory=/srv/backups\n");
    EXPECT_EQ(GetBackupDirectory(ToWide(path)), L"/srv/backups");
}

// The frame's "connect database" command: the list dialog, then the chosen
// entry connected with the checks that follow a connection.
TEST(ConnectDatabaseCommand, OpenConnectsTheChosenEntryElseNothingChanges)
{
    trackdb::TestDb track{trackdb::EmptyTemplate()};
    track.Execute({L"insert into srv_version (version) values (1396)"});
    VDatabaseEntry good;
    good.name = L"Рабочая";
    good.database = ToWide(track.path);
    VDatabaseEntry missing;
    missing.name = L"Пропавшая";
    missing.database = L"/nonexistent/missing.fdb";
    shelltest::ClearConfigFolder();
    // Database is the entry the frame connects to at the start; Database1 and Database2 fill the
    // list dialog as rows 0 and 1. The file must be written before the frame is made.
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".databases",
                          "Database=" + ToUtf8(good.ToString()) + "\nDatabase1=" +
                              ToUtf8(good.ToString()) + "\nDatabase2=" +
                              ToUtf8(missing.ToString()) + "\n");
    VRtMainFrame* frame = shelltest::MakeFrame();
    const auto command = [frame] {
        wxCommandEvent event(wxEVT_MENU, VRtMainFrame::ID_CONNECT_DATABASE);
        event.SetEventObject(frame);
        // Handled at once: the command returns when the list dialog and the connection after it
        // are done.
        frame->ProcessWindowEvent(event);
    };
    // Picks the row in the real list dialog and presses "open".
    const auto open = [](long row) {
        return [row](wxDialog* d)
        {
            // Deferred, so that the click comes from the dialog's own event loop after this hook
            // has returned. The row and the dialog are captured by value because the call outlives
            // the hook.
            wxTheApp->CallAfter(
                [d, row]
                {
                    static_cast<VOpenBaseDialog*>(d)->GetList()->SetItemState(
                        row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    uitest::Click(d, wxID_OPEN);
                });
            // Gives no answer by itself; the dialog stays open until the deferred click.
            return wxID_NONE;
        };
    };
    // The starting point for the three steps below, each of which builds on the connection the one
    // before it left.
    ASSERT_TRUE(frame->GetDatabase()->IsConnected());
    {
        // Closed without "open": the connection stays as it was.
        trackdb::LogLines log;
        uitest::VDialogScript script({wxID_CANCEL});
        command();
        EXPECT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(frame->GetDatabase()->IsConnected());
        EXPECT_TRUE(log.Level(1).empty());
    }
    {
        // A file that cannot be opened: the old connection is closed and
        // the failure logged; the program goes on.
        trackdb::LogLines log;
        uitest::VDialogScript script;
        script.Act(open(1));
        command();
        EXPECT_FALSE(frame->GetDatabase()->IsConnected());
        // The title names the chosen entry even though it could not be connected.
        EXPECT_NE(frame->GetTitle().ToStdWstring().find(missing.name), std::wstring::npos);
        const auto errors = log.Level(1);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind(L"Не удалось подключиться к базе: ", 0), 0u);
    }
    {
        // Starts with no connection, so the command also recovers from a failed choice. One window
        // shown means the checks after the connection had nothing to ask.
        uitest::VDialogScript script;
        script.Act(open(0));
        command();
        EXPECT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(frame->GetDatabase()->IsConnected());
        EXPECT_NE(frame->GetTitle().ToStdWstring().find(good.name), std::wstring::npos)
            << ToUtf8(frame->GetTitle().ToStdWstring());
    }
    shelltest::CloseFrame(frame);
}
} // namespace
