/*
 * Checks which kilometres and metres the way coordinate dialog lets the operator enter, and when
 * it stores them. A ride file is written, opened as a data set and handed to the dialog, whose two
 * spin controls are then read back as one set of numbers. Kilometre records can be added to the
 * data set by hand, and this has to happen before the dialog is built, because the tests read the
 * ranges straight after construction. Program options are put to their defaults at the start of
 * each test.
 */
#include "uilib/dialogs/way_coordinate_dialog.h"

#include "uilib/tests/dialogs/ride_file.h"
#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/spinctrl.h>

#include <memory>

namespace
{
// One reading of both spin controls: lowest, highest and current value, first for the kilometre,
// then for the metre.
struct WayDialogRanges
{
    int kmMin, kmMax, km, mMin, mMax, m;
};

WayDialogRanges ReadWayDialog(const VWayCoordinateDialog& dialog)
{
    wxSpinCtrl* k = dialog.GetKmControl();
    wxSpinCtrl* m = dialog.GetMetreControl();
    // The values are assigned by position, so their order must match the order of the fields in
    // WayDialogRanges.
    return {k->GetMin(), k->GetMax(), k->GetValue(), m->GetMin(), m->GetMax(), m->GetValue()};
}

// Writes the coordinates as a ride file in the folder and opens it with mode 1. The file name is
// the same at each call, so a test that needs two rides lets go of the first data set before it
// asks for the second.
std::shared_ptr<VDataSet> OpenWayRide(const TempFolder& dir, const std::vector<double>& coords)
{
    dlgtest::WriteRideFile(dir.WFile("ride.o5f"), coords);
    auto ds = std::make_shared<VDataSet>();
    // Opening reports the missing a-priori block; the file is open all the same.
    ds->OpenFile(VFileName(dir.WFile("ride.o5f")), 1);
    EXPECT_EQ(ds->GetOpenMode(), 1);
    return ds;
}

// Builds one kilometre record: base and end are absolute coordinates, len is its length and startM
// the metre at which its count begins. The pickets are filled last, once the other fields are set.
VAprinfoKmRecord WayTestKm(int32_t number, double base, double end, float len, float startM)
{
    VAprinfoKmRecord r;
    r.km = number;
    r.base = base;
    r.end = end;
    r.len = len;
    r.start_m = startM;
    r.FillPickets();
    return r;
}

// SetValue does not report a change to the dialog, so the spin event is sent by hand. It carries
// the kilometre control's id and the new value, as after a click on the arrows.
void ChangeWayKm(VWayCoordinateDialog& dialog, int km)
{
    dialog.GetKmControl()->SetValue(km);
    wxSpinEvent event(wxEVT_SPINCTRL, VWayCoordinateDialog::ID_KM);
    event.SetEventObject(dialog.GetKmControl());
    event.SetPosition(km);
    dialog.GetKmControl()->GetEventHandler()->ProcessEvent(event);
}
} // namespace

TEST(WayCoordinateDialog, RangesFollowTheRide)
{
    dlgtest::DefaultProgramOptions();
    TempFolder dir;
    {
        // Without a-priori information the way coordinate is the absolute one
        // split at every 1000 m; every km is a made-up 1000 m km.
        auto ds = OpenWayRide(dir, dlgtest::AbsCoords(250100, 253400, 100));
        // The ride runs from 250100 to 253400 m. Split at every 1000 m, that is km 250 metre 100
        // up to km 253 metre 400, hence the kilometre range 250 to 253.
        VWayCoordinateDialog dialog(nullptr, VWayCoord(250, 300.f), ds);
        const WayDialogRanges r = ReadWayDialog(dialog);
        EXPECT_EQ(r.kmMin, 250);
        EXPECT_EQ(r.kmMax, 253);
        EXPECT_EQ(r.km, 250);  // not clamped to an initial 0-100
        EXPECT_EQ(r.mMin, 0);
        EXPECT_EQ(r.mMax, 1000);
        EXPECT_EQ(r.m, 300);
    }
    {
        // Against the km direction: the range still runs from smaller to larger.
        auto ds = OpenWayRide(dir, dlgtest::AbsCoords(253400, 250100, 100));
        VWayCoordinateDialog dialog(nullptr, VWayCoord(252, 10.f), ds);
        const WayDialogRanges r = ReadWayDialog(dialog);
        EXPECT_EQ(r.kmMin, 250);
        EXPECT_EQ(r.kmMax, 253);
        EXPECT_EQ(r.km, 252);
    }
}

