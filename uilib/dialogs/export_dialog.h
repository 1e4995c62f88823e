// The export of measurement files in the SDMI form: the operator ticks the
// files, and before anything is written confirms, file by file, the vehicle
// data the export will use (vendor, vehicle name, car identifier) and the
// configured data sources for gauge, rail gaps and temperature. A car
// identifier that is not Latin letters and digits only is marked red: a
// warning, the operator still decides.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxBoxSizer;
class wxCheckListBox;
class wxGrid;

// Latin letters and digits only (the empty text passes).
bool IsPlainCarId(const std::wstring& id);

class VSDMI_ExportDialog : public wxDialog
{
public:
    // One row per file; the grid's columns are the file name, vendor,
    // vehicle name, car identifier and the gauge, gap and temperature
    // sources.
    class VSettingsConfirmationDialog : public wxDialog
    {
    public:
        enum
        {
            COL_FILE = 0,
            COL_VENDOR,
            COL_VPS,
            COL_CAR_ID,
            COL_WIDTH_SOURCE,
            COL_ZAZOR_SOURCE,
            COL_TEMPERATURE_SOURCE
        };

        // Reads every file's recorded vehicle data. A file that is no
        // measurement file raises the container's error: the dialog is not
        // made then.
        VSettingsConfirmationDialog(wxWindow* parent, const std::vector<std::wstring>* files);
        ~VSettingsConfirmationDialog() override;

        wxGrid* GetGrid() const { return grid; }

    private:
        void OnConfirm(wxCommandEvent& event);

        const std::vector<std::wstring>* files;
        wxGrid* grid = nullptr;
        wxBoxSizer* mainSizer = nullptr;
        wxBoxSizer* buttonSizer = nullptr;
    };

    // files: full paths of the measurement files offered, shown unticked.
    VSDMI_ExportDialog(wxWindow* parent, std::vector<std::wstring> offered);

    // The ticked files, as confirmed at the last OK.
    const std::vector<std::wstring>& GetFiles() const { return files; }
    wxCheckListBox* GetCheckList() const { return checkList; }

private:
    void OnOk(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

    std::vector<std::wstring> offered;
    std::vector<std::wstring> files;
    wxCheckListBox* checkList = nullptr;
};
