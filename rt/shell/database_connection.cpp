/*
 * Opens the operator's database and afterwards goes through three maintenance offers: structure
 * update, backup and check. The session bundles what the steps share; its database and entry are
 * shared pointers, so a reconnection acts on the very object the caller holds. The update and the
 * check close the connection and open it again, which can fail, so the later steps test
 * IsConnected before they touch the database. ConnectSessionDatabase is the way in for a new
 * connection, CheckDatabaseVersion for one that already stands.
 */
#include "rt/shell/database_connection.h"

#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "rt/shell/database_login.h"
#include "uilib/common/functions.h"
#include "uilib/database/database_maintenance.h"
#include "uilib/database/update_dialog.h"

#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

namespace
{
const wchar_t* const FB21_CAPTION = L"Прекращение поддержки Firebird 2.1";
const wchar_t* const OUTDATED_TEXT = L"Вы используете устаревшую версию базы данных.";

// A probe set in the session takes precedence; without one the global function asks the server.
int ProbeServer(const VDatabaseSession& session, const std::string& host)
{
    return session.probe ? session.probe(host) : ::GetServerVersionKind(host);
}

// The connection drops nothing on a failed reconnection: the error stays in
// the log and the operator keeps working without a database.
void Reconnect(const VDatabaseSession& session)
{
    if (!ConnectDatabaseEntry(session.database, session.entry))
        VLogMessage(1) << L"Не удалось подключиться к базе: "
                       << ToWide(session.database->GetErrorText());
}

// False when the notice stopped the offers (an update needs Firebird 3).
bool OfferUpdate(const VDatabaseSession& session)
{
    // The address is taken from the connection, so this comes before the Disconnect below.
    if (ProbeServer(session, session.database->GetServerAddress()) == VIBDatabase::SV_21)
    {
        wxMessageBox(L"Обновление БД возможно только в Firebird 3!\n\nПоддержка Firebird 2.1 "
                     L"скоро будет прекращена.\nВсе используемые БД необходимо конвертировать в "
                     L"формат Firebird 3\nв соответствии с инструкцией, опубликованной на сайте " +
                         session.supportAddress,
                     FB21_CAPTION, wxOK | wxICON_EXCLAMATION, session.frame);
        return false;
    }
    VUpdateDBDialog dialog(session.frame, session.database, session.program);
    // The connection is closed while the dialog is open and restored whatever the answer, so an
    // operator who declines can go on working.
    session.database->Disconnect();
    const int answer = dialog.ShowModal();
    Reconnect(session);
    bool updated = false;
    // A failed reconnection leaves updated false and ends in the notice about the outdated
    // database, even after a yes.
    if (answer == wxID_YES && session.database->IsConnected())
        updated = session.scriptFolder.empty()
                      ? UpdateDatabaseStructure(dialog)
                      : UpdateDatabaseStructure(dialog, session.scriptFolder);
    if (answer == wxID_YES && updated)
        wxMessageBox(L"Структура БД успешно обновлена", L"Внимание", wxOK | wxICON_INFORMATION,
                     session.frame);
    else
        wxMessageBox(OUTDATED_TEXT, L"Внимание", wxOK | wxICON_EXCLAMATION, session.frame);
    // Also true when the update was declined or failed: the backup and the check are still offered
    // then.
    return true;
}

void OfferBackup(const VDatabaseSession& session)
{
    VIBDatabase& database = *session.database;
    // The connection may be gone here if the reconnection after the update dialog failed.
    if (!database.IsConnected() || !IsBackupDue(database, session.entry->backupDays))
        return;
    const wxString text = wxString::Format(
        L"Выполнить резервное копирование?\nВремя с последнего резервного копирования (%i дней)",
        static_cast<int>(GetDaysSinceBackup(database)));
    if (wxMessageBox(text, L"Рекомендуется резервное копирование",
                     wxYES_NO | wxICON_EXCLAMATION, session.frame) != wxYES)
        return;
    BackupDatabase(session.frame, database, GetBackupDirectory(session.dbeditPath));
}

void OfferCheck(const VDatabaseSession& session)
{
    VIBDatabase& database = *session.database;
    if (!database.IsConnected() || !IsCheckDue(database, session.entry->checkDays))
        return;
    // The value -1 stands for a database that was never checked and gets a text of its own,
    // without a number of days.
    const int32_t days = GetDaysSinceCheck(database);
    const wxString text =
        days == -1 ? wxString(L"Выполнить проверку БД?\nБД ни разу не проверялась.")
                   : wxString::Format(L"Выполнить проверку БД?\nВремя с последней проверки БД: %i дней",
                                      static_cast<int>(days));
    if (wxMessageBox(text, L"Рекомендуется проверка БД", wxYES_NO | wxICON_EXCLAMATION,
                     session.frame) != wxYES)
        return;
    // A second question, with "No" as the default button, so that pressing Enter by habit does not
    // start a long check.
    if (wxMessageBox(L"Исправление БД займет длительное время.\nВо время исправления работа с БД "
                     L"будет невозможна!\n\nНачать проверку БД?",
                     L"Начать проверку БД?", wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION,
                     session.frame) != wxYES)
        return;
    // The check runs on the closed database. Its mark is written into the database, so it needs
    // the new connection; if that fails, no mark is stored.
    database.Disconnect();
    CheckDatabase(database, false);
    Reconnect(session);
    if (database.IsConnected())
        MarkDatabaseChecked(database);
}
} // namespace

