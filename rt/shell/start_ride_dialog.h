// The start-of-ride dialog: what a ride is started with (the data source,
// the way or route, the start point and its binding, the marks used for
// binding, the tapes printed, the decoding and crew settings). Opened by the
// main frame to start a ride ("Выбор маршрута") or to change the route of a
// running one ("Внеочередной съезд"); on "OK" its start-ride data is the
// result. The controls are public for the window tests.
#pragma once

#include "baselib/date_time.h"
#include "rt/ride/start_ride_data.h"
#include "rt/shell/way_list.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <memory>
#include <string>
#include <vector>

class VIBDatabase;
class VProgressInterface;
class VScreenBox;
class wxBookCtrlEvent;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxNotebook;
class wxRadioBox;
class wxStatusBar;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeEvent;

class VRtStartRideDialog : public wxDialog
{
public:
    // Window ids the event table binds.
    enum
    {
        ID_FIND = 201,
        ID_DATA_SOURCE = 202,
        ID_INM_SELECT = 203,
        ID_INM_BEGIN = 204,
        ID_INM_END = 205,
        ID_MAIN_WAYS = 208,
        ID_POINTS = 209,
        ID_DELETE_LAST = 210,
        ID_WAY_BOOK = 211,
        ID_LOAD_ROUTE = 212,
        ID_SAVE_ROUTE = 213,
        ID_START_KM = 217,
        ID_START_M = 218,
        ID_SENSOR_COORD = 223,
        ID_TIMER = 224,
        ID_REVERSE = 225,
        ID_CHECK_APRINFO = 226,
        ID_DELETE_FIRST = 227,
        ID_STATION_WAYS = 228,
        ID_SETTINGS_BOOK = 229,
        ID_SIDE_WAY = 123
    };

    using Station = VRtStation;
    using WayEntry = VRtWayEntry;

    // The way and the point a points-tree item stands for (no point for the
    // way's own item): what the route editing and the user point dialog get.
    class TreePointsData
    {
    public:
        TreePointsData(std::shared_ptr<VRtWayRecord> way, std::shared_ptr<VWayPoint> point)
            : way(std::move(way)), point(std::move(point))
        {
        }
        std::shared_ptr<VRtWayRecord> way;
        std::shared_ptr<VWayPoint> point;
    };

    // wayList belongs to the caller and outlives the dialog; routeChange
    // opens the route-change mode.
    VRtStartRideDialog(wxWindow* parent, std::shared_ptr<VIBDatabase> database,
                       VRtWayList* wayList, bool routeChange);
    // Stores the dialog's size in the settings and saves them.
    ~VRtStartRideDialog() override;

    // Loads and shows the ways, runs the dialog and stores its result;
    // wxID_CANCEL without showing anything when the ways cannot be loaded.
    int ShowModal() override;
    // Checks every input; the result goes into the status bar and "OK" is
    // enabled only when it is "Ok" (then true).
    bool Validate() override;
    // Selects the next top-level item after the selected one whose text
    // holds the text (case ignored), wrapping to the first.
    void FindAndSelect(wxTreeCtrl* tree, const wxString& text);
    // The way list from the database; false after an error box.
    bool LoadWays(VProgressInterface* progress);
    // Fills the main-way and station-way trees and the points tree from the
    // way list, replacing what they held.
    void FillWayTrees(VProgressInterface* progress);
    // Rebuilds the route-sections tree from the route, then validates.
    void RefillRouteTree();

    const std::shared_ptr<VRtStartRideData>& GetStartRideData() const { return startData; }
    const VDateTime& GetDialogTime() const { return dialogTime; }
    const VRtRouteSection& GetCurrentSection() const { return currentSection; }
    bool IsRouteChange() const { return routeChange; }

