/*
 * Backs up and checks a database through the server's service interface and notes the date or file
 * of that work in the database itself. The jobs accept only a server on this machine, attach a
 * service, run it behind a progress window that limits redraws, and detach again. The notes go
 * through an ordinary database connection in a short transaction of their own, and the table or
 * column used depends on the schema version. CheckDatabase does not record anything; its caller
 * does that with MarkDatabaseChecked.
 */
#include "uilib/database/database_maintenance.h"

#include "baselib/date_time.h"
#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"
#include "uilib/common/choosers.h"
#include "uilib/common/functions.h"
#include "uilib/common/progress_window.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <boost/format.hpp>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>

namespace
{
// A schema from this version on keeps one row per backup in srv_backup;
// from 594 up to it the date of the last backup sits in srv_version.
constexpr int32_t BACKUP_ROWS_VERSION = 606;
constexpr int32_t BACKUP_DATE_VERSION = 594;
// srv_version has last_check above this version.
constexpr int32_t CHECK_DATE_VERSION = 768;

// The server of the connection, "localhost" included, when it is this
// machine; otherwise the fault with the given text.
std::string LocalServerOrFault(const VIBDatabase& database, const char* refusal, const char* file,
                               int line)
{
    const std::string server = database.GetServerAddress();
    if (!IsLocalDatabaseServer(server))
        ThrowFault(refusal, file, line);
    return server;
}

// Runs one statement in a transaction of its own; a failure rolls it back at
// once and is shown.
void RecordInDatabase(VIBDatabase& database, const std::wstring& statement, const VIBValues& values)
{
    VIBTransaction t;
    try
    {
        database.StartTransaction(t);
        // A statement without parameters goes to the overload that takes no values.
        if (values.empty())
            database.ExecuteCommand(t, statement);
        else
            database.ExecuteCommand(t, statement, values);
        database.CommitTransaction(t);
        return;
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
    // A set handle means that the transaction was started but not finished. When the start itself
    // failed there is nothing to roll back.
    if (t.handle)
    {
        try
        {
            database.RollbackTransaction(t);
        }
        catch (...)
        {
            // The connection rolls it back when it closes.
        }
    }
}

// The service reports every line of its output as a gauge move; redrawing
// the window and yielding for each costs more than the backup itself. Moves
// reach the window at most ten times a second.
class VServiceProgress : public VProgressInterface
{
public:
    // The window may be null, so the methods check the pointer first; the service then runs
    // without a display and is never reported as aborted.
    VServiceProgress(uint64_t gauges, const wchar_t* title)
        : window(CreateProgressWindow(gauges, title, 0))
    {
    }
    void SetRange(uint64_t gauge, int32_t range) override
    {
        if (window)
            window->SetRange(gauge, range);
    }
    void SetPosition(uint64_t gauge, int32_t position) override
    {
        // Moves that come too early are dropped, not kept for later, so the gauge can lag until
        // the next move that is let through. Ranges, messages and titles are not limited.
        if (window && Due())
            window->SetPosition(gauge, position);
    }
    void Step(uint64_t gauge) override
    {
        if (window && Due())
            window->Step(gauge);
    }
    void SetMessage(uint64_t line, const wchar_t* text) override
    {
        if (window)
            window->SetMessage(line, text);
    }
    void SetTitle(const wchar_t* text) override
    {
        if (window)
            window->SetTitle(text);
    }
    bool IsAborted() override { return window && window->IsAborted(); }
    bool Update() override { return !window || window->Update(); }

private:
    // Both gauge calls and all gauges share this one clock. With moves at 0, 40, 90 and 130 ms,
    // the first and the last pass.
    bool Due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(100))
            return false;
        // Updated only when a move is let through. Updating it on refused ones too would hold back
        // a steady fast stream for good.
        last = now;
        return true;
    }

    std::unique_ptr<VProgressInterface> window;
    std::chrono::steady_clock::time_point last{};
};

std::unique_ptr<VProgressInterface> ServiceProgress(uint64_t gauges, const wchar_t* title)
{
    return std::make_unique<VServiceProgress>(gauges, title);
}
} // namespace

// Accepts a local host name alone or followed by "/" or ":" and a numeric port. "localhost/3050"
// is cut to "localhost" and accepted; "localhost/" and "localhost/name" are refused, and so is an
// empty string.
bool IsLocalDatabaseServer(const std::string& server)
{
    auto local = [](const std::string& host)
    { return host == "localhost" || host == "127.0.0.1" || host == "::1"; };
    // The whole string is tried first because "::1" contains colons itself: cut at the last one,
    // it would leave ":" as host and 1 as port.
    if (local(server))
        return true;
    const size_t at = server.find_last_of("/:");
    if (at == std::string::npos || at + 1 == server.size())
        return false;
    // The cast matters: std::isdigit is undefined for negative values, which a plain char of a
    // UTF-8 name can have.
    for (size_t i = at + 1; i < server.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(server[i])))
            return false;
    return local(server.substr(0, at));
}

