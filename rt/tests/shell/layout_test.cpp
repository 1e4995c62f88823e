/*
 * Checks the main window's arrangements in two ways: ChooseLayout is asked for one by mode flags
 * and screen width, and BuildLayout makes each one in a real frame. BuildLayout returns a sizer
 * and fills a VRtPanes with the windows it made; the tests then read titles, proportions, ids and
 * positions from these. The last test compares screenshots with stored pictures. Each frame is
 * destroyed and events are pumped before the next is made.
 */
#include "rt/shell/info_panels.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/main_layout.h"
#include "rt/shell/screen_box.h"

#include "baselib/tests/log_capture.h"
#include "uilib/log/log_viewer.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace
{
std::vector<std::wstring> PageTitles(const wxNotebook* book)
{
    std::vector<std::wstring> out;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        out.push_back(book->GetPageText(i).ToStdWstring());
    return out;
}

// The share of the drawn pixels (dark in one picture or the other: texts,
// lines) that differ clearly between two pictures of one size; 1 when the
// sizes differ. Most of a window of empty lists is white or grey, which a
// mean over the whole picture would let hide where the notebooks and lists
// lie.
double DrawnDifference(const wxImage& a, const wxImage& b)
{
    // An image that failed to load counts as wholly different too. This has to come before
    // GetData, since the loop takes its length from a and walks through both buffers with it.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return 1;
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    // The cast is on the width, so the product is already computed in size_t.
    const size_t pixels = size_t(a.GetWidth()) * a.GetHeight();
    size_t drawn = 0, differing = 0;
    for (size_t i = 0; i < pixels; ++i, p += 3, q += 3)
    {
        // A pixel is skipped only if all six channels are at least 160. White against grey 200 is
        // skipped, although they differ by 55; white against black text counts as drawn, whichever
        // picture holds the text.
        const bool light = std::min({p[0], p[1], p[2], q[0], q[1], q[2]}) >= 160;
        if (light)
            continue;
        ++drawn;
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(p[c]) - int(q[c])));
        // Adds 1 or 0 by the largest channel difference. A channel of 100 against 164 differs by
        // exactly 64 and does not count; against 165 it does.
        differing += most > 64;
    }
    // Two pictures with nothing drawn count as equal, which also avoids dividing by zero. With 200
    // drawn pixels and 30 differing the result is 0.15.
    return drawn ? double(differing) / double(drawn) : 0;
}

// In a box sizer an item with proportion 0 keeps its minimum size along the sizer's direction,
// while the others share the space by their numbers: {790, 505} gives about 61% and 39%.
std::vector<int> Proportions(const wxSizer* sizer)
{
    std::vector<int> out;
    for (const wxSizerItem* item : sizer->GetChildren())
        out.push_back(item->GetProportion());
    return out;
}
} // namespace

// The table fixes which rule wins: width 1279 gives the compact layout whatever the flags, the
// compact flag beats the expanded one, and at 1600 the expanded mode falls back to standard. The
// warning does not follow from the result alone: both flags at 1600 give the compact layout and
// still warn that 1920 is not reached.
TEST(RtLayout, ChoiceByModesAndScreenWidth)
{
    const wchar_t* compactWarning = L"Ширина экрана менее 1280 точек.";
    const wchar_t* standardWarning = L"Ширина экрана менее 1920 точек.";
    struct Case
    {
        bool compact, expanded;
        int width;
        VRtLayout layout;
        const wchar_t* warning;
    };
    const Case cases[] = {
        {false, false, 1279, LAYOUT_COMPACT, compactWarning},
        {false, true, 1279, LAYOUT_COMPACT, compactWarning},
        {true, false, 1279, LAYOUT_COMPACT, nullptr},
        {false, false, 1600, LAYOUT_STANDARD, nullptr},
        {false, true, 1600, LAYOUT_STANDARD, standardWarning},
        {true, true, 1600, LAYOUT_COMPACT, standardWarning},
        {true, false, 1600, LAYOUT_COMPACT, nullptr},
        {false, false, 1920, LAYOUT_STANDARD, nullptr},
        {false, true, 1920, LAYOUT_EXPANDED, nullptr},
        {true, true, 1920, LAYOUT_COMPACT, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.compact << c.expanded << " " << c.width);
        // Made anew for each case: the counts below hold only if lines logged by earlier cases are
        // left out.
        VLogCapture mark(VLogCapture::EveryLevel{});
        EXPECT_EQ(ChooseLayout(c.compact, c.expanded, c.width), c.layout);
        const auto warnings = mark.At(2);
        if (!c.warning)
            EXPECT_TRUE(warnings.empty());
        else
        {
            ASSERT_EQ(warnings.size(), 1u);
            // Tests the beginning only, as rfind from position 0 can match nowhere else; the rest
            // of the message is free.
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        }
    }
}

