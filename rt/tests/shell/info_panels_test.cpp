/*
 * Drives the two information panels inside a real, shown wx frame and reads back what the operator
 * would see. The value tests fill one VRtCurrentValues, pass it to Update and compare the text of
 * the boxes; since the same struct and panel are reused within a test, later checks also prove
 * what a panel remembers between updates. The layout tests ask the grid sizers for cell positions
 * and spans. The switch test works on process-wide settings, which have to be set before the panel
 * is built and put back at the end.
 */
#include "rt/shell/info_panels.h"

#include "rt/ride/position_analyser.h"
#include "rt/ride/side_way_flag.h"
#include "rt/ride/status.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"

#include "baselib/singleton.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cmath>
#include <limits>

namespace
{
// A shown frame for the panel under test; goes with the test.
struct VPanelFrame
{
    VPanelFrame()
        : frame(new wxFrame(nullptr, wxID_ANY, L"panel", wxPoint(0, 0), wxSize(1600, 600)))
    {
    }
    ~VPanelFrame()
    {
        // Destroy on a top-level wx window only queues the deletion. Pumping events afterwards
        // lets it happen now, so no frame is left over the next test's window. The panel is the
        // frame's child and goes with it, which is why no test deletes one.
        frame->Destroy();
        uitest::Pump();
    }
    template <class T> T* Show(T* panel)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 1 with wxEXPAND makes the panel fill the frame, so its fields have real sizes
        // and screen positions by the time Show returns.
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        uitest::Pump();
        return panel;
    }
    wxFrame* frame;
};

// Rows count from 0 within the box. The std::wstring result lets the test compare with plain wide
// literals.
std::wstring Cell(const VRtParamInfoPanel& panel, int box, size_t row)
{
    return panel.GetBox(box)->GetText(row).ToStdWstring();
}
} // namespace

TEST(RtParamInfoPanel, ValuesWithTheirDecimalsAndRules)
{
    VPanelFrame f;
    auto* panel = f.Show(new VRtParamInfoPanel(f.frame));
    using P = VRtParamInfoPanel;

    VRtCurrentValues v;
    // Each field has its own number of decimals: four for the latitude, so 55.123456 reads
    // 55.1235, and one for the altitude, so 140.26 reads 140.3.
    v.gpsLat = 55.123456;
    v.gpsAlt = 140.26;
    v.kren = 0.0004f;
    v.tangage = -1.2346f;
    v.railLenLeft = 25.04f;
    // A zero length counts as not measured, and with no earlier length to keep the cell stays
    // blank.
    v.railLenRight = 0;
    v.zazorLeft = 12;
    // Shown as 32 bits without a sign, -1 becomes 2^32 - 1 = 4294967295, the widest count the cell
    // has to hold.
    v.dpp = -1; // the counter is unsigned
    v.wayPassed = 1234.6;
    v.uskBuksZRight = 1.234f;
    // 2.25 is exact in binary, so one decimal is a true tie; it goes to the even digit and reads
    // 2.2, not 2.3.
    v.shnRight15 = 2.25f;
    panel->Update(v);
    EXPECT_EQ(Cell(*panel, P::BOX_GPS, 0), L"55.1235");
    EXPECT_EQ(Cell(*panel, P::BOX_GPS, 2), L"140.3");
    EXPECT_EQ(Cell(*panel, P::BOX_KREN, 0), L"0.000");
    EXPECT_EQ(Cell(*panel, P::BOX_KREN, 1), L"-1.235");
    EXPECT_EQ(Cell(*panel, P::BOX_RAIL_LEN, 0), L"25.0");
    EXPECT_EQ(Cell(*panel, P::BOX_RAIL_LEN, 1), L"");
    EXPECT_EQ(Cell(*panel, P::BOX_ZAZOR, 0), L"12");
    EXPECT_EQ(Cell(*panel, P::BOX_DPP, 0), L"4294967295");
    EXPECT_EQ(Cell(*panel, P::BOX_DPP, 1), L"1235");
    EXPECT_EQ(Cell(*panel, P::BOX_BUKS, 5), L"1.23");
    EXPECT_EQ(Cell(*panel, P::BOX_SHORT, 5), L"2.2");
    // Not measured yet: a magnetic gap stays empty.
    EXPECT_EQ(Cell(*panel, P::BOX_MAG_ZAZOR, 0), L"");

    // An unmeasured gap keeps the last one; a measured 0 is shown.
    v.zazorLeft = -1;
    // For a rail length 0 means no measurement, while for a gap -1 does. Both cells therefore keep
    // their earlier text, 25.0 and 12.
    v.railLenLeft = 0;
    panel->Update(v);
    EXPECT_EQ(Cell(*panel, P::BOX_ZAZOR, 0), L"12");
    EXPECT_EQ(Cell(*panel, P::BOX_RAIL_LEN, 0), L"25.0");
    v.zazorLeft = 0.0f;
    panel->Update(v);
    EXPECT_EQ(Cell(*panel, P::BOX_ZAZOR, 0), L"0");

    // Values the stream cannot write as numbers show its own text.
    v.level = std::numeric_limits<float>::quiet_NaN();
    v.gradient = std::numeric_limits<float>::infinity();
    EXPECT_NO_THROW(panel->Update(v));
    // A NaN may be printed with a sign, as in "-nan", so only the letters are looked for.
    EXPECT_EQ(Cell(*panel, P::BOX_LEVEL, 0).find(L"nan") != std::wstring::npos, true);
    EXPECT_EQ(Cell(*panel, P::BOX_LEVEL, 1), L"inf");

    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(Cell(*panel, P::BOX_STEP, row), L"") << row;

    // Clear has to blank even the gap cell, which an update with an unmeasured value would have
    // left as it was.
    panel->Clear();
    for (int box : {P::BOX_KREN, P::BOX_GPS, P::BOX_ZAZOR})
        for (size_t row = 0; row < panel->GetBox(box)->GetCount(); ++row)
            EXPECT_EQ(Cell(*panel, box, row), L"") << box << " " << row;
}

