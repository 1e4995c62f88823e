#include "rt/shell/main_frame.h"
#include "rt/shell/info_panels.h"
#include "shell_test_kit.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/config_importer.h"
#include "rt/rt_config.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/ovrs_dialog.h"
#include "rt/shell/setup_dialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace
{
} // namespace

TEST(RtMainFrame, FirstStartIsStoppedWithoutDatabase)
{
    shelltest::ClearConfigFolder();
    uitest::VDialogScript boxes;
    // The control port is one this test holds: nothing else can take it,
    // and its datagrams come here unless the frame listens there too.
    shelltest::VUdpPort control;
    VRtMainFrame* frame = shelltest::MakeFrame(control.port);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(frame->GetTitle(), L"Лавеста []");
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 6);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Останов");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabelText(0), L"Управление поездкой");
    for (int id : {101, 102, 103, 106, 107, 115, 124, 125, 126, 322, 323})
        EXPECT_TRUE(bar->IsEnabled(id)) << id;
    for (int id : {104, 105, 116, 117, 122, 152})
        EXPECT_FALSE(bar->IsEnabled(id)) << id;
    EXPECT_EQ(bar->FindItem(116)->GetItemLabel(), L"&Выполнить съезд\tF5");
    EXPECT_EQ(bar->FindItem(152)->GetItemLabel(), L"&Перезапуск регистрации\tCtrl+F12");
    EXPECT_EQ(frame->GetPopupMenu().GetMenuItemCount(), 2u);
    EXPECT_EQ(frame->GetPopupMenu().FindItem(150)->GetItemLabel(),
              L"Получить изображения подвагонной камеры");

    // ControlMessages is off by default: no thread, its port left alone.
    EXPECT_EQ(frame->GetControlThread(), nullptr);
    shelltest::VUdpPort sender;
    EXPECT_TRUE(sender.SendTo(control.port, "probe"));
    EXPECT_EQ(control.Receive(5), "probe");
    EXPECT_NE(frame->GetRideControl().CoordServer.GetPort(), 0);
    ASSERT_NE(frame->GetOverstepDialog(), nullptr);
    EXPECT_EQ(frame->GetOverstepDialog()->GetTitle(), L"Отступления");
    EXPECT_EQ(frame->GetExpressDialog()->GetTitle(), L"Экспресс-оценка");
    EXPECT_FALSE(frame->GetOverstepDialog()->IsShown());
    EXPECT_EQ(frame->GetLayout(), ChooseLayout(false, false, wxGetDisplaySize().GetWidth()));
    // Stopped: the ride panel's switches are greyed, the side way is off.
    const VRtRideInfoPanel* ride = frame->GetPanes().rideInfo;
    ASSERT_NE(ride, nullptr);
    EXPECT_FALSE(ride->printingGeometry->IsEnabled());
    EXPECT_FALSE(ride->sideWay->IsEnabled());
    EXPECT_FALSE(ride->sideWay->GetValue());

    // Every option group is written back with all its options at start.
    for (const char* file : {".calcoptions", ".detectoptions", ".reportoptions", ".exportoptions"})
        EXPECT_TRUE(fs::exists(shelltest::ConfigFolder() / file)) << file;
    shelltest::CloseFrame(frame);
    EXPECT_TRUE(fs::exists(shelltest::ConfigFolder() / ".lavesta"));
    EXPECT_TRUE(fs::exists(shelltest::ConfigFolder() / ".rtgeometry"));
}

