/*
 * Asks whether to bring an older database up to the supported version and then runs the numbered
 * scripts that do it. The dialog reads the current version once, when it is built, and ends with
 * wxID_YES only if no check was asked for or the check passed. UpdateDatabaseStructure then takes
 * the database, the starting version, the backup choice and the check result from that same dialog
 * object, so the dialog must still exist when it is called. A backup, if wanted, comes before the
 * first script, and a failing script stops the loop.
 */
#include "uilib/database/update_dialog.h"

#include "baselib/exception.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "dblib/ib_text.h"
#include "uilib/common/functions.h"
#include "uilib/common/progress_window.h"
#include "uilib/common/theme.h"
#include "uilib/database/database_maintenance.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <boost/format.hpp>

#include <filesystem>
#include <fstream>

namespace
{
// The empty application and vendor names, with wxCONFIG_USE_LOCAL_FILE, tie the object to this one
// file in the configuration folder; no global file is merged in.
std::unique_ptr<wxFileConfig> OpenConfigFile(const wchar_t* name)
{
    const VFileName file(VFolders::Instance().GetConfigFolder(), name);
    return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, file.GetFullPath(),
                                          wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
}

void UpdateLogInfo(const std::wstring& text)
{
    VLogMessage(3) << text;
}

void UpdateLogError(const std::wstring& text)
{
    VLogMessage(1) << text;
}
} // namespace

