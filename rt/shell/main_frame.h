// VRtMainFrame: the one main window of the live application. Its
// constructor is the start-up of the whole system (settings, option groups,
// log, database, menus, panes, coordinate server, control-message thread,
// start-up broadcast); its destructor is the orderly end (settings and
// column widths saved, database closed). The ride controller, with the
// coordinate server, is a member held by value and goes after the members
// declared after it.
#pragma once

#include "baselib/notice_interface.h"
#include "rt/net/command_thread.h"
#include "rt/ride/id.h"
#include "rt/ride/ride_control.h"
#include "rt/shell/main_layout.h"
#include "rt/shell/way_list.h"

#include <wx/frame.h>
#include <wx/fswatcher.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VAprinfo;
class VConfigImporter;
class VIBDatabase;
class VRtLimExportDialog;
class VRtMessageData;
class VRtNoticeBar;
class VOptions;
class VRtOvrList;
class VRtOvrsDialog;
class VRtStartRideData;
class wxFileConfig;
class wxListEvent;

// Where the frame talks on the network; tests give loopback ports.
struct VRtFrameSetup
{
    // Coordinate server, receiver, coordinate packets, the broadcasts.
    VRtRideControlPorts ports;
    unsigned short controlPort = command_thread::DEFAULT_PORT;
    // Another program runs with this configuration folder (its process id,
    // 0 when not known): the frame leaves the unfinished rides to it and
    // logs what this one cannot do.
    bool anotherProgram = false;
    long anotherProcess = 0;
};

// Status field 3: "Пройдено: 9999 м" below 10 km, "Пройдено: 12.3 км" above,
// then " / " and the ride time once it runs, and the mean speed for the
// developer past 10 s and 500 m.
std::wstring DistanceStatusText(double metres, int64_t seconds, bool developer);

class VRtMainFrame : public wxFrame
{
public:
    // Menu and window ids.
    enum
    {
        ID_EXIT = 101,
        ID_ABOUT = 102,
        ID_START_RIDE = 103,
        ID_STOP_RIDE = 104,
        ID_PAUSE = 105,
        ID_SETTINGS = 106,
        ID_DETECT_OPTIONS = 107,
        ID_TIMER = 113,
        ID_CONNECT_DATABASE = 115,
        ID_CHROUTE = 116,
        ID_UNDO_CHROUTE = 117,
        ID_SAVE_NOTIFICATIONS = 122,
        ID_EXPORT_SPEED_LIMITS = 124,
        ID_CALC_OPTIONS = 125,
        ID_EXPORT_OPTIONS = 126,
        ID_CAMERA_IMAGES = 150,
        ID_RAIL_PROFILE_IMAGE = 151,
        ID_RESTART_REGISTRATION = 152,
        ID_SHOW_OVERSTEPS = 322,
        ID_SHOW_EXPRESS = 323
    };

    VRtMainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_FRAME_STYLE,
                 const VRtFrameSetup& frameSetup = VRtFrameSetup());
    ~VRtMainFrame() override;

    VRtMainFrame(const VRtMainFrame&) = delete;
    VRtMainFrame& operator=(const VRtMainFrame&) = delete;

    // The stopped state: the database selected again, the title, the idle
    // commands enabled, "Останов" in status field 0. The ride branch (a ride
    // thread that exists) comes with the ride handling.
    void StopRide(bool askSave);
    // Stops a running ride (its data saved without a question) and closes
    // the window: the end of the program on a signal.
    void Terminate();
    // Converts the finalized ride folders into measurement files (after the
    // question when askSave) and announces each; a converted folder goes, a
    // failed one stays for a later attempt. True when there was nothing to
    // save, saving was declined, or every conversion succeeded.
    bool FinishRide(bool askSave);
    // Loads the a-priori information of every section, marks the
    // switch-over points and starts the ride thread; true when it runs.
    // Throws VSimpleException without a database connection.
    bool StartRide(std::shared_ptr<VRtStartRideData> data);
    // The a-priori information of the section's way for the date, the
    // frame's connection moved to the section's database first.
    bool LoadAprinfo(VAprinfo& aprinfo, const VRtRouteSection& section, const VDateTime& date);
    // The ride-start record in use (null before the first start).
    const std::shared_ptr<VRtStartRideData>& GetStartRideData() const { return startData; }
    void SetStartRideData(std::shared_ptr<VRtStartRideData> data) { startData = std::move(data); }
    // The switch-over point marked for a section that is not the last: its
    // end, or the warning point 1000 m before it when not immediate.
    static double ChroutePoint(const VAprinfo& aprinfo, const VRtRouteSection& section,
                               bool immediate);
    // A control message accepted by the control thread: starts, switches or
    // stops the ride through the frame.
    void OnControlMessage(wxThreadEvent& event);
    // Drains the ride's message queue into the lists, oldest first.
    void UpdateLists();
    // The display timer's steps on the controller's published values (the
    // tests publish values and call them): status fields 0 to 5 and the
    // panels; a finished fragment converted without asking.
    void ShowRideStatus();
    void SaveFinishedFragments();
    // Rings for a restricting overstep; tests count the rings instead.
    void SetBell(std::function<void()> ring) { bell = std::move(ring); }
    const std::wstring& GetSaveFolder() const { return saveFolder; }

    // Column widths of the lists from the reader of ".rtgeometry", and back.
    void LoadLayout(const VConfigImporter& layout);
    void SaveLayout(wxConfigBase& config) const;

    // Used by the ride handling, the commands and the tests.
    const VRtPanes& GetPanes() const { return panes; }
    VRtLayout GetLayout() const { return layout; }
    VRtRideControl& GetRideControl() { return rideControl; }
    const std::shared_ptr<VIBDatabase>& GetDatabase() const { return database; }
    // Null when ControlMessages is off or its port could not be bound.
    command_thread* GetControlThread() const { return controlThread.get(); }
    VRtOvrsDialog* GetOverstepDialog() const { return overstepDialog; }
    VRtOvrsDialog* GetExpressDialog() const { return expressDialog; }
    wxMenu& GetPopupMenu() { return popupMenu; }
    // A ride runs (its thread exists) from its start to its stop.
    bool RideThreadExists() const;
    // The list whose pop-up menu is open, null otherwise.
    VRtOvrList* GetPopupList() const { return popupList; }
    // Null until the main loop has started (WatchOptionFiles).
    wxFileSystemWatcher* GetOptionWatcher() const { return optionWatcher.get(); }

    // Opens the pop-up menu of the overstep list for the row (a row outside
    // the list is kept as -1) and returns when the menu has closed; the
    // menu's commands run while it is open.
    void ShowListPopup(VRtOvrList* list, long row);
    // Watches the configuration folder for modifications: any of them
    // reloads the calculation, detection and export options. Installed once
    // the main loop runs; a second call does nothing.
    void WatchOptionFiles();

    // One speed-restricting overstep met by the list-event drain: its record
    // in the export dialog and its two XML copies (the caller holds the
    // message record's lock).
    void ExportOversteps(const VRtMessageData& message, const VBasicOverstepPtr& overstep);
    // Emptied at each ride start, with its start time set.
    VRtLimExportDialog* GetLimExportDialog() const { return limExport; }
    // A notice for the operator in the strip above the panes, kept in the
    // window until hidden; never takes the focus nor waits. User-interface
    // thread only; the ride's notices come through GetRideNotices.
    void ShowNotice(VNoticeKind kind, const std::wstring& caption, const std::wstring& text);
    VRtNoticeBar* GetNoticeBar() const { return noticeBar; }
    // Where the ride thread and the conversion raise their notices: any
    // thread, shown in the strip.
    VNoticeInterface* GetRideNotices() const { return rideNotices.get(); }
    // The section folder of the ride (list event 7).
    void SetSaveFolder(const std::wstring& folder) { saveFolder = folder; }

