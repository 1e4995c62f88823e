// The offers that follow a connection, taken up, against a local Firebird
// server: the structure update with its scripts, the backup (restored again
// by gbak) and the check with its date.
#include "rt/shell/database_connection.h"

#include "baselib/text.h"
#include "calclib/tests/trackdb/fixture.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"
#include "rt/tests/shell/shell_test_kit.h"
#include "uilib/common/choosers.h"
#include "uilib/database/update_dialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Runs each test against one Firebird server shared by the whole program. SetUp passes that
// server's host and password to the dblib settings and the database entry. A test then writes its
// starting rows through the fixture's embedded attachment, drops that attachment, lines up the
// dialog answers and calls ConnectSessionDatabase. That order matters, since the answers must be
// waiting when the dialogs open. Results are read back with command-line tools, independently of
// the connection under test.
std::string QuoteArg(const std::string& s)
{
    // Inside single quotes the shell takes everything literally except the quote itself, so each
    // one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The local test server: the one named by the environment (scripts/firebird-server
// start, then its server.env), else one started here for the whole program.
struct LocalServer
{
    // Stays empty when no server could be started, which is what SetUp tests for.
    std::string host;
    std::string password;

    static const LocalServer& Get()
    {
        // Built at the first call and destroyed at normal program exit, where the destructor stops
        // the server. A failed start is kept as well: it is not tried again, and every later test
        // fails in SetUp.
        static const std::unique_ptr<LocalServer> server = []
        {
            auto s = std::make_unique<LocalServer>();
            const char* host = std::getenv("LAVESTA_FB_HOST");
            const char* password = std::getenv("LAVESTA_FB_PASSWORD");
            // Both variables are needed; with only one set, a server is started here. On this path
            // 'own' stays null, so the destructor leaves the outside server running.
            if (host && password)
            {
                s->host = host;
                s->password = password;
                return s;
            }
            // Set before the start is tried, so the destructor also issues a stop after a start
            // that failed.
            s->own = std::make_unique<trackdb::TempDir>();
            s->ownDir = s->own->File("server");
            fs::create_directory(s->ownDir);
            std::string out;
            // The server ends with this process however it ends.
            if (shelltest::RunShell("SERVER_OWNER=" + std::to_string(getpid()) + " " SOURCE_ROOT
                                    "/scripts/firebird-server start " + QuoteArg(s->ownDir),
                                    out) != 0)
                return s;
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);)
            {
                // The split is at the first "=", so a value may itself contain one:
                // LAVESTA_FB_PASSWORD=a=b gives a=b.
                const auto eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                if (line.compare(0, eq, "LAVESTA_FB_HOST") == 0)
                    s->host = line.substr(eq + 1);
                else if (line.compare(0, eq, "LAVESTA_FB_PASSWORD") == 0)
                    s->password = line.substr(eq + 1);
            }
            return s;
        }();
        return *server;
    }
    // The members are destroyed after this body has run, so the server is stopped while its folder
    // is still held.
    ~LocalServer()
    {
        if (own)
        {
            std::string out;
            shelltest::RunShell(std::string(SOURCE_ROOT) + "/scripts/firebird-server stop " +
                                    QuoteArg(ownDir),
                                out);
        }
    }

    std::unique_ptr<trackdb::TempDir> own;
    std::string ownDir;
};

class DatabaseServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_FALSE(server.host.empty()) << "no local Firebird server";
        VIBSettings settings;
        settings.serviceUser = "SYSDBA";
        settings.servicePassword = server.password;
        settings.stationLogin = "SYSDBA";
        settings.stationPassword = server.password;
        SetIBSettings(settings);
        entry->server = ToWide(server.host);
        entry->database = ToWide(track.path);
        // The session works on the fixture's own database and entry, so a test can still set
        // backupDays or checkDays after SetUp and can ask 'database' for the connection state.
        session.database = database;
        session.entry = entry;
        session.supportAddress = L"https://support.example";
        session.program = wxFileName(L"/nonexistent/lavesta");
    }
    void TearDown() override
    {
        database->Disconnect();
        // The settings are not part of the fixture and would outlive it, so the defaults are put
        // back.
        SetIBSettings(VIBSettings{});
    }

    // The embedded attachment of the fixture must be gone before the server
    // opens the file: two engines with their own locks would damage it.
    void Prepare(const std::vector<std::wstring>& statements)
    {
        track.Execute(statements);
        track.db.Disconnect();
    }

    // One statement through the server with isql; its output.
    std::string Query(const std::string& databasePath, const std::string& statement) const
    {
        const std::string script = folder.File("query.sql");
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before isql reads it. Each call overwrites the previous script.
        std::ofstream(script) << statement << ";\n";
        std::string out;
        shelltest::RunShell("isql-fb -q -user SYSDBA -password " + QuoteArg(server.password) + " " +
                                QuoteArg(server.host + ":" + databasePath) + " -i " +
                                QuoteArg(script),
                            out);
        // The exit status is not passed on; after a failed statement the caller simply does not
        // find the text it looks for.
        return out;
    }

    const LocalServer& server = LocalServer::Get();
    // Members are destroyed in reverse order, so the session, entry and connection go before the
    // folder and the database file they use.
    trackdb::TestDb track{trackdb::EmptyTemplate()};
    trackdb::TempDir folder;
    std::shared_ptr<VIBDatabase> database = std::make_shared<VIBDatabase>();
    std::shared_ptr<VDatabaseEntry> entry = std::make_shared<VDatabaseEntry>();
    VDatabaseSession session;
};

