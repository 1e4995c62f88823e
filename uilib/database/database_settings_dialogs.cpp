/*
 * Lets the operator choose the files of a restore and edit the settings a database keeps. The
 * restore dialog only collects the two paths and the backup kind for its caller. The settings
 * dialog fills its fields from the database while it is being built and writes them back on OK:
 * folder and description first, then the km length if its text changed, each in a transaction of
 * its own. The reminder intervals take another path, from the list entry into the combos and back
 * into the same entry through ParseReminderDays.
 */
#include "uilib/database/database_settings_dialogs.h"

#include "baselib/exception.h"
#include "dblib/database_entry.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "dblib/ib_text.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>
#include <cwctype>
#include <filesystem>
#include <locale>

namespace
{
// Both an item of the reminder combos and the exact text ParseReminderDays looks for, so the two
// must stay the same string.
const wchar_t* const NO_REMINDER = L"Не предупреждать";

// The label and the control in two columns.
void AddSettingsRow(wxWindow* parent, wxFlexGridSizer* grid, const wchar_t* label,
                    wxWindow* control)
{
    const int border = wxSizerFlags::GetDefaultBorder();
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              border);
    grid->Add(control, 0, wxEXPAND | wxALL, border);
}

// Call it after the rows are added, since it fits the window to the finished grid. Column 1 holds
// the controls, so widening the dialog stretches them and not the labels.
void FinishSettingsLayout(wxDialog* dialog, wxFlexGridSizer* grid, const wchar_t* okLabel)
{
    const int border = wxSizerFlags::GetDefaultBorder();
    grid->AddGrowableCol(1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(dialog, wxID_OK, okLabel), 0, wxALL, border);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, L"Отмена"), 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(dialog);
    dialog->SetSizerAndFit(main);
    dialog->Centre(wxBOTH);
}

// Counterpart of ParseReminderDays: 30 becomes "30" and is read back as 30, while NEVER becomes
// the caption and is read back as NEVER.
wxString ReminderText(int32_t days)
{
    return days == VDatabaseEntry::NEVER ? wxString(NO_REMINDER) : wxString::Format("%d", days);
}
} // namespace

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VRestoreDBDialog, wxDialog) EVT_BUTTON(wxID_OK, VRestoreDBDialog::OnOK)
    wxEND_EVENT_TABLE()

        VRestoreDBDialog::VRestoreDBDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, L"Восстановление БД", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    backupPicker = new wxFilePickerCtrl(
        this, wxID_ANY, wxEmptyString, wxFileSelectorPromptStr,
        L"Резервные копии (*.fbk;*.gbk)|*.fbk;*.gbk|Все файлы (*.*)|*.*", wxDefaultPosition,
        wxSize(400, -1), wxFLP_USE_TEXTCTRL | wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    // The save style lets the operator name a file that does not exist yet; OnOK refuses one that
    // does.
    databasePicker = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, wxFileSelectorPromptStr,
                                          L"Файлы базы данных(*.fdb;*.gdb)|*.fdb;*.gdb",
                                          wxDefaultPosition, wxSize(400, -1),
                                          wxFLP_USE_TEXTCTRL | wxFLP_SAVE);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    AddSettingsRow(this, grid, L"Резервная копия", backupPicker);
    AddSettingsRow(this, grid, L"Файл БД", databasePicker);
    FinishSettingsLayout(this, grid, L"Восстановить");
}

// Fills the values behind the getters before the check, then closes the dialog unless the target
// exists. The backup kind is only stored here; judging it is left to the caller.
void VRestoreDBDialog::OnOK(wxCommandEvent&)
{
    backupFile = backupPicker->GetPath().ToStdWstring();
    backupKind = GetBackupFileKind(dbtext::WideToUtf8(backupFile));
    databaseFile = databasePicker->GetPath().ToStdWstring();
    std::error_code ec;
    // This overload of exists reports through ec instead of throwing, and returns false when the
    // path cannot be examined.
    if (!databaseFile.empty() && std::filesystem::exists(std::filesystem::path(databaseFile), ec))
    {
        wxMessageBox(L"Файл базы данных " + databaseFile + L" уже существует.", L"Ошибка",
                     wxOK | wxICON_ERROR, nullptr);
        // Without EndModal the dialog stays open, so another name can be chosen.
        return;
    }
    EndModal(wxID_OK);
}