TEST(RtParamInfoPanel, CellsAtTheirPlaces)
{
    VPanelFrame f;
    auto* panel = f.Show(new VRtParamInfoPanel(f.frame));
    using P = VRtParamInfoPanel;
    // One line per box: which grid holds it, its cell, its span, and its frame title. An empty
    // title means the box must have no frame at all.
    const struct
    {
        int box;
        bool inner;
        int row, column, rows, columns;
        const wchar_t* title;
    } cells[] = {
        {P::BOX_DPP, false, 0, 0, 1, 1, L"ДПП"},
        {P::BOX_MAG_ZAZOR, false, 0, 6, 1, 1, L"Зазор магн."},
        {P::BOX_SHORT, false, 0, 7, 2, 1, L"Короткие неровности"},
        {P::BOX_BUKS, false, 0, 8, 2, 1, L"Ускорения буксы"},
        {P::BOX_GPS, false, 1, 0, 1, 1, L"Коорд. СНС"},
        {P::BOX_WIDTH, false, 1, 2, 1, 1, L"ШК"},
        {P::BOX_KREN, false, 2, 2, 1, 1, L"Крен/Тангаж"},
        {P::BOX_PLAN, false, 2, 7, 1, 1, L"План"},
        {P::BOX_RAIL_LEN, false, 2, 8, 1, 1, L"Длина рельса"},
        {P::BOX_PPR, true, 0, 0, 1, 1, L""},
        {P::BOX_PPR_VERT, true, 0, 3, 1, 1, L"Износ верт."},
        {P::BOX_PPR_NAK, true, 1, 1, 1, 1, L"Наклон"},
        {P::BOX_STEP, true, 1, 2, 1, 2, L"Ступенька"},
    };
    for (const auto& c : cells)
    {
        SCOPED_TRACE(c.box);
        VScreenBox* box = panel->GetBox(c.box);
        // The profile boxes sit in a nested grid that counts its cells from 0 again, so BOX_DPP
        // and BOX_PPR can both be at (0, 0).
        wxGridBagSizer* grid = c.inner ? panel->GetProfileGrid() : panel->GetGrid();
        // The search covers this grid's own items and does not go into nested sizers, so a box
        // placed in the wrong grid gives null here.
        wxGBSizerItem* item = grid->FindItem(box);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetPos(), wxGBPosition(c.row, c.column));
        EXPECT_EQ(item->GetSpan(), wxGBSpan(c.rows, c.columns));
        auto* frame = dynamic_cast<wxStaticBoxSizer*>(box->GetSizer());
        if (*c.title)
        {
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->GetStaticBox()->GetLabel(), c.title);
        }
        else
            EXPECT_EQ(frame, nullptr);
        for (size_t row = 0; row < box->GetCount(); ++row)
            EXPECT_FALSE(box->GetRow(row).text->IsEditable());
    }
    // 80 points at least, and a path-sensor count's ten digits whole (80
    // points cut them).
    const wxTextCtrl* dpp = panel->GetBox(P::BOX_DPP)->GetRow(0).text;
    EXPECT_GE(dpp->GetSize().GetWidth(), 80);
    // (A fresh field: one already sized adds its own size to the answer.)
    auto* fresh = new wxTextCtrl(panel, wxID_ANY);
    // The expected width is the text's extent in the panel's font plus whatever borders the
    // control adds around it.
    EXPECT_GE(dpp->GetSize().GetWidth(),
              fresh->GetSizeFromTextSize(panel->GetTextExtent(L"4294967295").GetWidth()).GetWidth());
    fresh->Destroy();
    EXPECT_EQ(panel->GetBox(P::BOX_STEP)->GetGrid()->GetCols(), 2);
    // The profile frame starts at row 1, column 3 and spans 2 by 4, covering rows 1 to 2 and
    // columns 3 to 6. That fits between BOX_WIDTH in column 2 and BOX_PLAN in column 7.
    wxGBSizerItem* profile = panel->GetGrid()->FindItemAtPosition(wxGBPosition(1, 3));
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(profile->IsSizer());
    EXPECT_EQ(profile->GetSpan(), wxGBSpan(2, 4));
    auto* profileFrame = dynamic_cast<wxStaticBoxSizer*>(profile->GetSizer());
    ASSERT_NE(profileFrame, nullptr);
    EXPECT_EQ(profileFrame->GetStaticBox()->GetLabel(), L"Полный профиль рельса");
}

