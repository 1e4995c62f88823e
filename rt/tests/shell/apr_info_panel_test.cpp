/*
 * Drives the panel inside real wxWidgets frames and reads the results back from its two lists. One
 * test measures how the panel divides a resized frame between the lists; another fills them and
 * checks texts, kilometre colours and clearing. The last sends column widths from a settings file
 * through the panel and back to that file. Each test builds its own frame, and the panel needs it
 * as parent before anything can be added or loaded.
 */
#include "rt/shell/apr_info_panel.h"
#include "rt/shell/list_ctrl.h"

#include "baselib/tests/temp_folder.h"
#include "calclib/options/config_importer.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <fstream>

namespace
{
struct VAprFrame
{
    VAprFrame() : frame(new wxFrame(nullptr, wxID_ANY, L"apr")) {}
    // Destroy rather than delete, as wxWidgets asks for top-level windows; a panel still attached
    // goes with the frame.
    ~VAprFrame() { frame->Destroy(); }
    wxFrame* frame;
};

// The widths of the two titled frames (the lists' parents) after a resize.
std::pair<int, int> FrameWidths(bool equalSplit, int width)
{
    VAprFrame f;
    auto* panel = new VRtAprInfoPanel(f.frame, equalSplit);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    f.frame->SetSizer(sizer);
    f.frame->SetSize(width, 400);
    f.frame->Show();
    uitest::Pump();
    // The frame grows after it is shown, so the widths returned for 1200 are those at 1700: the
    // split must hold through a resize.
    f.frame->SetSize(width + 500, 400);
    f.frame->Layout();
    uitest::Pump();
    return {panel->GetObjectList()->GetParent()->GetSize().GetWidth(),
            panel->GetMarkList()->GetParent()->GetSize().GetWidth()};
}
} // namespace

TEST(RtAprInfoPanel, EqualOrThreeToTwoSplit)
{
    const auto [equalObjects, equalMarks] = FrameWidths(true, 1200);
    EXPECT_NEAR(equalObjects, equalMarks, 2);
    const auto [objects, marks] = FrameWidths(false, 1200);
    // Three to two means objects / marks = 1.5, so twice the ratio is 3.
    EXPECT_NEAR(objects * 2.0 / marks, 3.0, 0.05);
}

TEST(RtAprInfoPanel, RowsBandedByKmAndCleared)
{
    VAprFrame f;
    // Declared after the frame, so it is destroyed first and detaches itself; the frame then has
    // no stack object to delete.
    VRtAprInfoPanel panel(f.frame, false);
    panel.AddObject(L"Переезд", VWayCoord{12, 100.4f});
    panel.AddObject(L"Мост", VWayCoord{12, 600.0f});
    panel.AddObject(L"Стрелка 5", VWayCoord{13, 20.0f});
    panel.AddMark(L"Метка 1", VWayCoord{13, 7.0f});
    // One call adds a row of dashes to both lists: 3 + 1 objects, 1 + 1 marks.
    panel.AddSeparators();
    VRtListCtrl& objects = *panel.GetObjectList();
    VRtListCtrl& marks = *panel.GetMarkList();
    ASSERT_EQ(objects.GetItemCount(), 4);
    ASSERT_EQ(marks.GetItemCount(), 2);
    EXPECT_EQ(objects.GetItemText(0, 0), L"Переезд");
    EXPECT_EQ(objects.GetItemText(0, 1), L"12");
    EXPECT_EQ(objects.GetItemText(0, 2), L"100");
    EXPECT_EQ(marks.GetItemText(0, 0), L"Метка 1");
    const wxColour band = objects.GetPalette().GetColour(VRtListCtrl::ROLE_BAND);
    const wxColour other = objects.GetPalette().GetColour(VRtListCtrl::ROLE_BAND_ALTERNATE);
    EXPECT_EQ(objects.GetItemBackgroundColour(0), band);
    EXPECT_EQ(objects.GetItemBackgroundColour(1), band);
    // The colour changes with the kilometre, not with the row: rows 0 and 1 share km 12, row 2 is
    // at km 13.
    EXPECT_EQ(objects.GetItemBackgroundColour(2), other);
    EXPECT_EQ(objects.GetItemText(3, 0), L"-----");
    EXPECT_EQ(marks.GetItemText(1, 2), L"-----");
    panel.Clear();
    EXPECT_EQ(objects.GetItemCount(), 0);
    EXPECT_EQ(marks.GetItemCount(), 0);
}

TEST(RtAprInfoPanel, WidthsUnderAprObjsAndOpMarks)
{
    TempFolder dir;
    VAprFrame f;
    VRtAprInfoPanel panel(f.frame, true);
    std::ofstream(dir.File(".rtgeometry"), std::ios::binary)
        << "AprObjs_0=300\r\nAprObjs_2=90\r\nOpMarks_0=120\r\nOpMarks_1=70\r\nOpMarks_2=10\r\n";
    {
        VConfigImporter layout(dir.WFile(".rtgeometry"));
        panel.LoadLayout(layout.GetTree());
    }
    VRtListCtrl& objects = *panel.GetObjectList();
    VRtListCtrl& marks = *panel.GetMarkList();
    EXPECT_EQ(objects.GetColumnWidth(0), 300);
    // The file has no AprObjs_1, so this width does not come from it.
    EXPECT_EQ(objects.GetColumnWidth(1), 50);
    EXPECT_EQ(objects.GetColumnWidth(2), 50);
    EXPECT_EQ(marks.GetColumnWidth(1), 70);
    // The stored 10 is raised to the minimum.
    EXPECT_EQ(marks.GetColumnWidth(2), VRtListCtrl::MIN_COLUMN_WIDTH);
    {
        // wxFileConfig writes its changes when destroyed, so this block must end before the file
        // is read again.
        wxFileConfig config(wxEmptyString, wxEmptyString, dir.WFile(".rtgeometry"),
                            wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        panel.SaveLayout(config);
    }
    VConfigImporter saved(dir.WFile(".rtgeometry"));
    EXPECT_EQ(saved.GetTree().GetString(L"AprObjs_1"), L"50");
    EXPECT_EQ(saved.GetTree().GetString(L"OpMarks_0"), L"120");
}
