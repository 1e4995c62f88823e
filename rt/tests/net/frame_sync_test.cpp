/*
 * Feeds byte streams straight into the frame synchronizer, without a socket, and checks which
 * frames come out and how many bytes are counted as skipped. FeedSync cuts a stream into pieces,
 * passes them to Put and ends with Finish, while a callback collects the distance of each frame
 * handed out. SyncPaths gives the distances that RideBytes wrote, so the two lists can be compared
 * directly. The last test calls Put itself to watch the state between pieces and after Restart.
 */
#include "rt/net/frame_sync.h"

#include "rt/tests/net/frame_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace rttest;

namespace
{
struct SyncTaken
{
    std::vector<double> paths;
    // What Finish returned: the bytes of an incomplete frame at the end of the stream, such as 100
    // when only 100 bytes of the last frame came.
    size_t cut = 0;
};

// Feeds the stream in pieces of the given size and takes every frame.
SyncTaken FeedSync(VRtFrameSync& sync, const std::string& stream, size_t piece)
{
    SyncTaken taken;
    const auto out = [&](const VRtRawFrame& f)
    { taken.paths.push_back(f.Get<double, rtframe::WAY_PASSED>()); };
    for (size_t at = 0; at < stream.size(); at += piece)
    {
        const size_t n = std::min(piece, stream.size() - at);
        sync.Put(reinterpret_cast<const uint8_t*>(stream.data() + at), n, out);
    }
    // Finish gets the same callback, so frames it hands out at the end of the stream join the
    // others in order. It has to come after the last Put.
    taken.cut = sync.Finish(out);
    return taken;
}

// Must keep the same formula as RideBytes: 3 frames from 1000 give 1000, 1000.25 and 1000.5.
// Quarters are exact in a double, so the lists can be compared for equality.
std::vector<double> SyncPaths(size_t count, double from = 1000)
{
    std::vector<double> paths;
    for (size_t i = 0; i < count; ++i)
        paths.push_back(from + 0.25 * static_cast<double>(i));
    return paths;
}
} // namespace

// Garbage of any length between good frames: the frames after it were lost
// (a reconnect was the only way back) and garbage was taken as frames.
TEST(FrameSync, TakesEveryGoodFrameAfterBytesOfAnyKind)
{
    VRtRawFrame otherVersion = LoadFrame(9);
    // A whole frame, intact except for its version, which lies outside 3 to 9; its 512 bytes must
    // count as skipped.
    Put<uint16_t>(otherVersion, rtframe::VERSION, 12);
    struct Case
    {
        std::string what;
        std::string bad;
    };
    std::vector<Case> cases = {
        {"1 byte", NoiseBytes(1, 1)},
        {"300 bytes", NoiseBytes(300, 2)},
        {"one random frame", NoiseBytes(512, 3)},
        {"513 bytes", NoiseBytes(513, 4)},
        {"a cut frame", RideBytes(1, 5000).substr(0, 200)},
        {"a frame of another version", Bytes(otherVersion)},
        {"zeros", std::string(3000, '\0')},
        {"64 KB and 3 bytes", NoiseBytes(65539, 5)},
        {"1 MB", NoiseBytes(1 << 20, 6)},
    };
    const std::string before = RideBytes(20);
    // The first 20 frames end at 1004.75, so 1005 continues the ride at the same step after the
    // bad bytes.
    const std::string after = RideBytes(30, 1005);
    std::vector<double> expected = SyncPaths(20);
    for (double p : SyncPaths(30, 1005))
        expected.push_back(p);
    // Each stream is fed in large pieces, in pieces of exactly one frame, in pieces that drift
    // against the frame boundaries, and in pieces far smaller than a frame. The result must not
    // depend on the cutting.
    for (const Case& c : cases)
        for (size_t piece : {size_t(1) << 20, size_t(512), size_t(1000), size_t(7)})
        {
            if (piece == 7 && c.bad.size() > 70000)
                continue; // byte-sized pieces of a megabyte add nothing but time
            SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
            VRtFrameSync sync;
            const SyncTaken taken = FeedSync(sync, before + c.bad + after, piece);
            EXPECT_EQ(taken.paths, expected);
            EXPECT_EQ(sync.GetSkippedBytes(), c.bad.size());
            EXPECT_EQ(taken.cut, 0u);
            EXPECT_TRUE(sync.IsAligned());
        }
}

