// Backup, check and check date of a track database made by the project's
// own scripts, on the local test server through its service manager.
#include "uilib/database/database_maintenance.h"

#include "baselib/date_time.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_service.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"
#include "dblib/tests/db_fixture.h"
#include "uilib/common/choosers.h"
#include "uilib/tests/common/db/track_db_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace dbtest;

TEST(LocalDatabaseServer, Hosts)
{
    struct Case
    {
        const char* server;
        bool local;
    } cases[] = {
        {"localhost", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"127.0.0.1/3050", true},
        {"localhost:3051", true},
        {"localhost/", false},
        {"", false},
        {"localhost.example.net", false},
        {"10.0.0.5", false},
        {"127.0.0.10", false},
        {"my127.0.0.1", false},
        {"127.0.0.1/30x0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLocalDatabaseServer(c.server), c.local) << c.server;
}

// The folder and the last extension are dropped, then the version and date go into square brackets
// before .fbk. Only the last dot ends the stem, so a.b.fdb gives a.b, and the extension goes
// whether it is FDB or fdb. The Cyrillic case goes in as UTF-8 and must come out as the same
// letters in wide text.
TEST(BackupFileName, StemVersionDate)
{
    EXPECT_EQ(GetBackupFileName("/db/ROAD.FDB", 1396, L"2024-05-17"), L"ROAD[1396_2024-05-17].fbk");
    EXPECT_EQ(GetBackupFileName("a.b.fdb", 1396, L"2024-05-17"), L"a.b[1396_2024-05-17].fbk");
    EXPECT_EQ(GetBackupFileName("/д/Дорога.fdb", 600, L"2024-01-02"),
              L"Дорога[600_2024-01-02].fbk");
}

// Both calls must throw before they ask anything, which is why the dialog script holds no answers
// and its list of shown dialogs must stay empty.
TEST_F(TrackDbTest, RemoteOrFileOnlyDatabaseIsRefusedBeforeAnyDialog)
{
    // Opened by the embedded engine: no server at all.
    VIBDatabase embedded;
    AttachEmbedded(embedded, path);
    uitest::VDialogScript dialogs;
    // Runs a call that has to throw. The search from position 0 accepts only a message that begins
    // with the given sentence and a space, so whatever follows the sentence is left open.
    auto refused = [](auto call, const std::string& text)
    {
        try
        {
            call();
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind(text + " ", 0), 0u) << e.what();
        }
    };
    refused([&] { BackupDatabase(nullptr, embedded, L"/tmp"); },
            "Резервное копирование удаленных баз данных не поддерживается.");
    refused([&] { CheckDatabase(embedded, true); },
            "Проверка удаленных баз данных не поддерживается.");
    EXPECT_TRUE(dialogs.shown.empty());
}

// Follows a whole backup: the chooser is asked once with the proposed name, the file is written
// under the name the chooser returned, gbak can restore it, and srv_backup names it. The proposed
// and the returned names differ on purpose, so the test can tell which one was used.
TEST_F(TrackDbTest, BackupAtCurrentVersionProposesWritesAndRecordsTheFile)
{
    Connect();
    std::vector<VPathRequest> requests;
    // An apostrophe in the chosen path is stored as it stands.
    const std::string backup = dir.File("it's.fbk");
    ChooserScript chooser(
        [&](const VPathRequest& r)
        {
            requests.push_back(r);
            return dbtext::Utf8ToWide(backup);
        });
    uitest::VDialogScript dialogs;
    EXPECT_TRUE(BackupDatabase(nullptr, db, dbtext::Utf8ToWide(dir.Path().string())));
    EXPECT_TRUE(dialogs.shown.empty());
    // A fatal check, because the lines below read the first request and there would be none if the
    // chooser had not been asked.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileName, L"ROAD[1396_" + Today() + L"].fbk");
    EXPECT_EQ(requests[0].start, dbtext::Utf8ToWide(dir.Path().string()));
    EXPECT_EQ(requests[0].message, L"Резервное копирование");
    EXPECT_EQ(requests[0].wildcard, L"Файлы резервных копий(*.fbk;*.gbk)|*.fbk;*.gbk");
    EXPECT_EQ(GetBackupFileKind(backup), 3);

    // gbak restores it, and the database names the file.
    const std::string restored = dir.File("restored.fdb");
    std::string out;
    EXPECT_EQ(RunCommand("gbak -c -se " + server.host + ":service_mgr -user SYSDBA -password '" +
                             server.password + "' \"" + backup + "\" '" + restored + "'",
                         &out),
              0)
        << out;
    db.Disconnect();
    // The row is read through isql, which has a connection of its own. It can see only committed
    // data, so finding the path proves that the record was committed and not just written in a
    // transaction of db.
    const std::string rows =
        RunIsql(server.host + ":" + path, "select filename from srv_backup;\n", server.password);
    EXPECT_NE(rows.find(backup), std::string::npos) << rows;
}

// At version 600 the backup adds no row to srv_backup and puts the current date in last_backup of
// srv_version instead. The version is set before Connect, so db already meets the old one when it
// opens.
TEST_F(TrackDbTest, BackupOfAnOlderSchemaSetsTheDate)
{
    SetVersion(600);
    Connect();
    ChooserScript chooser([&](const VPathRequest&)
                          { return dbtext::Utf8ToWide(dir.File("old.fbk")); });
    uitest::VDialogScript dialogs;
    EXPECT_TRUE(BackupDatabase(nullptr, db, L""));
    EXPECT_EQ(Query("select count(*) from srv_backup"), L"0");
    // SetVersion changes the version of the rows and not their number, so a count of 1 means that
    // one row carries today's date.
    EXPECT_EQ(Query("select count(*) from srv_version where last_backup = current_date"), L"1");
}

TEST_F(TrackDbTest, BackupCancelledOrFailing)
{
    // Both blocks share this connection. It was opened with the server's password, so the wrong
    // service password set later spoils the backup but not the queries at the end.
    Connect();
    {
        // Cancelled chooser: false, no message.
        ChooserScript chooser([](const VPathRequest&) { return std::wstring(); });
        uitest::VDialogScript dialogs;
        EXPECT_FALSE(BackupDatabase(nullptr, db, L""));
        EXPECT_TRUE(dialogs.shown.empty());
    }
    {
        // A wrong administrator password: shown without the password, false.
        VIBSettings wrong = GetIBSettings();
        // Only the service password is changed; the other settings are copied from the current
        // ones.
        wrong.servicePassword = "wrong-secret";
        SetIBSettings(wrong);
        ChooserScript chooser([&](const VPathRequest&)
                              { return dbtext::Utf8ToWide(dir.File("x.fbk")); });
        // One answer is given, for the single error box. The message is then searched for the
        // password text, which must not reach the operator.
        uitest::VDialogScript dialogs({wxID_OK});
        EXPECT_FALSE(BackupDatabase(nullptr, db, L""));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
        EXPECT_EQ(dialogs.shown[0].message.find(L"wrong-secret"), std::wstring::npos);
        EXPECT_FALSE(fs::exists(dir.File("x.fbk")));
        // Puts the working settings back before the block ends, so the wrong password does not
        // outlive the case it was made for.
        UseServerSettings();
    }
    EXPECT_EQ(Query("select count(*) from srv_backup"), L"0");
    // Neither way out may leave a transaction open on the caller's connection.
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
}

TEST_F(TrackDbTest, BackupRecordFailureStillCountsAsDone)
{
    // The record statement fails: shown, rolled back at once, still true.
    Connect();
    // The constraint accepts only rows without a file name, so the backup itself succeeds and the
    // insert of its record is what fails.
    Execute("alter table srv_backup add constraint no_rows check (filename is null)");
    db.Disconnect();
    Connect();
    ChooserScript chooser([&](const VPathRequest&)
                          { return dbtext::Utf8ToWide(dir.File("r.fbk")); });
    uitest::VDialogScript dialogs({wxID_OK});
    // The result tells whether the file was made, not whether it was recorded: true comes back
    // even though an error box was shown.
    EXPECT_TRUE(BackupDatabase(nullptr, db, L""));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    EXPECT_EQ(db.GetOpenTransactionCount(), 0u);
    EXPECT_EQ(GetBackupFileKind(dir.File("r.fbk")), 3);
}

// The same database is checked twice, first as copied and then with its data pages spoiled. The
// result is true only for the first check, though both end with the same caption.
TEST_F(TrackDbTest, CheckOfAHealthyAndOfADamagedDatabase)
{
    // The validation needs the only attachment: the caller closes its own
    // connection first, online or not.
    Connect();
    db.Disconnect();
    {
        uitest::VDialogScript dialogs({wxID_OK});
        EXPECT_TRUE(CheckDatabase(db, true));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Проверка завершена");
        EXPECT_EQ(dialogs.shown[0].message, L"Ошибок БД не обнаружено.");
    }
    // The file is changed directly on disk, which is possible here because db was disconnected
    // above and the check has finished.
    DamageDataPages("APR_SPEED");
    {
        // Offline: the caller's connection is closed for it.
        uitest::VDialogScript dialogs({wxID_OK});
        EXPECT_FALSE(CheckDatabase(db, false));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, L"Проверка завершена");
        const std::wstring& text = dialogs.shown[0].message;
        EXPECT_NE(text.find(L"Количество ошибок data page : "), std::wstring::npos)
            << dbtext::WideToUtf8(text);
        // The number and kinds of errors are left open. Only the data page count and the closing
        // advice are fixed, so the end of the text is cut off and compared by its length.
        const std::wstring tail = L"\nРекомендуется исправить ошибки БД.";
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
    // Online again: a new connection works.
    VIBDatabase again;
    // Uses a new object rather than db, to show that the check has left the database itself open
    // to connections.
    again.Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(), true);
    EXPECT_TRUE(again.IsConnected());
}

// Tries the two versions on either side of the limit: at 768 the call changes nothing and stays
// silent, at 769 it writes the current date.
TEST_F(TrackDbTest, MarkDatabaseCheckedFromVersion769)
{
    for (int version : {768, 769})
    {
        SetVersion(version);
        Connect();
        // Clears the dates first, so a date found afterwards can come only from the call under
        // test.
        Execute("update srv_version set last_check = null");
        uitest::VDialogScript dialogs;
        MarkDatabaseChecked(db);
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(Query("select count(*) from srv_version where last_check = current_date"),
                  version == 768 ? L"0" : L"1")
            << version;
        // Closes db so that the next pass can set its version and connect again.
        db.Disconnect();
    }
}
