// The operator's commands of the main window, its overstep pop-up menu and
// the option-file watcher, on a frame of this process.
#include "rt/shell/main_frame.h"
#include "shell_test_kit.h"
#include "overstep_kit.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "baselib/tests/temp_folder.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/export_options.h"
#include "rt/rt_config.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/ovrs_dialog.h"
#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "uilib/options/options_dialog.h"

#include <gtest/gtest.h>
#include <wx/fswatcher.h>
#include <wx/listctrl.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Runs one menu command through the frame's event table.
void Command(VRtMainFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// A right click on a row of a list, as the list reports it.
void RightClick(wxListCtrl* list, long row)
{
    wxListEvent event(wxEVT_LIST_ITEM_RIGHT_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_itemIndex = row;
    list->ProcessWindowEvent(event);
}

// A fresh frame on an empty configuration folder; closed with the test.
struct VCommandFrame
{
    VCommandFrame()
    {
        shelltest::ClearConfigFolder();
        frame = shelltest::MakeFrame();
    }
    ~VCommandFrame()
    {
        if (frame)
            shelltest::CloseFrame(frame);
    }
    VRtMainFrame* frame = nullptr;
};

std::wstring DetectValue(const wchar_t* name)
{
    return VSingleton<VDetectOptions>::Instance().GetOption(name)->GetValue();
}

// Writes the file from a shell, as another program on the station would.
void WriteFromOutside(const fs::path& path, const std::string& text)
{
    const std::string command = "printf '" + text + "' > '" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Level-4 lines that tell of a change of the configuration folder.
size_t NotificationLines(const VLogCapture& log)
{
    size_t count = 0;
    for (const std::wstring& line : log.At(4))
        count += line.find(L"FSW_EVT") != std::wstring::npos &&
                 line.find(shelltest::ConfigFolder().wstring()) != std::wstring::npos;
    return count;
}
} // namespace

TEST(RtMainFrameCommands, RideRefusesCloseAndObeysStopAndPause)
{
    VCommandFrame f;
    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::InmSpec spec;
    spec.frames = 4000; // a simulated ride of about a minute: it outlasts the test
    ridectl::WriteRideInm(inm, spec);
    VRtRideControl& control = f.frame->GetRideControl();
    ASSERT_TRUE(control.Start(ridectl::MakeRideData(SOURCE_INM_SIMULATE, inm)));
    wxWeakRef<wxWindow> ref(f.frame);
    {
        // The close box and "Выход" alike: one box each, the ride goes on.
        uitest::VDialogScript boxes({wxID_OK, wxID_OK});
        f.frame->Close();
        Command(f.frame, VRtMainFrame::ID_EXIT);
        uitest::Pump();
        ASSERT_EQ(boxes.shown.size(), 2u);
        for (const uitest::VShownDialog& box : boxes.shown)
            EXPECT_EQ(box.message, L"Перед выходом из программы необходимо остановить поездку");
        ASSERT_TRUE(ref);
        EXPECT_TRUE(f.frame->RideThreadExists());
        EXPECT_FALSE(control.DecodingFinished.is_set());
    }
    {
        // F4 twice: paused, then going on (the ride thread's own lines).
        VLogCapture log(VLogCapture::EveryLevel{});
        Command(f.frame, VRtMainFrame::ID_PAUSE);
        EXPECT_TRUE(uitest::PumpUntil([&] { return log.Holds(L"RideControl: Пауза", 4); }));
        EXPECT_TRUE(uitest::PumpUntil([&] { return control.State.Get() == RIDE_PAUSE; }));
        Command(f.frame, VRtMainFrame::ID_PAUSE);
        EXPECT_TRUE(uitest::PumpUntil(
            [&] { return log.Holds(L"RideControl: Продолжение поездки", 4); }));
    }
    {
        // F3 answered No changes nothing; Yes ends the ride. The display timer
        // may see the end first and stop the ride itself, asking about
        // saving: declined.
        uitest::VDialogScript boxes({wxID_NO, wxID_YES, wxID_NO});
        Command(f.frame, VRtMainFrame::ID_STOP_RIDE);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, L"ВОПРОС");
        EXPECT_EQ(boxes.shown[0].message, L"Остановить поездку?");
        EXPECT_TRUE(boxes.shown[0].style & wxYES_NO);
        EXPECT_FALSE(control.stop_requested.is_set());
        EXPECT_FALSE(uitest::PumpUntil([&] { return control.DecodingFinished.is_set(); },
                                       std::chrono::milliseconds(300)));
        Command(f.frame, VRtMainFrame::ID_STOP_RIDE);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_TRUE(uitest::PumpUntil(
            [&] { return control.DecodingFinished.is_set() || !f.frame->RideThreadExists(); }));
    }
    // Stopped (the stop and saving of the ride is the display timer's): now
    // the window closes and its destructor writes the settings.
    control.Stop();
    uitest::VDialogScript none;
    const fs::path settings = shelltest::ConfigFolder() / ".lavesta";
    fs::remove(settings);
    Command(f.frame, VRtMainFrame::ID_STOP_RIDE); // no ride: no question
    EXPECT_FALSE(f.frame->RideThreadExists());
    f.frame->Close();
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(f.frame));
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            wxTheApp->ProcessIdle(); // the toolkit deletes it at its idle time
            return !ref;
        }));
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_TRUE(none.shown.empty());
    f.frame = nullptr;
}