    wxComboBox* searchBox = nullptr;
    wxButton* findButton = nullptr;
    wxButton* checkButton = nullptr;
    wxNotebook* wayBook = nullptr;
    wxTreeCtrl* mainWayTree = nullptr;
    wxTreeCtrl* stationWayTree = nullptr;
    wxRadioBox* kmDirectionRadio = nullptr;
    // Absent without the route page.
    wxTreeCtrl* pointsTree = nullptr;
    wxTreeCtrl* routeTree = nullptr;
    wxRadioBox* dataSourceRadio = nullptr;
    VScreenBox* startPointBox = nullptr;
    wxRadioBox* bindingRadio = nullptr;
    wxCheckBox* sensorCoordCheck = nullptr;
    wxCheckBox* confirmCoordCheck = nullptr;
    // "км столб", "станция", "стрелка", "пикет", "мост"; absent in the
    // route-change mode.
    wxCheckBox* markChecks[5] = {};
    // Present only in the route-change mode.
    wxRadioBox* exitButtonRadio = nullptr;
    wxRadioBox* rideTypeRadio = nullptr;
    wxNotebook* settingsBook = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxTextCtrl* inmFileField = nullptr;
    wxButton* inmSelectButton = nullptr;
    VScreenBox* inmInfoBox = nullptr;
    wxRadioBox* passportRadio = nullptr;
    wxRadioBox* instructionRadio = nullptr;
    // "Диаграмма ГРК", "Диаграмма доп. параметров", "... (ИСХ-2330)".
    wxCheckBox* printChecks[3] = {};
    wxCheckBox* sideWayCheck = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    // Absent without the route page.
    wxButton* deleteFirstButton = nullptr;
    wxButton* deleteLastButton = nullptr;
    wxButton* loadRouteButton = nullptr;
    wxButton* saveRouteButton = nullptr;
    wxButton* reverseButton = nullptr;
    wxTextCtrl* chiefField = nullptr;
    wxTextCtrl* crewField = nullptr;
    wxTimer timer;

private:
    void BuildLeftColumn(wxSizer* columns);
    void BuildWayPages(bool withRoutePage);
    void BuildDataPage();
    void BuildRidePage();
    // Step 11 of a run that ended with "OK".
    void StoreResult();
    void ApplyStartPoint();

    void OnFind(wxCommandEvent& event);
    void OnDataSourceChanged(wxCommandEvent& event);
    void OnSelectInmFile(wxCommandEvent& event);
    void OnInputChanged(wxCommandEvent& event);
    void OnWaySelected(wxTreeEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSaveRoute(wxCommandEvent& event);
    void OnUserPoint(wxTreeEvent& event);
    void OnDeleteFirstSection(wxCommandEvent& event);
    void OnDeleteLastSection(wxCommandEvent& event);
    void OnReverseSection(wxCommandEvent& event);
    void FillPointsTree(const VRtWayEntry& entry, const wxString& description);
    // The way of a top-level item of the main-way or station-way tree.
    const VRtWayEntry* WayOfItem(const wxTreeCtrl* tree, const wxTreeItemId& item) const;
    // The way and point of a points-tree item; false for a group item.
    bool PointOfItem(const wxTreeItemId& item, TreePointsData& out) const;
    void OnLoadRoute(wxCommandEvent& event);
    // The a-priori check report over the chosen way or the whole way list.
    void OnCheckAprinfo(wxCommandEvent& event);
    // The way-sections statement of the current mode; empty (after a box in
    // mode 0) when there is nothing to check.
    std::wstring MakeCheckQuery();

    std::shared_ptr<VIBDatabase> database;
    bool routeChange;
    VDateTime dialogTime;
    VRtWayList* wayList;
    std::shared_ptr<VRtStartRideData> startData;
    VRtRouteSection currentSection;
    // The way-list index of each top-level item of the main-way and
    // station-way trees; the items carry no data of their own (the points
    // tree holds every way in list order, its items found by position).
    std::vector<uint32_t> mainWayIndex;
    std::vector<uint32_t> stationWayIndex;
};
