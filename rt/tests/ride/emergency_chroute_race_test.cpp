// Extraordinary switch-overs handed in by the user interface while the ride
// thread walks its route, with the interface reading the route, the date and
// the save request as the main frame does (run under ThreadSanitizer).
#include "rt/ride/ride_control.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"

#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
const std::filesystem::path& emergencyRaceProfile = testprofile::Profile();
} // namespace

TEST(RideControlConcurrency, EmergencySwitchOversWhileTheRideWalksItsRoute)
{
    TempFolder spool;
    const std::string inm = ridectl::PrepareReplayedRide(spool, "emergency.inm", 3000, 1500);

    VRtRideControl control(spool.Wide());
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
    // Each request switches at once and carries the coordinate on.
    data->settings.ImmediateChroute = true;
    data->settings.ExtraChrouteKeepGoing = true;
    VRtRouteSection pending;
    pending.aprinfo = data->route[0].aprinfo;
    pending.rideId = VRtRideId(L"m1", L"", L"");

    ASSERT_TRUE(control.Start(data));
    size_t handed = 0;
    size_t saves = 0;
    size_t longestRoute = 0;
    VRtRideId id;
    uint32_t frameTime = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!control.DecodingFinished.is_set() && !control.failed.is_set() &&
           std::chrono::steady_clock::now() < until)
    {
        // The interface's side: each request once the ride has taken the
        // last one in.
        if (handed < 4 && !control.ExtraChrouteRequest.is_set())
        {
            control.EmergencyChroute(pending);
            ++handed;
        }
        {
            std::lock_guard<std::mutex> guard(control.RouteMutex);
            longestRoute = std::max(longestRoute, data->route.size());
            (void)data->rideDate;
            for (const VRtRouteSection& s : data->route)
                (void)s.rideId.fragmentId.size();
        }
        saves += control.SaveRequest.Exchange(false);
        control.RideIdentity.ReadIfChanged(id);
        control.FrameTime.ReadIfChanged(frameTime);
        (void)control.TakeMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool finished = control.DecodingFinished.is_set();
    control.Stop();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(control.failed.is_set());
    EXPECT_GE(handed, 2u);
    // The sections handed in reached the route, and a finished section asked
    // to be saved.
    EXPECT_GE(longestRoute, 2u);
    EXPECT_GE(saves, 1u);
    EXPECT_NE(frameTime, 0u);
}
