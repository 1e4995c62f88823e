// The user interface's reading of a running ride: a poller copies every
// published member and looks at every event each millisecond while a
// replayed ride runs (run under ThreadSanitizer).
#include "rt/ride/ride_control.h"

#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"

#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A namespace-scope initialiser, so Profile() has already run when the test body starts.
const std::filesystem::path& rideControlPollerProfile = testprofile::Profile();
} // namespace

TEST(RideControlConcurrency, PollerReadsEveryPublishedMemberDuringARide)
{
    TempFolder spool;
    // Has to come before MakeRideData, which takes the last frame index from the file's size: at
    // 512 bytes a frame, 1600 frames give 819200 bytes and lastIndex 1599.
    const std::string inm = ridectl::PrepareReplayedRide(spool, "poll.inm", 1600, 800);

    VRtRideControl control(spool.Wide());
    std::atomic<bool> done{false};
    std::atomic<size_t> messages{0};
    std::atomic<int> polls{0};
    // The lambda captures by reference, so control and the atomics are declared before the thread
    // and must outlive it.
    std::thread poller(
        [&]
        {
            VRtCurrentValues values;
            VRtSituationInfo situation;
            while (!done.load())
            {
                control.CurrentValues.ReadIfChanged(values);
                control.Situation.ReadIfChanged(situation);
                (void)control.State.Get();
                (void)control.Progress.Get();
                (void)control.Distance.Get();
                (void)control.MovementDirection.Get();
                (void)control.KmDirection.Get();
                (void)control.ReceiverOrigin.Get();
                (void)control.QueueSize.Get();
                (void)control.StartData.Get();
                (void)control.PendingChroute.Get();
                (void)control.TakeRideChanged();
                (void)control.RideTime.GetSeconds();
                (void)control.GetGpsPoint(values.wayPassed);
                messages += control.TakeMessages().size();
                for (const threads::event* e :
                     {&control.DecodingFinished, &control.ChroutePending, &control.ExtraChroute,
                      &control.StartPointQuery, &control.failed, &control.started})
                    (void)e->is_set();
                ++polls;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    const bool started = control.Start(ridectl::MakeRideData(SOURCE_INM_FAST, inm));
    // A failed start short-circuits the wait, which could otherwise last the full 60 s.
    const bool finished =
        started && ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); });
    // The poller is still running here, so its reads also overlap the shutdown.
    control.Stop();
    done = true;
    // Joined ahead of the checks, because destroying a joinable std::thread calls std::terminate.
    poller.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(finished);
    // Adds whatever was queued after the poller's last pass.
    messages += control.TakeMessages().size();
    // The folder and two dates at least.
    EXPECT_GE(messages.load(), 3u);
    // Guards against an empty run: had done been set before the first loop check, polls would stay
    // 0.
    EXPECT_GT(polls.load(), 0);
}