// ---------------------------------------------------------------------------

int32_t ParseReminderDays(const std::wstring& text)
{
    // The caption has no digits and would be read as 0 below, so it is matched first.
    if (text == NO_REMINDER)
        return VDatabaseEntry::NEVER;
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    int64_t value = 0;
    // Stops at the first character that is no digit: "14 x" gives 14 and "abc" gives 0. Capping at
    // INT32_MAX in every round keeps the 64-bit product from overflowing and makes the final cast
    // exact, however many digits are typed.
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - L'0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -value : value);
}

bool ParseKmLength(const std::wstring& text, int64_t& value)
{
    // Blanks are skipped by moving two indexes: " 1000 " leaves first at 1 and last at 5, which
    // cuts out "1000".
    size_t first = 0, last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    size_t at = first;
    if (at < last && (text[at] == L'-' || text[at] == L'+'))
        ++at;
    // Refuses an empty text and a sign without digits. At most nine digits, the sign not counted,
    // keep stoll below from overflowing.
    if (at == last || last - at > 9)
        return false;
    for (size_t i = at; i < last; ++i)
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    // Written only on success; a refused text leaves the caller's value as it was.
    value = std::stoll(text.substr(first, last - first));
    return true;
}

wxBEGIN_EVENT_TABLE(VBaseSettingsDialog, wxDialog) EVT_BUTTON(wxID_OK, VBaseSettingsDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, VBaseSettingsDialog::OnCancel) wxEND_EVENT_TABLE()

        VBaseSettingsDialog::VBaseSettingsDialog(wxWindow* parent, VIBDatabase& database,
                                                 VDatabaseEntry& entry)
    : wxDialog(parent, wxID_ANY, L"Настройки БД", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      database(database), entry(entry)
{
    folderPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, wxDirSelectorPromptStr,
                                       wxDefaultPosition, wxSize(400, -1), wxDIRP_USE_TEXTCTRL);
    description = new wxTextCtrl(this, wxID_ANY);
    wxArrayString days;
    for (const wchar_t* d : {L"1", L"3", L"7", L"14", L"30", L"60", NO_REMINDER})
        days.Add(d);
    // The combo is editable, so an interval outside the listed choices is still shown and can be
    // typed.
    backupReminder = new wxComboBox(this, wxID_ANY, ReminderText(entry.backupDays),
                                    wxDefaultPosition, wxDefaultSize, days);
    checkReminder = new wxComboBox(this, wxID_ANY, ReminderText(entry.checkDays),
                                   wxDefaultPosition, wxDefaultSize, days);
    wxArrayString lengths;
    lengths.Add(L"1000");
    kmLength = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              lengths);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    AddSettingsRow(this, grid, L"Папка поездок", folderPicker);
    AddSettingsRow(this, grid, L"Описание", description);
    AddSettingsRow(this, grid, L"Напоминать о резервном копировании (дней)", backupReminder);
    AddSettingsRow(this, grid, L"Напоминать о проверке (дней)", checkReminder);
    AddSettingsRow(this, grid, L"Длина километра по умолчанию", kmLength);
    FinishSettingsLayout(this, grid, L"ОК");
    // Comes last because it writes into the controls created above.
    ReadSettings();
}

