/*
 * Runs a writer thread against a polling reader to check that published values and satellite
 * positions are seen whole. For each point the writer sets one number in several fields, publishes
 * the record, then merges ten positions derived from the same number. The reader recognises a torn
 * record by fields that disagree, and checks at the end that the last point and all positions
 * arrived.
 */
#include "rt/guarded_value.h"
#include "rt/ride/status.h"

#include "calclib/live/parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A ride thread publishes a point record and its satellite batch per point;
// the user-interface side polls every millisecond and must never see a
// record half written.
TEST(PublishedStatus, ReaderSeesOnlyCompleteRecords)
{
    VRtGuardedValue<VRtCurrentValues> current;
    VRtGpsTrack track;
    constexpr int POINTS = 400;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        VRtParameter p;
        for (int i = 1; i <= POINTS; ++i)
        {
            p.dpp = i;
            p.wayPassed = i;
            p.speed = static_cast<float>(i);
            p.zvSysCoord = static_cast<uint32_t>(i);
            p.wayCoord = VWayCoord(i, static_cast<float>(i));
            VRtCurrentValues v;
            v.CopyFrom(p);
            current.Set(v);
            VRtGpsTrack::Batch batch;
            for (int k = 0; k < 10; ++k)
            {
                VRtGpsPoint g;
                g.latitude = i;
                g.longitude = i;
                g.hasLatitude = g.hasLongitude = true;
                // Point i owns metres 10i to 10i + 9, so batches do not overlap and the final size
                // is 400 * 10 = 4000.
                batch[i * 10 + k] = g;
            }
            track.Merge(batch);
            // A short pause now and then lets the reader get in before the writer is through.
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });

    int reads = 0;
    int lastSeen = 0;
    VRtCurrentValues seen;
    for (;;)
    {
        // Read before the value, not after: once the flag is seen set, the last record is already
        // published, so this round still picks it up before the loop ends.
        const bool finished = done.load();
        if (current.ReadIfChanged(seen))
        {
            ++reads;
            EXPECT_EQ(seen.wayPassed, seen.dpp);
            EXPECT_EQ(seen.speed, static_cast<float>(seen.dpp));
            EXPECT_EQ(seen.zvSysCoord, seen.dpp);
            EXPECT_EQ(seen.wayCoord, VWayCoord(seen.dpp, static_cast<float>(seen.dpp)));
            // Polling may skip points but must not go back to an older one.
            EXPECT_GE(seen.dpp, lastSeen);
            lastSeen = seen.dpp;
            // A batch is merged whole: its last metre is there when its
            // first is.
            const int metre = seen.dpp * 10;
            const VRtGpsPoint first = track.GetGpsPoint(metre);
            // The record is published before its batch is merged, so the first metre may still be
            // missing here; that is no error.
            if (first.hasLatitude)
            {
                // The lookup cuts 9.5 to 9, the last metre of the batch.
                EXPECT_TRUE(track.GetGpsPoint(metre + 9.5).hasLatitude);
            }
        }
        if (finished)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(lastSeen, POINTS);
    EXPECT_EQ(track.Size(), static_cast<size_t>(POINTS * 10));
}