TEST(RtMainFrameCommands, SwitchOverRestartAndNotificationsRaiseTheirEvents)
{
    VCommandFrame f;
    VRtRideControl& control = f.frame->GetRideControl();
    Command(f.frame, VRtMainFrame::ID_CHROUTE);
    EXPECT_TRUE(control.ChrouteNow.is_set());
    Command(f.frame, VRtMainFrame::ID_RESTART_REGISTRATION);
    EXPECT_TRUE(control.RestartRegistration.is_set());
    Command(f.frame, VRtMainFrame::ID_SAVE_NOTIFICATIONS);
    EXPECT_TRUE(control.SaveNotifications.is_set());

    // F6 asks first: No leaves the undo event alone, Yes logs and raises it.
    uitest::VDialogScript boxes({wxID_NO, wxID_YES});
    VLogCapture log;
    Command(f.frame, VRtMainFrame::ID_UNDO_CHROUTE);
    EXPECT_FALSE(control.UndoChroute.is_set());
    EXPECT_TRUE(log.At(3).empty());
    Command(f.frame, VRtMainFrame::ID_UNDO_CHROUTE);
    EXPECT_TRUE(control.UndoChroute.is_set());
    EXPECT_EQ(log.At(3), std::vector<std::wstring>{L"UNDO CHROUTE"});
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].caption, L"Внимание");
    EXPECT_EQ(boxes.shown[0].message,
              L"Выбранные участки внеучередного съезда или маршрута будет удалены. Продолжать?");
    EXPECT_TRUE(boxes.shown[0].style & wxICON_WARNING);
    control.Stop(); // clears the events
}

TEST(RtMainFrameCommands, OverstepDialogsShowMaximisedAgainAfterClosing)
{
    shelltest::VWindowManager manager;
    ASSERT_TRUE(manager.ready) << "openbox did not take the display";
    VCommandFrame f;
    f.frame->Show();
    const std::pair<int, VRtOvrsDialog*> dialogs[] = {
        {VRtMainFrame::ID_SHOW_OVERSTEPS, f.frame->GetOverstepDialog()},
        {VRtMainFrame::ID_SHOW_EXPRESS, f.frame->GetExpressDialog()}};
    // The accelerators themselves, typed into the frame.
    EXPECT_TRUE(uitest::PumpUntil([&] { return f.frame->IsActive(); }));
    const int keys[] = {WXK_F9, WXK_F10};
    for (size_t i = 0; i < 2; ++i)
    {
        VRtOvrsDialog* dialog = dialogs[i].second;
        f.frame->Raise();
        EXPECT_TRUE(uitest::PumpUntil([&] { return f.frame->IsActive(); }));
        wxUIActionSimulator().Char(keys[i]);
        EXPECT_TRUE(uitest::PumpUntil([&] { return dialog->IsShown() && dialog->IsMaximized(); }))
            << i;
        dialog->Close();
        EXPECT_TRUE(uitest::PumpUntil([&] { return !dialog->IsShown(); }));
    }
    for (const auto& entry : dialogs)
    {
        const int id = entry.first;
        VRtOvrsDialog* dialog = entry.second;
        SCOPED_TRACE(id);
        wxWeakRef<wxWindow> ref(dialog);
        for (int round = 0; round < 2; ++round)
        {
            Command(f.frame, id);
            EXPECT_TRUE(dialog->IsShown());
            EXPECT_TRUE(uitest::PumpUntil([&] { return dialog->IsMaximized(); }));
            // The close box hides it; the same window comes back.
            dialog->Close();
            EXPECT_TRUE(uitest::PumpUntil([&] { return !dialog->IsShown(); }));
            ASSERT_TRUE(ref);
        }
    }
}

