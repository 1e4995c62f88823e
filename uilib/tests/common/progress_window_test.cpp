/*
 * Drives a progress window through the interface that callers get and reads the effect from the
 * real window behind it: labels, gauge values, the Cancel button and the number of refreshes.
 * Refreshes are compared as differences around a call, so those made during creation do not
 * matter. The tests cover the layout by gauge count, pulsing and measured gauges, cancelling, the
 * effect on the main window and the drawn picture. The window lives as long as its ProgressPtr,
 * and the main window is usable again only after that pointer is gone.
 */
#include "uilib/common/progress_window.h"

#include "uilib/common/main_frame.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <memory>

namespace
{
// The window behind a created interface.
VProgressWindow* WindowOf(VProgressInterface* p)
{
    // Yields null if the factory returns some other implementation; the tests use the result
    // without a check of their own.
    return dynamic_cast<VProgressWindow*>(p);
}

// Deletes through the interface type, which needs a virtual destructor there for the window part
// to be destroyed too.
struct ProgressDeleter
{
    void operator()(VProgressInterface* p) const { delete p; }
};
using ProgressPtr = std::unique_ptr<VProgressInterface, ProgressDeleter>;
} // namespace

TEST(ProgressWindow, LinesAndGaugesByGaugeCount)
{
    struct Case
    {
        uint64_t gauges;
        bool line1, gauge0, gauge1;
    } cases[] = {{0, false, false, false}, {1, false, true, false}, {2, true, true, true},
                 {5, true, true, true}};
    for (const Case& c : cases)
    {
        ProgressPtr p(CreateProgressWindow(c.gauges, L"Загрузка", 1));
        ASSERT_TRUE(p);
        VProgressWindow* w = WindowOf(p.get());
        EXPECT_EQ(w->GetTitle(), L"Загрузка");
        EXPECT_TRUE(w->IsShown());
        EXPECT_EQ(w->GetSize().GetWidth(), 640);
        EXPECT_NE(w->GetLine(0), nullptr);
        EXPECT_EQ(w->GetLine(1) != nullptr, c.line1) << c.gauges;
        EXPECT_EQ(w->GetGauge(0) != nullptr, c.gauge0) << c.gauges;
        EXPECT_EQ(w->GetGauge(1) != nullptr, c.gauge1) << c.gauges;
        ASSERT_NE(w->GetCancelButton(), nullptr);
        EXPECT_EQ(w->GetCancelButton()->GetLabel(), L"Отмена");
        EXPECT_TRUE(w->GetCancelButton()->IsEnabled());
        if (c.gauge0)
        {
            EXPECT_EQ(w->GetGauge(0)->GetRange(), 200);
        }

        // Absent lines and gauges and indexes of 2 and more select nothing;
        // SetRange and SetMessage still refresh, SetPosition and Step do not.
        for (uint64_t index : {uint64_t(1), uint64_t(2), uint64_t(7)})
        {
            // Index 1 is real for the cases with 2 and 5 gauges, while 2 and 7 are absent in every
            // case.
            const bool gaugeExists = w->GetGauge(index) != nullptr;
            uint64_t before = w->GetRefreshCount();
            p->SetRange(index, 50);
            EXPECT_EQ(w->GetRefreshCount(), before + 1);
            before = w->GetRefreshCount();
            p->SetPosition(index, 40);
            p->Step(index);
            // With a gauge, the position and the step add two refreshes together; without one,
            // neither call may add any.
            EXPECT_EQ(w->GetRefreshCount(), before + (gaugeExists ? 2 : 0)) << index;
            before = w->GetRefreshCount();
            p->SetMessage(index, L"строка");
            EXPECT_EQ(w->GetRefreshCount(), before + 1);
        }
        if (!c.gauge0)
        {
            const uint64_t before = w->GetRefreshCount();
            p->SetRange(0, 10);
            p->SetPosition(0, 5);
            p->Step(0);
            // The one refresh comes from SetRange; the position and the step find no gauge 0 and
            // add nothing.
            EXPECT_EQ(w->GetRefreshCount(), before + 1);
        }
        p->SetMessage(0, L"первая");
        EXPECT_EQ(w->GetLine(0)->GetLabel(), L"первая");
        // The title changes without a refresh.
        const uint64_t before = w->GetRefreshCount();
        p->SetTitle(L"Другой");
        EXPECT_EQ(w->GetTitle(), L"Другой");
        EXPECT_EQ(w->GetRefreshCount(), before);
        EXPECT_FALSE(p->IsAborted());
    }
}

