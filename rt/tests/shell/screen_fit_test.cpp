// The main window and the dialogs on the screen the tests run on: the
// program runs on 1,920 x 1,080 and on the smallest screen it accepts,
// 1,024 x 600 (the test program is run on both). Every window lies within
// the screen, every column header of the lists is shown whole and every
// measured value whole in its field.
#include "rt/ride/status.h"
#include "rt/shell/apr_info_panel.h"
#include "rt/shell/info_panels.h"
#include "rt/shell/lim_export_dialog.h"
#include "rt/shell/list_ctrl.h"
#include "rt/shell/main_frame.h"
#include "rt/shell/ovrs_dialog.h"
#include "rt/shell/screen_box.h"
#include "rt/shell/setup_dialog.h"
#include "rt/shell/start_point_dialog.h"
#include "rt/shell/start_ride_dialog.h"
#include "rt/shell/user_point_dialog.h"
#include "rt/shell/way_list.h"
#include "rt/tests/shell/overstep_kit.h"
#include "rt/tests/shell/shell_test_kit.h"
#include "rt/tests/shell/start_ride_kit.h"
#include "uilib/common/functions.h"
#include "uilib/log/log_viewer.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

namespace
{
// Before: the main window was 2,564 points wide on a 1,920-point screen;
// the start-of-ride dialog 1,056 on a 1,024-point one.
void ExpectOnScreen(const wxWindow* window, const std::string& name)
{
    const wxRect area = GetWindowDisplayArea(window);
    const wxSize size = window->GetSize();
    EXPECT_LE(size.GetWidth(), area.GetWidth()) << name;
    EXPECT_LE(size.GetHeight(), area.GetHeight()) << name;
}

// The header draws a margin of 5 points on either side of its text.
// Before: "баллы", "оценка" and "дист/пчу (длина)" ended in an ellipsis.
void ExpectHeadingsWhole(const wxListCtrl* list, const std::string& name)
{
    for (int column = 0; column < list->GetColumnCount(); ++column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, item);
        const int need = list->GetTextExtent(item.GetText()).GetWidth() + 2 * 5;
        EXPECT_GE(list->GetColumnWidth(column), need)
            << name << " column " << column << " \"" << item.GetText() << "\"";
    }
}

// The width a fresh text field needs to show the text whole (a field that
// has been sized answers with its own size added).
int FieldWidthFor(wxWindow* parent, const wxString& text)
{
    auto* fresh = new wxTextCtrl(parent, wxID_ANY);
    const int width = fresh->GetSizeFromTextSize(parent->GetTextExtent(text).GetWidth()).GetWidth();
    fresh->Destroy();
    return width;
}

// Before: "1520.0" read "1520.C" in a field 60 points wide.
void ExpectValuesWhole(VScreenBox& box, const std::string& name)
{
    for (size_t row = 0; row < box.GetCount(); ++row)
    {
        const wxTextCtrl* text = box.GetRow(row).text;
        if (!text || text->GetValue().empty())
            continue;
        const int need = FieldWidthFor(&box, text->GetValue());
        EXPECT_GE(text->GetSize().GetWidth(), need)
            << name << " row " << row << " \"" << text->GetValue() << "\"";
    }
}

// The widest values each field of the measured-value panel is written with.
VRtCurrentValues WidestValues()
{
    VRtCurrentValues v;
    v.dpp = -1; // shown unsigned: ten digits
    v.wayPassed = 9999999;
    v.zvSysCoord = -1;
    for (float* value : {&v.pitLeft, &v.pitRight, &v.richLeft, &v.richRight, &v.tempLeft,
                         &v.tempRight, &v.wearLeft, &v.wearRight, &v.uskVert, &v.usrHor,
                         &v.uskLinear, &v.level, &v.gradient, &v.curv, &v.kurs, &v.pprWearLeft,
                         &v.pprWearRight, &v.pprWearIntLeft, &v.pprWearIntRight,
                         &v.pprWearExtLeft, &v.pprWearExtRight, &v.pprWearVertLeft,
                         &v.pprWearVertRight, &v.pprPodLeft, &v.pprPodRight, &v.pprNakLeft,
                         &v.pprNakRight, &v.shnLeft02, &v.shnRight02, &v.shnLeft07, &v.shnRight07,
                         &v.shnLeft15, &v.shnRight15, &v.railLenLeft, &v.railLenRight})
        *value = -999.9f;
    for (float* value : {&v.widthFront, &v.width, &v.widthBack, &v.pprWidth})
        *value = 1520.0f;
    for (float* value : {&v.uskBuksXLeft, &v.uskBuksYLeft, &v.uskBuksZLeft, &v.uskBuksXRight,
                         &v.uskBuksYRight, &v.uskBuksZRight})
        *value = -99.99f;
    v.kren = v.tangage = -9.999f;
    v.zazorLeft = v.zazorRight = v.magZazorLeft = v.magZazorRight = 99;
    v.gpsLat = v.gyroLat = -89.1234;
    v.gpsLong = v.gyroLong = -179.1234;
    v.gpsAlt = 9999.9;
    return v;
}
} // namespace

