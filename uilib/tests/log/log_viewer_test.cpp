#include "uilib/log/log_viewer.h"

#include "baselib/log.h"
#include "uilib/common/theme.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// The viewer with its callbacks in reach and its popup recorded, not shown.
class VTestLogViewer : public VLogViewer
{
public:
    using VLogViewer::OnGetItemAttr;
    using VLogViewer::OnGetItemText;
    using VLogViewer::VLogViewer;

    std::vector<bool> shownChecks;

protected:
    void ShowMenu(wxMenu& shown, const wxPoint&) override
    {
        shownChecks.push_back(shown.IsChecked(ID_DEBUG));
    }
};

// A frame whose client area is the viewer's parent of a given width.
struct VViewerWindow
{
    explicit VViewerWindow(VLog& log, int parentWidth = 1000)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize(1100, 400));
        // The frame stretches its one child; the parent inside keeps its width.
        auto* holder = new wxPanel(frame);
        parent = new wxPanel(holder, wxID_ANY, wxDefaultPosition, wxSize(parentWidth, 380));
        viewer = new VTestLogViewer(parent, wxID_ANY, log);
        viewer->SetSize(parentWidth, 300);
        initialMessageWidth = viewer->GetColumnWidth(2);
        frame->Show();
        uitest::Pump();
    }
    ~VViewerWindow()
    {
        // The viewer goes now, before the test's log: the frame's own end
        // waits for idle time, when paint events could still reach it.
        delete viewer;
        frame->Destroy();
        uitest::Pump();
    }
    void Select(long row, bool on = true)
    {
        viewer->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    std::vector<long> Selected() const
    {
        std::vector<long> rows;
        for (long i = viewer->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = viewer->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(i);
        return rows;
    }

    wxFrame* frame;
    wxPanel* parent;
    int initialMessageWidth;
    VTestLogViewer* viewer;
};

// Whether the text has the form of the mask, each '9' standing for a digit.
bool MatchesDigitMask(const std::wstring& text, const std::wstring& mask)
{
    if (text.size() != mask.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (mask[i] == L'9' ? !(text[i] >= L'0' && text[i] <= L'9') : text[i] != mask[i])
            return false;
    return true;
}

bool SameRgb(const wxColour& a, const wxColour& b)
{
    return a.IsOk() && b.IsOk() && a.GetRGB() == b.GetRGB();
}
} // namespace

TEST(LogViewer, CellTextsAndLooksByLevel)
{
    VLog log;
    log.SetLevel(7);
    log.Write(VLogRecord(L"отказ датчика", 1));
    log.Write(VLogRecord(L"нет связи", 2));
    log.Write(VLogRecord(L"первая строка\nвторая строка", 3));
    log.Write(VLogRecord(L"подробность", 4));
    log.Write(VLogRecord(L"особый уровень", 7));
    VViewerWindow w(log);
    VTestLogViewer& v = *w.viewer;
    v.Update();
    ASSERT_EQ(v.GetItemCount(), 6);
    EXPECT_EQ(v.GetColumnCount(), 3);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    for (auto [index, title] : {std::pair{0, L"Время"}, {1, L"Уровень"}, {2, L"Сообщение"}})
    {
        ASSERT_TRUE(v.GetColumn(index, column));
        EXPECT_EQ(column.GetText(), title);
    }

    const VThemeColours palette(&v);
    struct Row
    {
        const wchar_t* level;
        const wchar_t* text;
        int role; // -1: the control's default look
    } rows[] = {{L"error", L"отказ датчика", 0},    {L"warn", L"нет связи", 1},
                {L"info", L"первая строка", 3},    {L"info", L"вторая строка", 3},
                {L"debug", L"подробность", 2},     {L"", L"особый уровень", -1}};
    for (long i = 0; i < 6; ++i)
    {
        const Row& r = rows[i];
        EXPECT_TRUE(MatchesDigitMask(v.OnGetItemText(i, 0).ToStdWstring(), L"99.99.9999 99:99:99:999"))
            << v.OnGetItemText(i, 0);
        EXPECT_EQ(v.OnGetItemText(i, 0), log.GetRecord(i).GetTime().RuDateTimeW(3));
        EXPECT_EQ(v.OnGetItemText(i, 1), r.level) << i;
        EXPECT_EQ(v.OnGetItemText(i, 2), r.text) << i;
        EXPECT_EQ(v.OnGetItemText(i, 3), L"") << i;
        wxItemAttr* look = v.OnGetItemAttr(i);
        if (r.role < 0)
        {
            EXPECT_EQ(look, nullptr) << i;
            continue;
        }
        ASSERT_NE(look, nullptr) << i;
        EXPECT_TRUE(SameRgb(look->GetTextColour(), palette.GetColour(r.role))) << i;
        EXPECT_FALSE(look->HasBackgroundColour()) << i;
        EXPECT_FALSE(look->HasFont()) << i;
    }
    // A row past the log (the log was refilled since the count) is empty.
    EXPECT_EQ(v.OnGetItemText(99, 2), L"");
    EXPECT_EQ(v.OnGetItemAttr(99), nullptr);
}

TEST(LogViewer, FollowsTheNewestRowOnlyWhileTheLastIsSelected)
{
    VLog log;
    VViewerWindow w(log);
    VTestLogViewer& v = *w.viewer;
    v.Update();
    EXPECT_EQ(v.GetItemCount(), 0);

    // An empty list follows the first record.
    log.Write(VLogRecord(L"первая", 3));
    v.Update();
    ASSERT_EQ(v.GetItemCount(), 1);
    EXPECT_EQ(w.Selected(), std::vector<long>{0});

    // Following: each new last row is selected, the earlier ones stay.
    for (int i = 0; i < 40; ++i)
        log.Write(VLogRecord(L"строка " + std::to_wstring(i), 3));
    v.Update();
    ASSERT_EQ(v.GetItemCount(), 41);
    EXPECT_EQ(w.Selected(), (std::vector<long>{0, 40}));
    EXPECT_GT(v.GetTopItem(), 0) << "scrolled to the newest row";

    // Another row alone: the count grows, nothing scrolls or changes selection.
    for (long i : w.Selected())
        w.Select(i, false);
    v.EnsureVisible(2);
    w.Select(2);
    uitest::Pump();
    const long top = v.GetTopItem();
    log.Write(VLogRecord(L"новая\nещё одна", 2));
    v.Update();
    EXPECT_EQ(v.GetItemCount(), 43);
    EXPECT_EQ(w.Selected(), std::vector<long>{2});
    EXPECT_EQ(v.GetTopItem(), top);

    // The last row selected again: following resumes.
    w.Select(42);
    log.Write(VLogRecord(L"снова следим", 3));
    v.Update();
    EXPECT_EQ(w.Selected(), (std::vector<long>{2, 42, 43}));

    // An unchanged count changes nothing.
    w.Select(2, false);
    v.Update();
    EXPECT_EQ(v.GetItemCount(), 44);
    EXPECT_EQ(w.Selected(), (std::vector<long>{42, 43}));
}

TEST(LogViewer, DebugToggleFollowsTheLogLevel)
{
    VLog log;
    log.Write(VLogRecord(L"начало", 3));
    log.Write(VLogRecord(L"отладка 1", 4));
    log.Write(VLogRecord(L"отладка 2\nи её вторая строка", 4));
    log.Write(VLogRecord(L"конец", 1));
    VViewerWindow w(log);
    VTestLogViewer& v = *w.viewer;
    v.Update();
    EXPECT_EQ(v.GetItemCount(), 2);

    auto rightClick = [&](wxEventType type)
    {
        wxListEvent click(type, v.GetId());
        click.SetEventObject(&v);
        v.ProcessWindowEvent(click);
    };
    auto toggle = [&]
    {
        wxCommandEvent command(wxEVT_MENU, VLogViewer::ID_DEBUG);
        command.SetEventObject(&v);
        v.ProcessWindowEvent(command);
    };
    rightClick(wxEVT_LIST_ITEM_RIGHT_CLICK);
    toggle();
    EXPECT_EQ(log.GetMaxLevel(), 4);
    EXPECT_EQ(v.GetItemCount(), 5);
    EXPECT_EQ(v.OnGetItemText(1, 2), L"отладка 1");
    rightClick(wxEVT_LIST_COL_RIGHT_CLICK);
    toggle();
    EXPECT_EQ(log.GetMaxLevel(), 3);
    EXPECT_EQ(v.GetItemCount(), 2);
    EXPECT_EQ(v.OnGetItemText(1, 2), L"конец");
    rightClick(wxEVT_LIST_ITEM_RIGHT_CLICK);
    EXPECT_EQ(v.shownChecks, (std::vector<bool>{false, true, false}));

    // The menu as the operator sees it.
    wxMenu& menu = v.GetMenu();
    ASSERT_EQ(menu.GetMenuItemCount(), 5u);
    const wchar_t* labels[] = {L"Выводить в журнал отладочные сообщения", L"",
                               L"Архивировать журналы (за сутки)",
                               L"Архивировать журналы (за неделю)", L"Архивировать журналы (все)"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(menu.FindItemByPosition(i)->GetItemLabelText(), labels[i]) << i;
    EXPECT_TRUE(menu.FindItemByPosition(0)->IsCheckable());
    EXPECT_TRUE(menu.FindItemByPosition(1)->IsSeparator());

    // Debug switched on with no debug records: the list stays as it was.
    VLog quiet;
    quiet.Write(VLogRecord(L"только сведения", 3));
    VViewerWindow q(quiet);
    q.viewer->Update();
    wxCommandEvent command(wxEVT_MENU, VLogViewer::ID_DEBUG);
    q.viewer->ProcessWindowEvent(command);
    EXPECT_EQ(q.viewer->GetItemCount(), 1);
}

TEST(LogViewer, MessageColumnFollowsTheParentWidth)
{
    VLog log;
    struct Case
    {
        int parent, column;
    } cases[] = {{1000, 600}, {500, 100}, {400, 400}, {300, 400}};
    for (const Case& c : cases)
    {
        VViewerWindow w(log, c.parent);
        EXPECT_EQ(w.initialMessageWidth, VLogViewer::MESSAGE_WIDTH);
        ASSERT_EQ(w.parent->GetSize().GetWidth(), c.parent);
        w.viewer->Update();
        EXPECT_EQ(w.viewer->GetColumnWidth(2), c.column) << c.parent;
        EXPECT_GT(w.viewer->GetColumnWidth(0), w.viewer->GetColumnWidth(1));
    }
}

TEST(LogViewer, ReadsWhileFourThreadsWrite)
{
    // A small bound, so that the oldest records go while rows are read.
    VLog log(500);
    VViewerWindow w(log);
    VTestLogViewer& v = *w.viewer;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [&, t]
            {
                for (int n = 0; !stop; ++n)
                    log.Write(VLogRecord(L"поток " + std::to_wstring(t) + L" строка " +
                                             std::to_wstring(n) + L"\nпродолжение",
                                         1 + n % 4));
            });
    // At least 300 ms of reading, and on a loaded machine on until some rows
    // were read (the writers may hold the main thread off for a while).
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(300);
    const auto limit = start + std::chrono::seconds(20);
    size_t empty = 0, read = 0;
    for (auto now = start; now < limit && (now < end || read < 200);
         now = std::chrono::steady_clock::now())
    {
        v.Update();
        const long count = v.GetItemCount();
        for (long row = std::max(0L, count - 40); row < count; ++row, ++read)
        {
            empty += v.OnGetItemText(row, 2).empty();
            v.OnGetItemAttr(row);
        }
        uitest::Pump();
    }
    stop = true;
    for (std::thread& t : writers)
        t.join();
    v.Update();
    EXPECT_EQ(static_cast<size_t>(v.GetItemCount()), log.GetRecordCount());
    EXPECT_GT(read, 0u);
    // At the bound the shown list may lose a row between the count and the
    // read: that row reads empty until the next Update, nothing worse.
    EXPECT_LT(empty, read);
}