TEST_F(DatabaseServerTest, AcceptedUpdateRunsTheScriptsAndReconnects)
{
    // One version below the 1396 that the other tests insert to connect without an update offer.
    Prepare({L"insert into srv_version (version) values (1395)"});
    const std::string scripts = folder.File("sql");
    fs::create_directory(scripts);
    std::ofstream(scripts + "/alter_1396.sql")
        << "create table upd_mark (x integer);\ninsert into srv_version (version) values (1396);\n";
    session.scriptFolder = ToWide(scripts);
    // Starts as true so that the later check also fails if the dialog handler never ran.
    bool connectedWhileAsked = true;
    uitest::VDialogScript script;
    script.Act(
        [&](wxDialog* d)
        {
            connectedWhileAsked = database->IsConnected();
            // Neither the check nor the backup before the update.
            for (int id : {VUpdateDBDialog::ID_CHECK, VUpdateDBDialog::ID_BACKUP})
                if (auto* box = dynamic_cast<wxCheckBox*>(d->FindWindow(id)))
                    box->SetValue(false);
            return wxID_YES;
        });
    script.Answer(wxID_OK);
    ASSERT_TRUE(ConnectSessionDatabase(session, L"Не удалось подключиться к базе: "));
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_FALSE(connectedWhileAsked);
    EXPECT_EQ(script.shown[1].message, L"Структура БД успешно обновлена");
    EXPECT_TRUE(database->IsConnected());
    database->Disconnect();
    EXPECT_NE(Query(track.path, "select 'v=' || max(version) from srv_version").find("v=1396"),
              std::string::npos);
    // An existing empty table gives n=0, while a missing one gives only an error, so this shows
    // that the script's first statement took effect.
    EXPECT_NE(Query(track.path, "select 'n=' || count(*) from upd_mark").find("n=0"),
              std::string::npos);
}

TEST_F(DatabaseServerTest, AcceptedBackupIsWrittenIntoTheDbeditFolderAndRestores)
{
    // The date is put 10 days back against a backupDays of 5, so the backup is due.
    Prepare({L"insert into srv_version (version) values (1396)",
             L"update srv_version set date_comp = cast(current_date - 10 as timestamp)"});
    entry->backupDays = 5;
    const std::string backups = folder.File("backups");
    fs::create_directory(backups);
    session.dbeditPath = ToWide(folder.File(".dbedit"));
    // The chooser is expected to open in the folder named by this setting.
    shelltest::WriteBytes(folder.File(".dbedit"), "Backup_directory=" + backups + "\n");
    const std::string backup = backups + "/road.fbk";
    std::wstring start;
    VPathChooser previous = SetPathChooser(
        [&](const VPathRequest& request)
        {
            start = request.start;
            return ToWide(backup);
        });
    uitest::VDialogScript script({wxID_YES});
    // The result is kept and asserted only after the old chooser is back: an ASSERT leaves the
    // test at once, and the chooser set above refers to local variables.
    const bool connected = ConnectSessionDatabase(session, L"Не удалось подключиться к базе: ");
    SetPathChooser(previous);
    ASSERT_TRUE(connected);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].caption, L"Рекомендуется резервное копирование");
    EXPECT_EQ(start, ToWide(backups));
    ASSERT_TRUE(fs::exists(backup));

    const std::string restored = folder.File("restored.fdb");
    std::string out;
    // With -se the restore is done by the server's service manager, so the server itself reads the
    // backup and creates the new database.
    EXPECT_EQ(shelltest::RunShell("gbak -c -se " + QuoteArg(server.host + ":service_mgr") +
                                      " -user SYSDBA -password " + QuoteArg(server.password) + " " +
                                      QuoteArg(backup) + " " + QuoteArg(restored),
                                  out),
              0)
        << out;
    EXPECT_NE(Query(restored, "select 'v=' || max(version) from srv_version").find("v=1396"),
              std::string::npos);
}

TEST_F(DatabaseServerTest, AcceptedCheckRunsOfflineAndRecordsItsDate)
{
    Prepare({L"insert into srv_version (version) values (1396)"});
    entry->checkDays = 30;
    // Yes to the offer, Yes to the dialog after it, OK to the result.
    uitest::VDialogScript script({wxID_YES, wxID_YES, wxID_OK});
    ASSERT_TRUE(ConnectSessionDatabase(session, L"Не удалось подключиться к базе: "));
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[0].message, L"Выполнить проверку БД?\nБД ни разу не проверялась.");
    EXPECT_EQ(script.shown[2].caption, L"Проверка завершена");
    EXPECT_EQ(script.shown[2].message, L"Ошибок БД не обнаружено.");
    EXPECT_TRUE(database->IsConnected());
    database->Disconnect();
    // The offer said the database had never been checked, so the one row dated today comes from
    // this run.
    EXPECT_NE(Query(track.path,
                    "select 'n=' || count(*) from srv_version where last_check = current_date")
                  .find("n=1"),
              std::string::npos);

    // The next connection finds the check recent: nothing is offered.
    uitest::VDialogScript again;
    // checkDays is still 30 and the recorded check is 0 days old.
    ASSERT_TRUE(ConnectSessionDatabase(session, L"Не удалось подключиться к базе: "));
    EXPECT_TRUE(again.shown.empty());
}
} // namespace