wxBEGIN_EVENT_TABLE(VUpdateDBDialog, wxDialog) EVT_BUTTON(wxID_YES, VUpdateDBDialog::OnYes)
    EVT_BUTTON(wxID_NO, VUpdateDBDialog::OnNo) wxEND_EVENT_TABLE()

        VUpdateDBDialog::VUpdateDBDialog(wxWindow* parent, VIBDatabasePtr db,
                                         const wxFileName& programFile)
    : wxDialog(parent, wxID_ANY, L"Требуется обновление базы данных"), database(std::move(db)),
      program(programFile)
{
    // The loop in UpdateDatabaseStructure starts from this stored number and does not read the
    // version again.
    currentVersion = static_cast<int32_t>(GetDatabaseVersion(*database));
    auto* icon = new wxStaticBitmap(
        this, wxID_STATIC,
        wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX, wxSize(32, 32)));
    auto* text =
        new wxStaticText(this, wxID_ANY,
                         (boost::wformat(L"Текущая версия БД - %1%. Обновить до версии %2%?") %
                          currentVersion % SUPPORTED_DATABASE_VERSION)
                             .str());
    auto* yes = new wxButton(this, wxID_YES, L"Да");
    auto* no = new wxButton(this, wxID_NO, L"Нет");
    check = new wxCheckBox(this, ID_CHECK, L"Проверить БД перед обновлением");
    backup = new wxCheckBox(this, ID_BACKUP, L"Создать резервную копию БД");

    // Both boxes start unticked when the file has no entry for them. The object is kept as a
    // member because OnYes writes the choices back through it.
    settings = OpenConfigFile(L".update_dialog");
    bool value = false;
    settings->Read(L"checkChecked", &value, false);
    check->SetValue(value);
    value = false;
    settings->Read(L"backupChecked", &value, false);
    backup->SetValue(value);

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* question = new wxBoxSizer(wxHORIZONTAL);
    question->Add(icon, 0, wxALL, 3 * wxSizerFlags::GetDefaultBorder());
    question->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, wxSizerFlags::GetDefaultBorder());
    main->Add(question);
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(check, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    boxes->Add(backup, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    main->Add(boxes, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, wxSizerFlags::GetDefaultBorder());
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(yes, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    buttons->Add(no, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizerAndFit(main);
    Centre(wxBOTH);
}

// Defined here and not in the header because the header only forward-declares wxFileConfig, and
// destroying the unique_ptr needs the complete type.
VUpdateDBDialog::~VUpdateDBDialog() = default;

// Reads the live check box, so the answer is also available after the modal loop has ended, as
// long as the dialog has not been destroyed.
bool VUpdateDBDialog::IsBackupWanted() const
{
    return backup->GetValue();
}

void VUpdateDBDialog::OnNo(wxCommandEvent&)
{
    EndModal(wxID_NO);
}

void VUpdateDBDialog::OnYes(wxCommandEvent&)
{
    // The dialog stays shown under the check's progress window: hiding a
    // modal dialog ends its modal loop with this toolkit.
    settings->Write(L"checkChecked", check->GetValue());
    settings->Write(L"backupChecked", backup->GetValue());
    // Flushed before any branch below, so the choices are remembered even if the check is then
    // declined or finds errors. Answering No in the dialog stores nothing.
    settings->Flush();
    if (!check->GetValue())
    {
        EndModal(wxID_YES);
        return;
    }
    if (wxMessageBox(L"Проверка БД займет длительное время.\n\nНачать проверку БД?",
                     L"Начать проверку БД?", wxYES_NO | wxICON_EXCLAMATION, this) != wxYES)
    {
        // Declining the check gives up the whole update; it does not continue unchecked.
        EndModal(wxID_NO);
        return;
    }
    if (CheckDatabase(*database, true))
    {
        // Set before the dialog ends, because UpdateDatabaseStructure later uses it to decide
        // whether to mark the database as checked.
        checkPassed = true;
        EndModal(wxID_YES);
        return;
    }
    wxMessageBox(L"Перед обновлением БД необходимо исправить ошибки с помощью редактора БД.",
                 L"Найдены ошибки БД", wxOK, this);
    EndModal(wxID_NO);
}

bool UpdateDatabaseStructure(VUpdateDBDialog& dialog)
{
    return UpdateDatabaseStructure(dialog, VFolders::Instance().GetSqlFolder().GetFullPath());
}

bool UpdateDatabaseStructure(VUpdateDBDialog& dialog, const std::wstring& scriptFolder)
{
    VIBDatabase& database = *dialog.GetDatabase();
    const int32_t current = dialog.GetCurrentVersion();
    // Everything in this block happens before the first script, so returning false from here
    // leaves the structure untouched.
    if (dialog.IsBackupWanted())
    {
        if (wxMessageBox(L"Резервное копирование БД может занять длительное время.\n\n"
                         L"Начать резервное копирование БД?",
                         L"Начать резервное копирование БД?", wxYES_NO | wxICON_EXCLAMATION,
                         &dialog) != wxYES)
            return false;
        // The backup folder comes from another settings file, ".dbedit"; the program's standard
        // backup folder is used when that has no entry.
        std::unique_ptr<wxFileConfig> dbedit = OpenConfigFile(L".dbedit");
        const wxString folder =
            dbedit->Read(L"Backup_directory", VFolders::Instance().GetBackupFolder().GetFullPath());
        if (!BackupDatabase(&dialog, database, folder.ToStdWstring()))
        {
            // A failed backup does not forbid the update, but No is the preselected button, so
            // pressing Enter by habit does not continue without a backup.
            if (wxMessageBox(L"Резервное копирование БД не выполнено.\nВсе равно обновить БД?",
                             L"Ошибка резервного копирования БД",
                             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, &dialog) != wxYES)
            {
                UpdateLogInfo(L"Резервное копирование не выполнено, БД не обновлена.");
                return false;
            }
            UpdateLogInfo(L"Резервное копирование не выполнено.");
        }
    }

    // The pointer may be null, so each use below is guarded and the update also runs without a
    // progress window.
    std::unique_ptr<VProgressInterface> progress(CreateProgressWindow(
        1,
        (boost::wformat(L"Обновление базы %1% -> %2%") % current % SUPPORTED_DATABASE_VERSION)
            .str()
            .c_str(),
        0));
    if (progress)
    {
        // One step per script: going from version 5 to 8 gives a range of 3.
        progress->SetRange(0, SUPPORTED_DATABASE_VERSION - current);
        progress->SetPosition(0, 0);
    }
    // Starts one above the current version and includes the supported one: from 5 to 8 it runs
    // alter_6.sql, alter_7.sql and alter_8.sql in that order. If the database is already at the
    // supported version or above, no script runs and the function reports success.
    for (int32_t v = current + 1; v <= SUPPORTED_DATABASE_VERSION; ++v)
    {
        VIBTransaction t;
        database.StartTransaction(t);
        const std::wstring script =
            (std::filesystem::path(scriptFolder) / (boost::wformat(L"alter_%1%.sql") % v).str())
                .wstring();
        const std::wstring step = L"Обновление до версии " + std::to_wstring(v);
        if (progress)
            progress->SetMessage(0, step.c_str());
        UpdateLogInfo(step);
        // Opening the stream only tests that the script can be read; the temporary closes at once.
        // The transaction has already started, so it is rolled back before returning.
        if (!std::ifstream(std::filesystem::path(script)))
        {
            database.RollbackTransaction(t);
            progress.reset();
            wxMessageBox(L"Отсутствует файл\n" + script, L"Ошибка", wxOK | wxICON_ERROR, nullptr);
            return false;
        }
        std::wstring error;
        try
        {
            // Hands over the path of the script in UTF-8, not its contents. The commit belongs to
            // the same try block, so a failing commit is handled like a failing statement.
            database.ExecuteScript(t, dbtext::WideToUtf8(script).c_str(), true);
            database.CommitTransaction(t);
        }
        catch (const VException& e)
        {
            error = e.GetText();
        }
        catch (const std::exception& e)
        {
            error = dbtext::Utf8ToWide(e.what());
        }
        catch (...)
        {
            error = L"Неизвестная ошибка";
        }
        // Failure has two signs: a collected text, or a transaction that still has a handle. The
        // second also catches an exception whose own text was empty.
        if (!error.empty() || t.handle)
        {
            // The exception's own text: the connection's status alone is
            // stale for errors outside the server.
            const std::wstring status = database.GetErrorMessage();
            // Adds the connection's message only if the exception's text does not already contain
            // it, so the operator does not see it twice.
            if (!status.empty() && error.find(status) == std::wstring::npos)
                error += L"\n" + status;
            if (t.handle)
            {
                // A failing rollback must not escape here, or the original error would be neither
                // shown nor logged.
                try
                {
                    database.RollbackTransaction(t);
                }
                catch (...)
                {
                    // The connection rolls it back when it closes.
                }
            }
            const std::wstring text = script + L"\n\n" + error;
            // The progress window is destroyed first so that it is gone when the message box
            // opens.
            progress.reset();
            wxMessageBox(text, L"Ошибка", wxOK, nullptr);
            UpdateLogError(text);
            return false;
        }
        if (progress)
        {
            progress->Step(0);
            progress->Update();
        }
        UpdateLogInfo(L"Обновление завершено");
    }
    // Reached only after the last script was committed; without a passed check in this dialog the
    // mark is not set.
    if (dialog.IsCheckPassed())
        MarkDatabaseChecked(database);
    UpdateLogInfo((boost::wformat(L"Структура БД успешно обновлена с версии %1% до версии %2%.") %
                   current % SUPPORTED_DATABASE_VERSION)
                      .str());
    return true;
}