TEST(RtMainFrame, WindowSizeWidthsAndLogLevelKeptAtExit)
{
    shelltest::ClearConfigFolder();
    const wxSize display = wxGetDisplaySize();
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta",
                          "Maximized=0\r\nWindowWidth=3000\r\nWindowHeight=" +
                              std::to_string(display.GetHeight()) + "\r\nDebugLogging=0\r\n");
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".rtgeometry",
                          "OvrMain_0=70\r\nOvrMain_2=300\r\nKmList_3=10\r\n");
    uitest::VDialogScript boxes;
    VRtMainFrame* frame = shelltest::MakeFrame();
    EXPECT_EQ(VLog::Instance().GetMaxLevel(), 3);
    // Too wide a setting takes the display's width; the height leaves 50
    // points of the display free.
    EXPECT_EQ(frame->GetSize(), wxSize(display.GetWidth(), display.GetHeight() - 50));
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    EXPECT_EQ(config.WindowWidth.Get(), display.GetWidth());
    EXPECT_EQ(config.WindowHeight.Get(), display.GetHeight() - 50);
    const VRtPanes& panes = frame->GetPanes();
    EXPECT_EQ(panes.ovrMain->GetColumnWidth(0), 70);
    EXPECT_EQ(panes.ovrMain->GetColumnWidth(2), 80) << "restoring stops at the missing column 1";
    EXPECT_EQ(panes.kmList->GetColumnWidth(3), 50) << "column 2 is missing";
    panes.ovrAdd->SetColumnWidth(4, 77);

    // The viewer switched to debug lines during the run is kept as the setting.
    VLog::Instance().SetLevel(4);
    shelltest::CloseFrame(frame);
    VLog::Instance().SetLevel(3);
    const VConfigImporter saved((shelltest::ConfigFolder() / ".lavesta").wstring());
    EXPECT_EQ(saved.GetTree().GetString(L"DebugLogging"), L"1");
    EXPECT_EQ(saved.GetTree().GetString(L"Maximized"), L"0");
    EXPECT_EQ(saved.GetTree().GetString(L"WindowWidth"), std::to_wstring(display.GetWidth()));
    const VConfigImporter geometry((shelltest::ConfigFolder() / ".rtgeometry").wstring());
    EXPECT_EQ(geometry.GetTree().GetString(L"OvrMain_0"), L"70");
    EXPECT_EQ(geometry.GetTree().GetString(L"OvrAdd_4"), L"77");
    EXPECT_EQ(geometry.GetTree().GetString(L"ZazorList_5"), L"100");
}

TEST(RtMainFrame, ControlMessagesThread)
{
    shelltest::ClearConfigFolder();
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta", "ControlMessages=1\r\n");
    uitest::VDialogScript boxes;
    VLogCapture mark(VLogCapture::EveryLevel{});
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_NE(frame->GetControlThread(), nullptr);
    const unsigned short port = frame->GetControlThread()->GetPort();
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return mark.Holds(L"Успешно запущен Приёмник управляющей информации", 3); }));
    const std::string send = "printf 'not a control message' | socat -u - UDP4-SENDTO:127.0.0.1:" +
                             std::to_string(port);
    ASSERT_EQ(std::system(send.c_str()), 0);
    EXPECT_TRUE(uitest::PumpUntil([&] { return mark.Holds(L"data is not valid: ", 1); }));
    shelltest::CloseFrame(frame);

    // A port that is taken leaves the program without the thread, logged.
    shelltest::VUdpPort taken;
    VLogCapture second(VLogCapture::EveryLevel{});
    frame = shelltest::MakeFrame(taken.port);
    EXPECT_EQ(frame->GetControlThread(), nullptr);
    EXPECT_TRUE(second.Holds(L"Приёмник управляющей информации не запущен: ", 1));
    shelltest::CloseFrame(frame);
}

