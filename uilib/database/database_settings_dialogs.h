// Two dialogs of the database family: the choice of a backup file and of
// the database file to be restored from it, and the settings that a
// database keeps (rides folder and its description, the default km length)
// with the reminder intervals of its list entry.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class VDatabaseEntry;
class VIBDatabase;
class wxComboBox;
class wxCommandEvent;
class wxDirPickerCtrl;
class wxFilePickerCtrl;
class wxTextCtrl;

class VRestoreDBDialog : public wxDialog
{
public:
    explicit VRestoreDBDialog(wxWindow* parent);

    // After wxID_OK: the backup file, its kind (GetBackupFileKind: 0 not a
    // backup, 2 format 8, 3 format 10, 1 another) and the database to make.
    const std::wstring& GetBackupFile() const { return backupFile; }
    int32_t GetBackupKind() const { return backupKind; }
    const std::wstring& GetDatabaseFile() const { return databaseFile; }

    wxFilePickerCtrl* GetBackupPicker() const { return backupPicker; }
    wxFilePickerCtrl* GetDatabasePicker() const { return databasePicker; }

private:
    void OnOK(wxCommandEvent& event);

    wxFilePickerCtrl* backupPicker = nullptr;
    wxFilePickerCtrl* databasePicker = nullptr;
    std::wstring backupFile;
    int32_t backupKind = 0;
    std::wstring databaseFile;

    wxDECLARE_EVENT_TABLE();
};

// The reminder text of a combo: "Не предупреждать" never, else its leading
// decimal integer (0 without digits).
int32_t ParseReminderDays(const std::wstring& text);
// The km length typed by the operator: an integer, blanks around allowed;
// false for anything else.
bool ParseKmLength(const std::wstring& text, int64_t& value);

class VBaseSettingsDialog : public wxDialog
{
public:
    // Reads the rides folder, its description and the km length from the
    // database; the entry gets the reminder intervals after OK.
    VBaseSettingsDialog(wxWindow* parent, VIBDatabase& database, VDatabaseEntry& entry);

    wxDirPickerCtrl* GetFolderPicker() const { return folderPicker; }
    wxTextCtrl* GetDescription() const { return description; }
    wxComboBox* GetBackupReminder() const { return backupReminder; }
    wxComboBox* GetCheckReminder() const { return checkReminder; }
    wxComboBox* GetKmLength() const { return kmLength; }

private:
    void ReadSettings();
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxDirPickerCtrl* folderPicker = nullptr;
    wxTextCtrl* description = nullptr;
    wxComboBox* backupReminder = nullptr;
    wxComboBox* checkReminder = nullptr;
    wxComboBox* kmLength = nullptr;
    VIBDatabase& database;
    // SRV_LOCAL_FOLDER holds a row already.
    bool hasFolderRow = false;
    VDatabaseEntry& entry;
    std::wstring kmLengthAtOpening;

    wxDECLARE_EVENT_TABLE();
};
