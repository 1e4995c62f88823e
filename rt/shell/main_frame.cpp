/*
 * Builds the program's main window and keeps it in step with the ride thread. A one-shot timer
 * ticks on the user-interface thread, takes the messages the ride controller has queued and hands
 * them to the lists and panels. Rides start from the menu dialog or a control message through
 * StartRide, which loads the passport data of the route sections before the controller starts.
 * They end through StopRide, which stops the thread, drains the queue and then converts the
 * recorded folders. Configuration and option groups are singletons that the constructor loads in
 * an order its later steps rely on; the destructor writes the configuration and the column widths
 * back.
 */
#include "rt/shell/main_frame.h"

#include <cmath>

#include "rt/shell/info_panels.h"

#include "baselib/exception.h"
#include "baselib/file_housekeeping.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/options/debug_values.h"
#include "rt/shell/apr_info_panel.h"
#include "rt/ride/position_analyser.h"
#include <algorithm>
#include "baselib/version.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/config_importer.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "calclib/options/report_options.h"
#include "dblib/database_entry.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "rt/net/broadcast.h"
#include "rt/net/markup_text.h"
#include "rt/ride/announce.h"
#include "rt/ride/convert.h"
#include "rt/ride/folders.h"
#include "rt/ride/recovery.h"
#include "rt/ride/store.h"
#include "rt/ride/side_way_flag.h"
#include "rt/ride/start_ride_data.h"
#include "rt/rt_config.h"
#include "rt/rt_utils.h"
#include "rt/shell/database_connection.h"
#include "rt/shell/database_login.h"
#include "rt/shell/lim_export_dialog.h"
#include "calclib/oversteps/basic_overstep.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/status.h"
#include "uilib/database/database_list_dialog.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/notice_bar.h"
#include "rt/shell/option_reload.h"
#include "rt/shell/ovrs_dialog.h"
#include "rt/shell/setup_dialog.h"
#include "rt/shell/start_ride_dialog.h"
#include "rt/shell/start_point_dialog.h"
#include "rt/shell/control_message_handler.h"
#include "rt/shell/instance_lock.h"
#include "calclib/aprinfo/aprinfo.h"
#include "uilib/common/progress_window.h"
#include "uilib/options/options_dialog.h"
#include "uilib/common/functions.h"
#include "uilib/common/main_frame.h"
#include "uilib/common/theme.h"

#include <boost/algorithm/string/trim.hpp>

#include <optional>

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/fswatcher.h>
#include <wx/icon.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <csignal>

#include <sys/utsname.h>

namespace
{
// Loading and saving both build their paths here, so a file such as .rtgeometry is written back to
// the place it was read from.
std::wstring ShellConfigFile(const wchar_t* name)
{
    return VFileName(VFolders::Instance().GetConfigFolder(), name).GetFullPath();
}

// Builds a group bound to its file, hands it to the singleton and lets the
// temporary go, which writes the file back with every option of the group.
template <class T> void LoadShellOptionGroup(const wchar_t* file)
{
    T& group = VSingleton<T>::Instance();
    {
        // The inner braces end this object's life before the group is marked initialized. Without
        // them its write to the file would come only at the end of the function.
        T loaded(ShellConfigFile(file));
        group = loaded;
    }
    // The menu handlers fetch the groups through CheckInitialized, so the mark is set once the
    // values are in place.
    group.SetInitialized(true);
}

// The system's name, release and machine as "uname -s -r -m" prints them
// (the toolkit's description runs that program, which costs a process).
std::wstring OsDescription()
{
    utsname name{};
    // A failing uname falls back to the toolkit's slower description, so there is a text in either
    // case.
    if (uname(&name) != 0)
        return wxGetOsDescription().ToStdWstring();
    // The first operand must be a std::string, since the fields are plain char arrays that cannot
    // be added to each other. The fields "Linux", "6.1.0" and "x86_64" give "Linux 6.1.0 x86_64".
    return Utf8ToWide(std::string(name.sysname) + " " + name.release + " " + name.machine);
}
} // namespace

// The handlers of the ride start (103), the display timer (113), the
// database connection (115) and the speed-limit export (124) join this table
// with their own code.
// clang-format off
wxBEGIN_EVENT_TABLE(VRtMainFrame, wxFrame)
    EVT_CLOSE(VRtMainFrame::OnClose)
    EVT_MENU(VRtMainFrame::ID_EXIT, VRtMainFrame::OnExit)
    EVT_MENU(VRtMainFrame::ID_ABOUT, VRtMainFrame::OnAbout)
    EVT_MENU(VRtMainFrame::ID_START_RIDE, VRtMainFrame::OnStartRide)
    EVT_MENU(VRtMainFrame::ID_STOP_RIDE, VRtMainFrame::OnStopRide)
    EVT_MENU(VRtMainFrame::ID_PAUSE, VRtMainFrame::OnPause)
    EVT_MENU(VRtMainFrame::ID_RESTART_REGISTRATION, VRtMainFrame::OnRestartRegistration)
    EVT_MENU(VRtMainFrame::ID_SAVE_NOTIFICATIONS, VRtMainFrame::OnSaveNotifications)
    EVT_MENU(VRtMainFrame::ID_SETTINGS, VRtMainFrame::OnSettings)
    EVT_MENU(VRtMainFrame::ID_DETECT_OPTIONS, VRtMainFrame::OnDetectOptions)
    EVT_MENU(VRtMainFrame::ID_CALC_OPTIONS, VRtMainFrame::OnCalcOptions)
    EVT_MENU(VRtMainFrame::ID_EXPORT_OPTIONS, VRtMainFrame::OnExportOptions)
    EVT_MENU(VRtMainFrame::ID_CHROUTE, VRtMainFrame::OnChroute)
    EVT_MENU(VRtMainFrame::ID_UNDO_CHROUTE, VRtMainFrame::OnUndoChroute)
    EVT_MENU(VRtMainFrame::ID_SHOW_OVERSTEPS, VRtMainFrame::OnShowOversteps)
    EVT_MENU(VRtMainFrame::ID_SHOW_EXPRESS, VRtMainFrame::OnShowExpress)
    EVT_MENU(VRtMainFrame::ID_CONNECT_DATABASE, VRtMainFrame::OnConnectDatabase)
    EVT_MENU(VRtMainFrame::ID_EXPORT_SPEED_LIMITS, VRtMainFrame::OnExportSpeedLimits)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, VRtMainFrame::OnListRightClick)
    EVT_MENU(VRtMainFrame::ID_CAMERA_IMAGES, VRtMainFrame::OnCameraImages)
    EVT_MENU(VRtMainFrame::ID_RAIL_PROFILE_IMAGE, VRtMainFrame::OnRailProfileImage)
    EVT_FSWATCHER(wxID_ANY, VRtMainFrame::OnOptionsFileChanged)
    EVT_TIMER(VRtMainFrame::ID_TIMER, VRtMainFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

VRtMainFrame::VRtMainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style,
                           const VRtFrameSetup& frameSetup)
    : wxFrame(parent, id, title, pos, size, style),
      rideNotices(std::make_unique<VRtWindowNotices>(
          this, [this](VNoticeKind kind, const std::wstring& caption, const std::wstring& text)
          { ShowNotice(kind, caption, text); })),
      rideControl(VFolders::Instance().GetSpoolerFolder().GetFullPath(), rideNotices.get(),
                  frameSetup.ports),
      startData(std::make_shared<VRtStartRideData>()), setup(frameSetup)
{
    theMainFrame = this;
    rideId.machineId = GetMachineId();
    // Paired with StopSockets in the destructor. It comes before anything that connects or
    // broadcasts.
    StartSockets();

    settingsReader = std::make_shared<VConfigImporter>(ShellConfigFile(L".lavesta"));
    // Only the local file is named in the style, so no system-wide configuration file is merged
    // into the list. The object stays open for the database dialog, which gets a plain pointer to
    // it.
    databaseList = std::make_shared<wxFileConfig>(wxEmptyString, wxEmptyString,
                                                  ShellConfigFile(L".databases"), wxEmptyString,
                                                  wxCONFIG_USE_LOCAL_FILE);
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    {
        VRtConfig loaded = VRtConfig::Load(settingsReader);
        config = loaded;
    }
    config.SetInitialized(true);
    // A database text that is no entry leaves the program running without
    // a database instead of without a window.
    if (!config.SelectDatabase(ShellConfigFile(L".databases"), &databaseError))
        wxMessageBox(databaseError, L"Ошибка", wxOK | wxICON_ERROR | wxCENTRE);

    // The log file opens before the option groups load, so that what their
    // loading reports (a missing export defaults file) reaches the file.
    PrepareLog();
    // The detection group has to be loaded before the station names are read from it further down.
    LoadShellOptionGroup<VCalcOptions>(L".calcoptions");
    LoadShellOptionGroup<VDetectOptions>(L".detectoptions");
    LoadShellOptionGroup<VBuildReportOptions>(L".reportoptions");
    LoadShellOptionGroup<VExportOptions>(L".exportoptions");

    // The icon is optional: without the file the window keeps the toolkit's default.
    const VFileName icon(GetProgramFileName().GetFolder(), L"lavesta.png");
    if (icon.Exists())
        SetIcon(wxIcon(icon.GetFullPath(), wxBITMAP_TYPE_PNG));

    // Before any connection: the logins of the station, never logged.
    LoadDatabaseLogin(ShellConfigFile(L".dblogin"));
    UpdateTitle();
    database = std::make_shared<VIBDatabase>();
    // A failed connection is shown and the window is still built. StartRide tests the connection
    // again and refuses to run without one.
    ConnectDatabase();
    LogStartUp();
    // The unfinished rides of the folder are the running program's: this
    // one would convert the ride it is recording. Otherwise, until the
    // conversion of orphaned rides has run, no ride starts: a folder an
    // earlier run of this process id left must not be taken for one of
    // this run's.
    if (setup.anotherProgram)
        VLogMessage(1) << AnotherProgramText(setup.anotherProcess, setup.ports.coordServer,
                                             setup.controlPort);
    else
        RecoverRides();

    const VDetectOptions& detect = VSingleton<VDetectOptions>::Instance();
    rideControl.CoordServer.SetStation(
        {detect.GetOption(L"VPS")->GetValue(), detect.GetOption(L"VPS_FORSAT")->GetValue()});

    limExport = new VRtLimExportDialog(this);

    timer = std::make_unique<wxTimer>(this, ID_TIMER);
    // One shot only: OnTimer arms the next one when it has finished, so ticks cannot pile up
    // behind a slow one. A tick that comes before the first ride returns at once.
    timer->StartOnce(25);

    // The menu bar must exist before the StopRide call below, which switches its items through
    // GetMenuBar.
    BuildMenuBar();
    // The fields are addressed by number elsewhere: 0 state of the ride, 1 position and direction,
    // 2 data source, 3 distance and time, 4 ride date, 5 ride identifiers.
    CreateStatusBar(6, wxSTB_DEFAULT_STYLE, 0);

    // The configured mode and the display width choose the layout, and BuildLayout fills the pane
    // pointers for it. Code that uses a pane tests its pointer first, and new code has to do the
    // same.
    layout = ChooseLayout(config.CompactMode, config.ExpandedMode, wxGetDisplaySize().GetWidth());
    wxSizer* sizer = BuildLayout(this, layout, panes);
    noticeBar = new VRtNoticeBar(this);
    sizer->Insert(0, noticeBar, 0, wxEXPAND);
    // What the start-up conversion did, in the window: no box to wait on.
    if (!recoveryReport.second.empty())
        noticeBar->Add(recoveryReport.first, L"Восстановление поездок", recoveryReport.second);
    SetSizer(sizer);
    Fit();
    // Makes the smallest size that fits the layout the window's minimum as well.
    sizer->SetSizeHints(this);
    Fit();
    // The panes' widths add up to more than a small screen: the window stays
    // on the screen and its lists and panels scroll.
    KeepOnDisplay(this);
    // Runs after the fitting, because the stored size or the maximized state has to replace the
    // size that Fit chose.
    SizeWindow();

    LoadLayout(VConfigImporter(ShellConfigFile(L".rtgeometry")));
    // No ride exists yet, so the stopping part is skipped. What remains puts the title, the menu
    // items and the status line into the idle state.
    StopRide(false);
    rideControl.CoordServer.LogStarted();

    // Both dialogs are made once and only shown or hidden afterwards. They collect rows while
    // closed, because ShowOverstep adds to their lists whether they are visible or not.
    overstepDialog = new VRtOvrsDialog(this, L"Отступления");
    expressDialog = new VRtOvrsDialog(this, L"Экспресс-оценка");

    // Started this late so that a ride begun by a control message finds the panes, the menu bar
    // and the dialogs it works on.
    if (config.ControlMessages)
        StartControlThread();

    popupMenu.Append(ID_CAMERA_IMAGES, L"Получить изображения подвагонной камеры");
    popupMenu.Append(ID_RAIL_PROFILE_IMAGE, L"Получить изображение профиля рельса");
    ApplyWindowTheme(this);

    SendBroadcast(setup.ports.broadcast, BuildBroadcastMessage(0, L"", L"{\"system\": \"1\"}"),
                  setup.ports.broadcastAddress);
}

