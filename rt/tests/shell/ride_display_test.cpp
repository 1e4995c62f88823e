/*
 * Checks how the main window shows a ride, without running one: a test builds the frame, puts
 * messages or published values straight into its ride control, calls the display method itself and
 * reads back lists, status fields, logs and scripted dialogs. Nothing reaches the window until
 * that call, so publishing comes first and checking after it. The tests share process-wide state,
 * namely the configuration, the developer mode and the ride folders on disk, and whoever changes
 * it puts it back before ending. The frame is closed last, after the values a test has borrowed
 * are returned.
 */
#include "overstep_kit.h"
#include "rt/shell/main_frame.h"
#include "shell_test_kit.h"

#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/debug_values.h"
#include "rt/ride/folders.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/store.h"
#include "rt/rt_config.h"
#include "rt/shell/apr_info_panel.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/ovrs_dialog.h"
#include "uilib/log/log_viewer.h"

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace
{
// An overstep of a chosen group, restricting speed.
struct VGroupOverstep : public shelltest::VRowOverstep
{
    // The last argument makes it restricting: the base then sets a restriction of 60/60 against
    // the permitted 120/80. Without it no case could ring the restriction bell.
    explicit VGroupOverstep(int32_t groupValue)
        : VRowOverstep(1, 12, 345.0f, 4, false, true), group(groupValue)
    {
    }
    // Overrides the group so that a test picks the target list directly, whatever the type and
    // degree passed to the base.
    int32_t GetGroup() const override { return group; }
    int32_t group;
};

// Stands in for the ride's side of the queue. The push is made under MessagesMutex, and the
// message stays in the queue until the frame's UpdateLists works through it.
void Queue(VRtMainFrame* frame, VRtMessageData message)
{
    VRtRideControl& control = frame->GetRideControl();
    std::lock_guard<std::mutex> guard(control.MessagesMutex);
    control.Messages.push_back(std::move(message));
}

VRtMessageData OverstepMessage(int32_t group)
{
    VRtMessageData message(MESSAGE_OVERSTEP);
    message.overstep = std::make_shared<VGroupOverstep>(group);
    return message;
}

// A missing list gives -1, which cannot be taken for an empty one with 0 rows. The group 8 case
// has no dialog list and relies on this.
int Rows(const wxListCtrl* list)
{
    return list ? list->GetItemCount() : -1;
}

// An empty ride folder of this process with its finalization marker.
void MakeFinalizedFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    // The marker is an empty file and nothing else is put into the folder, so it counts as
    // finished while holding no measurement to convert.
    shelltest::WriteBytes(GetRideFileIn(folder.wstring(), L"flag_finalized").GetFullPath(), "");
}

bool HasSeparator(const wxListCtrl* list)
{
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row) == L"-----")
            return true;
    return false;
}
} // namespace

TEST(RtRideDisplay, DistanceStatusText)
{
    const struct
    {
        double metres;
        int64_t seconds;
        bool developer;
        const wchar_t* expected;
    } cases[] = {
        {9999, 0, false, L"Пройдено: 9999 м"},
        {12345, 0, true, L"Пройдено: 12.3 км"},
        // Running: the time, and the speed only for the developer past 10 s
        // and 500 m.
        {600, 60, false, L"Пройдено: 600 м / "},
        {600, 60, true, L"Пройдено: 600 м / "},
        {400, 60, true, L"Пройдено: 400 м / "},
        {600, 10, true, L"Пройдено: 600 м / "},
    };
    for (const auto& c : cases)
    {
        const std::wstring text = DistanceStatusText(c.metres, c.seconds, c.developer);
        // The expected text is a prefix, since the ride time and the speed may follow it. 9999 m
        // stays in metres, while 12345 m reads as 12.3 km.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
        // Both limits are strict: 600 m in exactly 10 s shows no speed, nor do 400 m in 60 s. Of
        // the six rows just {600, 60, true} passes all three conditions.
        const bool speed = c.developer && c.seconds > 10 && c.metres > 500;
        EXPECT_EQ(text.find(L"км/ч") != std::wstring::npos, speed) << text;
        EXPECT_EQ(text.find(L" / ") != std::wstring::npos, c.seconds > 0) << text;
    }
    // 600 m in 60 s is 10 m/s, that is 36 km/h. The search runs from the end, so the ride time in
    // between does not matter.
    EXPECT_EQ(
        DistanceStatusText(600, 60, true).substr(DistanceStatusText(600, 60, true).rfind(L" [")),
        L" [36 км/ч]");
}