TEST(RtMainFrame, ControlMessagesSettingTakesEffectAtOnce)
{
    // Before, the receiver started with the program only: a setting turned
    // on left the port closed until a restart, and nothing said so.
    shelltest::ClearConfigFolder();
    uitest::VDialogScript boxes;
    VLogCapture mark(VLogCapture::EveryLevel{});
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_EQ(frame->GetControlThread(), nullptr);
    const auto setting = [&](bool on, int answer)
    {
        boxes.Act(
            [&](wxDialog* d)
            {
                auto* box = static_cast<VRtSetupDialog*>(d)->controlMessages;
                box->SetValue(on);
                return answer;
            });
        wxCommandEvent event(wxEVT_MENU, VRtMainFrame::ID_SETTINGS);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    setting(true, wxID_CANCEL);
    EXPECT_EQ(frame->GetControlThread(), nullptr);
    setting(true, wxID_OK);
    ASSERT_NE(frame->GetControlThread(), nullptr);
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return mark.Holds(L"Успешно запущен Приёмник управляющей информации", 3); }));
    // Off and on again: one receiver, whose messages are taken once.
    setting(false, wxID_OK);
    EXPECT_EQ(frame->GetControlThread(), nullptr);
    EXPECT_TRUE(mark.Holds(L"Приёмник управляющей информации остановлен", 3));
    setting(true, wxID_OK);
    ASSERT_NE(frame->GetControlThread(), nullptr);
    const unsigned short port = frame->GetControlThread()->GetPort();
    const std::string send = "printf 'not a control message' | socat -u - UDP4-SENDTO:127.0.0.1:" +
                             std::to_string(port);
    ASSERT_EQ(std::system(send.c_str()), 0);
    EXPECT_TRUE(uitest::PumpUntil([&] { return mark.Holds(L"data is not valid: ", 1); }));
    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    size_t invalid = 0;
    for (const std::wstring& line : mark.At(1))
        invalid += line.find(L"data is not valid: ") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(invalid, 1u);
    shelltest::CloseFrame(frame);
}

TEST(RtMainFrame, OldLogsRemovedAndLoggedOnceTheLogIsOpen)
{
    shelltest::ClearConfigFolder();
    const fs::path logs = shelltest::LogFolder();
    fs::create_directories(logs);
    const auto now = fs::file_time_type::clock::now();
    const fs::path old = logs / "lavesta[20200101.000000.1].log";
    const fs::path recent = logs / "lavesta[20200201.000000.2].log";
    shelltest::WriteBytes(old, "old\n");
    shelltest::WriteBytes(recent, "recent\n");
    shelltest::WriteBytes(logs / "lavesta.log", "fixed\n");
    fs::last_write_time(old, now - std::chrono::hours(24 * 31));
    fs::last_write_time(recent, now - std::chrono::hours(24 * 29));

    uitest::VDialogScript boxes;
    VRtMainFrame* frame = shelltest::MakeFrame();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_FALSE(fs::exists(logs / "lavesta.log"));
    bool backedUp = false;
    for (const auto& entry :
         fs::directory_iterator(VFolders::Instance().GetLogBackupFolder().GetFullPath()))
        backedUp |= entry.path().filename().string().rfind("lavesta.log.", 0) == 0;
    EXPECT_TRUE(backedUp);
    // The removal is in the new log's file, not only in memory.
    const std::string text = shelltest::ReadBytes(VLog::Instance().GetPath());
    EXPECT_NE(text.find("Удален устаревший журнал: " + old.string()), std::string::npos);
    EXPECT_NE(text.find("Начало работы (Лавеста: "), std::string::npos);
    EXPECT_NE(text.find("Клиент: "), std::string::npos);
    shelltest::CloseFrame(frame);
}

TEST(RtMainFrame, DatabaseEntryOfTheList)
{
    shelltest::ClearConfigFolder();
    const fs::path list = shelltest::ConfigFolder() / ".databases";
    {
        // A text that is no entry: shown and logged, the program runs on.
        shelltest::WriteBytes(list, "Database=a;b;c\r\n");
        uitest::VDialogScript boxes({wxID_OK});
        VLogCapture mark(VLogCapture::EveryLevel{});
        VRtMainFrame* frame = shelltest::MakeFrame();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, L"Ошибка");
        EXPECT_EQ(boxes.shown[0].message.rfind(L"Ошибка разбора строки: ", 0), 0u);
        EXPECT_TRUE(mark.Holds(L"Ошибка разбора строки: ", 1));
        EXPECT_EQ(frame->GetTitle(), L"Лавеста []");
        shelltest::CloseFrame(frame);
    }
    {
        // A database file that is missing: logged with the server's text.
        shelltest::WriteBytes(list, "Database=Дорога;;/nonexistent/road.fdb;/rides\r\n");
        uitest::VDialogScript boxes;
        VLogCapture mark(VLogCapture::EveryLevel{});
        VRtMainFrame* frame = shelltest::MakeFrame();
        EXPECT_EQ(frame->GetTitle(), L"Лавеста [Дорога]");
        const auto errors = mark.At(1);
        bool logged = false;
        for (const std::wstring& line : errors)
            logged |= line.rfind(L"Не удалось подключиться к текущей базе: ", 0) == 0 &&
                      line.size() > 45;
        EXPECT_TRUE(logged);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Останов");
        shelltest::CloseFrame(frame);
    }
}