TEST(RtLayout, EachArrangement)
{
    struct Case
    {
        VRtLayout layout;
        // One inner list for each notebook, in the order of VRtPanes::notebooks, with the titles
        // in tab order.
        std::vector<std::vector<std::wstring>> pages;
        // Proportions inside the first and the second item of the main sizer.
        std::vector<int> upper, lower;
    };
    const Case cases[] = {
        {LAYOUT_COMPACT,
         {{L"Информация о поездке", L"События", L"Контрольные участки", L"Измеренные параметры"},
          {L"Отступления ГРК", L"Отступления доп.", L"Экспресс-оценка ГРК",
           L"Экспресс-оценка доп.", L"Оценка км", L"Зазоры", L"Журнал"}},
         {1},
         {1}},
        {LAYOUT_STANDARD,
         {{L"Информация о поездке"},
          {L"События", L"Измеренные параметры", L"Контрольные участки"},
          {L"Отступления", L"Экспресс-оценка", L"Зазоры", L"Журнал"},
          {L"Оценка км"}},
         {0, 1},
         {790, 505}},
        {LAYOUT_EXPANDED,
         {{L"Информация о поездке"},
          {L"Отступления", L"Экспресс-оценка", L"Контрольные участки", L"Оценка км", L"Зазоры",
           L"Измеренные параметры", L"События", L"Журнал"}},
         {1},
         {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout);
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"layout");
        VRtPanes panes;
        wxSizer* sizer = BuildLayout(frame, c.layout, panes);
        // The frame takes ownership of the sizer here, so the pointer may be used below only until
        // the frame is destroyed.
        frame->SetSizerAndFit(sizer);
        ASSERT_EQ(panes.notebooks.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(PageTitles(panes.notebooks[i]), c.pages[i]) << i;
        // The first item gets no spare space; the second takes all of it when the window grows.
        EXPECT_EQ(Proportions(sizer), (std::vector<int>{0, 1}));
        // The cast picks the overload by index; a plain 0 could also mean a null window or sizer
        // pointer.
        EXPECT_EQ(Proportions(sizer->GetItem(size_t(0))->GetSizer()), c.upper);
        EXPECT_EQ(Proportions(sizer->GetItem(size_t(1))->GetSizer()), c.lower);

        // The ids stand outside the case table because they must be the same in all three
        // arrangements.
        const std::pair<wxWindow*, int> ids[] = {
            {panes.ovrMain, 127}, {panes.ovrAdd, 128},    {panes.ovrExpress, 129},
            {panes.ovrExpressAdd, 130}, {panes.kmList, 131}, {panes.zazorList, 132},
            {panes.ctrlAreas, 133}, {panes.logView, 114}};
        for (const auto& [window, id] : ids)
        {
            ASSERT_NE(window, nullptr) << id;
            EXPECT_EQ(window->GetId(), id);
        }
        ASSERT_NE(panes.rideInfo, nullptr);
        ASSERT_NE(panes.paramInfo, nullptr);
        ASSERT_NE(panes.aprInfo, nullptr);
        // The live panels stand on their own pages.
        const std::pair<wxWindow*, const wchar_t*> panels[] = {
            {panes.rideInfo, L"Информация о поездке"}, {panes.paramInfo, L"Измеренные параметры"}};
        for (const auto& [panel, title] : panels)
        {
            // The cast gives null if the panel sits in some other window inside the page, so the
            // panel itself has to be the page.
            auto* book = dynamic_cast<wxNotebook*>(panel->GetParent());
            ASSERT_NE(book, nullptr) << title;
            const int page = book->FindPage(panel);
            ASSERT_NE(page, wxNOT_FOUND) << title;
            EXPECT_EQ(book->GetPageText(page), title);
        }
        EXPECT_EQ(panes.rideInfo->coordBox->GetContainingSizer(), panes.rideInfo->GetSizer());
        // Positions are row, then column: the box stands in the first row at column 3 in the
        // expanded layout, and at the start of the second row otherwise.
        EXPECT_EQ(static_cast<wxGridBagSizer*>(panes.rideInfo->GetSizer())
                      ->GetItemPosition(panes.rideInfo->coordBox),
                  c.layout == LAYOUT_EXPANDED ? wxGBPosition(0, 3) : wxGBPosition(1, 0));
        // The compact layout gives each of the two lists a tab of its own, so there is no shared
        // sizer to look at.
        if (c.layout != LAYOUT_COMPACT)
        {
            // Two lists share a page: above each other (2:1) or beside (1:1).
            wxSizer* page = panes.ovrMain->GetContainingSizer();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(panes.ovrAdd->GetContainingSizer(), page);
            EXPECT_EQ(Proportions(page), (c.layout == LAYOUT_STANDARD ? std::vector<int>{2, 1}
                                                                      : std::vector<int>{1, 1}));
            EXPECT_EQ(static_cast<wxBoxSizer*>(page)->GetOrientation(),
                      c.layout == LAYOUT_STANDARD ? wxVERTICAL : wxHORIZONTAL);
        }
        // The overstep list's minimum width holds the lists' notebook open.
        const size_t listsBook = c.layout == LAYOUT_STANDARD ? 2 : 1;
        EXPECT_EQ(panes.notebooks[listsBook]->GetMinSize().GetWidth(), 790);
        frame->Destroy();
        uitest::Pump();
    }
}

TEST(RtLayout, EachArrangementLooksAsExpected)
{
    // One frame size for the three, so that a picture of one arrangement is
    // also compared with the others' and must be far from them.
    const std::pair<VRtLayout, const char*> layouts[] = {
        {LAYOUT_COMPACT, "layout_compact"},
        {LAYOUT_STANDARD, "layout_standard"},
        {LAYOUT_EXPANDED, "layout_expanded"}};
    std::vector<wxImage> shots, expected;
    for (const auto& [layout, name] : layouts)
    {
        SCOPED_TRACE(name);
        auto* frame = new wxFrame(nullptr, wxID_ANY, L"layout", wxPoint(0, 0), wxSize(1900, 1000));
        VRtPanes panes;
        // The sizer is set without fitting the frame: fitted frames could differ in size, and
        // DrawnDifference would then return 1 without comparing a pixel.
        frame->SetSizer(BuildLayout(frame, layout, panes));
        frame->Layout();
        frame->Show();
        shots.push_back(uitest::CaptureDrawn(frame));
        ASSERT_TRUE(shots.back().IsOk());
        uitest::KeepPicture(shots.back(), name);
        expected.emplace_back(std::string(SOURCE_ROOT "/rt/tests/shell/images/") + name + ".png",
                              wxBITMAP_TYPE_PNG);
        frame->Destroy();
        uitest::Pump();
    }
    for (size_t i = 0; i < shots.size(); ++i)
    {
        // A picture that could not be read is reported here by name; otherwise it would show up
        // only as a difference of 1.
        ASSERT_TRUE(expected[i].IsOk()) << "no expected picture for " << layouts[i].second;
        for (size_t j = 0; j < expected.size(); ++j)
        {
            // Three shots against three pictures make nine comparisons. A value of exactly 0.2
            // fails either check.
            const double difference = DrawnDifference(shots[i], expected[j]);
            // Loose enough for a glyph drawn a little otherwise; other
            // arrangements differ in more than half of their texts and lines.
            if (i == j)
                EXPECT_LT(difference, 0.2) << layouts[i].second;
            else
                EXPECT_GT(difference, 0.2) << layouts[i].second << " like " << layouts[j].second;
        }
    }
}
