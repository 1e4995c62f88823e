/*
 * Turns a choice of road, station, park and way into the name of a measurement file. A combo's
 * handler first calls StartChange to drop what depended on the old choice, then fills the next
 * combo and calls that combo's handler, so one pick runs down to OnWayChanged, which looks up the
 * codes and builds the name. Database reads go through Query, which gives each statement a
 * transaction of its own. The combos hold labels, not keys, so later statements find their rows by
 * comparing the same label text.
 */
#include "uilib/database/station_way_dialog.h"

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "uilib/common/choosers.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <locale>

// These bindings fire on a choice by the user. Setting a selection from code sends no combo box
// event, which is why the handlers also call one another directly.
wxBEGIN_EVENT_TABLE(VStationWayDialog, wxDialog)
    EVT_COMBOBOX(VStationWayDialog::ID_ROAD, VStationWayDialog::OnRoadChanged)
        EVT_COMBOBOX(VStationWayDialog::ID_STATION, VStationWayDialog::OnStationChanged)
            EVT_COMBOBOX(VStationWayDialog::ID_PARK, VStationWayDialog::OnParkChanged)
                EVT_COMBOBOX(VStationWayDialog::ID_WAY, VStationWayDialog::OnWayChanged)
                    EVT_BUTTON(VStationWayDialog::ID_SELECT_INM, VStationWayDialog::OnSelectInmFile)
                        wxEND_EVENT_TABLE()

                            VStationWayDialog::VStationWayDialog(wxWindow* parent,
                                                                 VIBDatabase* database,
                                                                 const std::wstring& outputFolder,
                                                                 const std::wstring& inmFolder,
                                                                 VStationFileName::Clock clock)
    : wxDialog(parent, wxID_ANY, L"Выбор станционного пути", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      outputName(clock ? VStationFileName(std::move(clock)) : VStationFileName()),
      database(database), outputFolder(outputFolder), inmFolder(inmFolder)
{
    const int border = wxSizerFlags::GetDefaultBorder();
    const wxSize wide(350, -1);
    // The read-only style admits listed entries alone, so GetValue gives a label read from the
    // database or an empty string, and the statements can match on it.
    auto combo = [&](int id)
    {
        return new wxComboBox(this, id, wxEmptyString, wxDefaultPosition, wide, 0, nullptr,
                              wxCB_READONLY);
    };
    roads = combo(ID_ROAD);
    stations = combo(ID_STATION);
    parks = combo(ID_PARK);
    ways = combo(ID_WAY);
    outputField = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wide,
                                 wxTE_READONLY);
    inmField = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wide,
                              wxTE_READONLY);
    selectButton = new wxButton(this, ID_SELECT_INM, L"...", wxDefaultPosition, wxSize(40, -1));
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    // The grid has three columns. A row without an extra control gets a spacer; without it the
    // next label would slide into the third column.
    auto row = [&](const wchar_t* label, wxWindow* control, wxWindow* extra)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  border);
        grid->Add(control, 0, wxEXPAND | wxALL, border);
        if (extra)
            grid->Add(extra, 0, wxALL, border);
        else
            grid->AddSpacer(0);
    };
    row(L"Файл INM", inmField, selectButton);
    row(L"Дорога", roads, nullptr);
    row(L"Станция", stations, nullptr);
    row(L"Парк", parks, nullptr);
    row(L"Путь", ways, nullptr);
    row(L"Файл", outputField, nullptr);
    grid->AddGrowableCol(1);
    okButton = new wxButton(this, wxID_OK, L"ОК");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(okButton, 0, wxALL, border);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    for (wxComboBox* c : {stations, parks, ways})
        c->Disable();
    okButton->Disable();
    outputName.Reset();
    // Comes last because it writes to the road combo, and a failed read shows a message while the
    // constructor is still running.
    FillRoads();
}

