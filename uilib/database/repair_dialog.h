// The three files of a database repair: the damaged database, a temporary
// file and the repaired database, checked before the caller repairs.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCommandEvent;
class wxFilePickerCtrl;

class VRepairDBDialog : public wxDialog
{
public:
    explicit VRepairDBDialog(wxWindow* parent);

    // The three paths after ShowModal returned wxID_OK.
    const std::wstring& GetDamagedFile() const { return damagedFile; }
    const std::wstring& GetTemporaryFile() const { return temporaryFile; }
    const std::wstring& GetRepairedFile() const { return repairedFile; }

    wxFilePickerCtrl* GetDamagedPicker() const { return damagedPicker; }
    wxFilePickerCtrl* GetTemporaryPicker() const { return temporaryPicker; }
    wxFilePickerCtrl* GetRepairedPicker() const { return repairedPicker; }

private:
    void OnOK(wxCommandEvent& event);

    wxFilePickerCtrl* damagedPicker = nullptr;
    wxFilePickerCtrl* temporaryPicker = nullptr;
    wxFilePickerCtrl* repairedPicker = nullptr;
    std::wstring damagedFile;
    std::wstring temporaryFile;
    std::wstring repairedFile;

    wxDECLARE_EVENT_TABLE();
};