TEST(RtRideInfoPanel, CoordinateSpeedsNormsAndPosition)
{
    VPanelFrame f;
    auto* panel = f.Show(new VRtRideInfoPanel(f.frame, 1));
    VRtCurrentValues v;
    v.wayCoord = VWayCoord(123, 456.7f);
    v.speed = 61.25f;
    // An uncorrected coordinate carries a star on both its parts; the same numbers lose it once
    // corrected is true.
    v.corrected = false;
    v.speeds = VSpeeds(120, 80);
    // A speed at index 3 alone leaves the temporary line blank, and so does index 5 for the
    // test-run line. The lines appear below, once indexes 1 and 0 are set as well.
    v.tempSpeeds.SetSpeed(3, 40);
    v.testrunSpeeds.SetSpeed(5, 60);
    v.widthNorm = 1520.4f;
    // A zero norm is a real value and reads "0", unlike a zero rail length in the other panel.
    v.levelNorm = 0;
    v.sleeperType = 1;
    panel->Update(v);
    EXPECT_EQ(panel->coordBox->GetText(0), L"123*");
    EXPECT_EQ(panel->coordBox->GetText(1), L"457*");
    EXPECT_EQ(panel->coordBox->GetText(2), L"61.2");
    EXPECT_EQ(panel->speedsBox->GetText(0), v.speeds.ToString());
    EXPECT_EQ(panel->speedsBox->GetText(1), L"");
    EXPECT_EQ(panel->speedsBox->GetText(2), L"");
    EXPECT_EQ(panel->normsBox->GetText(0), L"1520");
    EXPECT_EQ(panel->normsBox->GetText(1), L"0");
    EXPECT_EQ(panel->normsBox->GetText(2), L"ж/б до 96 г.");

    v.corrected = true;
    v.tempSpeeds.SetSpeed(1, 50);
    v.testrunSpeeds.SetSpeed(0, 70);
    // 7 has no name of its own, so the cell falls back to the "not specified" text.
    v.sleeperType = 7;
    panel->Update(v);
    EXPECT_EQ(panel->coordBox->GetText(0), L"123");
    EXPECT_EQ(panel->coordBox->GetText(1), L"457");
    EXPECT_EQ(panel->speedsBox->GetText(1), v.tempSpeeds.ToString());
    EXPECT_FALSE(panel->speedsBox->GetText(1).empty());
    EXPECT_EQ(panel->speedsBox->GetText(2), v.testrunSpeeds.ToString());
    EXPECT_EQ(panel->normsBox->GetText(2), L"не указано");

    VRtSituationInfo position;
    position.dirCode = L"11001";
    position.wayName = L"1";
    position.dirName = L"Москва - Тверь";
    position.stationText = L"Химки - Сходня";
    position.pchNum = L"ПЧ-12";
    position.pchName = L"Химкинская";
    panel->UpdatePosition(position);
    EXPECT_EQ(panel->positionBox->GetText(0), L"11001-1 (Москва - Тверь)");
    EXPECT_EQ(panel->positionBox->GetText(1), L"Химки - Сходня");
    EXPECT_EQ(panel->positionBox->GetText(2), L"ПЧ-12 (Химкинская)");
    EXPECT_FALSE(panel->positionBox->GetRow(0).text->HasFlag(wxTE_RIGHT));

    panel->Clear();
    for (VScreenBox* box : {panel->positionBox, panel->coordBox, panel->normsBox, panel->speedsBox})
        for (size_t row = 0; row < box->GetCount(); ++row)
            EXPECT_EQ(box->GetText(row), L"");
}

