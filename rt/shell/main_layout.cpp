/*
 * Creates the main window's panes in one of three arrangements and carries list column widths
 * between the configuration and those panes. ChooseLayout picks the arrangement, and BuildLayout
 * makes two horizontal rows and hands them to the matching builder, which creates the notebooks
 * and fills the caller's VRtPanes. That structure is the shared state: each builder sets all
 * eleven pane pointers, so LoadColumnWidths and SaveColumnWidths use them without null checks and
 * must come after BuildLayout.
 */
#include "rt/shell/main_layout.h"

#include "baselib/log.h"
#include "rt/shell/apr_info_panel.h"
#include "rt/shell/info_panels.h"
#include "rt/shell/list_ctrl.h"
#include "uilib/log/log_viewer.h"

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// The limits are exact: with only expandedMode on, 1920 gives expanded, 1919 gives standard with
// the second message, and 1279 gives compact with the first message alone.
VRtLayout ChooseLayout(bool compactMode, bool expandedMode, int screenWidth)
{
    if (!compactMode && screenWidth < 1280)
        VLogMessage(2) << L"Ширина экрана менее 1280 точек. Принудительно включено компактное "
                          L"отображение.";
    else if (expandedMode && screenWidth < 1920)
        VLogMessage(2) << L"Ширина экрана менее 1920 точек. Принудительно включено стандартное "
                          L"отображение.";
    // Tested before the expanded case, so compact wins when both modes are on, even on a screen
    // 2560 wide.
    if (compactMode || screenWidth < 1280)
        return LAYOUT_COMPACT;
    if (expandedMode && screenWidth >= 1920)
        return LAYOUT_EXPANDED;
    return LAYOUT_STANDARD;
}

namespace
{
// Notebooks are recorded in the order of creation, so a builder must create them in the order they
// stand on the screen, whatever the later order of the sizer calls.
wxNotebook* MakeLayoutNotebook(wxWindow* frame, VRtPanes& panes)
{
    auto* book = new wxNotebook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    panes.notebooks.push_back(book);
    return book;
}

// Only creates the panels; the builder adds them as pages where it wants them. A notebook page
// must be a child of its notebook, so each book given here has to be the one whose AddPage later
// receives that panel.
void MakeInfoPanels(wxNotebook* rideBook, wxNotebook* paramBook, wxNotebook* aprBook,
                    VRtLayout layout, VRtPanes& panes)
{
    panes.rideInfo = new VRtRideInfoPanel(rideBook, layout);
    panes.paramInfo = new VRtParamInfoPanel(paramBook);
    // The wide expanded layout gives objects and marks equal room.
    panes.aprInfo = new VRtAprInfoPanel(aprBook, layout == LAYOUT_EXPANDED);
}

// A page of two overstep lists, one above (or beside) the other.
wxPanel* MakeTwoListPage(wxNotebook* book, int orientation, int firstId, int secondId,
                         int firstProportion, VRtOvrList*& first, VRtOvrList*& second)
{
    auto* page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxNO_BORDER);
    // The references are fields of VRtPanes, so the lists nested in this page can be reached there
    // like those that are pages themselves.
    first = new VRtOvrList(page, firstId);
    second = new VRtOvrList(page, secondId);
    auto* sizer = new wxBoxSizer(orientation);
    // The proportions share out the room along the orientation: with 2 against 1, a page 600 high
    // gives the first list 400 and the second 200, minimum sizes permitting.
    sizer->Add(first, firstProportion, wxEXPAND);
    sizer->Add(second, 1, wxEXPAND);
    page->SetSizer(sizer);
    page->Fit();
    // Makes the sizer's minimum the page's own lower size limit, so it has to follow the adding of
    // both lists.
    sizer->SetSizeHints(page);
    return page;
}