VRtMainFrame::~VRtMainFrame()
{
    // The timer and the control thread go first, so that neither delivers an event to a frame
    // whose members are being torn down.
    timer.reset();
    controlThread.reset();

    VRtConfig& config = VSingleton<VRtConfig>::CheckInitialized(VSingleton<VRtConfig>::Instance());
    // The inverse of PrepareLog, which opens the log with level 4 for debug logging and 3
    // otherwise. A level changed while the program ran is therefore kept for the next start.
    config.DebugLogging = VLog::Instance().GetMaxLevel() == 4;
    config.Maximized = IsMaximized();
    // The size of a maximized window is not stored, otherwise it would replace the normal size the
    // window should return to.
    if (!IsMaximized())
    {
        config.WindowWidth = GetSize().GetWidth();
        config.WindowHeight = GetSize().GetHeight();
    }
    config.Save();

    {
        // The toolkit writes this file when the object is destroyed at the closing brace. The
        // panes are still alive here, since child windows are destroyed later by the base class.
        wxFileConfig geometry(wxEmptyString, wxEmptyString, ShellConfigFile(L".rtgeometry"),
                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        SaveLayout(geometry);
        try
        {
            // An exception that left a destructor would end the program, so a VException from the
            // disconnect is logged and the shutdown goes on.
            database->Disconnect();
        }
        catch (const VException& e)
        {
            VLogMessage(1) << e.GetFullText();
        }
        StopSockets();
    }
    // Cleared only when it still points here, so that a frame created later is not forgotten.
    if (theMainFrame == this)
        theMainFrame = nullptr;
}

void VRtMainFrame::BuildMenuBar()
{
    // The text after the tab in each label is the accelerator, which the toolkit parses itself. A
    // menu belongs to the bar once appended, and the bar to the frame, so nothing here is deleted
    // by hand.
    auto* ride = new wxMenu;
    ride->Append(ID_START_RIDE, L"&Начать поездку/Чрезвычайный съезд\tF2");
    ride->Append(ID_STOP_RIDE, L"&Остановить поездку\tF3");
    ride->Append(ID_PAUSE, L"&Пауза/Продолжить\tF4");
    ride->AppendSeparator();
    ride->Append(ID_CHROUTE, L"&Выполнить съезд\tF5");
    ride->Append(ID_UNDO_CHROUTE, L"&Отменить съезд\tF6");
    ride->AppendSeparator();
    ride->Append(ID_SAVE_NOTIFICATIONS, L"&Сохранить уведомления\tF7");
    ride->Append(ID_EXPORT_SPEED_LIMITS, L"&Экспорт ограничений скорости\tF8");
    ride->AppendSeparator();
    ride->Append(ID_SHOW_OVERSTEPS, L"&Отступления\tF9");
    ride->Append(ID_SHOW_EXPRESS, L"&Экспресс-оценка\tF10");
    ride->AppendSeparator();
    ride->Append(ID_RESTART_REGISTRATION, L"&Перезапуск регистрации\tCtrl+F12");
    ride->AppendSeparator();
    ride->Append(ID_EXIT, L"Выход");

    auto* settings = new wxMenu;
    settings->Append(ID_SETTINGS, L"&Настройки программы\tAlt+S");
    settings->AppendSeparator();
    settings->Append(ID_DETECT_OPTIONS, L"Настройки расшифровки");
    settings->Append(ID_CALC_OPTIONS, L"Настройки методов расчета");
    settings->Append(ID_EXPORT_OPTIONS, L"Настройки методов экспорта");
    settings->AppendSeparator();
    settings->Append(ID_CONNECT_DATABASE, L"Подключить БД");

    auto* help = new wxMenu;
    help->Append(ID_ABOUT, L"&О программе\tF1");

    auto* bar = new wxMenuBar;
    bar->Append(ride, L"Управление поездкой");
    bar->Append(settings, L"Настройки");
    bar->Append(help, L"Помощь");
    SetMenuBar(bar);
    // These items make sense only during a ride. StartRide enables four of them, and OnTimer
    // switches the two for the planned turn-off according to whether one is pending.
    for (int item : {ID_STOP_RIDE, ID_PAUSE, ID_RESTART_REGISTRATION, ID_CHROUTE, ID_UNDO_CHROUTE,
                     ID_SAVE_NOTIFICATIONS})
        bar->Enable(item, false);
}

void VRtMainFrame::PrepareLog()
{
    const VFolders& folders = VFolders::Instance();
    const std::wstring path =
        VFileName(folders.GetLogFolder(), MakeTimeStampedName(L"lavesta", L"log")).GetFullPath();
    try
    {
        // The clean-up runs before the new log file is opened, so the names of the removed files
        // are collected here and reported once there is a file to report them in.
        removedLogs = DeleteOldFiles(folders.GetLogFolder(), L"lavesta");
        const VFileName fixed(folders.GetLogFolder(), L"lavesta.log");
        if (fixed.Exists())
        {
            // The log with the fixed name is not covered by the time-stamped naming, so it is
            // moved to the backup folder separately. What that step removes joins the same list.
            const std::vector<std::wstring> old = BackupFile(folders.GetLogBackupFolder(), fixed);
            removedLogs.insert(removedLogs.end(), old.begin(), old.end());
        }
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"Ошибка очистки журналов: " << Utf8ToWide(e.what());
    }
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    VLog::Instance().Open(path, config.DebugLogging ? 4 : 3);
    for (const std::wstring& removed : removedLogs)
        VLogMessage(3) << L"Удален устаревший журнал: " << removed;
    // The database was selected before the log was open. Its error text waited in the member until
    // now.
    if (!databaseError.empty())
        VLogMessage(1) << databaseError;
}

void VRtMainFrame::UpdateTitle()
{
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    SetTitle(L"Лавеста [" + config.GetDatabaseEntry()->name + L"]");
}

// Used while the window is being built, so errors are shown without a parent window. Neither kind
// of exception leaves the method, and the program runs on unconnected.
void VRtMainFrame::ConnectDatabase()
{
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    try
    {
        ConnectSessionDatabase(MakeDatabaseSession(this, database, config.GetDatabaseEntry(),
                                                   config.SupportAddress.Get()),
                               L"Не удалось подключиться к текущей базе: ");
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
}

void VRtMainFrame::OnConnectDatabase(wxCommandEvent&)
{
    VOpenBaseDialog dialog(this, 1, databaseList.get());
    if (dialog.ShowModal() != wxID_OPEN)
        return;
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // An entry that does not parse is logged by the selection and leaves
    // an empty one, which fails to connect below.
    config.SelectDatabase(ShellConfigFile(L".databases"));
    // The title follows the selection and not the connection: it names the chosen entry even when
    // connecting to it fails below.
    UpdateTitle();
    // The same database object is used again for the new entry, so the old connection has to be
    // closed first.
    if (database->IsConnected())
        database->Disconnect();
    try
    {
        ConnectSessionDatabase(MakeDatabaseSession(this, database, config.GetDatabaseEntry(),
                                                   config.SupportAddress.Get()),
                               L"Не удалось подключиться к базе: ");
    }
    catch (const VException& e)
    {
        ShowException(e, this);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

void VRtMainFrame::OnExportSpeedLimits(wxCommandEvent&)
{
    limExport->Show();
    limExport->Raise();
}

void VRtMainFrame::ExportOversteps(const VRtMessageData&, const VBasicOverstepPtr& overstep)
{
    VRtExportRide ride;
    {
        // The ride thread may change this record during the ride, its date for one. The fields are
        // copied under the lock, and the slower export works on the copy without it.
        std::lock_guard<std::mutex> guard(rideControl.RouteMutex);
        ride.rideDate = startData->rideDate;
        ride.rideKind = startData->rideType;
        ride.waySelection = startData->waySelectionMode;
    }
    ride.saveFolder = saveFolder;
    ride.localDirectory =
        VSingleton<VExportOptions>::Instance().GetOption(L"LAVESTA_LOCAL_DIRECTORY")->GetValue();
    // The position is looked up at the whole metre at or below the overstep: 12345.7 becomes
    // 12345.
    const VRtGpsPoint fix = rideControl.GetGpsPoint(std::floor(overstep->GetAbsCoord()));
    ExportOverstep(*limExport, exportCounter, ride, rideControl.Situation.Get(), overstep, fix);
}

void VRtMainFrame::LogStartUp()
{
    VLogMessage(3) << L"Начало работы (Лавеста: " << GetVersionString() << L")";
    VLogMessage(3) << L"Компьютер: " << wxGetHostName().ToStdWstring() << L" ("
                   << OsDescription() << L")";
    VLogMessage(3) << L"Локальный сервер: " << GetServerVersion("127.0.0.1");
    VLogMessage(3) << L"Клиент: " << GetClientVersion();
}

namespace
{
// An end of the program asked for (Ctrl+C, SIGTERM) while the frame is
// built: the application holds both signals blocked until its main loop can
// take them, so they wait as pending.
bool RecoveryEndAsked()
{
    // sigpending only reports blocked signals that have arrived and does not consume them. The
    // request is therefore still there for the main loop after this test.
    sigset_t pending;
    sigemptyset(&pending);
    // When the set cannot be read, no end is assumed and the conversion goes on.
    if (sigpending(&pending) != 0)
        return false;
    // sigismember returns -1 on an error, which would count as true, hence the comparison with 1.
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}
} // namespace

void VRtMainFrame::RecoverRides()
{
    // Rides that an earlier run left in its ride folders (killed or crashed)
    // go to the rides folder of the database they were recorded on, else
    // where the rides of the current database go.
    const std::shared_ptr<VDatabaseEntry>& entry =
        VSingleton<VRtConfig>::Instance().GetDatabaseEntry();
    // The spool folder serves twice: it is searched for leftover rides, and it receives the
    // converted files when the current database names no rides folder.
    const std::wstring spool = VFolders::Instance().GetSpoolerFolder().GetFullPath();
    // The progress window shows only when there is a ride to convert. An
    // end asked for stops before the next ride, so the folder being
    // converted is finished and the others stay whole for the next start;
    // the signal stays pending and ends the program once it runs.
    std::unique_ptr<VProgressInterface> progress;
    bool stopped = false;
    const VRecoveryStep step =
        [&progress, &stopped](size_t number, size_t count, const std::wstring& folder)
    {
        // The first call of the step creates the window. Creation may yield nothing, so each use
        // below tests the pointer and the conversion can run without a window.
        if (!progress)
        {
            progress.reset(CreateProgressWindow(1, L"Восстановление поездок", 1));
            if (progress)
                progress->SetRange(0, static_cast<int32_t>(count));
        }
        if (progress)
        {
            // The number counts from 0. For the first of three folders the text says 1 of 3, while
            // the bar stands at 0 because none is finished yet.
            const std::wstring text = L"Поездка " + std::to_wstring(number + 1) + L" из " +
                                      std::to_wstring(count) + L": " + folder;
            progress->SetMessage(0, text.c_str());
            progress->SetPosition(0, static_cast<int32_t>(number));
            // A failed update and the operator's abort count alike. The flag is not cleared again,
            // so one request is enough.
            if (!progress->Update() || progress->IsAborted())
                stopped = true;
        }
        stopped = stopped || RecoveryEndAsked();
        // The step runs before its folder is converted, so returning false leaves that folder
        // untouched.
        return !stopped;
    };
    const std::vector<VRecoveredRide> rides = RecoverOrphanedRides(
        entry && !entry->ridesFolder.empty() ? entry->ridesFolder : spool, spool, step);
    // Closes the progress window before the results are put together.
    progress.reset();
    // An interrupted run is reported even when it converted nothing, because the operator must
    // learn that folders are waiting.
    if (rides.empty() && !stopped)
        return;
    // Shown once the window has its notice strip.
    bool whole = true;
    // A single ride that could not be written turns the whole report into a warning.
    for (const VRecoveredRide& ride : rides)
        whole = whole && ride.written;
    recoveryReport = {whole && !stopped ? VNoticeKind::Information : VNoticeKind::Warning,
                      DescribeRecoveredRides(rides)};
    // The blank line separates this text from the list of rides and is left out when that list is
    // empty.
    if (stopped)
        recoveryReport.second +=
            std::wstring(rides.empty() ? L"" : L"\n\n") +
            L"Восстановление поездок прервано; необработанные временные папки поездок "
            L"сохранены до следующего запуска программы.";
}

void VRtMainFrame::ShowNotice(VNoticeKind kind, const std::wstring& caption,
                              const std::wstring& text)
{
    // Until the constructor has made the strip, a notice goes to the log instead: information at
    // level 3, warnings and errors at level 1.
    if (noticeBar)
        noticeBar->Add(kind, caption, text);
    else
        VLogMessage(kind == VNoticeKind::Information ? 3 : 1) << text;
}

void VRtMainFrame::SizeWindow()
{
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // The stored size is left alone in this case, so it still applies when the window is next
    // opened unmaximized.
    if (config.Maximized)
    {
        Maximize();
        return;
    }
    const wxSize display = wxGetDisplaySize();
    if (config.WindowWidth > display.GetWidth())
        config.WindowWidth = display.GetWidth();
    // Keeps 50 pixels of the display's height free. On a display 1080 high, a stored height of
    // 1060 is cut to 1030, while 1000 stays as it is.
    if (display.GetHeight() < config.WindowHeight + 50)
        config.WindowHeight = display.GetHeight() - 50;
    // Placed in the middle of the display's work area and never beyond its
    // edges: centred by the toolkit before it was shown, a window of the
    // display's size (kept by a program ended before its window was shown)
    // had its corner put in the middle of the screen, mostly off it.
    const wxRect area = GetWindowDisplayArea(this);
    // The display size tested above includes panels and docks, the work area does not, so the size
    // is limited a second time. The lower bound of 1 keeps the size positive.
    const int width = std::max(1, std::min<int>(config.WindowWidth, area.GetWidth()));
    const int height = std::max(1, std::min<int>(config.WindowHeight, area.GetHeight()));
    // Half of the unused space goes to each side: a width of 1600 in an area 1920 wide that begins
    // at 0 is placed at 160.
    SetSize(area.GetX() + (area.GetWidth() - width) / 2,
            area.GetY() + (area.GetHeight() - height) / 2, width, height);
}

void VRtMainFrame::LoadLayout(const VConfigImporter& geometry)
{
    LoadColumnWidths(geometry.GetTree(), panes);
}

void VRtMainFrame::SaveLayout(wxConfigBase& config) const
{
    SaveColumnWidths(config, panes);
}

// Stops a running ride, saves its data and returns the window to the idle state. The second half
// also runs without a ride, which the constructor uses. With askSave false the data is converted
// without a question.
void VRtMainFrame::StopRide(bool askSave)
{
    if (RideThreadExists())
    {
        wxMenuBar* bar = GetMenuBar();
        // The start item is switched off too, so that no second ride can begin while this one is
        // being converted.
        for (int item : {ID_STOP_RIDE, ID_PAUSE, ID_RESTART_REGISTRATION, ID_START_RIDE,
                         ID_SAVE_NOTIFICATIONS})
            bar->Enable(item, false);
        // Returns when the ride thread has been joined, so nothing writes to the ride folders or
        // the queue during the steps below.
        rideControl.Stop();
        // Has to come before FinishRide: a folder message still in the queue sets the save folder
        // into which FinishRide writes the files.
        UpdateLists();
        FinishRide(askSave);
        SetStatusText(L"Удаление временных файлов", 0);
        // Converted folders are gone already. After "No" the recording is
        // discarded; otherwise what is left failed or was never finalized and
        // stays on disk for a later conversion.
        for (uint64_t index : FindRideFolders(false))
        {
            // The flag is set only when the operator was asked and refused. If FinishRide found
            // nothing to convert it did not ask, so leftover folders are kept.
            if (askSaveDeclined)
                RemoveRideFolder(index);
            else
                VLogMessage(1) << L"Временная папка поездки сохранена: "
                               << GetRideFolderPath(index);
        }
        // Reset at once, or the leftovers of the next ride would be deleted without a question.
        askSaveDeclined = false;
        UpdateLists();
    }
    // From here on the code runs with or without a ride. The database is selected afresh from the
    // list file, and a failure is logged without holding up the rest.
    VRtConfig& config = VSingleton<VRtConfig>::CheckInitialized(VSingleton<VRtConfig>::Instance());
    std::wstring error;
    if (!config.SelectDatabase(ShellConfigFile(L".databases"), &error))
        VLogMessage(1) << error;
    UpdateTitle();
    // The function returns a reference to a shared flag, which is cleared here so that the next
    // ride does not begin with it set.
    SideWayFlag() = false;
    if (panes.rideInfo)
        panes.rideInfo->EnableChecks(false);
    wxMenuBar* bar = GetMenuBar();
    for (int item : {ID_EXIT, ID_START_RIDE, ID_SETTINGS, ID_DETECT_OPTIONS, ID_CONNECT_DATABASE})
        bar->Enable(item, true);
    SetStatusText(L"Останов", 0);
}

void VRtMainFrame::StartControlThread()
{
    // The handlers are bound before the thread exists, so that its first event already finds them.
    Bind(EVT_CONTROL_MESSAGE, &VRtMainFrame::OnControlMessage, this);
    Bind(EVT_THREAD_LOG_INFO, &VRtMainFrame::OnThreadLogInfo, this);
    Bind(EVT_THREAD_LOG_ERROR, &VRtMainFrame::OnThreadLogError, this);
    try
    {
        controlThread = std::make_unique<command_thread>(
            this, setup.controlPort,
            VSingleton<VRtConfig>::Instance().GetControlMessageSenders());
    }
    catch (const std::exception& e)
    {
        // The program runs on without control messages.
        VLogMessage(1) << L"Приёмник управляющей информации не запущен: "
                       << Utf8ToWide(e.what());
        // No thread was stored, so this call only takes the three bindings back and logs no stop.
        StopControlThread();
    }
}

void VRtMainFrame::StopControlThread()
{
    // Remembered before the reset, because afterwards a stopped receiver looks the same as one
    // that never started.
    const bool running = static_cast<bool>(controlThread);
    controlThread.reset();
    // Bound again by the next start: a handler bound twice would act on a
    // message twice.
    Unbind(EVT_CONTROL_MESSAGE, &VRtMainFrame::OnControlMessage, this);
    Unbind(EVT_THREAD_LOG_INFO, &VRtMainFrame::OnThreadLogInfo, this);
    Unbind(EVT_THREAD_LOG_ERROR, &VRtMainFrame::OnThreadLogError, this);
    if (running)
        VLogMessage(3) << L"Приёмник управляющей информации остановлен";
}

// Lines from the receiver's thread arrive as events and are thus written on the user-interface
// thread, information at level 3 here and errors at level 1 in the next handler.
void VRtMainFrame::OnThreadLogInfo(wxThreadEvent& event)
{
    VLogMessage(3) << event.GetString().ToStdWstring();
}

void VRtMainFrame::OnThreadLogError(wxThreadEvent& event)
{
    VLogMessage(1) << event.GetString().ToStdWstring();
}

bool VRtMainFrame::RideThreadExists() const
{
    // The ride controller keeps the started event from a successful start
    // to its stop, which joins the thread; a start that fails joins it
    // at once.
    return rideControl.started.is_set();
}

void VRtMainFrame::Terminate()
{
    // The end asked for by the system (SIGTERM, SIGINT) comes at any moment
    // of a ride: the ride stops and its data is saved without a question,
    // then the window closes as "Выход" closes it.
    if (RideThreadExists())
    {
        VLogMessage(2) << L"Программа завершается по сигналу: поездка останавливается";
        StopRide(false);
    }
    // The close handler refuses while a ride exists, so the ride has to be stopped before this
    // call.
    Close(true);
}

// The toolkit leaves the decision to this handler: returning without Destroy keeps the window
// open. The event is not looked at, so even a forced close is refused during a ride.
void VRtMainFrame::OnClose(wxCloseEvent&)
{
    if (RideThreadExists())
    {
        wxMessageBox(L"Перед выходом из программы необходимо остановить поездку",
                     wxMessageBoxCaptionStr, wxOK | wxCENTRE, nullptr);
        return;
    }
    for (wxWindow* child : GetChildren())
        child->Close(false);
    // The toolkit deletes a top-level window later, when pending events are done, so the members
    // remain valid until this handler has returned.
    Destroy();
}

void VRtMainFrame::OnExit(wxCommandEvent&)
{
    // Through OnClose: a running ride keeps the window open all the same.
    Close(true);
}

void VRtMainFrame::OnAbout(wxCommandEvent&)
{
    ShowAboutBox(L"Лавеста");
}

namespace
{
// Notices raised on any thread become boxes shown later on the
// user-interface thread; Notify never waits for the operator.
class VRtFrameNotices : public VNoticeInterface
{
public:
    explicit VRtFrameNotices(wxWindow* owner) : owner(owner) {}
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        const long icon = kind == VNoticeKind::Error     ? wxICON_ERROR
                          : kind == VNoticeKind::Warning ? wxICON_WARNING
                                                         : wxICON_INFORMATION;
        // The lambda takes this copy and not the object itself. The notices object lives inside
        // the control host, which is gone when OnControlMessage returns, possibly before the box
        // is shown.
        wxWindow* parent = owner;
        // Texts are captured by value for the same reason: the caller's strings need not outlive
        // the call. The queued call runs when the user-interface thread next handles events.
        parent->CallAfter([caption, text, icon, parent] {
            wxMessageBox(text, caption, wxOK | icon | wxCENTRE, parent);
        });
    }

private:
    wxWindow* owner;
};

// The frame's side of the control-message handling.
class VRtFrameControlHost : public VRtControlMessageHost
{
public:
    // The host holds references to the frame and its ride identifiers, so SetRideId writes
    // straight into the frame. It must not outlive the frame.
    VRtFrameControlHost(VRtMainFrame& frame, VRtRideId& rideId)
        : frame(frame), rideId(rideId), notices(&frame)
    {
    }
    void SetStatusText(const std::wstring& text) override { frame.SetStatusText(text, 0); }
    void SetRideId(const VRtRideId& id) override { rideId = id; }
    bool IsRideRunning() const override { return frame.RideThreadExists(); }
    void SetStartRideData(const std::shared_ptr<VRtStartRideData>& data) override
    {
        frame.SetStartRideData(data);
    }
    bool StartRide(const std::shared_ptr<VRtStartRideData>& data) override
    {
        return frame.StartRide(data);
    }
    void StopRide(bool ask) override { frame.StopRide(ask); }
    bool LoadAprinfo(VAprinfo& aprinfo, const VRtRouteSection& section,
                     const VDateTime& date) override
    {
        return frame.LoadAprinfo(aprinfo, section, date);
    }
    bool ConnectToDatabaseEntry(const VDatabaseEntry& entry) override
    {
        // Opens the entry on the frame's own connection, the one StartRide and LoadAprinfo use
        // afterwards. Without a database object the answer is false.
        const std::shared_ptr<VIBDatabase>& database = frame.GetDatabase();
        return database && OpenRoadDatabase(*database, entry);
    }
    void EmergencyChroute(const VRtRouteSection& section) override
    {
        frame.GetRideControl().EmergencyChroute(section);
    }
    std::unique_ptr<VProgressInterface> CreateProgressWindow(const std::wstring& title,
                                                             const std::wstring& text) override
    {
        // The leading colons are needed: the unqualified name would find this member function,
        // which takes other arguments. The caller owns the window and may receive null.
        std::unique_ptr<VProgressInterface> window(::CreateProgressWindow(1, title.c_str(), 0));
        if (window)
        {
            // Text and update come at once, so that the window shows its message before the caller
            // begins its work.
            window->SetMessage(0, text.c_str());
            window->Update();
        }
        return window;
    }
    VNoticeInterface& GetNotices() override { return notices; }

private:
    VRtMainFrame& frame;
    VRtRideId& rideId;
    VRtFrameNotices notices;
};
} // namespace

void VRtMainFrame::OnControlMessage(wxThreadEvent& event)
{
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // The last JSON command is kept in the frame, since each message is read by a separate call
    // and the reader needs it from one to the next.
    VControlMessageData message =
        ReadControlMessage(event.GetString().ToStdWstring(), config,
                           VSingleton<VDetectOptions>::Instance(), lastJsonCommand);
    VRtControlMessageSettings settings;
    // A copy, because handling the message may stop a ride, and StopRide selects the database
    // again. Without an entry the settings keep their default one.
    if (config.GetDatabaseEntry())
        settings.databaseEntry = *config.GetDatabaseEntry();
    settings.databaseListPath = ShellConfigFile(L".databases");
    // Lives only for this call. Anything that has to act later, such as a notice box, may not
    // refer to it.
    VRtFrameControlHost host(*this, rideId);
    HandleControlMessage(message, settings, host);
}

void VRtMainFrame::OnStartRide(wxCommandEvent&)
{
    // Read once and used for both toggles, so that the pause set before the dialog is matched by
    // the one after it.
    const bool running = RideThreadExists();
    // The ride thread waits while the operator chooses the new section.
    if (running)
        rideControl.PauseToggle.set();
    {
        VRtStartRideDialog dialog(this, database, &wayList, running);
        if (dialog.ShowModal() == wxID_OK && dialog.GetStartRideData())
        {
            const std::shared_ptr<VRtStartRideData>& chosen = dialog.GetStartRideData();
            if (!running)
            {
                // The frame keeps the same record that it hands to the controller. Later changes
                // the ride makes to it, such as the date or an appended section, are therefore
                // visible here.
                startData = chosen;
                StartRide(startData);
            }
            else if (!chosen->route.empty())
            {
                // Only logged: the load below opens the section's own database when the connection
                // is missing.
                if (!database || !database->IsConnected())
                    VLogMessage(1) << L"Отсутствует соединение с базой данных: "
                                   << (database ? Utf8ToWide(database->GetErrorText()) : L"");
                // During a ride only the first section of the chosen route counts. It is copied,
                // so the passport data added below does not touch the dialog's record.
                VRtRouteSection section = chosen->route.front();
                auto aprinfo = std::make_shared<VAprinfo>();
                if (LoadAprinfo(*aprinfo, section, chosen->rideDate))
                {
                    if (aprinfo->error)
                        VLogMessage(1) << L"Ошибки паспорта для " << aprinfo->GetWayDescription()
                                       << L"\n" << aprinfo->message;
                    // Attached before the hand-over, because the ride thread takes the section as
                    // it is at that moment.
                    section.aprinfo = aprinfo;
                    // The ride thread appends the section to its own route
                    // (the frame's record when the frame started the ride);
                    // the hand-over is locked inside the controller.
                    rideControl.EmergencyChroute(section);
                }
                else
                    VLogMessage(1) << aprinfo->message;
            }
            rideControl.SettingsChanged.set();
        }
    }
    // The event is a toggle, so setting it a second time lets the ride go on, whether the dialog
    // was confirmed or cancelled.
    if (running)
        rideControl.PauseToggle.set();
}

// Loads the passport data of one section, moving the shared connection to the section's database
// when necessary. On the failures handled here it returns false with the reason in the message,
// which the callers show or log.
bool VRtMainFrame::LoadAprinfo(VAprinfo& aprinfo, const VRtRouteSection& section,
                               const VDateTime& date)
{
    if (!section.way)
    {
        aprinfo.message = L"Участок маршрута без пути";
        return false;
    }
    if (!database)
        database = std::make_shared<VIBDatabase>();
    const VDatabaseEntry& entry = section.database;
    // The open connection is kept when server and file both match the section's entry. Otherwise
    // it is opened anew, so a route may cross from one database to another.
    const std::wstring server = Utf8ToWide(database->GetServerAddress());
    const std::wstring file = Utf8ToWide(database->GetPath());
    if (!database->IsConnected() || server != entry.server || file != entry.database)
    {
        // The station's login comes from the database settings.
        if (!OpenRoadDatabase(*database, entry))
        {
            aprinfo.message = Utf8ToWide(database->GetErrorText());
            VLogMessage(1) << aprinfo.message;
            return false;
        }
    }
    // The whole way is the default, narrowed only when both ends of the section are known.
    VWaySection range = section.way->range;
    if (section.start && section.end)
    {
        // The range is built from the lower to the higher coordinate whatever the direction of
        // travel: a section ridden from km 120 to km 100 is loaded as 100 to 120.
        const bool rising = CompareWayCoord(section.start->coord, section.end->coord) <= 0;
        range = rising ? VWaySection(section.start->coord, section.end->coord)
                       : VWaySection(section.end->coord, section.start->coord);
    }
    try
    {
        return aprinfo.LoadFromDatabase(*database, section.way->directionCode,
                                        section.way->wayCode, range, date);
    }
    catch (const std::exception& e)
    {
        // A record the load cannot read ends it; the start treats the
        // section like any other that failed to load.
        aprinfo.message = L"Сбой загрузки априорной информации: " + Utf8ToWide(e.what());
        VLogMessage(1) << aprinfo.message;
        return false;
    }
}

// Gives the absolute coordinate at which the ride acts on the change to the next section. Both
// ends of the section must be set, as StartRide checks before calling. With the end at 50000 the
// result is 50000 for an immediate change, 49000 when riding towards higher coordinates and 51000
// when riding towards lower ones.
double VRtMainFrame::ChroutePoint(const VAprinfo& aprinfo, const VRtRouteSection& section,
                                  bool immediate)
{
    const double x = aprinfo.GetAbsCoord(section.end->coord);
    if (immediate)
        return x;
    // The warning comes 1000 m before the end in the direction of travel.
    return CompareWayCoord(section.end->coord, section.start->coord) > 0 ? x - 1000 : x + 1000;
}

bool VRtMainFrame::StartRide(std::shared_ptr<VRtStartRideData> data)
{
    if (RideThreadExists() || !data)
        return false;
    // A missing connection is raised as an exception, unlike the other failures, which return
    // false.
    if (!database || !database->IsConnected())
        V_THROW_SIMPLE(L"Отсутствует соединение с базой данных", L"");
    SetStatusText(L"Подготовка поездки", 0);
    std::unique_ptr<VProgressInterface> progress(
        CreateProgressWindow(1, L"Подготовка поездки", 0));
    // Does nothing without a progress window, so the steps below need no test of their own.
    auto message = [&progress](const std::wstring& text) {
        if (progress)
        {
            progress->SetMessage(0, text.c_str());
            progress->Update();
        }
    };
    message(L"Загрузка априорной информации");
    if (progress)
        progress->SetRange(0, static_cast<int32_t>(data->route.size()));
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // Control messages bring a protocol name, the operator's dialog leaves it empty. Only an
    // operator's start may wait on a question, since nobody may be there to answer one otherwise.
    const bool operatorStart = data->protocol.empty();
    for (size_t i = 0; i < data->route.size(); ++i)
    {
        VRtRouteSection& section = data->route[i];
        const std::wstring wayName = section.way ? section.way->GetName() : L"";
        message(L"Загрузка априорной информации: " + wayName);
        // A new object for each section: the section keeps a shared pointer to it for the whole
        // ride.
        auto aprinfo = std::make_shared<VAprinfo>();
        const bool loaded = LoadAprinfo(*aprinfo, section, data->rideDate);
        // Each section's question names only its own errors.
        std::wstring errorText;
        if (!loaded || aprinfo->error)
        {
            // Copied before FillDefaults changes the object. A message of nothing but blanks
            // becomes empty here and raises no question below.
            errorText = boost::algorithm::trim_copy(aprinfo->message);
            VLogMessage(1) << L"Ошибки паспорта для " << aprinfo->GetWayDescription() << L"\n"
                           << errorText;
            // Bad passport data does not prevent the ride: the section is given defaults, and the
            // operator decides below whether to go on.
            aprinfo->FillDefaults();
        }
        else if (const std::wstring note = boost::algorithm::trim_copy(aprinfo->message);
                 !note.empty())
            VLogMessage(2) << note;
        if (!errorText.empty() && operatorStart && config.ErrorMsgbox)
        {
            wxMessageDialog question(this,
                                     L"Паспортные данные содержат ошибки.\nОценка участка может "
                                     L"быть некорректной.",
                                     L"Внимание!", wxYES_NO | wxICON_EXCLAMATION | wxCENTRE);
            question.SetYesNoLabels(L"Продолжить", L"Прервать");
            question.SetExtendedMessage(errorText);
            if (question.ShowModal() != wxID_YES)
            {
                SetStatusText(L"Поездка отменена (неполные данные)", 0);
                // The controller has not been started yet, so there is nothing to undo. The rows
                // of the previous ride also stay in the lists.
                return false;
            }
        }
        const std::wstring gaps =
            aprinfo->CheckCoverage(VCoordRange(aprinfo->absCoordBase, aprinfo->absCoordEnd));
        // Only the JSON protocol is told about gaps in the passport. The way is tested because its
        // fields go into the message.
        if (data->protocol == L"json" && !gaps.empty() && section.way)
            SendBroadcast(setup.ports.broadcast,
                          BuildBroadcastMessage(-1, gaps,
                                                L"{\"system\": \"1\", " +
                                                    section.way->GetJsonFields() + L"}"),
                          setup.ports.broadcastAddress);
        // Only a section with another one after it gets a point: in a route of three these are the
        // first two. The last section simply runs to its end.
        if (i + 1 < data->route.size() && section.start && section.end)
        {
            const bool immediate = data->settings.ImmediateChroute;
            const double point = ChroutePoint(*aprinfo, section, immediate);
            VLogMessage(3) << (immediate ? L"Добавили точку съезда "
                                         : L"Добавили точку предупреждения о съезде ")
                           << point;
            aprinfo->SetChroutePoint(point);
        }
        section.aprinfo = aprinfo;
        if (aprinfo->kmList.GetCount() == 0)
        {
            // A way without kms cannot be placed, nor what follows it: the
            // ride runs on the sections loaded before it.
            VLogMessage(1) << L"Для направления/пути " << wayName
                           << L" недоступна километровая сетка";
            // Cuts this section and all after it: when the third of four has no kms, the first two
            // remain. The loop has to be left right away, because the section reference above is
            // no longer valid.
            data->route.resize(i);
            break;
        }
        if (progress)
        {
            progress->Step(0);
            progress->Update();
        }
    }
    message(L"Инициализация расшифровщика");
    if (!rideControl.Start(data))
    {
        // The progress window is closed first, so that it does not stay open behind the message
        // box.
        progress.reset();
        if (operatorStart)
            wxMessageBox(L"Не удалось запустить поездку", wxMessageBoxCaptionStr,
                         wxOK | wxCENTRE, this);
        SetStatusText(L"Сбой инициализации расшифровщика", 0);
        VLogMessage(1) << L"Сбой инициализации расшифровщика";
        return false;
    }
    if (panes.rideInfo)
        panes.rideInfo->EnableChecks(true);
    wxMenuBar* bar = GetMenuBar();
    // The start item is deliberately absent from this block: during a ride the same command lets
    // the operator choose an emergency section.
    bar->Enable(ID_EXIT, false);
    bar->Enable(ID_ABOUT, true);
    bar->Enable(ID_STOP_RIDE, true);
    // The menu offers a pause only for rides that do not come from the network.
    bar->Enable(ID_PAUSE, data->dataSource != SOURCE_NETWORK);
    bar->Enable(ID_RESTART_REGISTRATION, true);
    bar->Enable(ID_SAVE_NOTIFICATIONS, true);
    bar->Enable(ID_SETTINGS, false);
    bar->Enable(ID_DETECT_OPTIONS, false);
    bar->Enable(ID_CONNECT_DATABASE, false);
    // The date and the identifiers come with the new ride's first points.
    SetStatusText(L"", 4);
    SetStatusText(L"", 5);
    // The lists are cleared only after a successful start. Rows of the new ride cannot be lost by
    // this, because its messages wait in the queue until UpdateLists runs on this same thread.
    for (VRtOvrList* list : {panes.ovrMain, panes.ovrAdd, panes.ovrExpress, panes.ovrExpressAdd})
        if (list)
            list->Clear();
    for (VRtOvrsDialog* dialog : {overstepDialog, expressDialog})
        if (dialog)
        {
            dialog->GetLeftList()->Clear();
            dialog->GetRightList()->Clear();
        }
    if (panes.ctrlAreas)
        panes.ctrlAreas->Clear();
    if (panes.kmList)
        panes.kmList->Clear();
    if (panes.aprInfo)
        panes.aprInfo->Clear();
    if (panes.paramInfo)
        panes.paramInfo->Clear();
    if (panes.rideInfo)
        panes.rideInfo->Clear();
    if (panes.zazorList)
        panes.zazorList->Clear();
    if (limExport)
    {
        limExport->Clear();
        // The export takes the computer's clock at the start and not the ride's date, which
        // arrives later with the data.
        VDateTime now;
        now.SetCurrentTime();
        limExport->SetStartTime(now);
    }
    return true;
}

void VRtMainFrame::OnStopRide(wxCommandEvent&)
{
    if (!RideThreadExists())
        return;
    // The ride is only asked to end here. OnTimer calls StopRide once decoding has finished, and
    // the question about saving follows there.
    if (wxMessageBox(L"Остановить поездку?", L"ВОПРОС", wxYES_NO, nullptr) == wxYES)
        rideControl.RequestStop();
}

void VRtMainFrame::OnPause(wxCommandEvent&)
{
    // This handler and its neighbours only signal the controller and return at once. The ride
    // thread acts on the request in its own time, so the window does not wait for it.
    rideControl.PauseToggle.set();
}

void VRtMainFrame::OnRestartRegistration(wxCommandEvent&)
{
    rideControl.RestartRegistration.set();
}

void VRtMainFrame::OnSaveNotifications(wxCommandEvent&)
{
    rideControl.RequestNotification();
}

void VRtMainFrame::OnChroute(wxCommandEvent&)
{
    rideControl.ChrouteNow.set();
}

void VRtMainFrame::OnUndoChroute(wxCommandEvent&)
{
    if (wxMessageBox(L"Выбранные участки внеучередного съезда или маршрута будет удалены. "
                     L"Продолжать?",
                     L"Внимание", wxYES_NO | wxICON_WARNING, nullptr) != wxYES)
        return;
    VLogMessage(3) << L"UNDO CHROUTE";
    rideControl.UndoChroute.set();
}

void VRtMainFrame::OnShowOversteps(wxCommandEvent&)
{
    overstepDialog->Show();
    overstepDialog->Maximize();
}

void VRtMainFrame::OnShowExpress(wxCommandEvent&)
{
    expressDialog->Show();
    expressDialog->Maximize();
}

void VRtMainFrame::OnSettings(wxCommandEvent&)
{
    VRtSetupDialog dialog(this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The control messages are taken or no longer taken at once: the
    // receiver once started only with the program, and nothing said so.
    const bool wanted = VSingleton<VRtConfig>::Instance().ControlMessages;
    // Acts only when the wish and the present state differ. A second start would bind the handlers
    // twice.
    if (wanted && !controlThread)
        StartControlThread();
    else if (!wanted && controlThread)
        StopControlThread();
}

void VRtMainFrame::EditOptions(const std::wstring& title, VOptions& group)
{
    // The dialog writes the group's file itself: that change must not come
    // back to the frame as a reload while the dialog is open.
    if (optionWatcher)
        optionWatcher->SetOwner(optionWatcher.get());
    {
        // The inner scope destroys the dialog before the frame takes the watcher's events back.
        VOptionsDialog dialog(this, title, group);
        dialog.ShowModal();
    }
    // Until this line the watcher was its own receiver, where file changes reach no handler of the
    // frame.
    if (optionWatcher)
        optionWatcher->SetOwner(this);
}

void VRtMainFrame::OnDetectOptions(wxCommandEvent&)
{
    EditOptions(L"Настройка расшифровки",
                VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance()));
}

void VRtMainFrame::OnCalcOptions(wxCommandEvent&)
{
    EditOptions(L"Настройка методов расчета",
                VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance()));
}

void VRtMainFrame::OnExportOptions(wxCommandEvent&)
{
    EditOptions(L"Настройка методов экспорта",
                VSingleton<VExportOptions>::CheckInitialized(VSingleton<VExportOptions>::Instance()));
}

void VRtMainFrame::OnListRightClick(wxListEvent& event)
{
    // All lists share one event entry, so the window identifier tells them apart. For other lists
    // the event is skipped and remains available to other handlers.
    switch (event.GetId())
    {
    case ID_OVR_MAIN: ShowListPopup(panes.ovrMain, event.GetIndex()); break;
    case ID_OVR_ADD: ShowListPopup(panes.ovrAdd, event.GetIndex()); break;
    case ID_OVR_EXPRESS: ShowListPopup(panes.ovrExpress, event.GetIndex()); break;
    case ID_OVR_EXPRESS_ADD: ShowListPopup(panes.ovrExpressAdd, event.GetIndex()); break;
    default: event.Skip(); break;
    }
}

void VRtMainFrame::ShowListPopup(VRtOvrList* list, long row)
{
    if (!list)
        return;
    // The menu is shared by four lists, and its commands carry no row. These two members tell the
    // handlers what was clicked, and they hold only while the menu is open.
    popupList = list;
    // A click beside the rows gives -1. The menu still opens, and the list then remembers no
    // overstep.
    popupRow = row >= 0 && row < list->GetItemCount() ? row : -1;
    list->SelectOverstep(popupRow);
    list->PopupMenu(&popupMenu);
    // The commands must be handled before PopupMenu returns, because the target is forgotten here.
    popupList = nullptr;
    popupRow = -1;
}

void VRtMainFrame::ShowPopupDetails(int mode)
{
    // Outside an open popup the list is null and the command does nothing.
    if (popupList)
        popupList->ShowOverstepDetails(popupRow, mode);
}

void VRtMainFrame::OnCameraImages(wxCommandEvent&)
{
    ShowPopupDetails(0);
}

void VRtMainFrame::OnRailProfileImage(wxCommandEvent&)
{
    ShowPopupDetails(1);
}

void VRtMainFrame::WatchOptionFiles()
{
    // A repeated call keeps the existing watcher, so each change is reported once.
    if (optionWatcher)
        return;
    // The toolkit needs a running event loop for a watcher, so this is a separate step that the
    // constructor does not take.
    optionWatcher = std::make_shared<wxFileSystemWatcher>();
    // DirName treats the whole path as a folder. The ordinary constructor could take the last part
    // for a file name.
    wxFileName folder = wxFileName::DirName(VFolders::Instance().GetConfigFolder().GetFullPath());
    optionWatcher->Add(folder, wxFSW_EVENT_MODIFY);
    optionWatcher->SetOwner(this);
}

void VRtMainFrame::OnOptionsFileChanged(wxFileSystemWatcherEvent& event)
{
    VLogMessage(4) << event.ToString().ToStdWstring();
    // The event is used as a signal only: the groups are looked at as a whole, whichever file it
    // names.
    ReloadOptionGroups(VFolders::Instance().GetConfigFolder().GetFullPath());
}

// Tells the system that ordered the ride how a file turned out, in the protocol of its start. A
// ride started by the operator has no protocol, so the message stays empty and nothing is sent. In
// JSON the code 3 goes with success and -1 with a failure.
void VRtMainFrame::AnnounceFile(bool written, const std::wstring& path, const std::wstring& text)
{
    const std::wstring protocol = startData ? startData->protocol : std::wstring();
    std::wstring message;
    if (protocol == L"xml")
        message = L"<?xml version='1.0' encoding='UTF-8'?><registrationInfo><o5f>" +
                  XmlEscape(path) + L"</o5f><saveStatus>" + (written ? L"1" : L"0") +
                  L"</saveStatus></registrationInfo>";
    else if (protocol == L"json")
        message = written ? BuildBroadcastMessage(3, L"", text)
                          : BuildBroadcastMessage(-1, L"Сбой при записи файла: " + path + L": " + text,
                                                  L"{\"system\": \"1\"}");
    if (!message.empty())
        SendBroadcast(setup.ports.broadcast, message, setup.ports.broadcastAddress);
}

// Converts the finished ride folders into files. It returns false when at least one of them failed
// or was written incompletely. Nothing to convert and a refusal by the operator both count as
// true.
bool VRtMainFrame::FinishRide(bool askSave)
{
    const std::vector<uint64_t> folders = FindRideFolders(true);
    if (folders.empty())
    {
        VLogMessage(1) << L"Отсутствует информация для записи в файл";
        return true;
    }
    for (uint64_t index : folders)
        VLogMessage(2) << L"Сохраняем индекс " << index;
    SetStatusText(L"Сохранение данных", 0);
    if (askSave && wxMessageBox(L"Сохранить результаты измерений?", L"ВОПРОС",
                                wxYES_NO | wxCENTRE, this) != wxYES)
    {
        // Tells StopRide that the folders may be deleted. Saves during a ride pass askSave as
        // false and so never reach this line.
        askSaveDeclined = true;
        return true;
    }
    bool result = true;
    for (uint64_t index : folders)
    {
        VFileName file;
        uint32_t frames = 0;
        std::wstring text;
        bool written = false;
        bool fileWritten = false;
        // An index outside the route fails this folder alone; the others are
        // still converted and the stop completes.
        // A save during the ride reads the route the ride thread may extend.
        std::optional<std::wstring> ridesFolder;
        {
            std::lock_guard<std::mutex> guard(rideControl.RouteMutex);
            // The optional separates two cases: no section with this index, which is an error, and
            // a section whose rides folder is empty, which WriteFile still receives. The value is
            // copied so that the lock is not held during the conversion.
            if (startData && index < startData->route.size())
                ridesFolder = startData->route[index].database.ridesFolder;
        }
        if (!ridesFolder)
            text = L"нет участка маршрута с индексом " + std::to_wstring(index);
        else
            written = WriteFile(index, file, *ridesFolder, saveFolder, frames, text,
                                rideNotices.get(), &fileWritten);
        const std::wstring path = file.GetFullPath();
        if (written)
        {
            VLogMessage(3) << L"Записан файл: " << path << L" [" << frames << L" кадров]";
            // The raw data is deleted only after a complete write. Both branches below keep it.
            RemoveRideFolder(index);
        }
        else if (fileWritten)
        {
            // Files of the folder ended early (the disk filled during the
            // ride): the raw ride goes aside, where neither the next ride
            // nor the next start takes it, and the operator is told.
            VLogMessage(1) << L"Записан не полностью файл: " << path << L" [" << frames
                           << L" кадров] (" << text << L")";
            const std::wstring kept = KeepRideFolderAside(GetRideFolderPath(index));
            // An empty result means the folder could not be moved aside, so the original path is
            // named.
            const std::wstring where = kept.empty() ? GetRideFolderPath(index) : kept;
            VLogMessage(1) << L"Временная папка поездки сохранена: " << where;
            rideNotices->Notify(VNoticeKind::Warning, L"Предупреждение",
                                text + L"\nИсходные данные поездки сохранены в папке " + where);
            result = false;
        }
        else
        {
            VLogMessage(1) << L"Сбой при записи файла: " << path
                           << (text.empty() ? L"" : L" (" + text + L")");
            // The raw ride stays where the ride wrote it.
            // One line: a list of many unwritten types, each on a line of
            // its own, squeezed the strip's panes.
            std::wstring cause = text;
            // Replaces each line break by a space after a colon or at the very start, and by a
            // semicolon elsewhere: "Types:", "A" and "B" on three lines become "Types: A; B". The
            // test for position 0 has to come first, since the character before it is read next.
            for (size_t at; (at = cause.find(L'\n')) != std::wstring::npos;)
                cause.replace(at, 1, at == 0 || cause[at - 1] == L':' ? L" " : L"; ");
            rideNotices->Notify(VNoticeKind::Error, L"Ошибка",
                                L"Файл поездки не записан: " + path +
                                    (cause.empty() ? L"" : L" (" + cause + L")") +
                                    L"; исходные данные поездки сохранены в папке " +
                                    GetRideFolderPath(index) + L".");
            result = false;
        }
        // Sent for each folder whatever the outcome. An incomplete file is announced as not
        // written.
        AnnounceFile(written, path, text);
    }
    return result;
}

// Sends an overstep to its lists by group: 1 and 3 to the main list, 2 and 4 to the additional
// one, 5 and 6 to the two express lists. The matching side of the dialog gets the same row. Group
// 8 goes to the control areas alone, and other groups are not shown.
void VRtMainFrame::ShowOverstep(const VRtMessageData& message)
{
    const VBasicOverstepPtr& overstep = message.overstep;
    if (!overstep)
        return;
    const int32_t group = overstep->GetGroup();
    const bool restricts = overstep->HasRestriction();
    if (group == 8 && panes.ctrlAreas)
        panes.ctrlAreas->AddOverstep(overstep);
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    auto ring = [this](bool on) {
        if (!on)
            return;
        // A bell function set on the frame replaces the system bell.
        if (bell)
            bell();
        else
            wxBell();
    };
    auto add = [](VRtOvrList* list, VRtOvrsDialog* dialog, bool left,
                  const VBasicOverstepPtr& o) {
        if (list)
            list->AddOverstep(o);
        if (dialog)
            (left ? dialog->GetLeftList() : dialog->GetRightList())->AddOverstep(o);
    };
    switch (group)
    {
    case 1:
    case 3:
        ring(config.RestrictionBell && restricts);
        add(panes.ovrMain, overstepDialog, true, overstep);
        break;
    case 2:
    case 4:
        ring(config.RestrictionBell && restricts);
        add(panes.ovrAdd, overstepDialog, false, overstep);
        break;
    case 5:
        // Express oversteps have a setting of their own and ring with or without a speed
        // restriction. Groups 1 to 4 ring only when there is one.
        ring(config.ExpressBell);
        add(panes.ovrExpress, expressDialog, true, overstep);
        break;
    case 6:
        add(panes.ovrExpressAdd, expressDialog, false, overstep);
        break;
    default:
        break;
    }
}

void VRtMainFrame::UpdateLists()
{
    // The queue is swapped out under its lock and worked through outside
    // it, so the ride thread never waits on list updates or file writes.
    for (const VRtMessageData& message : rideControl.TakeMessages())
    {
        switch (message.kind)
        {
        case MESSAGE_APRINFO_EVENT:
            if (panes.aprInfo)
                panes.aprInfo->AddObject(message.text, message.coord);
            break;
        case MESSAGE_MARK:
            if (panes.aprInfo)
                panes.aprInfo->AddMark(message.text, message.coord);
            break;
        case MESSAGE_OVERSTEP:
            ShowOverstep(message);
            // ExportOversteps uses the export dialog, the start data and the overstep without
            // testing them, so the tests have to stay here.
            if (message.overstep && limExport && startData &&
                IsExportedOverstep(*message.overstep))
                ExportOversteps(message, message.overstep);
            break;
        case MESSAGE_KM:
            // The length is the inspected part of the km. A negative value makes the list show the
            // whole length.
            if (panes.kmList && message.km)
                panes.kmList->AddKm(message.km, message.kmLength);
            break;
        case MESSAGE_SECTION_END:
            // The element type is spelled out because the pointers are of different classes and
            // the compiler could not deduce a common one. Null panes may stand in the list and are
            // passed over.
            for (VRtListCtrl* list : std::initializer_list<VRtListCtrl*>{
                     panes.ovrMain, panes.ovrAdd, panes.ovrExpress, panes.ovrExpressAdd,
                     panes.kmList})
                if (list)
                    list->AddSeparator();
            if (panes.aprInfo)
                panes.aprInfo->AddSeparators();
            if (panes.zazorList)
                panes.zazorList->AddSeparator();
            if (panes.ctrlAreas)
                panes.ctrlAreas->AddSeparator();
            break;
        case MESSAGE_DATE:
            // The ride thread has already set the record's date (it is this
            // frame's start data) and logged the change; writing the
            // message's date back here could step it back to an older one.
            break;
        case MESSAGE_FOLDER:
            SetSaveFolder(message.text);
            break;
        case MESSAGE_ZAZOR:
            if (panes.zazorList)
            {
                // The list has its own message type, so the fields are copied one by one. A field
                // added to either side needs a line here.
                VRtGapMessage gap;
                gap.side = message.zazor.side;
                gap.gap = message.zazor.zazor;
                gap.absCoord = message.zazor.coord;
                gap.dpp = static_cast<uint32_t>(message.zazor.dpp);
                gap.coord = message.zazor.wayCoord;
                gap.movDirection = message.zazor.moveDirection;
                gap.carOrientation = message.zazor.carOrientation;
                panes.zazorList->AddGap(gap);
            }
            break;
        default:
            break;
        }
    }
}

namespace
{
std::wstring FormatFixed(double value, int decimals)
{
    return wxString::Format(L"%.*f", decimals, value).ToStdWstring();
}
} // namespace

// Below 10000 m the distance is shown in whole metres, from there on in km with one decimal: 9500
// gives 9500 м and 12340 gives 12.3 км. The time is added once it is above zero.
std::wstring DistanceStatusText(double metres, int64_t seconds, bool developer)
{
    std::wstring text = metres < 10000 ? L"Пройдено: " + FormatFixed(metres, 0) + L" м"
                                       : L"Пройдено: " + FormatFixed(metres / 1000, 1) + L" км";
    if (seconds > 0)
    {
        text += L" / " + DurationToString(seconds);
        // The average speed needs more than 10 seconds and 500 metres, as very small values would
        // give a meaningless figure and a zero time is excluded already. 5000 m in 300 s is 5000 *
        // 3.6 / 300 = 60 km/h.
        if (developer && seconds > 10 && metres > 500)
            text += L" [" + FormatFixed(metres * 3.6 / seconds, 0) + L" км/ч]";
    }
    return text;
}

void VRtMainFrame::ShowRideStatus()
{
    SetStatusText(rideControl.GetStatusText(), 0);
    const int32_t km = rideControl.KmDirection.Get();
    const int32_t move = rideControl.MovementDirection.Get();
    std::wstring position = L"Положение: " + KmDirectionToString(km);
    // The movement is left out only while both directions are 0.
    if (km != 0 || move != 0)
        position += L" / " + MoveDirectionToString(move);
    SetStatusText(position, 1);
    const bool developer = DEVELOPER_MODE::Instance().value;
    std::wstring source;
    // A ride from a file shows its name and how much has been read. The network text also serves
    // when there is no start data.
    if (startData && startData->dataSource != SOURCE_NETWORK)
        source = startData->inmFile.fileName.GetName() + L" [" +
                 FormatFixed(rideControl.Progress.Get(), 1) + L"%]";
    else
    {
        const bool original = rideControl.ReceiverOrigin.Get() == 1;
        source = developer ? std::wstring(L"Сеть / ") + (original ? L"оригинал" : L"дубликат") +
                                 L" [Q=" + std::to_wstring(rideControl.QueueSize.Get()) + L"]"
                           : std::wstring(L"Сеть ") + (original ? L"[оригинал]" : L"[дубликат]");
        // The frames wait at the measuring computer, none is lost.
        if (rideControl.ReceiverHeld.Get())
            source += L" [обработка отстаёт, приём приостановлен]";
    }
    SetStatusText(source, 2);
    SetStatusText(DistanceStatusText(rideControl.Distance.Get(), rideControl.RideTime.GetSeconds(),
                                     developer),
                  3);
    VRtCurrentValues values;
    // Reads only what has changed since the last tick. With a tick every 25 ms, redrawing
    // unchanged panels would be wasted work.
    if (rideControl.CurrentValues.ReadIfChanged(values))
    {
        if (panes.rideInfo)
            panes.rideInfo->Update(values);
        if (panes.paramInfo)
            panes.paramInfo->Update(values);
    }
    VRtSituationInfo situation;
    if (rideControl.Situation.ReadIfChanged(situation) && panes.rideInfo)
        panes.rideInfo->UpdatePosition(situation);
    VRtRideId id(L"", L"", L""); // the default one asks the system for the machine
    if (rideControl.RideIdentity.ReadIfChanged(id))
        SetStatusText(id.ToDisplayText(), 5);
    // Fields 4 and 5 were emptied by StartRide and stay so until the new ride delivers its first
    // values.
    uint32_t frameTime = 0;
    if (rideControl.FrameTime.ReadIfChanged(frameTime))
        SetStatusText(L"Дата поездки: " + VDateTime(static_cast<int64_t>(frameTime)).RuDateTimeW(),
                      4);
}

void VRtMainFrame::SaveFinishedFragments()
{
    // Taken before the conversion: a fragment finished meanwhile asks again.
    if (rideControl.SaveRequest.Exchange(false))
        FinishRide(false);
}

void VRtMainFrame::OnTimer(wxTimerEvent&)
{
    // Every exit re-arms: the display runs between rides too and picks up
    // the next one at its first tick.
    struct Rearm
    {
        // The next shot is started by this object's destructor, after everything else in the
        // handler. Message boxes and dialogs opened below run their own event loop, and since the
        // timer is not armed meanwhile, the handler is not entered a second time.
        wxTimer* timer;
        ~Rearm()
        {
            if (timer)
                timer->StartOnce(25);
        }
    } rearm{timer.get()};
    if (!RideThreadExists())
        return;
    // Tested before the normal work of the tick. Even after a failure the operator is asked
    // whether to save what was recorded.
    if (rideControl.failed.is_set())
    {
        wxMessageBox(L"Ошибка в процессе поездки", wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
        StopRide(true);
        return;
    }
    // The two items follow the controller at each tick, so they are usable only while a turn-off
    // is pending.
    const bool chroute = rideControl.ChroutePending.is_set();
    GetMenuBar()->Enable(ID_CHROUTE, chroute);
    GetMenuBar()->Enable(ID_UNDO_CHROUTE, chroute);
    rideControl.ConfirmStartPoint(MakeStartPointDialog(this));
    // Tested again because the start point dialog handles events while it is open, and the ride
    // may have been stopped in that time.
    if (!RideThreadExists())
        return;
    SaveFinishedFragments();
    ShowRideStatus();
    UpdateLists();
    // Comes last, so that the final status and rows are on the screen before StopRide asks about
    // saving.
    if (rideControl.DecodingFinished.is_set())
        StopRide(true);
}