TEST(ScreenFit, MainWindowInEachArrangement)
{
    for (const char* mode : {"CompactMode=1\r\n", "", "ExpandedMode=1\r\n"})
    {
        SCOPED_TRACE(mode);
        shelltest::ClearConfigFolder();
        shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta",
                              std::string("Maximized=0\r\n") + mode);
        uitest::VDialogScript boxes;
        VRtMainFrame* frame = shelltest::MakeFrame();
        frame->Show();
        uitest::Pump();
        ExpectOnScreen(frame, "main window");

        const VRtPanes& panes = frame->GetPanes();
        const std::pair<const wxListCtrl*, const char*> lists[] = {
            {panes.ovrMain, "OvrMain"},       {panes.ovrAdd, "OvrAdd"},
            {panes.ovrExpress, "OvrExpress"}, {panes.ovrExpressAdd, "OvrExpressAdd"},
            {panes.kmList, "KmList"},         {panes.ctrlAreas, "CtrlAreas"},
            {panes.zazorList, "ZazorList"},   {panes.aprInfo->GetObjectList(), "AprObjs"},
            {panes.aprInfo->GetMarkList(), "OpMarks"}, {panes.logView, "log"}};
        for (const auto& [list, name] : lists)
            ExpectHeadingsWhole(list, name);

        panes.paramInfo->Update(WidestValues());
        for (int box = 0; box < VRtParamInfoPanel::BOX_COUNT; ++box)
            ExpectValuesWhole(*panes.paramInfo->GetBox(box), "box " + std::to_string(box));
        shelltest::CloseFrame(frame);
    }
}

// Before: the object column kept its 250 points in a list three times as
// wide, and the names of the objects ended in an ellipsis.
TEST(ScreenFit, ObjectColumnTakesTheRoomOfItsList)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"события", wxDefaultPosition, wxSize(1400, 400));
    auto* panel = new VRtAprInfoPanel(frame, false);
    frame->Show();
    frame->Layout();
    uitest::Pump();
    for (const wxListCtrl* list : {panel->GetObjectList(), panel->GetMarkList()})
    {
        const int columns =
            list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2);
        EXPECT_GT(list->GetColumnWidth(0), 250);
        EXPECT_LE(columns, list->GetClientSize().GetWidth());
        EXPECT_GE(columns, list->GetClientSize().GetWidth() - 40);
    }
    frame->Destroy();
    uitest::Pump();
}

TEST(ScreenFit, Dialogs)
{
    shelltest::ClearConfigFolder();
    {
        VRtSetupDialog dialog(nullptr);
        ExpectOnScreen(&dialog, "settings");
    }
    {
        auto* dialog = new VRtOvrsDialog(nullptr, L"Отступления");
        ExpectOnScreen(dialog, "oversteps");
        dialog->Destroy();
    }
    {
        VRtLimExportDialog dialog(nullptr);
        ExpectOnScreen(&dialog, "speed limits");
    }
    {
        VRtStartPointConfirmDialog dialog(nullptr, 1234.5f, 98765.4, VWayCoord(12, 345),
                                          L"км столб");
        ExpectOnScreen(&dialog, "start point");
    }
    {
        auto point = std::make_shared<VWayPoint>();
        point->kind = POINT_USER;
        VRtUserPointDialog dialog(nullptr, VRtStartRideDialog::TreePointsData(
                                               std::make_shared<VRtWayRecord>(), point));
        ExpectOnScreen(&dialog, "user point");
    }
    {
        startride::TrackDb track;
        VRtWayList ways;
        VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
        ExpectOnScreen(&dialog, "start of ride");
        dialog.Show();
        uitest::Pump();
        ExpectOnScreen(&dialog, "start of ride, shown");
        dialog.Hide();
    }
    uitest::Pump();
}

namespace
{
// An overstep on a line of high-speed trains: long set speeds.
struct VHighSpeedOverstep : public shelltest::VRowOverstep
{
    VHighSpeedOverstep() : VRowOverstep(1, 12, 345.0f, 4, false, true)
    {
        spdPrk = VSpeeds(100, 80, 80, 110);
        spdRestriction = VSpeeds(60, 60, 60, 60);
    }
};
} // namespace

// Before: the set speeds "сапс100/110/80/80" ended in an ellipsis in their
// column of 105 points.
TEST(ScreenFit, ListValuesShownWhole)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"список");
    auto* list = new VRtOvrList(frame, wxID_ANY);
    list->AddOverstep(std::make_shared<VHighSpeedOverstep>());
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_GT(list->GetTextExtent(list->GetItemText(0, 7)).GetWidth() + 10, 105)
        << "the set speeds must be longer than the column's first width";
    for (int column = 0; column < list->GetColumnCount(); ++column)
        EXPECT_GE(list->GetColumnWidth(column),
                  list->GetTextExtent(list->GetItemText(0, column)).GetWidth() + 10)
            << column << " \"" << list->GetItemText(0, column) << "\"";
    frame->Destroy();
    uitest::Pump();
}
