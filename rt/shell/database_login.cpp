/*
 * Two steps towards a connection share the database layer's settings: the first overlays the
 * logins of an optional ini file on them, the second takes the station login from them and opens
 * an entry's database. Logins from the file therefore count only when the first step has already
 * run.
 */
#include "rt/shell/database_login.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/options/config_importer.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"

#include <sys/stat.h>

bool LoadDatabaseLogin(const std::wstring& path)
{
    // A failed stat is taken as "no file", which is a success with the settings unchanged.
    struct stat info{};
    if (::stat(ToUtf8(path).c_str(), &info) != 0)
        return true;
    if (info.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH))
        VLogMessage(2) << L"Файл паролей доступен другим пользователям: " << path;
    VConfigImporter file(path);
    const VMultiData& tree = file.GetTree();
    if (tree.IsString(L"<errorMessage>"))
        return false;
    // A copy is changed and put back whole, so a key missing from the file leaves its field as it
    // was.
    VIBSettings settings = GetIBSettings();
    const auto take = [&tree](const wchar_t* key, std::string& value) {
        if (tree.IsString(key))
            value = ToUtf8(tree.GetString(key));
    };
    take(L"StationUser", settings.stationLogin);
    take(L"StationPassword", settings.stationPassword);
    take(L"ServiceUser", settings.serviceUser);
    take(L"ServicePassword", settings.servicePassword);
    SetIBSettings(settings);
    return true;
}

bool ConnectDatabaseEntry(const std::shared_ptr<VIBDatabase>& database,
                          const std::shared_ptr<VDatabaseEntry>& entry)
{
    const VIBSettings& login = GetIBSettings();
    const std::string server = ToUtf8(entry->server);
    const std::string file = ToUtf8(entry->database);
    try
    {
        if (server.empty() && !file.empty())
            database->Attach("", file.c_str(), login.stationLogin.c_str(),
                             login.stationPassword.c_str(), VIBDatabase::SV_3);
        else
            database->Connect(server.c_str(), file.c_str(), login.stationLogin.c_str(),
                              login.stationPassword.c_str());
    }
    catch (const VException&)
    {
        // The connection keeps the server's text; the caller reports it.
    }
    catch (const std::exception& e)
    {
        // Attached, but the greeting's queries failed (a database without
        // its version table): the connection stands, the fault is logged.
        VLogMessage(1) << Utf8ToWide(e.what());
    }
    // Both handlers fall through to here: the connection's own state decides the result, not
    // whether something was thrown.
    return database->IsConnected();
}