// One notebook per row, with each overstep list on a page of its own. Tabs follow the AddPage
// calls, not the order of creation.
void BuildCompact(wxWindow* frame, wxBoxSizer* upper, wxBoxSizer* lower, VRtPanes& panes)
{
    wxNotebook* a = MakeLayoutNotebook(frame, panes);
    wxNotebook* b = MakeLayoutNotebook(frame, panes);
    MakeInfoPanels(a, a, a, LAYOUT_COMPACT, panes);
    panes.ctrlAreas = new VRtCtrlAreaList(a, ID_CTRL_AREAS);
    a->AddPage(panes.rideInfo, L"Информация о поездке");
    a->AddPage(panes.aprInfo, L"События");
    a->AddPage(panes.ctrlAreas, L"Контрольные участки");
    a->AddPage(panes.paramInfo, L"Измеренные параметры");
    upper->Add(a, 1, wxEXPAND);

    panes.ovrMain = new VRtOvrList(b, ID_OVR_MAIN);
    panes.ovrAdd = new VRtOvrList(b, ID_OVR_ADD);
    panes.ovrExpress = new VRtOvrList(b, ID_OVR_EXPRESS);
    panes.ovrExpressAdd = new VRtOvrList(b, ID_OVR_EXPRESS_ADD);
    panes.kmList = new VRtKmList(b, ID_KM_LIST);
    panes.zazorList = new VRtZazorList(b, ID_ZAZOR_LIST);
    panes.logView = new VLogViewer(b, ID_LOG_VIEW);
    b->AddPage(panes.ovrMain, L"Отступления ГРК");
    b->AddPage(panes.ovrAdd, L"Отступления доп.");
    b->AddPage(panes.ovrExpress, L"Экспресс-оценка ГРК");
    b->AddPage(panes.ovrExpressAdd, L"Экспресс-оценка доп.");
    b->AddPage(panes.kmList, L"Оценка км");
    b->AddPage(panes.zazorList, L"Зазоры");
    b->AddPage(panes.logView, L"Журнал");
    // The notebook takes the main list's minimum as its own explicit one, in place of a size
    // worked out from its pages; the list must exist by now.
    b->SetMinSize(panes.ovrMain->GetMinSize());
    lower->Add(b, 1, wxEXPAND);
}

// Two notebooks in each row, with main and additional oversteps stacked on shared pages and the
// kilometre list kept in view beside them.
void BuildStandard(wxWindow* frame, wxBoxSizer* upper, wxBoxSizer* lower, VRtPanes& panes)
{
    wxNotebook* a = MakeLayoutNotebook(frame, panes);
    wxNotebook* b = MakeLayoutNotebook(frame, panes);
    wxNotebook* c = MakeLayoutNotebook(frame, panes);
    wxNotebook* d = MakeLayoutNotebook(frame, panes);
    MakeInfoPanels(a, b, b, LAYOUT_STANDARD, panes);
    a->AddPage(panes.rideInfo, L"Информация о поездке");
    // Proportion 0 keeps the ride panel's notebook at its own width; its neighbour, added with 1,
    // takes the rest of the row.
    upper->Add(a, 0, wxEXPAND);
    panes.ctrlAreas = new VRtCtrlAreaList(b, ID_CTRL_AREAS);
    b->AddPage(panes.aprInfo, L"События");
    b->AddPage(panes.paramInfo, L"Измеренные параметры");
    b->AddPage(panes.ctrlAreas, L"Контрольные участки");
    upper->Add(b, 1, wxEXPAND);

    c->AddPage(MakeTwoListPage(c, wxVERTICAL, ID_OVR_MAIN, ID_OVR_ADD, 2, panes.ovrMain,
                               panes.ovrAdd),
               L"Отступления");
    c->AddPage(MakeTwoListPage(c, wxVERTICAL, ID_OVR_EXPRESS, ID_OVR_EXPRESS_ADD, 2,
                               panes.ovrExpress, panes.ovrExpressAdd),
               L"Экспресс-оценка");
    panes.zazorList = new VRtZazorList(c, ID_ZAZOR_LIST);
    panes.logView = new VLogViewer(c, ID_LOG_VIEW);
    c->AddPage(panes.zazorList, L"Зазоры");
    c->AddPage(panes.logView, L"Журнал");
    c->SetMinSize(panes.ovrMain->GetMinSize());
    // 790 here and 505 below are weights, not widths: a row 2590 wide is split into 1580 and 1010,
    // as far as the minimum sizes allow.
    lower->Add(c, 790, wxEXPAND);
    panes.kmList = new VRtKmList(d, ID_KM_LIST);
    d->AddPage(panes.kmList, L"Оценка км");
    d->SetMinSize(panes.kmList->GetMinSize());
    lower->Add(d, 505, wxEXPAND);
}