TEST(RtMainFrameCommands, OverstepListPopupMenu)
{
    VCommandFrame f;
    VCalcOptions& calc = VSingleton<VCalcOptions>::Instance();
    for (const wchar_t* prefix : {L"LEFT_", L"RIGHT_"})
    {
        calc.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_ADDRESS", L"127.0.0.1");
        calc.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_PORT", L"1"); // nothing listens
    }
    calc.SetValue(L"PPR_SERVER_ADDRESS", L"");
    f.frame->Show();
    const VRtPanes& panes = f.frame->GetPanes();
    VRtOvrList* list = panes.ovrMain;
    for (int32_t km = 10; km < 13; ++km)
        list->AddOverstep(shelltest::MakeOverstep(1, 4, false, false, km));
    ASSERT_EQ(list->GetItemCount(), 3);
    const std::wstring description = list->GetOverstep(2)->GetDescription();
    uitest::Pump();

    {
        // Row 2: the menu is open over that list; its two commands show the
        // overstep with the camera images, then the rail profile.
        VRtOvrList* during = nullptr;
        shelltest::VPopupScript menu(list, f.frame->GetPopupMenu(),
                                     {VRtMainFrame::ID_CAMERA_IMAGES});
        uitest::VDialogScript viewers;
        VLogCapture log;
        viewers.Act(
            [&](wxDialog*)
            {
                during = f.frame->GetPopupList();
                return wxID_OK;
            });
        RightClick(list, 2);
        EXPECT_EQ(menu.opened, 1);
        EXPECT_EQ(during, list);
        EXPECT_EQ(f.frame->GetPopupList(), nullptr) << "forgotten once the menu closed";
        EXPECT_EQ(list->GetSelectedIndex(), 2);
        ASSERT_EQ(viewers.shown.size(), 1u);
        EXPECT_EQ(viewers.shown[0].caption, L"Отступление: " + description);
        // Mode 0 asks both under-car cameras (both down here).
        size_t cameraErrors = 0;
        for (const std::wstring& line : log.At(1))
            cameraErrors += line.rfind(L"Ошибка при получении изображения подвагонной камеры", 0) == 0;
        EXPECT_EQ(cameraErrors, 2u);
    }
    {
        shelltest::VPopupScript menu(list, f.frame->GetPopupMenu(),
                                     {VRtMainFrame::ID_RAIL_PROFILE_IMAGE});
        uitest::VDialogScript viewers({wxID_OK});
        VLogCapture log;
        RightClick(list, 2);
        EXPECT_EQ(menu.opened, 1);
        ASSERT_EQ(viewers.shown.size(), 1u);
        EXPECT_EQ(viewers.shown[0].caption, L"Отступление: " + description);
        // Mode 1 asks the rail profile only: no camera is called.
        for (const std::wstring& line : log.At(1))
            EXPECT_EQ(line.find(L"(левая нить)"), std::wstring::npos);
    }
    {
        // Below the last row the commands get -1: refused with a message.
        shelltest::VPopupScript menu(list, f.frame->GetPopupMenu(),
                                     {VRtMainFrame::ID_CAMERA_IMAGES});
        uitest::VDialogScript boxes({wxID_OK});
        RightClick(list, -1);
        EXPECT_EQ(menu.opened, 1);
        EXPECT_EQ(list->GetSelectedIndex(), -1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].message, L"Неверный индекс отступления");
    }
    {
        // The km and gap lists open no menu; a command without a remembered
        // list does nothing.
        uitest::VDialogScript none;
        shelltest::VPopupScript kmMenu(panes.kmList, f.frame->GetPopupMenu(), {});
        shelltest::VPopupScript gapMenu(panes.zazorList, f.frame->GetPopupMenu(), {});
        panes.kmList->AddSeparator();
        RightClick(panes.kmList, 0);
        RightClick(panes.zazorList, 0);
        Command(f.frame, VRtMainFrame::ID_CAMERA_IMAGES);
        Command(f.frame, VRtMainFrame::ID_RAIL_PROFILE_IMAGE);
        uitest::Pump();
        EXPECT_EQ(kmMenu.opened + gapMenu.opened, 0);
        EXPECT_TRUE(none.shown.empty());
    }
}