TEST(RtRideDisplay, UpdateListsSortsOverstepsByGroupAndRingsByTheirBell)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    const VRtPanes& panes = frame->GetPanes();
    VRtOvrsDialog* ovrs = frame->GetOverstepDialog();
    VRtOvrsDialog* express = frame->GetExpressDialog();
    VRtConfig& config = VSingleton<VRtConfig>::Instance();

    // One overstep per row, with the lists that must gain it and the rings it must cause. Every
    // overstep here restricts speed, so the outcome depends on the group and the two bell
    // settings: group 3 stays silent with its bell off, and group 6 stays silent with both on.
    const struct
    {
        int32_t group;
        const wxListCtrl* mainList;
        const wxListCtrl* dialogList;
        bool restrictionBell;
        bool expressBell;
        int rings;
    } cases[] = {
        {1, panes.ovrMain, ovrs->GetLeftList(), true, false, 1},
        {3, panes.ovrMain, ovrs->GetLeftList(), false, true, 0},
        {2, panes.ovrAdd, ovrs->GetRightList(), true, false, 1},
        {4, panes.ovrAdd, ovrs->GetRightList(), false, false, 0},
        // Express: only its own bell rings, whatever restricts.
        {5, panes.ovrExpress, express->GetLeftList(), true, false, 0},
        {5, panes.ovrExpress, express->GetLeftList(), false, true, 1},
        {6, panes.ovrExpressAdd, express->GetRightList(), true, true, 0},
        {8, panes.ctrlAreas, nullptr, true, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.group);
        int rings = 0;
        // The counter lives for one pass of the loop and the bell holds a reference to it, so the
        // bell is set anew in each pass.
        frame->SetBell([&] { ++rings; });
        config.RestrictionBell = c.restrictionBell;
        config.ExpressBell = c.expressBell;
        // Rows pile up over the cases: groups 1 and 3 share a list, and group 5 comes twice.
        // Therefore the growth is compared and not the total.
        const int before = Rows(c.mainList);
        const int dialogBefore = Rows(c.dialogList);
        Queue(frame, OverstepMessage(c.group));
        frame->UpdateLists();
        EXPECT_EQ(Rows(c.mainList), before + 1);
        if (c.dialogList)
            EXPECT_EQ(Rows(c.dialogList), dialogBefore + 1);
        EXPECT_EQ(rings, c.rings);
    }
    // A group of no list reaches none.
    const int mainRows = Rows(panes.ovrMain);
    Queue(frame, OverstepMessage(0));
    frame->UpdateLists();
    EXPECT_EQ(Rows(panes.ovrMain), mainRows);
    config.RestrictionBell = false;
    config.ExpressBell = false;
    // The last bell still refers to a counter that went out of scope with the loop, so it is
    // dropped before the frame does anything more.
    frame->SetBell(nullptr);
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, UpdateListsSeparatorsFolderAndOtherKinds)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    const VRtPanes& panes = frame->GetPanes();

    Queue(frame, VRtMessageData(MESSAGE_APRINFO_EVENT, L"Мост"));
    Queue(frame, VRtMessageData(MESSAGE_FOLDER, L"/tmp/ride-folder"));
    Queue(frame, VRtMessageData(MESSAGE_SECTION_END));
    // A kind the window does not know must not stop the queue: the folder message behind it still
    // has to arrive.
    Queue(frame, VRtMessageData(42, L"чужое"));
    // Kind 7 arriving later wins: the queue is worked through in order.
    Queue(frame, VRtMessageData(MESSAGE_FOLDER, L"/tmp/second"));
    frame->UpdateLists();

    EXPECT_EQ(frame->GetSaveFolder(), L"/tmp/second");
    for (const wxListCtrl* list : std::initializer_list<const wxListCtrl*>{
             panes.ovrMain, panes.ovrAdd, panes.ovrExpress, panes.ovrExpressAdd, panes.kmList,
             panes.zazorList, panes.ctrlAreas})
    {
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(HasSeparator(list)) << list->GetName();
    }
    // One call has to empty the queue, however many kinds of message it held.
    EXPECT_TRUE(frame->GetRideControl().Messages.empty());
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, FinishRideWithoutFinalizedFolderAsksNothing)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    // Rides of earlier tests of this process may have left folders.
    for (uint64_t index : FindRideFolders(false))
        RemoveRideFolder(index);
    // A "yes" is kept ready, so a question asked by mistake would show up in the list of shown
    // dialogs.
    uitest::VDialogScript boxes({wxID_YES});
    VLogCapture log;
    // Having nothing to write counts as success: the result is true and the log alone tells of it.
    EXPECT_TRUE(frame->FinishRide(true));
    EXPECT_TRUE(boxes.shown.empty());
    const auto lines = log.At(1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Отсутствует информация для записи в файл"),
              lines.end());
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, FinishRideKeepsAFolderItCannotConvert)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    // A finalized folder whose index lies outside any route: the stop's
    // conversion fails for it alone and the measurement stays on disk.
    const std::filesystem::path folder(GetRideFolderPath(7));
    MakeFinalizedFolder(folder);
    uitest::VDialogScript boxes({wxID_YES});
    VLogCapture log;
    EXPECT_FALSE(frame->FinishRide(true));
    // The one dialog is the question itself. The failure goes to the log and into the false
    // result, with no second box.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(log.Holds(L"Сбой при записи файла: ", 1));
    EXPECT_TRUE(std::filesystem::exists(folder));
    // The failed conversion leaves the folder behind, so the test removes it; otherwise later
    // tests in this process would find it.
    RemoveRideFolder(7);
    EXPECT_FALSE(std::filesystem::exists(folder));
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, FinishRideDeclinedConvertsNothing)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    const std::filesystem::path folder(GetRideFolderPath(3));
    MakeFinalizedFolder(folder);
    uitest::VDialogScript boxes({wxID_NO});
    VLogCapture log;
    // Declining is no failure: the result is true, as when there is nothing to convert.
    EXPECT_TRUE(frame->FinishRide(true));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // An attempted conversion would log either a failure or a written file. With neither line
    // present, the answer "no" stopped it before it began.
    EXPECT_FALSE(log.Holds(L"Сбой при записи файла", 1));
    EXPECT_FALSE(log.Holds(L"Записан файл", 3));
    RemoveRideFolder(3);
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, StatusFieldsFromPublishedValues)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    VRtRideControl& control = frame->GetRideControl();
    auto network = std::make_shared<VRtStartRideData>();
    // The source is what makes field 2 begin with "Сеть"; origin and quality are added to it.
    network->dataSource = SOURCE_NETWORK;
    frame->SetStartRideData(network);
    const wxStatusBar* bar = frame->GetStatusBar();

    // Origin 1 reads as the original and 2 as the duplicate. The quality is for the developer: the
    // second row publishes 3 and must not show it, the fourth shows the same 3 as Q=3.
    const struct
    {
        int32_t origin;
        int32_t quality;
        bool developer;
        const wchar_t* source;
    } cases[] = {
        {1, 0, false, L"Сеть [оригинал]"},
        {2, 3, false, L"Сеть [дубликат]"},
        {1, 7, true, L"Сеть / оригинал [Q=7]"},
        {2, 3, true, L"Сеть / дубликат [Q=3]"},
    };
    for (const auto& c : cases)
    {
        DEVELOPER_MODE::Instance().value = c.developer;
        control.ReceiverOrigin.Set(c.origin);
        control.QueueSize.Set(c.quality);
        frame->ShowRideStatus();
        EXPECT_EQ(bar->GetStatusText(2), c.source);
    }
    // The mode is global to the process, and the distance checked below would be affected by it as
    // well as later tests.
    DEVELOPER_MODE::Instance().value = false;

    // The ride date (2026-06-01 10:00:00 UTC, shown in Moscow time) and the
    // fragment, each shown when published.
    control.State.Set(RIDE_DECODING);
    control.Distance.Set(12345);
    // Seconds since 1970 in UTC: 10:00 there plus Moscow's three hours gives the 13:00 expected in
    // field 4.
    control.FrameTime.Set(1780308000u);
    // Field 5 takes the second and third parts; "m1" does not appear in it.
    control.RideIdentity.Set(VRtRideId(L"m1", L"G-1", L"F-2"));
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(0), L"Расшифровка");
    // Never run: no ride time part.
    EXPECT_EQ(bar->GetStatusText(3), L"Пройдено: 12.3 км");
    EXPECT_EQ(bar->GetStatusText(4), L"Дата поездки: 01.06.2026 13:00:00");
    EXPECT_EQ(bar->GetStatusText(5), L"GUID: G-1 / FRAG: F-2");
    // Nothing newly published: the fields keep what they show.
    frame->SetStatusText(L"", 5);
    // The field was blanked by hand just before, so a needless rewrite would bring the old text
    // back and be noticed.
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(5), L"");
    control.State.Set(RIDE_STOPPED);
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, TheWindowSaysWhenTheRideFallsBehindOrStalls)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    VRtRideControl& control = frame->GetRideControl();
    auto network = std::make_shared<VRtStartRideData>();
    network->dataSource = SOURCE_NETWORK;
    frame->SetStartRideData(network);
    const wxStatusBar* bar = frame->GetStatusBar();
    VLogCapture log(VLogCapture::EveryLevel{});

    // The reading waits for the ride: the frames wait at the measuring
    // computer, and the window says so.
    control.ReceiverOrigin.Set(1);
    control.ReceiverHeld.Set(true);
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(2), L"Сеть [оригинал] [обработка отстаёт, приём приостановлен]");
    control.ReceiverHeld.Set(false);
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(2), L"Сеть [оригинал]");

    // Frames wait and none is processed: within seconds the state field
    // says so, and the log pane holds the line.
    control.State.Set(RIDE_DECODING);
    control.FramesProcessed.Set(1000);
    control.FramesWaiting.Set(500);
    // The first call with these counts still shows the plain state: frames that wait are no stall
    // until the processed count has stood still for some seconds.
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(0), L"Расшифровка");
    const std::wstring stalled = L"Расшифровка; обработка кадров остановилась ";
    // The stall is noticed while the status is being shown, so the condition calls ShowRideStatus
    // on each try instead of just reading the field.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            frame->ShowRideStatus();
            return bar->GetStatusText(0).ToStdWstring().rfind(stalled, 0) == 0;
        },
        std::chrono::seconds(30)));
    // Said at the fifth second, or as soon after as the display ran.
    const std::wstring since = bar->GetStatusText(0).ToStdWstring().substr(stalled.size());
    const std::wstring tail = L" сек назад (500 кадров ожидают)";
    // Guards the subtraction below and leaves at least one character for the number: "5 сек назад
    // (500 кадров ожидают)" is the tail with "5" before it.
    ASSERT_GT(since.size(), tail.size()) << ToUtf8(since);
    EXPECT_EQ(since.substr(since.size() - tail.size()), tail) << ToUtf8(since);
    // The conversion stops at the first character that is no digit, so the words after the number
    // do no harm.
    EXPECT_GE(std::stoi(since), RIDE_STALL_SECONDS) << ToUtf8(since);
    VLogViewer* pane = frame->GetPanes().logView;
    ASSERT_NE(pane, nullptr);
    pane->Update();
    bool shown = false;
    for (long row = 0; row < pane->GetItemCount(); ++row)
        shown |= pane->GetItemText(row, 2).StartsWith(
            L"RideControl: Обработка кадров остановилась: 500 кадров ожидают");
    EXPECT_TRUE(shown);
    // Frames move again: the state alone, and one line that says so.
    control.FramesProcessed.Set(1100);
    frame->ShowRideStatus();
    EXPECT_EQ(bar->GetStatusText(0), L"Расшифровка");
    EXPECT_TRUE(log.Holds(L"RideControl: Обработка кадров возобновлена после ", 3));
    control.State.Set(RIDE_STOPPED);
    shelltest::CloseFrame(frame);
}

