/*
 * Tests the service side of the database library: server version detection, backup, validation and
 * the small parsers behind them. The parsers are checked on plain strings and tiny files, without
 * a server. The remaining tests need a running Firebird 3.0 server and share a fixture that
 * creates a fresh database holding version 769 and resets the global connection settings
 * afterwards. Backup and validation report through a progress object that counts gauge steps, and
 * their results are confirmed by other means: a gbak restore, and a query of the shutdown mode.
 */
#include "db_fixture.h"
#include "baselib/tests/refusing_port.h"
#include "dblib/ib_service.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dbtest;

TEST(ServerVersionKind, ByVersionText)
{
    // The last text is what GetServerVersion returns when it cannot connect, so it gives 0,
    // whereas an unrecognised version text gives 1.
    struct Case
    {
        const wchar_t* version;
        int kind;
    } cases[] = {{L"LI-V3.0.10.33601 Firebird 3.0", 3}, {L"WI-V3.0.12.33787 Firebird 3.0", 3},
                 {L"LI-V2.1.7.18553 Firebird 2.1", 2},  {L"LI-V2.5.9.27139 Firebird 2.5", 1},
                 {L"LI-V4.0.5.3140 Firebird 4.0", 1},   {L"something else", 1},
                 {L"не удалось соединиться", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ServerVersionKindOf(c.version), c.kind) << dbtext::WideToUtf8(c.version);
    // The name localhost is replaced by the numeric loopback address; a host with a port after the
    // slash is kept as it is.
    EXPECT_EQ(IBServiceName("localhost"), "127.0.0.1:service_mgr");
    EXPECT_EQ(IBServiceName("10.0.0.5/3051"), "10.0.0.5/3051:service_mgr");
}

TEST(BackupFileKind, Headers)
{
    TempDir dir;
    // After a leading 0 come entries of a tag, a length and that many bytes; tag 2 carries the
    // format and tag 0 ends the list. In the second case tag 1 skips the two bytes "xy", then tag
    // 2 of length 1 gives format 8, so kind 2. The explicit lengths keep the zero bytes in the
    // strings.
    struct Case
    {
        std::string bytes;
        int kind;
    } cases[] = {
        {std::string("\x01\x02\x01\x0A", 4), 0},              // first byte not 0
        {std::string("\x00\x01\x02xy\x02\x01\x08", 8), 2},    // format 8 after another entry
        {std::string("\x00\x02\x01\x0A", 4), 3},              // format 10
        {std::string("\x00\x02\x01\x09", 4), 1},              // another format
        {std::string("\x00\x01\x01x\x00\x02\x01\x0A", 8), 0}, // end before the format
        {std::string("\x00\x01\x05xy", 5), 0},                // cut inside an entry
        {std::string("\x00\x02", 2), 0},                      // cut before the format
        {std::string(), 0},                                   // empty
    };
    int n = 0;
    for (const auto& c : cases)
    {
        std::string file = dir.File("h" + std::to_string(n++) + ".fbk");
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the file is read back.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(GetBackupFileKind(file), c.kind) << n;
    }
    EXPECT_EQ(GetBackupFileKind(dir.File("missing.fbk")), 0);
}

TEST(ValidationReport, Lines)
{
    // A line is translated when it has "Number of", "errors" and a colon; the words between the
    // first two become the error's name, and the tab before the colon becomes a blank. Other lines
    // starting with "Number of" pass unchanged, and the rest give an empty string.
    struct Case
    {
        std::string line, report;
    } cases[] = {
        {"Number of record level errors : 0", "Количество ошибок record level : 0\n"},
        {"Number of index page errors\t: 3", "Количество ошибок index page : 3\n"},
        {"Number of pages: 12", "Number of pages: 12\n"},       // no "errors": as it stands
        {"Number of errors found", "Number of errors found\n"}, // no ":"
        {"Validation started", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidationReportLine(c.line), c.report) << c.line;
}

namespace
{
// Counts the gauge steps; optionally fails at the first one.
class Progress : public VProgressInterface
{
public:
    explicit Progress(bool fail = false) : fail(fail) {}
    void SetRange(uint64_t, int32_t) override {}
    void Step(uint64_t) override {}
    void SetMessage(uint64_t, const wchar_t*) override {}
    void SetTitle(const wchar_t*) override {}
    bool IsAborted() override { return false; }
    bool Update() override { return true; }
    // The gauge number indexes steps, so it must be 0 or 1. The step is counted before the throw,
    // which stands for a progress window failing in the middle of an operation.
    void SetPosition(uint64_t gauge, int32_t value) override
    {
        ++steps[gauge];
        EXPECT_EQ(value, 1);
        if (fail)
            throw std::runtime_error("progress window closed");
    }
    int steps[2] = {0, 0};
    bool fail;
};

// The server and the test must see the same file system, since the tests open, copy and damage
// files by the paths they give the server.
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try
        {
            Prepare();
        }
        catch (const VException& e)
        {
            // A fatal failure in SetUp makes the test framework skip the test body, so no test
            // runs on a half-prepared database.
            FAIL() << Describe(e);
        }
    }

    void Prepare()
    {
        server = TestServer();
        UseServerSettings();
        dbPath = dir.File("srv.fdb");
        CreateDatabase(dbPath, server.host, server.password);
        VIBDatabase db;
        db.Attach(server.host.c_str(), dbPath.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        db.ExecuteCommand(t, "create table srv_version (version integer)");
        db.CommitTransaction(t);
        // The insert needs a new transaction, because the table becomes usable once its creation
        // is committed.
        db.StartTransaction(t);
        db.ExecuteCommand(t, "insert into srv_version values (769)");
        db.CommitTransaction(t);
    }
    // The settings are global to the process; without this, the wrong service password set in one
    // test would reach the next.
    void TearDown() override { SetIBSettings(VIBSettings{}); }

    // MON$SHUTDOWN_MODE of the database, through the server.
    int ShutdownMode(const std::string& path)
    {
        VIBDatabase db;
        db.Attach(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        VIBDataHandlerParameter h;
        db.ExecuteQuery(t, "select mon$shutdown_mode from mon$database", h);
        // The row is already held in h, so it can be read after the commit.
        db.CommitTransaction(t);
        return static_cast<int>(GetFieldInt(h.GetField(0, 0)));
    }

    ServerInfo server;
    TempDir dir;
    std::string dbPath;
};

} // namespace

TEST_F(ServerTest, VersionAndConnect)
{
    std::wstring version = GetServerVersion(server.host);
    EXPECT_NE(version.find(L"-V3.0"), std::wstring::npos) << dbtext::WideToUtf8(version);
    EXPECT_EQ(GetServerVersionKind(server.host), 3);
    EXPECT_FALSE(GetClientVersion().empty());

    LogCapture log;
    VIBDatabase db;
    db.Connect(server.host.c_str(), dbPath.c_str(), "SYSDBA", server.password.c_str());
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.GetServerVersionKind(), 3);
    // Connect must log one line at level 3, joining the version from the service manager with the
    // 769 stored in srv_version.
    EXPECT_EQ(log.Level(3),
              std::vector<std::wstring>{
                  L"Соединение с БД: " + dbtext::Utf8ToWide(server.host + ":" + dbPath) +
                  L"(WIN1251) Версия сервера: " + version + L" Версия БД: 769"});
    // The password appears in no log line.
    for (const auto& [level, text] : log.lines)
        EXPECT_EQ(text.find(dbtext::Utf8ToWide(server.password)), std::wstring::npos) << level;
    db.Disconnect();
    EXPECT_EQ(db.GetServerVersionKind(), 0);
}

TEST_F(ServerTest, RefusedAndMissingServers)
{
    VIBDatabase db;
    try
    {
        db.Connect(server.host.c_str(), dbPath.c_str(), "SYSDBA", "wrong");
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Не удалось соединиться с базой.");
        EXPECT_NE(e.GetDetails().find(L"password"), std::wstring::npos)
            << dbtext::WideToUtf8(e.GetDetails());
    }
    // A refused login must leave the object unconnected; the same object is used again below for
    // the unreachable server.
    EXPECT_FALSE(db.IsConnected());

    const VRefusingPort refusing;
    // Firebird takes the port after a slash in the host name.
    std::string nowhere = "127.0.0.1/" + std::to_string(refusing.port);
    EXPECT_EQ(GetServerVersion(nowhere), L"не удалось соединиться");
    // An unreachable server must be told apart from a refused login, so both message and details
    // differ from those above.
    try
    {
        db.Connect(nowhere.c_str(), dbPath.c_str(), "SYSDBA", server.password.c_str());
        FAIL() << "accepted";
    }
    catch (const VSimpleException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Сервер Firebird не найден.");
        EXPECT_EQ(e.GetDetails(), L"\nПодключение к БД невозможно.");
    }
    // The service manager refuses a wrong administrator password too.
    VIBSettings wrong;
    wrong.servicePassword = "wrong";
    SetIBSettings(wrong);
    EXPECT_EQ(GetServerVersionKind(server.host), 0);
}

TEST_F(ServerTest, BackupRestoresWithGbak)
{
    // Enough tables for a verbose output of several read blocks.
    {
        VIBDatabase db;
        db.Attach(server.host.c_str(), dbPath.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        for (int i = 0; i < 120; ++i)
            db.ExecuteCommand(t, ("create table filler_" + std::to_string(i) +
                                     " (a integer, b varchar(20), c double precision)")
                                        .c_str());
        db.CommitTransaction(t);
    }
    std::string backup = dir.File("srv.fbk");
    Progress progress;
    {
        LogCapture log;
        VIBService service;
        service.Attach(server.host, "SYSDBA", server.password);
        service.Backup(dbPath, backup, &progress);
        // The verbose output arrives in blocks of many lines: each line is
        // logged whole (none cut at a block's end, none empty) and moves the
        // gauge once; the operation's end is logged last.
        std::vector<std::wstring> lines = log.Level(4);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), L"Завершение операции");
        // The closing line is not gbak output and moves no gauge, so it is removed before lines
        // and steps are compared.
        lines.pop_back();
        size_t bytes = 0;
        for (const std::wstring& line : lines)
        {
            // The tail of a line cut at a block's end would lack this prefix.
            EXPECT_EQ(line.rfind(L"gbak:", 0), 0u) << dbtext::WideToUtf8(line);
            EXPECT_EQ(line.find(L'\n'), std::wstring::npos) << dbtext::WideToUtf8(line);
            // The added one stands for the line break removed before logging.
            bytes += line.size() + 1;
        }
        // The threshold is 24576 characters; with less output the checks for cut lines would prove
        // little.
        EXPECT_GT(bytes, 3u * 8192) << "the output should span several blocks";
        EXPECT_EQ(progress.steps[0], static_cast<int>(lines.size()));
    }
    EXPECT_GT(progress.steps[0], 5);
    EXPECT_EQ(progress.steps[1], 0);
    EXPECT_EQ(GetBackupFileKind(backup), 3);
    std::string restored = dir.File("restored.fdb"), out;
    // Restoring with the separate gbak tool shows that the file is a usable backup, and the 769
    // read below shows that rows came back, not just table definitions.
    int rc = RunCommand("gbak -c -se " + server.host + ":service_mgr -user SYSDBA -password '" +
                            server.password + "' '" + backup + "' '" + restored + "'",
                        &out);
    EXPECT_EQ(rc, 0) << out;
    VIBDatabase db;
    db.Attach(server.host.c_str(), restored.c_str(), "SYSDBA", server.password.c_str(),
              VIBDatabase::SV_3, true);
    EXPECT_EQ(GetDatabaseVersion(db), 769u);
}

