/*
 * Builds a database file in stages: a CREATE DATABASE statement makes the empty file, a new
 * connection is attached to it, and the SQL scripts run over that connection. The length and
 * existence checks come first, so a refused request creates no file. The scripts run in a fixed
 * order, each committed before the next one starts. Failures reach the caller as exceptions.
 */
#include "calclib/trackdb/track_database.h"

#include "baselib/exception.h"
#include "calclib/aprinfo/km_record.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"

#include <boost/format.hpp>

#include <filesystem>
#include <ibase.h>

#ifndef LAVESTA_TRACKDB_DIR
// A build that defines no folder falls back to a relative path, which resolves only from the root
// of the source tree.
#define LAVESTA_TRACKDB_DIR "calclib/trackdb"
#endif

std::string GetTrackDbScriptFolder()
{
    return LAVESTA_TRACKDB_DIR;
}

namespace
{
// A text inside single quotes of a statement.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
    {
        out += c;
        if (c == '\'')
            out += c;
    }
    return out + "'";
}

std::wstring StatusText(const ISC_STATUS* status)
{
    std::string text;
    char buffer[512];
    const ISC_STATUS* p = status;
    // fb_interpret moves p on through the status vector and returns 0 at its end, so one line is
    // gathered for each message.
    while (fb_interpret(buffer, sizeof(buffer), &p) > 0)
    {
        if (!text.empty())
            text += "\n";
        text += buffer;
    }
    return dbtext::DecodeText(text);
}

void CreateEmptyDatabase(const std::string& path)
{
    const VIBSettings& settings = GetIBSettings();
    // The statement carries the password: it is neither logged nor kept.
    std::string sql = "CREATE DATABASE " + Quoted(path) + " USER " + Quoted(settings.stationLogin) +
                      " PASSWORD " + Quoted(settings.stationPassword) +
                      " DEFAULT CHARACTER SET WIN1251";
    ISC_STATUS_ARRAY status{};
    // CREATE DATABASE needs both handles at zero. On success db holds an attachment to the new
    // file, which is detached below because the scripts run over a connection of their own.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
        V_THROW_SIMPLE(L"Не удалось создать базу данных пути.",
                       dbtext::DecodeText(path) + L"\n" + StatusText(status));
    isc_detach_database(status, &db);
}

void RunScript(VIBDatabase& db, const std::string& file, int wayKm)
{
    VIBTransaction t;
    db.StartTransaction(t);
    try
    {
        // A wayKm of 0 means the script takes no length. Otherwise the value goes into a session
        // variable on the same connection, before the script whose statements may read it.
        if (wayKm > 0)
        {
            VIBDataHandlerParameter h;
            db.ExecuteQuery(t,
                            L"select rdb$set_context('USER_SESSION', 'TRACKDB_WAY_KM', ?) "
                            L"from rdb$database",
                            VIBValues{static_cast<int64_t>(wayKm)}, h);
        }
        db.ExecuteScript(t, file.c_str(), true);
        db.CommitTransaction(t);
    }
    catch (...)
    {
        db.RollbackTransaction(t);
        throw;
    }
}
} // namespace

void CreateTrackDatabase(const std::string& path, const VTrackDbOptions& options)
{
    if (options.wayKm < 20)
        V_THROW_SIMPLE(L"Длина пути меньше 20 км.", std::to_wstring(options.wayKm));
    if (options.wayKm > VAprinfoKmRecord::MAX_WAY_KMS)
        V_THROW_SIMPLE(L"Длина пути больше " + std::to_wstring(VAprinfoKmRecord::MAX_WAY_KMS) +
                           L" км.",
                       std::to_wstring(options.wayKm));
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        V_THROW_SIMPLE(L"Файл базы данных уже существует.", dbtext::DecodeText(path));
    CreateEmptyDatabase(path);

    const VIBSettings& settings = GetIBSettings();
    VIBDatabase db;
    db.Attach("", path.c_str(), settings.stationLogin.c_str(), settings.stationPassword.c_str(),
              VIBDatabase::SV_3, true);
    if (!db.IsConnected())
        V_THROW_SIMPLE(L"Не удалось подключиться к базе данных пути.", db.GetErrorMessage());
    const std::filesystem::path folder(options.scriptFolder);
    // The 0 leaves the session variable unset. A script that fails rolls back its own work only,
    // so the file keeps what the earlier scripts committed.
    RunScript(db, (folder / "schema.sql").string(), 0);
    RunScript(db, (folder / "procedures.sql").string(), 0);
    if (options.fill)
        RunScript(db, (folder / "fill.sql").string(), options.wayKm);
    db.Disconnect();
}
