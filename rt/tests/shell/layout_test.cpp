#include "rt/shell/list_ctrl.h"
#include "rt/shell/main_layout.h"

#include "baselib/tests/log_capture.h"
#include "uilib/log/log_viewer.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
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

std::vector<int> Proportions(const wxSizer* sizer)
{
    std::vector<int> out;
    for (const wxSizerItem* item : sizer->GetChildren())
        out.push_back(item->GetProportion());
    return out;
}
} // namespace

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
        VLogCapture mark(VLogCapture::EveryLevel{});
        EXPECT_EQ(ChooseLayout(c.compact, c.expanded, c.width), c.layout);
        const auto warnings = mark.At(2);
        if (!c.warning)
            EXPECT_TRUE(warnings.empty());
        else
        {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        }
    }
}

TEST(RtLayout, EachArrangement)
{
    struct Case
    {
        VRtLayout layout;
        std::vector<std::vector<std::wstring>> pages;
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
        frame->SetSizerAndFit(sizer);
        ASSERT_EQ(panes.notebooks.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(PageTitles(panes.notebooks[i]), c.pages[i]) << i;
        EXPECT_EQ(Proportions(sizer), (std::vector<int>{0, 1}));
        EXPECT_EQ(Proportions(sizer->GetItem(size_t(0))->GetSizer()), c.upper);
        EXPECT_EQ(Proportions(sizer->GetItem(size_t(1))->GetSizer()), c.lower);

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