TEST_F(ServerTest, ValidateReportsAndLeavesTheDatabaseOnline)
{
    // A table whose data page a copy gets damaged in.
    int relation = 0, pageSize = 0;
    {
        VIBDatabase db;
        db.Attach(server.host.c_str(), dbPath.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        db.ExecuteCommand(t, "create table damaged (a integer, b varchar(60))");
        db.CommitTransaction(t);
        db.StartTransaction(t);
        db.ExecuteCommand(t, "insert into damaged select rdb$relation_id, rdb$relation_name "
                             "from rdb$relations");
        VIBDataHandlerParameter h;
        // The relation number and page size are needed to find the table's pages in the raw file.
        // The name is in capitals because Firebird stores unquoted names that way.
        db.ExecuteQuery(t,
                        "select r.rdb$relation_id, m.mon$page_size from rdb$relations r, "
                        "mon$database m where r.rdb$relation_name = 'DAMAGED'",
                        h);
        relation = static_cast<int>(GetFieldInt(h.GetField(0, 0)));
        pageSize = static_cast<int>(GetFieldInt(h.GetField(0, 1)));
        db.CommitTransaction(t);
    }
    // Marks the table's data pages as another relation's.
    auto damage = [&](const std::string& file)
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> page(static_cast<size_t>(pageSize));
        int damaged = 0;
        for (std::streamoff at = 0; f.seekg(at), f.read(page.data(), pageSize); at += pageSize)
        {
            // The number is stored low byte first. The unsigned casts keep a byte such as 0x81
            // from becoming negative: 0x81 and 0x00 give 129.
            int owner =
                static_cast<unsigned char>(page[20]) | (static_cast<unsigned char>(page[21]) << 8);
            if (page[0] == 5 && owner == relation)
            {
                // Flipping the two lowest bits always yields a different number, for example 129
                // becomes 130.
                page[20] ^= 3;
                f.clear();
                // A file stream needs a seek between reading and writing, and the read has moved
                // past this page, so the position returns to its start.
                f.seekp(at);
                f.write(page.data(), pageSize);
                ++damaged;
            }
        }
        // Without a damaged page the later checks would test nothing. This assertion leaves the
        // lambda, not the test.
        ASSERT_GT(damaged, 0);
    };

    struct Case
    {
        bool damaged, failingProgress;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    int n = 0;
    for (const auto& c : cases)
    {
        std::string copy = dir.File("copy" + std::to_string(n++) + ".fdb");
        // Each case works on its own copy, so damage from one never reaches another.
        fs::copy_file(dbPath, copy);
        if (c.damaged)
            damage(copy);
        VIBService service;
        service.Attach(server.host, "SYSDBA", server.password);
        // The initial text shows that Validate appends to the report and does not overwrite it.
        std::string report = "before\n";
        Progress progress(c.failingProgress);
        if (c.failingProgress)
        {
            // The exception thrown in SetPosition must pass through Validate to the caller, and
            // the database must still come back online, as checked at the end of the loop.
            EXPECT_THROW(service.Validate(copy, report, false, &progress), std::runtime_error);
        }
        else
        {
            EXPECT_NO_THROW(service.Validate(copy, report, false, &progress));
        }
        if (c.damaged && !c.failingProgress)
        {
            EXPECT_GT(progress.steps[1], 0);
            // The leading line break in the search proves that the translated line starts on its
            // own line after the initial text.
            EXPECT_NE(report.find("\nКоличество ошибок data page : "), std::string::npos) << report;
            EXPECT_EQ(report.find("Number of"), std::string::npos) << report;
        }
        if (!c.damaged)
        {
            // A database without errors adds nothing, so lines with a zero count are left out of
            // the report.
            EXPECT_EQ(report, "before\n");
        }
        EXPECT_EQ(report.rfind("before\n", 0), 0u);
        // Online again, whatever happened.
        EXPECT_EQ(ShutdownMode(copy), 0) << n;
    }
}