TEST(WayCoordinateDialog, MetreRangeOfTheChosenKm)
{
    dlgtest::DefaultProgramOptions();
    TempFolder dir;
    auto ds = OpenWayRide(dir, dlgtest::AbsCoords(0, 2700, 100));
    // km 1 of 1000 m, km 2 of 800 m starting at its metre 100, km 3 of 1000 m.
    ds->aprinfo.kmList.Add(WayTestKm(1, 0, 1000, 1000, 0));
    ds->aprinfo.kmList.Add(WayTestKm(2, 1000, 1800, 800, 100));
    ds->aprinfo.kmList.Add(WayTestKm(3, 1800, 2800, 1000, 0));
    ds->aprinfo.absCoordBase = 0;
    ds->aprinfo.absCoordEnd = 2800;
    // The records were added in memory and not read from the file, so the flag that marks the
    // information as loaded is set by hand too.
    ds->aprinfo.isLoaded = true;

    VWayCoordinateDialog dialog(nullptr, VWayCoord(2, 500.f), ds);
    WayDialogRanges r = ReadWayDialog(dialog);
    EXPECT_EQ(r.kmMin, 1);
    EXPECT_EQ(r.kmMax, 3);
    EXPECT_EQ(r.mMin, 100);
    // Km 2 begins at its metre 100 and is 800 m long, so its last metre is 100 + 800 = 900.
    EXPECT_EQ(r.mMax, 900);
    EXPECT_EQ(r.m, 500);

    ChangeWayKm(dialog, 3);
    r = ReadWayDialog(dialog);
    EXPECT_EQ(r.mMin, 0);
    EXPECT_EQ(r.mMax, 1000);

    // A km the list lacks is a made-up 1000 m km.
    EXPECT_EQ(WayMetreRange(ds.get(), 40).min, 0);
    EXPECT_EQ(WayMetreRange(ds.get(), 40).max, 1000);
}

TEST(WayCoordinateDialog, WithoutDataSetOrCoordinates)
{
    dlgtest::DefaultProgramOptions();
    {
        // Without a data set both ranges are 0 to 10000, so the large starting values 9000 and
        // 9500 must come through unchanged.
        VWayCoordinateDialog dialog(nullptr, VWayCoord(9000, 9500.f), nullptr);
        const WayDialogRanges r = ReadWayDialog(dialog);
        EXPECT_EQ(r.kmMin, 0);
        EXPECT_EQ(r.kmMax, 10000);
        EXPECT_EQ(r.km, 9000);
        EXPECT_EQ(r.mMin, 0);
        EXPECT_EQ(r.mMax, 10000);
        EXPECT_EQ(r.m, 9500);
        ChangeWayKm(dialog, 12);  // nothing to look up: range stays
        EXPECT_EQ(dialog.GetMetreControl()->GetMax(), 10000);
    }
    {
        // A file whose absolute coordinates are unset (all 0): the km range
        // collapses to 0-0.
        TempFolder dir;
        auto ds = OpenWayRide(dir, std::vector<double>(5, 0.0));
        VWayCoordinateDialog dialog(nullptr, VWayCoord(250, 0.f), ds);
        const WayDialogRanges r = ReadWayDialog(dialog);
        EXPECT_EQ(r.kmMin, 0);
        EXPECT_EQ(r.kmMax, 0);
        // The dialog was asked for km 250, but a range of 0 to 0 leaves no other value than 0.
        EXPECT_EQ(r.km, 0);
    }
}

TEST(WayCoordinateDialog, OkStoresTheCoordinateCancelDoesNot)
{
    dlgtest::DefaultProgramOptions();
    for (const int button : {wxID_OK, wxID_CANCEL})
    {
        // No data set is given, so the wide default ranges accept 250 and 731 as they are. The
        // starting pair 5 and 20 differs from them, which shows whether the button stored
        // anything.
        VWayCoordinateDialog dialog(nullptr, VWayCoord(5, 20.f), nullptr);
        dialog.Show();
        dialog.GetKmControl()->SetValue(250);
        dialog.GetMetreControl()->SetValue(731);
        ASSERT_TRUE(uitest::Click(&dialog, button));
        EXPECT_EQ(dialog.GetReturnCode(), button);
        EXPECT_FALSE(dialog.IsShown());
        const auto coord = dialog.GetWayCoord();
        if (button == wxID_OK)
        {
            EXPECT_EQ(coord.first, 250);
            EXPECT_FLOAT_EQ(coord.second, 731.f);
        }
        else
        {
            EXPECT_EQ(coord.first, 5);
            EXPECT_FLOAT_EQ(coord.second, 20.f);
        }
    }
}
