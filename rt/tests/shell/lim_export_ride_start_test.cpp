// A ride started from the main frame begins with an empty speed-restriction
// export dialog whose start time is the start of that ride.
#include "rt/shell/lim_export_dialog.h"
#include "rt/shell/main_frame.h"
#include "overstep_kit.h"
#include "shell_test_kit.h"
#include "start_ride_kit.h"

#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "dblib/ib_settings.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/start_ride_data.h"
#include "rt/ride/status.h"
#include "rt/tests/ride/ride_control_kit.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <cstdint>

namespace
{
TEST(LimExportRideStart, StartEmptiesTheDialogAndStampsItsStartTime)
{
    shelltest::ClearConfigFolder();
    startride::TrackDb track;
    // The fixture's station code "B7" would make the load raise.
    track.Execute({L"update adm_station set code = '7' where id = 100"});
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_TRUE(frame->GetDatabase());
    const VIBSettings& login = GetIBSettings();
    frame->GetDatabase()->Attach("", track.path.c_str(), login.stationLogin.c_str(),
                                 login.stationPassword.c_str(), VIBDatabase::SV_3, true);
    ASSERT_TRUE(frame->GetDatabase()->IsConnected());

    // What the previous ride left in the dialog.
    VRtLimExportDialog* dialog = frame->GetLimExportDialog();
    ASSERT_NE(dialog, nullptr);
    VRtSituationInfo position;
    position.dirCode = L"11000";
    position.wayName = L"1";
    const VDateTime earlier(int64_t{1577865600}); // 1 January 2020
    for (int km = 6; km < 8; ++km)
        dialog->Add(VRtOverstepExport(position, shelltest::MakeOverstep(1, 3, false, true, km),
                                      earlier, VRtGpsPoint(), static_cast<uint64_t>(km), 0, 0));
    dialog->SetStartTime(earlier);
    ASSERT_EQ(dialog->GetList()->GetItemCount(), 2);

    TempFolder spool;
    const std::string inm = spool.File("ride.inm");
    ridectl::InmSpec spec;
    spec.frames = 4000; // outlasts the test
    ridectl::WriteRideInm(inm, spec);
    auto data = ridectl::MakeRideData(SOURCE_INM_SIMULATE, inm);
    auto way = std::make_shared<VRtWayRecord>();
    way->directionCode = L"11000";
    way->wayCode = L"1";
    way->range = VWaySection(VWayCoord(5, 0), VWayCoord(15, 250));
    data->route[0].way = way;
    for (auto [point, km] : {std::pair{&data->route[0].start, 6}, std::pair{&data->route[0].end, 12}})
    {
        *point = std::make_shared<VWayPoint>();
        (*point)->coord = VWayCoord(km, 0);
    }
    data->route[0].database.database = Utf8ToWide(track.path);
    const auto now = []
    {
        VDateTime t;
        t.SetCurrentTime();
        return t;
    };
    data->rideDate = now();

    const VDateTime before = now();
    bool started = false;
    {
        // A failed start would show its box: the script answers it.
        uitest::VDialogScript none;
        trackdb::LogLines log;
        started = frame->StartRide(data);
        // The fixture's passport warnings are no failure; they tell why a
        // start failed.
        if (!started)
            for (const std::wstring& line : log.Level(1))
                ADD_FAILURE() << ToUtf8(line);
    }
    ASSERT_TRUE(started);
    const VDateTime after = now();
    EXPECT_TRUE(dialog->GetRecords().empty());
    EXPECT_EQ(dialog->GetList()->GetItemCount(), 0);
    EXPECT_GE(dialog->GetStartTime().GetSeconds(), before.GetSeconds());
    EXPECT_LE(dialog->GetStartTime().GetSeconds(), after.GetSeconds());

    frame->GetRideControl().Stop();
    shelltest::CloseFrame(frame);
}
} // namespace