TEST(ProgressWindow, GaugePulsesUntilARangeThenAppliesWholePixels)
{
    ProgressPtr p(CreateProgressWindow(2, L"Индикатор", 0));
    VProgressWindow* w = WindowOf(p.get());
    wxGauge* g = w->GetGauge(0);
    // The gauge gets its width from the layout, which may need events to run first. The result of
    // the wait is not used, because the limits below check the width anyway.
    uitest::PumpUntil([&] { return g->GetSize().GetWidth() > 500; });
    const int width = g->GetSize().GetWidth();
    ASSERT_GE(width, 560);
    ASSERT_LE(width, 640);

    // Indeterminate: every position and step pulses and refreshes.
    EXPECT_FALSE(w->IsDeterminate(0));
    uint64_t before = w->GetRefreshCount();
    p->SetPosition(0, 1);
    p->Step(0);
    EXPECT_EQ(w->GetRefreshCount(), before + 2);
    // A pulse moves the bar without giving it a value, so the refresh count is what shows that
    // both calls did something.
    EXPECT_EQ(g->GetValue(), 0);

    // Range 200 on about 600 pixels: one unit per pixel.
    p->SetRange(0, 200);
    EXPECT_TRUE(w->IsDeterminate(0));
    before = w->GetRefreshCount();
    p->SetPosition(0, 1);
    // A move of one unit from 0 is held back: the gauge keeps its value and no repaint is spent.
    // The move to 2 below is applied and costs one refresh.
    EXPECT_EQ(g->GetValue(), 0);
    EXPECT_EQ(w->GetRefreshCount(), before);
    p->SetPosition(0, 2);
    EXPECT_EQ(g->GetValue(), 2);
    EXPECT_EQ(w->GetRefreshCount(), before + 1);

    // Step stops at the range.
    p->SetPosition(0, 199);
    // The first step goes from 199 to 200, and the second must leave it there.
    p->Step(0);
    p->Step(0);
    EXPECT_EQ(g->GetValue(), 200);

    // Range 0 or below: pulsing again, the range stays.
    for (int32_t bad : {0, -5})
    {
        // The gauge keeps its old range of 200, so GetRange cannot tell the two modes apart;
        // IsDeterminate has to be asked.
        p->SetRange(0, bad);
        EXPECT_FALSE(w->IsDeterminate(0));
        EXPECT_EQ(g->GetRange(), 200);
    }
    // A gauge without width: every unit is a whole gauge, nothing divides by 0.
    p->SetRange(1, 1000);
    wxGauge* second = w->GetGauge(1);
    // The width is forced to 0 after the range is set. Position 999 of 1000 then still shows 0,
    // and only a full gauge is drawn; 1005 is cut to 1000.
    second->SetSize(0, second->GetSize().GetHeight());
    p->SetPosition(1, 999);
    EXPECT_EQ(second->GetValue(), 0);
    p->SetPosition(1, 1000 + 5);
    EXPECT_EQ(second->GetValue(), 1000) << "a position past the range shows as full";
}

TEST(ProgressWindow, CancelAsksBeforeItAborts)
{
    // No lets the operation go on with the button still usable, and Yes aborts and disables the
    // button. With cancelling switched off at creation, a click asks nothing and changes nothing.
    struct Case
    {
        int cancelEnabled;
        int answer; // wxID_NONE: no question expected
        bool aborted, buttonEnabled;
    } cases[] = {{1, wxID_NO, false, true}, {1, wxID_YES, true, false}, {0, wxID_NONE, false, false}};
    for (const Case& c : cases)
    {
        ProgressPtr p(CreateProgressWindow(1, L"Отмена", c.cancelEnabled));
        VProgressWindow* w = WindowOf(p.get());
        uitest::VDialogScript dialogs;
        // An answer is queued only where a question is expected.
        if (c.answer != wxID_NONE)
            dialogs.Answer(c.answer);
        ASSERT_TRUE(uitest::Click(w, wxID_CANCEL));
        EXPECT_EQ(p->IsAborted(), c.aborted) << c.answer;
        EXPECT_EQ(w->GetCancelButton()->IsEnabled(), c.buttonEnabled) << c.answer;
        // Yes does not close the window. It only sets the abort state, and the running operation
        // has to look at it and stop.
        EXPECT_TRUE(w->IsShown());
        if (c.answer == wxID_NONE)
            EXPECT_TRUE(dialogs.shown.empty());
        else
        {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].message, L"Прервать текущую операцию?");
            EXPECT_EQ(dialogs.shown[0].caption, L"Вопрос");
            EXPECT_EQ(dialogs.shown[0].style & (wxYES_NO | wxICON_WARNING), wxYES_NO | wxICON_WARNING);
        }
        // After Yes the abort stays, whatever follows.
        EXPECT_TRUE(p->Update());
        // Update has just returned true even after Yes, so its result does not report a cancel. A
        // working loop has to check IsAborted as well.
        EXPECT_EQ(p->IsAborted(), c.aborted);
    }
}

