#include "calclib/live/frame_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
// Takes every block the store keeps, so that the next frames come from what
// the test drops; given back at the end of the test.
std::vector<VRtParameterPtr> EmptyFrameStore()
{
    std::vector<VRtParameterPtr> taken;
    while (framepool::Kept() > 0)
        taken.push_back(MakeFrame());
    return taken;
}
} // namespace

TEST(RtFramePool, ADroppedFrameLendsItsStorageToAFrameMadeAfresh)
{
    const std::vector<VRtParameterPtr> taken = EmptyFrameStore();
    VRtParameterPtr first = MakeFrame();
    first->frameNumber = 77;
    first->marks.emplace(3, 4);
    first->tempSpeeds.SetSpeed(120, 60);
    first->gpsLat.Set(1.5, false);
    first->levelWeight.type = 9;
    const VRtParameter* const storage = first.get();
    first.reset();
    EXPECT_EQ(framepool::Kept(), 1u);

    const VRtParameterPtr next = MakeFrame();
    EXPECT_EQ(next.get(), storage);
    const VRtParameter fresh;
    EXPECT_EQ(next->frameNumber, 0u);
    EXPECT_TRUE(next->marks.empty());
    EXPECT_EQ(next->tempSpeeds, fresh.tempSpeeds);
    EXPECT_EQ(next->gpsLat.value, fresh.gpsLat.value);
    EXPECT_EQ(next->gpsLat.corrupt, fresh.gpsLat.corrupt);
    EXPECT_EQ(next->levelWeight.type, fresh.levelWeight.type);

    const VRtParameterPtr copy = MakeFrame(*next);
    EXPECT_NE(copy.get(), next.get());
}

// Storage comes back only when the last holder drops its frame, on whichever
// thread: a frame still held is never made again.
TEST(RtFramePool, AFrameStillHeldIsNeverLent)
{
    const std::vector<VRtParameterPtr> taken = EmptyFrameStore();
    std::vector<VRtParameterPtr> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back(MakeFrame());
    // Every other frame has a second holder, which another thread drops
    // after the first holder.
    std::vector<VRtParameterPtr> elsewhere;
    std::set<const VRtParameter*> dropped;
    for (size_t i = 0; i < frames.size(); i += 2)
    {
        elsewhere.push_back(frames[i]);
        dropped.insert(frames[i].get());
        frames[i].reset();
    }
    EXPECT_EQ(framepool::Kept(), 0u);
    std::thread([&elsewhere] { elsewhere.clear(); }).join();
    EXPECT_EQ(framepool::Kept(), 50u);

    std::set<const VRtParameter*> live;
    for (VRtParameterPtr& frame : frames)
    {
        if (!frame)
        {
            frame = MakeFrame();
            EXPECT_EQ(dropped.count(frame.get()), 1u);
        }
        live.insert(frame.get());
    }
    EXPECT_EQ(live.size(), frames.size());
    EXPECT_EQ(framepool::Kept(), 0u);
}