// Leaves probe and scriptFolder at their defaults; a caller that wants its own server probe or
// script folder sets them afterwards.
VDatabaseSession MakeDatabaseSession(wxWindow* frame, const std::shared_ptr<VIBDatabase>& database,
                                     const std::shared_ptr<VDatabaseEntry>& entry,
                                     const std::wstring& supportAddress)
{
    VDatabaseSession session;
    session.frame = frame;
    session.database = database;
    session.entry = entry;
    session.supportAddress = supportAddress;
    session.dbeditPath = VFileName(VFolders::Instance().GetConfigFolder(), L".dbedit")
                             .GetFullPath();
    session.program = wxFileName(GetProgramFileName().GetFullPath());
    return session;
}

std::wstring GetBackupDirectory(const std::wstring& dbeditPath)
{
    // Returned when there is no settings path, when the file does not exist, and when the key is
    // absent or empty.
    const std::wstring fallback = VFolders::Instance().GetBackupFolder().GetFullPath();
    if (dbeditPath.empty() || !wxFileName::FileExists(dbeditPath))
        return fallback;
    // Only the local file is named and asked for, so no global configuration is mixed in.
    wxFileConfig dbedit(wxEmptyString, wxEmptyString, dbeditPath, wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    wxString folder;
    if (!dbedit.Read(L"Backup_directory", &folder) || folder.empty())
        return fallback;
    return folder.ToStdWstring();
}

bool ConnectSessionDatabase(const VDatabaseSession& session, const std::wstring& failurePrefix)
{
    // Asked only for entries with a server name, since a plain file has no server to query. The
    // notice is a warning and does not keep the connection from being tried.
    if (!session.entry->server.empty() &&
        ProbeServer(session, ToUtf8(session.entry->server)) == VIBDatabase::SV_21)
        wxMessageBox(L"Поддержка Firebird 2.1 скоро будет прекращена.\n\nВ следующей версии "
                     L"подключение к БД Firebird 2.1 будет невозможно.\nВсе используемые БД "
                     L"необходимо конвертировать в формат Firebird 3\nв соответствии с "
                     L"инструкцией, опубликованной на сайте " +
                         session.supportAddress,
                     FB21_CAPTION, wxOK | wxICON_EXCLAMATION, session.frame);
    if (!ConnectDatabaseEntry(session.database, session.entry))
    {
        VLogMessage(1) << failurePrefix << ToWide(session.database->GetErrorText());
        return false;
    }
    // The offers do not affect the result: true says that the connection was made, not that it
    // still stands after an update or a check.
    CheckDatabaseVersion(session);
    return true;
}

void CheckDatabaseVersion(const VDatabaseSession& session)
{
    // CheckDatabaseStructure answers true for an outdated structure, and only then is the update
    // offered. When OfferUpdate returns false, for a Firebird 2.1 server, the backup and the check
    // are left out as well.
    if (CheckDatabaseStructure(*session.database) && !OfferUpdate(session))
        return;
    OfferBackup(session);
    OfferCheck(session);
}