bool VStationWayDialog::Query(const std::wstring& statement, const std::vector<std::wstring>& values,
                              std::vector<std::vector<std::wstring>>& rows)
{
    // Rows take every column of the result as text. They are cleared on entry, so that a caller
    // can pass the same vector again, and once more after a failure, so that half-read rows do not
    // get out.
    rows.clear();
    VIBTransaction t;
    try
    {
        // Raised inside the try, so that a missing database is reported like a failed statement
        // and the caller just gets false.
        if (!database)
            ThrowNullPointer(__FILE__, __LINE__);
        database->StartTransaction(t);
        VIBValues bound(values.begin(), values.end());
        VIBDataHandlerParameter h;
        database->ExecuteQuery(t, statement, bound, h);
        for (size_t r = 0; r < h.GetRowCount(); ++r)
        {
            rows.emplace_back();
            for (size_t c = 0; c < h.GetColumnCount(); ++c)
                rows.back().push_back(GetFieldWString(h.GetField(r, c), std::locale::classic()));
        }
        database->CommitTransaction(t);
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
    rows.clear();
    // Reached only after a failure. Without a handle no transaction was started, and there is
    // nothing to roll back.
    if (t.handle)
    {
        try
        {
            database->RollbackTransaction(t);
        }
        catch (...)
        {
            // Shown already; nothing is left to end.
        }
    }
    return false;
}

bool VStationWayDialog::Fill(wxComboBox* combo, const std::wstring& statement,
                             const std::vector<std::wstring>& values)
{
    std::vector<std::vector<std::wstring>> rows;
    // A failed read and an empty result are the same to the caller: the combo gets no entries and
    // the chain of handlers stops there.
    if (!Query(statement, values, rows) || rows.empty())
        return false;
    for (const auto& r : rows)
        combo->Append(r.at(0));
    combo->Enable();
    combo->SetSelection(0);
    return true;
}

void VStationWayDialog::FillRoads()
{
    roads->Clear();
    // Fill selects the first road. Taking that back leaves the choice to the user, and the lower
    // combos stay empty until a road is picked.
    if (Fill(roads, L"select code || ' - ' || name from adm_road order by code", {}))
        roads->SetSelection(wxNOT_FOUND);
}

void VStationWayDialog::StartChange(wxComboBox* changed)
{
    // When the station changes, roads and stations are passed while the flag is still false; then
    // parks and ways are cleared and disabled. The flag is raised after the test, so the changed
    // combo keeps its entries.
    bool below = false;
    for (wxComboBox* c : {roads, stations, parks, ways})
    {
        if (below)
        {
            c->Clear();
            c->Disable();
        }
        below = below || c == changed;
    }
    okButton->Disable();
    outputField->Clear();
    outputName.Reset();
}

void VStationWayDialog::OnRoadChanged(wxCommandEvent& event)
{
    // StartChange has to come before Fill, since Fill appends to whatever the next combo still
    // holds.
    StartChange(roads);
    // The count leaves out stations with no park, as these could never lead to a way.
    if (Fill(stations,
             L"select code || ' - ' || name from adm_station where adm_road_id = (select id from "
             L"adm_road where (code || ' - ' || name) = ?) and (select count(id) from stw_park "
             L"where adm_station_id = adm_station.id) > 0 order by name",
             {roads->GetValue().ToStdWstring()}))
        OnStationChanged(event);
}

void VStationWayDialog::OnStationChanged(wxCommandEvent& event)
{
    StartChange(stations);
    if (Fill(parks,
             L"select name from stw_park where adm_station_id = (select id from adm_station where "
             L"(code || ' - ' || name) = ?) order by name",
             {stations->GetValue().ToStdWstring()}))
        OnParkChanged(event);
}

void VStationWayDialog::OnParkChanged(wxCommandEvent& event)
{
    StartChange(parks);
    // The station is part of the search, so a park of the same name at another station does not
    // match. The values follow the question marks: park first, then station.
    if (Fill(ways,
             L"select code from stw_way where stw_park_id = (select id from stw_park where name = ? "
             L"and adm_station_id = (select id from adm_station where (code || ' - ' || name) = "
             L"?)) order by code",
             {parks->GetValue().ToStdWstring(), stations->GetValue().ToStdWstring()}))
        OnWayChanged(event);
}

void VStationWayDialog::OnWayChanged(wxCommandEvent&)
{
    StartChange(ways);
    std::vector<std::vector<std::wstring>> rows;
    // The label joins code and name with a dash, and a name may hold a dash itself, so both are
    // read apart from the database. Anything but exactly one row leaves the name empty, as
    // StartChange left it.
    if (!Query(L"select code, name from adm_station where (code || ' - ' || name) = ?",
               {stations->GetValue().ToStdWstring()}, rows) ||
        rows.size() != 1)
        return;
    outputName.SetStationCode(rows[0].at(0));
    outputName.SetStationName(rows[0].at(1));
    const std::wstring way = ways->GetValue().ToStdWstring();
    outputName.SetTrack(way);
    if (!Query(L"select code from adm_road where (code || ' - ' || name) = ?",
               {roads->GetValue().ToStdWstring()}, rows) ||
        rows.size() != 1)
    {
        // Station and track are already set at this point, so the half-built name is cleared.
        outputName.Reset();
        return;
    }
    outputName.SetRoadCode(rows[0].at(0));
    outputName.SetPark(parks->GetValue().ToStdWstring());
    // Comes after all the parts are set, because the name is settled against the output folder;
    // only then is it shown.
    outputName.MakeUnique(outputFolder);
    outputField->ChangeValue(outputName.GetFileName().GetName());
    // The name may be ready before a raw-frame file is chosen. OK then stays disabled here, and
    // OnSelectInmFile enables it later.
    if (!inmField->GetValue().empty())
        okButton->Enable();
}

void VStationWayDialog::OnSelectInmFile(wxCommandEvent&)
{
    VPathRequest request;
    request.kind = VPathRequest::OPEN_FILE;
    request.parent = this;
    request.message = L"Открыть";
    request.start = inmFolder;
    request.wildcard = L"Файлы INM (*.inm)|*.inm";
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR;
    const std::wstring path = ChoosePath(request);
    // An empty result leaves the file chosen earlier and its field as they were.
    if (!path.empty())
    {
        inmField->ChangeValue(path);
        inmFile.SetPath(path);
    }
    okButton->Enable(!outputField->GetValue().empty());
}