TEST(ProgressWindow, DisablesOtherWindowsAndRunsPendingEventsInUpdate)
{
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 200));
    main->Show();
    // Must be set before the progress window is created, which takes its parent from here.
    theMainFrame = main;
    int queued = 0, timed = 0;
    main->Bind(wxEVT_THREAD, [&](wxThreadEvent&) { ++queued; });
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++timed; });
    {
        // The enclosing block ends this window's life before the check that the main frame is
        // enabled again.
        ProgressPtr p(CreateProgressWindow(1, L"Ожидание", 1));
        VProgressWindow* w = WindowOf(p.get());
        EXPECT_EQ(w->GetParent(), main);
        EXPECT_FALSE(main->IsEnabled());
        EXPECT_TRUE(w->IsEnabled());

        // Queued, not processed at once, so the counter moves only when pending events are run.
        // The frame is disabled by now, but that blocks user input, not queued events.
        wxQueueEvent(main, new wxThreadEvent());
        timer.StartOnce(1);
        EXPECT_TRUE(uitest::PumpUntil(
            [&]
            {
                p->Update();
                return queued == 1 && timed == 1;
            }))
            << "queued " << queued << ", timed " << timed;

        // A hidden window ends the operation.
        w->Hide();
        // Hiding the window makes Update return false and sets the abort state without any
        // question.
        EXPECT_FALSE(p->Update());
        EXPECT_TRUE(p->IsAborted());
    }
    EXPECT_TRUE(main->IsEnabled());
    // Cleared before the frame goes, so that no later test finds a pointer to a destroyed window.
    theMainFrame = nullptr;
    main->Destroy();
    // Destroy on a top-level window only schedules the deletion; running events lets it happen
    // here.
    uitest::Pump();
}

TEST(ProgressWindow, LooksAsExpected)
{
    ProgressPtr p(CreateProgressWindow(2, L"Резервное копирование БД", 1));
    VProgressWindow* w = WindowOf(p.get());
    // Before the layout was taken ahead of the repaint, each bar showed the
    // value before its last one (here: empty bars).
    p->SetMessage(0, L"Копирование таблиц");
    p->SetMessage(1, L"Таблица 3 из 10");
    p->SetRange(0, 100);
    p->SetPosition(0, 40);
    p->SetRange(1, 10);
    p->SetPosition(1, 3);
    EXPECT_EQ(w->GetGauge(0)->GetValue(), 40);
    EXPECT_EQ(w->GetGauge(1)->GetValue(), 3);
    const wxImage shot = uitest::CaptureDrawn(w);
    ASSERT_TRUE(shot.IsOk());
    // Kept before the comparison, so the picture is there to look at when the comparison fails.
    uitest::KeepPicture(shot, "progress_window");
    wxImage expected(TEST_DATA_DIR "/progress_window.png", wxBITMAP_TYPE_PNG);
    if (expected.IsOk())
        EXPECT_LT(uitest::PictureDistance(shot, expected), 4.0);
    else
        ADD_FAILURE() << "no expected picture";
    // Each bar is filled (blue) a little short of its fraction and empty a
    // little beyond it.
    const wxRect dialog = w->GetScreenRect();
    // The bars are checked even when the stored picture is missing or differs, because those
    // failures do not end the test.
    for (auto [index, fraction] : {std::pair{0, 0.4}, std::pair{1, 0.3}})
    {
        const wxRect bar = w->GetGauge(index)->GetScreenRect();
        const int y = bar.y - dialog.y + bar.height / 2;
        // Screen coordinates minus the dialog's origin give picture coordinates. For a bar 600
        // wide at 0.4 the fill ends at 240, and the two samples lie near 210 and 270, clear of the
        // edge.
        const int inside = bar.x - dialog.x + int(bar.width * (fraction - 0.05));
        const int outside = bar.x - dialog.x + int(bar.width * (fraction + 0.05));
        // Compares blue with red instead of an exact shade: filled means clearly more blue, empty
        // means nearly grey.
        EXPECT_GT(shot.GetBlue(inside, y), shot.GetRed(inside, y) + 60) << index;
        EXPECT_LT(std::abs(shot.GetBlue(outside, y) - shot.GetRed(outside, y)), 30) << index;
    }
}