TEST(RtMainFrameCommands, WatcherReloadsTheThreeGroupsOnAnyChange)
{
    VCommandFrame f;
    uitest::VDialogScript none;
    f.frame->WatchOptionFiles();
    wxFileSystemWatcher* watcher = f.frame->GetOptionWatcher();
    ASSERT_NE(watcher, nullptr);
    f.frame->WatchOptionFiles();
    EXPECT_EQ(f.frame->GetOptionWatcher(), watcher) << "a second call installs nothing";
    const fs::path folder = shelltest::ConfigFolder();
    uitest::Pump();

    // Another program writes a new threshold: read back (the limit is a
    // watchdog for a loaded machine, not a required speed).
    ASSERT_EQ(DetectValue(L"EXPRESS_WIDEN_THRESHOLD"), L"1548.0");
    WriteFromOutside(folder / ".detectoptions", "// c\\r\\nEXPRESS_WIDEN_THRESHOLD=1551.5\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil([] { return DetectValue(L"EXPRESS_WIDEN_THRESHOLD") == L"1551.5"; }));

    // A file of another group changes on disk while nobody listens, then
    // ".lavesta" is written: every change reloads all three groups, each
    // notification with its debug line. The notifications of the write go
    // to the watcher itself until the first of them has come: the write has
    // ended before the pumping starts, so the toolkit reads them all at once
    // (a fixed wait only guessed when they would all have come).
    size_t unheard = 0;
    const auto count = [&](wxFileSystemWatcherEvent&) { ++unheard; };
    watcher->Bind(wxEVT_FSWATCHER, count);
    watcher->SetOwner(watcher);
    WriteFromOutside(folder / ".exportoptions", "// c\\r\\nLAVESTA_LOCAL_DIRECTORY=/srv/out\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil([&] { return unheard > 0; }));
    uitest::Pump();
    watcher->SetOwner(f.frame);
    watcher->Unbind(wxEVT_FSWATCHER, count);
    ASSERT_EQ(VSingleton<VExportOptions>::Instance().GetOption(L"LAVESTA_LOCAL_DIRECTORY")->GetValue(),
              L"");
    VLogCapture log(VLogCapture::EveryLevel{});
    WriteFromOutside(folder / ".lavesta", "CompactMode=1\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil(
        [] {
            return VSingleton<VExportOptions>::Instance()
                       .GetOption(L"LAVESTA_LOCAL_DIRECTORY")
                       ->GetValue() == L"/srv/out";
        }));
    EXPECT_GE(NotificationLines(log), 1u);
    EXPECT_EQ(DetectValue(L"EXPRESS_WIDEN_THRESHOLD"), L"1551.5");

    // Bad files: a value outside its list gets the default, a cut-short
    // file keeps what it did not reach, a removed one leaves the group as it
    // was; the frame runs on.
    WriteFromOutside(folder / ".detectoptions", "// c\\r\\nINSTRUCTION=ЦП-617\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil([] { return DetectValue(L"INSTRUCTION") == L"ЦП-617"; }));
    WriteFromOutside(folder / ".detectoptions", "// c\\r\\nINSTRUCTION=ЦП-999\\r\\nEXPRESS_WID");
    EXPECT_TRUE(uitest::PumpUntil([] { return DetectValue(L"INSTRUCTION") == L"ЦДИ-436/р"; }));
    EXPECT_EQ(DetectValue(L"EXPRESS_WIDEN_THRESHOLD"), L"1551.5");
    fs::remove(folder / ".detectoptions");
    WriteFromOutside(folder / ".rtgeometry", "KmList_0=60\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return log.Holds(L"Не удалось открыть файл конфигурации", 4); }));
    EXPECT_EQ(DetectValue(L"INSTRUCTION"), L"ЦДИ-436/р");
    EXPECT_EQ(DetectValue(L"EXPRESS_WIDEN_THRESHOLD"), L"1551.5");
    EXPECT_TRUE(none.shown.empty());
}

TEST(RtMainFrameCommands, OptionsDialogSavesWithoutReloadingTheFrame)
{
    VCommandFrame f;
    f.frame->WatchOptionFiles();
    const fs::path file = shelltest::ConfigFolder() / ".detectoptions";
    uitest::Pump();
    VLogCapture log(VLogCapture::EveryLevel{});
    uitest::VDialogScript script;
    std::wstring title;
    // The dialog runs its own loop: it saves, stays open while the folder's
    // notifications arrive, then closes.
    script.Act(
        [&](wxDialog* d)
        {
            title = d->GetTitle().ToStdWstring();
            d->CallAfter(
                [d, &file]
                {
                    auto* dialog = static_cast<VOptionsDialog*>(d);
                    const auto before = fs::last_write_time(file);
                    EXPECT_TRUE(dialog->Apply());
                    EXPECT_NE(fs::last_write_time(file), before);
                    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(400));
                    dialog->EndModal(wxID_OK);
                });
            return wxID_NONE;
        });
    Command(f.frame, VRtMainFrame::ID_DETECT_OPTIONS);
    EXPECT_EQ(title, L"Настройка расшифровки");
    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(NotificationLines(log), 0u);
    EXPECT_EQ(f.frame->GetOptionWatcher()->GetOwner(), f.frame);

    // The frame listens again afterwards.
    WriteFromOutside(shelltest::ConfigFolder() / ".lavesta", "CompactMode=0\\r\\n");
    EXPECT_TRUE(uitest::PumpUntil([&] { return NotificationLines(log) > 0; }));
}