TEST(RtMainFrame, MaximizedUnderAWindowManager)
{
    shelltest::VWindowManager manager;
    ASSERT_TRUE(manager.ready) << "openbox did not take the display";
    const wxSize display = wxGetDisplaySize();
    for (const bool maximized : {true, false})
    {
        SCOPED_TRACE(maximized);
        shelltest::ClearConfigFolder();
        // The compact arrangement lets the window be smaller than the display
        // (its measured-value panel needs about 1220 points).
        shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta",
                              std::string("CompactMode=1\r\nMaximized=") + (maximized ? "1" : "0") +
                                  "\r\nWindowWidth=1400\r\nWindowHeight=900\r\n");
        uitest::VDialogScript boxes;
        VRtMainFrame* frame = shelltest::MakeFrame();
        frame->Show();
        // The manager answers once the window is mapped; the window takes
        // the whole width, or keeps the setting's.
        const int width = maximized ? display.GetWidth() : 1400;
        EXPECT_TRUE(uitest::PumpUntil([&] { return frame->GetSize().GetWidth() == width; }))
            << frame->GetSize().GetWidth();
        EXPECT_EQ(frame->IsMaximized(), maximized);
        shelltest::CloseFrame(frame);
        // A maximised window keeps the size it had before for the next start.
        const VConfigImporter saved((shelltest::ConfigFolder() / ".lavesta").wstring());
        EXPECT_EQ(saved.GetTree().GetString(L"Maximized"), maximized ? L"1" : L"0");
        EXPECT_EQ(saved.GetTree().GetString(L"WindowWidth"), L"1400");
        EXPECT_EQ(saved.GetTree().GetString(L"WindowHeight"), L"900");
    }

    // A program ended before its window was shown (Ctrl+C during the
    // recovery of rides) kept the display's whole size unmaximised; the
    // next start put the window's corner in the middle of the screen, most
    // of it off the screen. It stays on the screen now, as does one of a
    // size larger than the display.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    for (const wxSize saved : {display, wxSize(3000, 3000)})
    {
        SCOPED_TRACE(saved.GetWidth());
        shelltest::ClearConfigFolder();
        shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta",
                              "Maximized=0\r\nWindowWidth=" + std::to_string(saved.GetWidth()) +
                                  "\r\nWindowHeight=" + std::to_string(saved.GetHeight()) +
                                  "\r\n");
        uitest::VDialogScript boxes;
        VRtMainFrame* frame = shelltest::MakeFrame();
        frame->Show();
        wxRect shown;
        // Placed by the manager once mapped; the same rectangle twice in a
        // row counts as placed.
        uitest::PumpUntil(
            [&]
            {
                const wxRect now = frame->GetScreenRect();
                const bool settled = now == shown && now.GetWidth() > 0;
                shown = now;
                return settled && now.GetX() >= 0 && now.GetY() >= 0;
            });
        EXPECT_TRUE(screen.Contains(shown.GetTopLeft()))
            << shown.GetX() << "," << shown.GetY() << " " << shown.GetWidth() << "x"
            << shown.GetHeight();
        EXPECT_LE(shown.GetRight(), screen.GetRight() + 1) << shown.GetX();
        EXPECT_LE(shown.GetBottom(), screen.GetBottom() + 1) << shown.GetY();
        shelltest::CloseFrame(frame);
    }
}