TEST(RtRideDisplay, SaveRequestConvertsWithoutAskingOnce)
{
    shelltest::ClearConfigFolder();
    VRtMainFrame* frame = shelltest::MakeFrame();
    // A finished folder left by an earlier test could be taken up by the save too and blur what
    // the log shows.
    for (uint64_t index : FindRideFolders(false))
        RemoveRideFolder(index);
    // A finished fragment outside the route: its conversion fails and the
    // folder stays, but no question is asked.
    const std::filesystem::path folder(GetRideFolderPath(5));
    MakeFinalizedFolder(folder);
    VRtRideControl& control = frame->GetRideControl();
    // No answers are scripted, because this way of saving must not ask, unlike FinishRide(true)
    // with a finished folder.
    uitest::VDialogScript none;
    {
        VLogCapture log;
        control.SaveRequest.Set(true);
        frame->SaveFinishedFragments();
        EXPECT_TRUE(log.Holds(L"Сбой при записи файла: ", 1));
        // The request is cleared although the conversion failed, so a folder that cannot be
        // converted is not tried again at the next call.
        EXPECT_FALSE(control.SaveRequest.Get());
    }
    {
        // The request is answered once.
        VLogCapture log;
        // The folder is still on disk, so another attempt would log its failure again. The fresh
        // capture staying empty at level 1 shows that none was made.
        frame->SaveFinishedFragments();
        EXPECT_TRUE(log.At(1).empty());
    }
    EXPECT_TRUE(none.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(folder));
    RemoveRideFolder(5);
    shelltest::CloseFrame(frame);
}