// The ride panel has the upper row to itself; the other panes share the lower notebook, where
// paired lists stand side by side with equal widths.
void BuildExpanded(wxWindow* frame, wxBoxSizer* upper, wxBoxSizer* lower, VRtPanes& panes)
{
    wxNotebook* a = MakeLayoutNotebook(frame, panes);
    wxNotebook* b = MakeLayoutNotebook(frame, panes);
    MakeInfoPanels(a, b, b, LAYOUT_EXPANDED, panes);
    a->AddPage(panes.rideInfo, L"Информация о поездке");
    upper->Add(a, 1, wxEXPAND);

    b->AddPage(MakeTwoListPage(b, wxHORIZONTAL, ID_OVR_MAIN, ID_OVR_ADD, 1, panes.ovrMain,
                               panes.ovrAdd),
               L"Отступления");
    b->AddPage(MakeTwoListPage(b, wxHORIZONTAL, ID_OVR_EXPRESS, ID_OVR_EXPRESS_ADD, 1,
                               panes.ovrExpress, panes.ovrExpressAdd),
               L"Экспресс-оценка");
    panes.ctrlAreas = new VRtCtrlAreaList(b, ID_CTRL_AREAS);
    panes.kmList = new VRtKmList(b, ID_KM_LIST);
    panes.zazorList = new VRtZazorList(b, ID_ZAZOR_LIST);
    panes.logView = new VLogViewer(b, ID_LOG_VIEW);
    b->AddPage(panes.ctrlAreas, L"Контрольные участки");
    b->AddPage(panes.kmList, L"Оценка км");
    b->AddPage(panes.zazorList, L"Зазоры");
    b->AddPage(panes.paramInfo, L"Измеренные параметры");
    b->AddPage(panes.aprInfo, L"События");
    b->AddPage(panes.logView, L"Журнал");
    b->SetMinSize(panes.ovrMain->GetMinSize());
    lower->Add(b, 1, wxEXPAND);
}
} // namespace

// The frame's sizer is not set here: the caller must install the returned one, which owns both
// rows. Notebooks are appended to the list in panes, so pass a fresh structure.
wxSizer* BuildLayout(wxWindow* frame, VRtLayout layout, VRtPanes& panes)
{
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    switch (layout)
    {
    case LAYOUT_COMPACT:
        BuildCompact(frame, upper, lower, panes);
        break;
    case LAYOUT_EXPANDED:
        BuildExpanded(frame, upper, lower, panes);
        break;
    // Takes LAYOUT_STANDARD and any value outside the enumeration, so the panes are always
    // created.
    default:
        BuildStandard(frame, upper, lower, panes);
        break;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The upper row keeps its minimum height and the lower takes what is left: in a window 900
    // high, an upper row of 250 leaves 650.
    sizer->Add(upper, 0, wxEXPAND);
    sizer->Add(lower, 1, wxEXPAND);
    return sizer;
}

// The prefixes must match those in SaveColumnWidths, or stored widths are not found again. They do
// not depend on the arrangement, so widths saved in one also apply in another.
void LoadColumnWidths(const VMultiData& layout, VRtPanes& panes)
{
    panes.ovrMain->LoadColumnWidths(layout, L"OvrMain");
    panes.ovrAdd->LoadColumnWidths(layout, L"OvrAdd");
    panes.ovrExpress->LoadColumnWidths(layout, L"OvrExpress");
    panes.kmList->LoadColumnWidths(layout, L"KmList");
    panes.ctrlAreas->LoadColumnWidths(layout, L"CtrlAreas");
    panes.zazorList->LoadColumnWidths(layout, L"ZazorList");
    panes.aprInfo->LoadLayout(layout);
}

void SaveColumnWidths(wxConfigBase& config, const VRtPanes& panes)
{
    panes.ovrMain->SaveColumnWidths(config, L"OvrMain");
    panes.ovrAdd->SaveColumnWidths(config, L"OvrAdd");
    panes.ovrExpress->SaveColumnWidths(config, L"OvrExpress");
    panes.kmList->SaveColumnWidths(config, L"KmList");
    panes.ctrlAreas->SaveColumnWidths(config, L"CtrlAreas");
    panes.zazorList->SaveColumnWidths(config, L"ZazorList");
    // The panel writes its own layout, so it gets no prefix from here; its LoadLayout is the
    // counterpart.
    panes.aprInfo->SaveLayout(config);
}