std::wstring GetBackupFileName(const std::string& databasePath, int version,
                               const std::wstring& isoDate)
{
    // The stem drops the folder and the last extension, so "/data/track.fdb" with version 606
    // gives "track[606_", then the date and "].fbk".
    const std::wstring stem =
        dbtext::Utf8ToWide(std::filesystem::path(databasePath).stem().string());
    return (boost::wformat(L"%s[%d_%s].fbk") % stem % version % isoDate).str();
}

bool BackupDatabase(wxWindow* parent, VIBDatabase& database, const std::wstring& folder)
{
    // This check and the version query stand outside the try block, so their exceptions reach the
    // caller, while faults of the service are shown here and turned into false.
    const std::string server = LocalServerOrFault(
        database, "Резервное копирование удаленных баз данных не поддерживается.", __FILE__,
        __LINE__);
    const int32_t version = static_cast<int32_t>(GetDatabaseVersion(database));
    VDateTime today;
    today.SetCurrentTime();

    VPathRequest request;
    request.kind = VPathRequest::SAVE_FILE;
    request.parent = parent;
    request.message = L"Резервное копирование";
    request.start = folder;
    request.fileName = GetBackupFileName(database.GetPath(), version, today.IsoDateW());
    request.wildcard = L"Файлы резервных копий(*.fbk;*.gbk)|*.fbk;*.gbk";
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const std::wstring backupFile = ChoosePath(request);
    // An empty path means that no file was chosen; the function returns before any service is
    // attached.
    if (backupFile.empty())
        return false;

    const VIBSettings& settings = GetIBSettings();
    // Declared outside the try block so that the handlers can still detach it.
    VIBService service;
    try
    {
        service.Attach(server, settings.serviceUser, settings.servicePassword);
        auto progress = ServiceProgress(1, L"Резервное копирование БД");
        service.Backup(database.GetPath(), dbtext::WideToUtf8(backupFile), progress.get());
    }
    catch (const VException& e)
    {
        service.Detach();
        ShowException(e, nullptr);
        return false;
    }
    catch (const std::exception& e)
    {
        service.Detach();
        ShowStdException(e, nullptr);
        return false;
    }

    // Version 606 and up adds a row with the file name, 594 to 605 updates the date, and older
    // schemas record nothing. A failure here is shown by RecordInDatabase but the result stays
    // true, because the backup file has been made.
    if (version >= BACKUP_ROWS_VERSION)
        RecordInDatabase(database, L"insert into srv_backup (FILENAME) values (?);",
                         VIBValues{backupFile});
    else if (version >= BACKUP_DATE_VERSION)
        RecordInDatabase(database,
                         L"update srv_version set last_backup = current_date where "
                         L"version=(select max(version) from srv_version);",
                         VIBValues{});
    service.Detach();
    return true;
}

bool CheckDatabase(VIBDatabase& database, bool online)
{
    const std::string server = LocalServerOrFault(
        database, "Проверка удаленных баз данных не поддерживается.", __FILE__, __LINE__);
    const VIBSettings& settings = GetIBSettings();
    VIBService service;
    try
    {
        service.Attach(server, settings.serviceUser, settings.servicePassword);
        std::string report;
        {
            // The inner block destroys the progress window before a result message opens.
            auto progress = ServiceProgress(2, L"Проверка БД");
            service.Validate(database.GetPath(), report, online, progress.get());
        }
        service.Detach();
        // The validation describes its findings in the report, so an empty text is the good
        // result. False therefore covers both errors found and a check that could not run.
        if (!report.empty())
        {
            wxMessageBox(dbtext::Utf8ToWide(report) + L"\nРекомендуется исправить ошибки БД.",
                         L"Проверка завершена", wxOK, nullptr);
            return false;
        }
        wxMessageBox(L"Ошибок БД не обнаружено.", L"Проверка завершена", wxOK, nullptr);
        return true;
    }
    catch (const VException& e)
    {
        service.Detach();
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        service.Detach();
        ShowStdException(e, nullptr);
    }
    return false;
}

void MarkDatabaseChecked(VIBDatabase& database)
{
    VIBService service;
    int32_t version = 0;
    try
    {
        // Inside the try block here, unlike in CheckDatabase: a remote server leads to a message
        // and a return, not to an exception for the caller.
        const std::string server = LocalServerOrFault(
            database, "Проверка удаленных баз данных не поддерживается.", __FILE__, __LINE__);
        const VIBSettings& settings = GetIBSettings();
        // No service job is started; attaching is a condition for the note, since a failed attach
        // returns before the date is written.
        service.Attach(server, settings.serviceUser, settings.servicePassword);
        version = static_cast<int32_t>(GetDatabaseVersion(database));
    }
    catch (const VException& e)
    {
        service.Detach();
        ShowException(e, nullptr);
        return;
    }
    catch (const std::exception& e)
    {
        service.Detach();
        ShowStdException(e, nullptr);
        return;
    }
    // Strictly above: version 768 itself has no such column, 769 is the first that gets the date.
    // Older schemas are left alone without a message.
    if (version > CHECK_DATE_VERSION)
        RecordInDatabase(database,
                         L"update srv_version set last_check = current_date where "
                         L"version=(select max(version) from srv_version);",
                         VIBValues{});
    service.Detach();
}
