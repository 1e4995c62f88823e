#include "rt/shell/start_point_dialog.h"

#include "rt/shell/screen_box.h"
#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"

#include "baselib/tests/temp_folder.h"
#include "calclib/tests/live/test_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace
{
// A replayed ride whose start-point binder asks the operator once, at the
// button of frame 400; the user-interface side answers through the dialog.
class StartPointRide
{
public:
    StartPointRide()
    {
        ridetest::ClearTempRoot();
        rtkit::Calc();
        rtkit::Detect();
        ridectl::InmSpec spec;
        spec.frames = 2000;
        spec.kmPosts = {400};
        ridectl::WriteRideInm(inm, spec);
    }

    // Runs the ride to its end, answering every question on this thread.
    void Run(VRtRideControl& control)
    {
        auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
        data->settings.SensorCoord = false;
        data->kmDirection = 1;
        data->route[0].start->coord = VWayCoord(4, 100);
        data->route[0].end->coord = VWayCoord(7, 900);
        ASSERT_TRUE(control.Start(data));
        const VRtRideControl::StartPointDialog ask = MakeStartPointDialog(nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!control.DecodingFinished.is_set() && std::chrono::steady_clock::now() < until)
        {
            if (control.StartPointQuery.is_set())
            {
                control.ConfirmStartPoint(ask);
                ++asked;
            }
            uitest::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(control.DecodingFinished.is_set());
        control.Stop();
    }

    TempFolder spool;
    std::string inm = spool.File("ride.inm");
    int asked = 0;
};

// The absolute coordinate the dialog shows (whole metres).
double ShownAbs(wxDialog* d)
{
    double abs = -1;
    static_cast<VRtStartPointConfirmDialog*>(d)->infoBox->GetText(1).ToDouble(&abs);
    return abs;
}
} // namespace

TEST(RtStartPointRide, ConfirmedPointMovesTheRideRefusalLeavesIt)
{
    {
        // "OK" with the km raised by one: the binding moves 1000 m on.
        StartPointRide ride;
        uitest::VDialogScript script;
        double shown = -1;
        script.Act(
            [&shown](wxDialog* d)
            {
                shown = ShownAbs(d);
                auto* dialog = static_cast<VRtStartPointConfirmDialog*>(d);
                long km = 0;
                dialog->startBox->GetText(0).ToLong(&km);
                dialog->startBox->GetRow(0).text->SetValue(wxString::Format("%ld", km + 1));
                dialog->CallAfter([dialog] { uitest::Click(dialog, wxID_OK); });
                return wxID_NONE;
            });
        VRtRideControl control(ride.spool.Wide());
        ride.Run(control);
        ASSERT_EQ(ride.asked, 1);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Подтверждение точки старта");
        // The km post binds to the start of km 4 (absolute 0).
        ASSERT_NEAR(shown, 0, 0.5);
        EXPECT_NEAR(control.StartPointAbs, shown + 1000, 0.5);
    }
    // "Отмена", Escape or the close box: the rejection, nothing moved.
    const std::function<void(wxDialog*)> refusals[] = {
        [](wxDialog* d) { uitest::Click(d, wxID_CANCEL); },
        [](wxDialog* d)
        {
            wxUIActionSimulator sim;
            sim.MouseMove(d->GetScreenRect().GetPosition() + wxPoint(20, 20));
            uitest::PumpUntil([d] { return d->IsShownOnScreen(); });
            sim.Char(WXK_ESCAPE);
        },
        [](wxDialog* d) { d->Close(); },
    };
    for (size_t i = 0; i < std::size(refusals); ++i)
    {
        SCOPED_TRACE(i);
        StartPointRide ride;
        uitest::VDialogScript script;
        double shown = -1;
        script.Act(
            [&, i](wxDialog* d)
            {
                shown = ShownAbs(d);
                d->CallAfter([d, &refusals, i] { refusals[i](d); });
                return wxID_NONE;
            });
        VRtRideControl control(ride.spool.Wide());
        ride.Run(control);
        ASSERT_EQ(ride.asked, 1);
        // Not bound: the ride keeps its section's start (km 4 100 m).
        ASSERT_NEAR(shown, 0, 0.5);
        EXPECT_NEAR(control.StartPointAbs, 100, 0.5);
    }
}
