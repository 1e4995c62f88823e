// The operator's list of track databases (the configuration ".databases",
// one key "Database<n>" per entry and "Database" for the one in use) and
// the editor of one entry. Every change to the list is written at once;
// only "Открыть" flushes the configuration to its file.
#pragma once

#include "dblib/database_entry.h"

#include <wx/dialog.h>

class wxCommandEvent;
class wxConfigBase;
class wxDirPickerCtrl;
class wxFilePickerCtrl;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;
class wxUpdateUIEvent;

class VOpenBaseDialog : public wxDialog
{
public:
    // The configuration stays the caller's and must outlive the dialog.
    VOpenBaseDialog(wxWindow* parent, int editAllowed, wxConfigBase* config);

    wxListCtrl* GetList() const { return list; }
    // Rebuilds the rows from Database1, Database2, … up to the first gap.
    void FillList();

private:
    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnItemActivated(wxListEvent& event);
    // The selected row, -1 when none.
    long Selected() const;
    void EditRow(long row);

    wxListCtrl* list = nullptr;
    bool editAllowed = false;
    wxConfigBase* config = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class VEditBaseDialog : public wxDialog
{
public:
    // newFile: the file is still to be made (an existing one is refused).
    VEditBaseDialog(wxWindow* parent, const VDatabaseEntry& entry, int newFile);
    ~VEditBaseDialog() override;

    // The validated entry after ShowModal returned wxID_SAVE.
    const VDatabaseEntry& GetEntry() const { return entry; }

    wxTextCtrl* GetNameControl() const { return nameText; }
    wxTextCtrl* GetServerControl() const { return serverText; }
    wxFilePickerCtrl* GetFilePicker() const { return filePicker; }
    wxDirPickerCtrl* GetFolderPicker() const { return folderPicker; }

private:
    void OnSave(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    // Connects to the entry's database with the station's login and leaves
    // again; the error is shown and false returned when that fails.
    bool TestConnection() const;

    VDatabaseEntry entry;
    bool newFile = false;
    wxTextCtrl* nameText = nullptr;
    wxTextCtrl* serverText = nullptr;
    wxFilePickerCtrl* filePicker = nullptr;
    wxDirPickerCtrl* folderPicker = nullptr;

    wxDECLARE_EVENT_TABLE();
};