// Fills the controls in one transaction. An error is shown and not passed on, so the dialog still
// opens, with whatever was read before it.
void VBaseSettingsDialog::ReadSettings()
{
    VIBTransaction t;
    try
    {
        database.StartTransaction(t);
        VIBDataHandlerParameter folder;
        database.ExecuteQuery(t, "select path, description from SRV_LOCAL_FOLDER order by id",
                              folder);
        // Remembered for OnOK, which must choose between updating the row and inserting the first
        // one.
        hasFolderRow = folder.GetRowCount() > 0;
        if (hasFolderRow)
        {
            folderPicker->SetPath(GetFieldWString(folder.GetField(0, 0), std::locale::classic()));
            description->ChangeValue(
                GetFieldWString(folder.GetField(0, 1), std::locale::classic()));
        }
        VIBDataHandlerParameter options;
        database.ExecuteQuery(t, "select DEFAULT_KM_LENGTH from SRV_OPTIONS", options);
        if (options.GetRowCount() > 0)
            kmLength->SetValue(GetFieldWString(options.GetField(0, 0), std::locale::classic()));
        database.CommitTransaction(t);
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
    // A handle still set here belongs to a transaction that the try block did not bring to its
    // end.
    if (t.handle)
        database.RollbackTransaction(t);
    // Taken after the reading, also when that failed, so a field the operator leaves alone counts
    // as unchanged in OnOK.
    kmLengthAtOpening = kmLength->GetValue().ToStdWstring();
}

void VBaseSettingsDialog::OnOK(wxCommandEvent&)
{
    const std::wstring km = kmLength->GetValue().ToStdWstring();
    // The texts are compared, not the numbers: "1000" edited to "1000 " counts as changed and
    // writes 1000 again. An untouched text is never parsed, so an empty field does not block OK.
    const bool kmChanged = km != kmLengthAtOpening;
    int64_t kmValue = 0;
    if (kmChanged && !ParseKmLength(km, kmValue))
    {
        wxMessageBox(L"Длина километра должна быть числом", L"Ошибка", wxOK | wxICON_ERROR,
                     nullptr);
        // The km length is checked before the first statement, so a refusal leaves both the
        // database and the entry unchanged.
        return;
    }
    // Each step in a transaction of its own, rolled back when it fails; a
    // failed folder step leaves the km length alone.
    auto step = [this](const std::wstring& statement, const VIBValues& values)
    {
        VIBTransaction t;
        try
        {
            database.StartTransaction(t);
            database.ExecuteCommand(t, statement, values);
            database.CommitTransaction(t);
            return true;
        }
        catch (const VException& e)
        {
            ShowException(e, nullptr);
        }
        catch (const std::exception& e)
        {
            ShowStdException(e, nullptr);
        }
        if (t.handle)
        {
            try
            {
                database.RollbackTransaction(t);
            }
            catch (...)
            {
                // Shown already; nothing is left to end.
            }
        }
        return false;
    };
    const std::wstring folder = folderPicker->GetPath().ToStdWstring();
    const std::wstring text = description->GetValue().ToStdWstring();
    // The values are bound in the order of the question marks, path and then description, in both
    // statements.
    const bool folderWritten =
        hasFolderRow ? step(L"update SRV_LOCAL_FOLDER set path=?, DESCRIPTION=?", {folder, text})
                     : step(L"insert into SRV_LOCAL_FOLDER(id,path,DESCRIPTION) values (1,?,?)",
                            {folder, text});
    if (folderWritten)
    {
        // If the dialog is shown again, the next OK updates the row just inserted.
        hasFolderRow = true;
        if (kmChanged)
            step(L"update SRV_OPTIONS set DEFAULT_KM_LENGTH = ?", {kmValue});
    }
    // The intervals go into the caller's entry even when a database step failed; that error has
    // been shown and the dialog closes with wxID_OK all the same.
    entry.backupDays = ParseReminderDays(backupReminder->GetValue().ToStdWstring());
    entry.checkDays = ParseReminderDays(checkReminder->GetValue().ToStdWstring());
    EndModal(wxID_OK);
}

void VBaseSettingsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