TEST(RtRideInfoPanel, SwitchesChangeTheSettingsAndFollowThem)
{
    // The settings object is shared by the whole process, so every switch gets a known state
    // before the constructor reads it.
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    config.PrintingGeometry = true;
    config.PrintingExtra = false;
    config.PrintingExtra2330 = true;
    SideWayFlag() = false;
    VPanelFrame f;
    auto* panel = f.Show(new VRtRideInfoPanel(f.frame, 0));
    EXPECT_TRUE(panel->printingGeometry->GetValue());
    EXPECT_FALSE(panel->printingExtra->GetValue());
    EXPECT_TRUE(panel->printingExtra2330->GetValue());
    EXPECT_EQ(panel->printingGeometry->GetId(), 119);
    EXPECT_EQ(panel->sideWay->GetId(), 123);

    // A real click through the X server on "Диаграмма ГРК".
    wxUIActionSimulator sim;
    // The simulator moves the real pointer and needs screen coordinates; 8 pixels in from the
    // corner lands on the check box.
    sim.MouseMove(panel->printingGeometry->GetScreenRect().GetPosition() + wxPoint(8, 8));
    sim.MouseClick();
    // The click comes back through the event queue, so the setting changes only while events are
    // pumped.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !config.PrintingGeometry.Get(); }));
    // Update copies the settings into the check boxes, so it must not bring the old tick back.
    panel->Update(VRtCurrentValues());
    EXPECT_FALSE(panel->printingGeometry->GetValue());

    sim.MouseMove(panel->sideWay->GetScreenRect().GetPosition() + wxPoint(8, 8));
    sim.MouseClick();
    ASSERT_TRUE(uitest::PumpUntil([&] { return SideWayFlag().load(); }));

    // Set elsewhere: the next update shows it.
    config.PrintingExtra = true;
    panel->Update(VRtCurrentValues());
    EXPECT_TRUE(panel->printingExtra->GetValue());
    EXPECT_TRUE(panel->sideWay->GetValue());

    panel->EnableChecks(false);
    for (wxCheckBox* check : {panel->printingGeometry, panel->printingExtra,
                              panel->printingExtra2330, panel->sideWay})
        EXPECT_FALSE(check->IsEnabled());
    // The box was still ticked before the call, so it is EnableChecks(false) that removes the
    // tick.
    EXPECT_FALSE(panel->sideWay->GetValue());
    panel->EnableChecks(true);
    EXPECT_TRUE(panel->sideWay->IsEnabled());
    // Later tests in this process see the same flag and settings, so they are switched off again.
    SideWayFlag() = false;
    config.PrintingGeometry = false;
    config.PrintingExtra = false;
    config.PrintingExtra2330 = false;
}

TEST(RtRideInfoPanel, OneRowInTheExpandedLayout)
{
    VPanelFrame f;
    const struct
    {
        int layout;
        wxGBPosition coord, norms, speeds, printing, decoding;
    } cases[] = {
        {2, {0, 3}, {0, 4}, {0, 5}, {0, 7}, {0, 9}},
        {1, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}},
        {0, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.layout);
        // Cell positions are fixed by the constructor, so the panel needs neither a layout pass
        // nor a shown frame.
        auto* panel = new VRtRideInfoPanel(f.frame, c.layout);
        auto* grid = dynamic_cast<wxGridBagSizer*>(panel->GetSizer());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetItemPosition(panel->positionBox), wxGBPosition(0, 0));
        // The position box takes columns 0 to 2 in every layout, which is why the coordinates
        // start at column 3 in layout 2.
        EXPECT_EQ(grid->FindItem(panel->positionBox)->GetSpan(), wxGBSpan(1, 3));
        EXPECT_EQ(grid->GetItemPosition(panel->coordBox), c.coord);
        EXPECT_EQ(grid->GetItemPosition(panel->normsBox), c.norms);
        EXPECT_EQ(grid->GetItemPosition(panel->speedsBox), c.speeds);
        wxGBSizerItem* printing = grid->FindItemAtPosition(c.printing);
        ASSERT_NE(printing, nullptr);
        ASSERT_TRUE(printing->IsSizer());
        // Two columns wide, the printing group fills columns 7 and 8 in layout 2, and decoding
        // follows at 9; in the others it fills 0 and 1, with decoding at 2.
        EXPECT_EQ(printing->GetSpan(), wxGBSpan(1, 2));
        EXPECT_EQ(static_cast<wxStaticBoxSizer*>(printing->GetSizer())->GetStaticBox()->GetLabel(),
                  L"Печать ленты");
        wxGBSizerItem* decoding = grid->FindItemAtPosition(c.decoding);
        ASSERT_NE(decoding, nullptr);
        EXPECT_EQ(static_cast<wxStaticBoxSizer*>(decoding->GetSizer())->GetStaticBox()->GetLabel(),
                  L"Расшифровка");
        panel->Destroy();
    }
}