private:
    void BuildMenuBar();
    void PrepareLog();
    void ConnectDatabase();
    void LogStartUp();
    // Converts the ride folders that no running process owns, before any
    // ride of this process, in the progress window when there are any;
    // Cancel, Ctrl+C or SIGTERM end it after the ride being converted.
    // What it did waits in recoveryReport for the notice strip.
    void RecoverRides();
    void SizeWindow();
    void StartControlThread();
    // Ends the receiver of control messages and unbinds its events.
    void StopControlThread();
    void UpdateTitle();
    void OnThreadLogInfo(wxThreadEvent& event);
    void OnThreadLogError(wxThreadEvent& event);
    void OnTimer(wxTimerEvent& event);
    void ShowOverstep(const VRtMessageData& message);
    void AnnounceFile(bool written, const std::wstring& path, const std::wstring& text);

    // The operator's commands (the menu bar's ids).
    void OnClose(wxCloseEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnStartRide(wxCommandEvent& event);
    void OnStopRide(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnRestartRegistration(wxCommandEvent& event);
    void OnSaveNotifications(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnDetectOptions(wxCommandEvent& event);
    void OnCalcOptions(wxCommandEvent& event);
    void OnExportOptions(wxCommandEvent& event);
    void OnChroute(wxCommandEvent& event);
    void OnUndoChroute(wxCommandEvent& event);
    void OnShowOversteps(wxCommandEvent& event);
    void OnShowExpress(wxCommandEvent& event);
    void OnConnectDatabase(wxCommandEvent& event);
    void OnExportSpeedLimits(wxCommandEvent& event);
    void OnListRightClick(wxListEvent& event);
    void OnCameraImages(wxCommandEvent& event);
    void OnRailProfileImage(wxCommandEvent& event);
    void OnOptionsFileChanged(wxFileSystemWatcherEvent& event);
    // The options dialog of one group, with the watcher's notifications
    // kept from the frame while the dialog may write the group's file.
    void EditOptions(const std::wstring& title, VOptions& group);
    // The details of the pop-up row's overstep: 0 camera images, 1 rail
    // profile; nothing when no pop-up list is remembered.
    void ShowPopupDetails(int mode);

    VRtPanes panes;
    VRtLayout layout = LAYOUT_STANDARD;
    VRtOvrList* popupList = nullptr;
    // The row of the open pop-up menu, -1 below the last row.
    long popupRow = -1;
    std::shared_ptr<VConfigImporter> settingsReader;
    std::shared_ptr<wxFileConfig> databaseList;
    std::shared_ptr<wxFileSystemWatcher> optionWatcher;
    std::unique_ptr<wxTimer> timer;
    std::shared_ptr<VIBDatabase> database;
    VRtLimExportDialog* limExport = nullptr;
    // Numbers the exported records; never reset while the program runs.
    uint64_t exportCounter = 0;
    // The ride thread's section folder (list event 7): the export's and the
    // conversion's fallback folder.
    std::wstring saveFolder;
    // Made before the ride controller, which raises its notices here.
    std::unique_ptr<VNoticeInterface> rideNotices;
    VRtNoticeBar* noticeBar = nullptr;
    std::pair<VNoticeKind, std::wstring> recoveryReport{VNoticeKind::Information, L""};
    VRtRideControl rideControl;
    std::shared_ptr<VRtStartRideData> startData;
    // The command of the last JSON control message (-1 after one without).
    int32_t lastJsonCommand = -1;
    // Handed to the start-of-ride dialog; loaded by it on first use.
    VRtWayList wayList;
    std::unique_ptr<command_thread> controlThread;
    VRtRideId rideId;
    int32_t lastRegistrationStatus = -1;
    VRtOvrsDialog* overstepDialog = nullptr;
    VRtOvrsDialog* expressDialog = nullptr;
    wxMenu popupMenu;
    VRtFrameSetup setup;
    // Removed by the log housekeeping before the log was open.
    std::vector<std::wstring> removedLogs;
    // A database text that was no entry, to log once the log is open.
    std::wstring databaseError;
    std::function<void()> bell;
    // The operator declined to save: the stop discards every ride folder.
    bool askSaveDeclined = false;

    wxDECLARE_EVENT_TABLE();
};
