// The naming of a station-track recording: a raw-frame file (".inm") and,
// in four cascading combo boxes, a road, a station with parks, a park and a
// station way. From the choice the dialog builds the unique name of the
// station-track measurement file (".s5f") in the output folder; OK is
// enabled once both the raw-frame file and the name are known.
#pragma once

#include "calclib/dataset/station_file_name.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class VIBDatabase;
class wxButton;
class wxComboBox;
class wxCommandEvent;
class wxTextCtrl;

class VStationWayDialog : public wxDialog
{
public:
    enum
    {
        ID_ROAD = 6019,
        ID_STATION = 6020,
        ID_PARK = 6021,
        ID_WAY = 6022,
        ID_SELECT_INM = 6023
    };

    // The road combo is filled from the database; the clock of the name
    // is the system's unless one is given.
    VStationWayDialog(wxWindow* parent, VIBDatabase* database, const std::wstring& outputFolder,
                      const std::wstring& inmFolder, VStationFileName::Clock clock = {});

    const VStationFileName& GetOutputName() const { return outputName; }
    const VFileName& GetInmFile() const { return inmFile; }

    wxComboBox* GetRoadCombo() const { return roads; }
    wxComboBox* GetStationCombo() const { return stations; }
    wxComboBox* GetParkCombo() const { return parks; }
    wxComboBox* GetWayCombo() const { return ways; }
    wxTextCtrl* GetOutputField() const { return outputField; }
    wxTextCtrl* GetInmField() const { return inmField; }
    wxButton* GetOkButton() const { return okButton; }

    void OnRoadChanged(wxCommandEvent& event);
    void OnStationChanged(wxCommandEvent& event);
    void OnParkChanged(wxCommandEvent& event);
    void OnWayChanged(wxCommandEvent& event);
    void OnSelectInmFile(wxCommandEvent& event);

private:
    // Clears and disables the combos after the changed one, disables OK,
    // clears the name.
    void StartChange(wxComboBox* changed);
    // The first column of the rows; false after a failure (shown).
    bool Query(const std::wstring& statement, const std::vector<std::wstring>& values,
               std::vector<std::vector<std::wstring>>& rows);
    // Fills the combo; true when it got entries (then enabled, first chosen).
    bool Fill(wxComboBox* combo, const std::wstring& statement,
              const std::vector<std::wstring>& values);
    void FillRoads();

    VStationFileName outputName;
    VFileName inmFile;
    VIBDatabase* database;
    std::wstring outputFolder;
    std::wstring inmFolder;
    wxComboBox* roads = nullptr;
    wxComboBox* stations = nullptr;
    wxComboBox* parks = nullptr;
    wxComboBox* ways = nullptr;
    wxTextCtrl* outputField = nullptr;
    wxTextCtrl* inmField = nullptr;
    wxButton* selectButton = nullptr;
    wxButton* okButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};
