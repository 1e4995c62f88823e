/*
 * Prepares a private track database for each test and reads back what the code under test did to
 * it. The database is built by the scripts once and then copied as a file, because a copy is much
 * cheaper than a build. A test calls Connect itself, since setting up only copies the file and
 * fills in the login settings. SetVersion and DamageDataPages do not use the shared connection:
 * the first opens its own, and the second reads what it needs through its own, closes it and then
 * edits the file. LogSince keeps only a position in the shared program log.
 */
#include "uilib/tests/common/db/track_db_kit.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_settings.h"

#include <algorithm>

#include <fstream>
#include <locale>
#include <memory>
#include <vector>

using namespace dbtest;

std::wstring Today()
{
    VDateTime now;
    now.SetCurrentTime();
    return now.IsoDateW();
}

LogSince::LogSince() : from(VLog::Instance().GetRecordCount()) {}

// Reads from the remembered position to the present end, so every call also sees records added
// since the last one. It relies on the log not being shortened in the meantime.
std::vector<std::wstring> LogSince::Texts() const
{
    std::vector<std::wstring> texts;
    for (size_t i = from; i < VLog::Instance().GetRecordCount(); ++i)
        texts.push_back(VLog::Instance().GetRecord(i).GetText());
    return texts;
}

bool LogSince::Has(const std::wstring& text) const
{
    // The text must equal a whole record; a part of one is not enough.
    const std::vector<std::wstring> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

namespace
{
// One track database for the whole program, copied by each test.
const std::string& TrackDbTemplate()
{
    // Both statics live until the program ends. The folder is made first and so is destroyed last,
    // after the file name. If the build throws, the name stays unset and the next test tries
    // again.
    static TempDir folder;
    static const std::string file = [&]
    {
        std::string f = folder.File("template.fdb");
        VTrackDbOptions options;
        options.wayKm = 20;
        CreateTrackDatabase(f, options);
        return f;
    }();
    return file;
}
} // namespace

void TrackDbTest::SetUp()
{
    server = TestServer();
    VIBSettings settings;
    // The service manager and the station login get the same administrator password, so backups,
    // checks and ordinary connections can all log in.
    settings.servicePassword = server.password;
    settings.stationLogin = "SYSDBA";
    settings.stationPassword = server.password;
    SetIBSettings(settings);
    path = dir.File("ROAD.fdb");
    try
    {
        fs::copy_file(TrackDbTemplate(), path);
    }
    catch (const VException& e)
    {
        FAIL() << Describe(e);
    }
}

void TrackDbTest::TearDown()
{
    // The connection is closed before the folder member is destroyed and the file with it. The
    // settings then return to their defaults, which also drops any wrong password that a test has
    // set.
    db.Disconnect();
    SetIBSettings(VIBSettings{});
}

void TrackDbTest::Connect()
{
    db.Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(), true);
    // A failed check ends only this method; the test that called it goes on.
    ASSERT_TRUE(db.IsConnected());
}

VIBDatabasePtr TrackDbTest::Open()
{
    auto own = std::make_shared<VIBDatabase>();
    own->Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(), true);
    return own;
}

void TrackDbTest::SetVersion(int version)
{
    VIBDatabase own;
    own.Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(), true);
    VIBTransaction t;
    own.StartTransaction(t);
    // There is no condition, so every row gets the number and none is left with a higher version.
    own.ExecuteCommand(t, ("update srv_version set version = " + std::to_string(version)).c_str());
    own.CommitTransaction(t);
}

void TrackDbTest::Execute(const std::string& statement)
{
    VIBTransaction t;
    db.StartTransaction(t);
    db.ExecuteCommand(t, statement.c_str());
    db.CommitTransaction(t);
}

std::wstring TrackDbTest::Query(const std::string& statement)
{
    VIBTransaction t;
    db.StartTransaction(t);
    VIBDataHandlerParameter h;
    db.ExecuteQuery(t, statement.c_str(), h);
    // The rows are read from h after the commit, so no transaction is left open when the text is
    // returned. An empty result gives a marker text that cannot be taken for a count.
    db.CommitTransaction(t);
    if (h.GetRowCount() == 0)
        return L"<no row>";
    return GetFieldWString(h.GetField(0, 0), std::locale::classic());
}

void TrackDbTest::DamageDataPages(const std::string& table)
{
    // The relation id and the page size are read in a block of their own, so that this connection
    // is gone before the file is opened for writing.
    int relation = 0, pageSize = 0;
    {
        VIBDatabase own;
        own.Connect(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(), true);
        VIBTransaction t;
        own.StartTransaction(t);
        VIBDataHandlerParameter h;
        // The table name must be spelled as the system table stores it, in capitals for unquoted
        // names. The monitoring table has one row, so the join gives one row for a table that
        // exists.
        own.ExecuteQuery(t,
                         ("select r.rdb$relation_id, m.mon$page_size from rdb$relations r, "
                          "mon$database m where r.rdb$relation_name = '" +
                          table + "'")
                             .c_str(),
                         h);
        own.CommitTransaction(t);
        ASSERT_EQ(h.GetRowCount(), 1u) << table;
        relation = static_cast<int>(GetFieldInt(h.GetField(0, 0)));
        pageSize = static_cast<int>(GetFieldInt(h.GetField(0, 1)));
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> page(static_cast<size_t>(pageSize));
    int damaged = 0;
    // Walks the file one page at a time from absolute positions, so a write in the body does not
    // disturb the next read. The loop ends when a full page can no longer be read.
    for (std::streamoff at = 0; f.seekg(at), f.read(page.data(), pageSize); at += pageSize)
    {
        // Two bytes, low one first: 134 and 1 give 134 + 256 = 390. The casts keep bytes above 127
        // from turning negative.
        const int owner =
            static_cast<unsigned char>(page[20]) | (static_cast<unsigned char>(page[21]) << 8);
        if (page[0] == 5 && owner == relation)
        {
            // Flips the two lowest bits, so the id always changes: 390 becomes 389.
            page[20] ^= 3;
            f.clear();
            // The read has moved the position past the page, so it is set back to write over the
            // same place. A file stream also needs this step between reading and writing.
            f.seekp(at);
            f.write(page.data(), pageSize);
            ++damaged;
        }
    }
    // Without this check, a table with no pages would leave the database healthy and the test
    // would blame the wrong code.
    ASSERT_GT(damaged, 0);
}