TEST(FrameSync, DamagedStreamsKeepTheirGoodFrames)
{
    const std::string ride = RideBytes(1000);
    struct Case
    {
        const char* what;
        std::string stream;
        std::vector<double> paths;
        uint64_t skipped;
        size_t cut;
    };
    // Slipped-in bytes replace nothing, so all 1000 frames are still expected.
    std::vector<double> slipped = SyncPaths(1000);
    std::vector<double> random200 = SyncPaths(400);
    // Frames 400 to 599 are gone; frame 600 stands at 1000 + 0.25 * 600 = 1150.
    for (double p : SyncPaths(400, 1000 + 0.25 * 600))
        random200.push_back(p);
    // Frame 998 gives way to 700 random bytes, and frame 999 at 1249.75 is still taken because it
    // continues the ride. The lone frame of the last case has nothing before it to continue, so
    // its 512 bytes are skipped too.
    std::vector<double> lastAfterGarbage = SyncPaths(998);
    lastAfterGarbage.push_back(1000 + 0.25 * 999);
    const Case cases[] = {
        {"300 bytes slipped in at frame 400",
         ride.substr(0, 400 * 512) + NoiseBytes(300, 7) + ride.substr(400 * 512), slipped, 300, 0},
        {"200 random frames in place of frames 400 to 599",
         ride.substr(0, 400 * 512) + NoiseBytes(200 * 512, 8) + ride.substr(600 * 512), random200,
         200 * 512, 0},
        {"all random", NoiseBytes(1000 * 512, 9), {}, 1000 * 512, 0},
        {"a cut last frame", ride + ride.substr(0, 100), SyncPaths(1000), 0, 100},
        // A last frame after garbage has no second one to confirm it: it
        // continues the frames before.
        {"garbage before the last frame",
         ride.substr(0, 998 * 512) + NoiseBytes(700, 10) + ride.substr(999 * 512), lastAfterGarbage,
         700, 0},
        {"garbage before a lone frame", NoiseBytes(700, 10) + ride.substr(999 * 512), {}, 700 + 512,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VRtFrameSync sync;
        const SyncTaken taken = FeedSync(sync, c.stream, 4096);
        EXPECT_EQ(taken.paths, c.paths);
        EXPECT_EQ(sync.GetSkippedBytes(), c.skipped);
        EXPECT_EQ(taken.cut, c.cut);
    }
}

TEST(FrameSync, RunsOfSkippedBytesAreToldOnceEach)
{
    VRtFrameSync sync;
    std::vector<double> paths;
    const auto out = [&](const VRtRawFrame& f)
    { paths.push_back(f.Get<double, rtframe::WAY_PASSED>()); };
    const auto put = [&](const std::string& b)
    { sync.Put(reinterpret_cast<const uint8_t*>(b.data()), b.size(), out); };
    put(RideBytes(3));
    EXPECT_EQ(sync.TakeEndedRun(), 0u);
    put(NoiseBytes(5000, 11));
    EXPECT_FALSE(sync.IsAligned());
    // Only checked to be above zero: the exact length is known once good frames follow, when
    // TakeEndedRun gives 5000. Taking the run clears it, so a second call gives 0.
    EXPECT_GT(sync.GetOpenRun(), 0u);
    put(RideBytes(3, 2000));
    EXPECT_TRUE(sync.IsAligned());
    EXPECT_EQ(sync.TakeEndedRun(), 5000u);
    EXPECT_EQ(sync.TakeEndedRun(), 0u);
    EXPECT_EQ(paths.size(), 6u);
    // A new connection starts aligned and ends what was open.
    put(NoiseBytes(100, 12));
    // After Restart a single frame is enough, with no second one to confirm it, because the stream
    // counts as aligned from its first byte.
    sync.Restart();
    EXPECT_TRUE(sync.IsAligned());
    put(RideBytes(1, 3000));
    EXPECT_EQ(paths.size(), 7u);
}
