// The structure update of a track database: the dialog that offers it (with
// an optional check before it and a backup before the first script) and the
// update itself, one script "alter_<version>.sql" per version, each in a
// transaction of its own. GUI thread only.
#pragma once

#include "dblib/ib_database.h"

#include <wx/dialog.h>
#include <wx/filename.h>

#include <cstdint>
#include <memory>
#include <string>

class wxCheckBox;
class wxCommandEvent;
class wxFileConfig;

class VUpdateDBDialog : public wxDialog
{
public:
    enum
    {
        ID_CHECK = wxID_HIGHEST + 1,
        ID_BACKUP
    };

    // The version is read from the connection now; the dialog's settings
    // file ".update_dialog" of the configuration folder gives the boxes.
    VUpdateDBDialog(wxWindow* parent, VIBDatabasePtr database, const wxFileName& program);
    ~VUpdateDBDialog() override;

    const VIBDatabasePtr& GetDatabase() const { return database; }
    int32_t GetCurrentVersion() const { return currentVersion; }
    bool IsBackupWanted() const;
    // The operator had the database validated here and it had no errors.
    bool IsCheckPassed() const { return checkPassed; }

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);

    VIBDatabasePtr database;
    wxFileName program;
    int32_t currentVersion = 0;
    bool checkPassed = false;
    wxCheckBox* check = nullptr;
    wxCheckBox* backup = nullptr;
    std::unique_ptr<wxFileConfig> settings;

    wxDECLARE_EVENT_TABLE();
};

// Brings the dialog's database from its version to the program's, running
// the scripts of scriptFolder (the program's sql folder by default). True
// when every script ran and was committed; the earlier scripts stay
// committed when one fails.
bool UpdateDatabaseStructure(VUpdateDBDialog& dialog);
bool UpdateDatabaseStructure(VUpdateDBDialog& dialog, const std::wstring& scriptFolder);
