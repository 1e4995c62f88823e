/*
 * Runs a receiver against a loopback peer and checks what reaches its queue, its status and the
 * log. Each test starts the receiver on the peer's port, lets the peer accept, sends frames or
 * damaged bytes, and polls with WaitFor because reception runs alongside the test. Frames are then
 * drained and compared with a fresh decoding of the same raw frames or with the distances written
 * into them. A LogMark taken before Start limits the counted log lines to those of the test.
 * Besides plain reception, the tests cover reconnecting, failing hosts and decoders, garbage in
 * the stream and a full queue.
 */
#include "rt/net/frame_receiver.h"

#include "rt/tests/net/frame_fixture.h"
#include "rt/ride/side_way_flag.h"
#include "rt/tests/net/receiver_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>

using namespace rttest;

namespace
{
VRtStartRideData NetworkData()
{
    VRtStartRideData data;
    data.dataSource = SOURCE_NETWORK;
    return data;
}

} // namespace

TEST(FrameReceiver, QueuesDecodedFramesWithSideSwitchAndOriginStatus)
{
    FramePeer peer;
    VRtReceiverASIO receiver(peer.Port());
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    EXPECT_EQ(receiver.GetDataSource(), SOURCE_NETWORK);
    // Status 0 means that the connection has had no frame yet, so accepting alone does not change
    // it. Afterwards it follows the origin flag of the latest frame: 1 when set, 2 when clear.
    EXPECT_EQ(receiver.GetStatus(), 0);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(receiver.GetStatus(), 0);

    SideWayFlag() = true;
    peer.Send(Bytes(LoadFrame(9)) + Bytes(LoadFrame(4)));
    // Both frames must be queued before the side flag is cleared below. The flag is global and is
    // recorded at reception, so clearing it earlier could mark the version-4 frame false.
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 2; }));
    EXPECT_EQ(receiver.GetStatus(), 1); // origin bit of a version-4 frame
    SideWayFlag() = false;
    peer.Send(LoadFrame(3)); // version 3: origin flag clear
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 3; }));
    EXPECT_EQ(receiver.GetStatus(), 2);
    StopWithWatchdog(receiver);

    const auto frames = Drain(receiver);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t versions[] = {9, 4, 3};
    const bool sideways[] = {true, true, false};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const VRtImportedParameter expected(LoadFrame(static_cast<int>(versions[i])));
        EXPECT_EQ(frames[i].version, versions[i]);
        EXPECT_EQ(frames[i].sideway, sideways[i]);
        EXPECT_EQ(frames[i].hadrware, expected.hadrware);
        EXPECT_EQ(frames[i].wayPassed, expected.wayPassed);
        EXPECT_EQ(frames[i].width.value, expected.width.value);
        EXPECT_EQ(frames[i].rideTime, expected.rideTime);
    }
}

TEST(FrameReceiver, PeerClosingInsideAFrameDropsItsBytesAndTheNextConnectionCutsAfresh)
{
    FramePeer peer;
    VRtReceiverASIO receiver(peer.Port());
    LogMark mark;
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    ASSERT_TRUE(peer.Accept());
    peer.Send(LoadFrame(9));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 1; }));
    EXPECT_EQ(receiver.GetStatus(), 1);
    // 300 of a frame's 512 bytes. If they were kept across the reconnect, the first 212 bytes of
    // the next frame would be taken as their rest and the version-3 frame would be lost.
    peer.Send(Bytes(LoadFrame(5)).substr(0, 300));
    peer.Close();

    // The receiver connects again without a new Start; the peer's second socket replaces the
    // closed one.
    ASSERT_TRUE(peer.Accept());
    // A new connection has had no frame yet.
    ASSERT_TRUE(WaitFor([&] { return receiver.GetStatus() == 0; }));
    peer.Send(LoadFrame(3));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 2; }));
    EXPECT_EQ(receiver.GetStatus(), 2);
    StopWithWatchdog(receiver);

    const auto frames = Drain(receiver);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].version, 9u);
    EXPECT_EQ(frames[1].version, 3u);
    EXPECT_EQ(frames[1].width.value, VRtImportedParameter(LoadFrame(3)).width.value);
    const auto lines = mark.Since();
    // Two connections were made but only the peer's close is logged as a break: ending the second
    // one through Stop adds no such line.
    EXPECT_EQ(Count(lines, 3, L"NetworkReceiver: соединение установлено"), 2u);
    EXPECT_EQ(Count(lines, 3, L"NetworkReceiver: соединение прекращено"), 1u);
    EXPECT_EQ(Count(lines, 1, L"NetworkReceiver"), 0u);
}

TEST(FrameReceiver, RefusedConnectionsAreRetriedQuietlyUntilAPeerListens)
{
    FramePeer late{FramePeer::NotListening{}};
    VRtReceiverASIO receiver(late.Port());
    LogMark mark;
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    // Long enough for more than one attempt at the half-second retry interval, so a line logged
    // per refusal would show up in the counts below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(receiver.GetStatus(), 0);
    EXPECT_EQ(Count(mark.Since(), 1, L"NetworkReceiver"), 0u);
    EXPECT_EQ(Count(mark.Since(), 3, L"NetworkReceiver"), 0u);

    // The retries go on: a peer that starts listening later gets its frame.
    late.Listen();
    ASSERT_TRUE(late.Accept());
    late.Send(LoadFrame(8));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 1; }));
    StopWithWatchdog(receiver);
}

TEST(FrameReceiver, HostThatDoesNotResolveIsLoggedOnceAndStopReturns)
{
    FramePeer closed{FramePeer::NotListening{}};
    VRtReceiverASIO receiver(closed.Port());
    LogMark mark;
    // An empty label fails inside the resolver, without a query leaving the
    // machine.
    ASSERT_TRUE(receiver.Start(NetworkData(), L"bad..host"));
    // Several attempts (one every half second) give one line.
    ASSERT_TRUE(WaitFor([&] { return Count(mark.Since(), 1, L"NetworkReceiver") >= 1; }));
    // Room for about three more attempts after the first logged one; a line per attempt would
    // raise the count above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    StopWithWatchdog(receiver);
    EXPECT_EQ(Count(mark.Since(), 1, L"NetworkReceiver"), 1u);
    EXPECT_EQ(QueueSize(receiver), 0u);
}

TEST(FrameReceiver, FramesWhoseDecodingRaisesAreDroppedWithOneLinePerRun)
{
    FramePeer peer;
    VRtReceiverASIO receiver(peer.Port());
    // Set before Start, so that the first frame already goes through it. The decoder throws for
    // version 5 and decodes the others as usual.
    receiver.SetDecoder(
        [](const VRtRawFrame& raw)
        {
            // The mask leaves out the top bit of the field, so the comparison holds whether or not
            // that bit is set.
            if ((raw.Get<uint16_t, rtframe::VERSION>() & 0x7FFF) == 5)
                throw std::runtime_error("bad frame");
            return VRtImportedParameter(raw);
        });
    LogMark mark;
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    ASSERT_TRUE(peer.Accept());
    std::string stream;
    // The version-5 frames form two runs, "5, 5" and "5", which must give two log lines, while 9,
    // 8 and 9 reach the queue.
    for (int v : {9, 5, 5, 8, 5, 9})
        stream += Bytes(LoadFrame(v));
    peer.Send(stream);
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 3; }));
    // The connection goes on after the bad frames.
    peer.Send(LoadFrame(4));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 4; }));
    StopWithWatchdog(receiver);

    std::vector<uint32_t> versions;
    for (const auto& f : Drain(receiver))
        versions.push_back(f.version);
    EXPECT_EQ(versions, (std::vector<uint32_t>{9, 8, 9, 4}));
    EXPECT_EQ(Count(mark.Since(), 1, L"bad frame"), 2u);
}

TEST(FrameReceiver, DestroyingARunningReceiverStopsIt)
{
    FramePeer peer;
    auto done = std::async(std::launch::async,
                           [&]
                           {
                               // No Stop is called: the destructor at the end of the lambda has to
                               // end the live connection. The peer is declared outside and
                               // outlives the receiver.
                               VRtReceiverASIO receiver(peer.Port());
                               receiver.Start(NetworkData(), L"127.0.0.1");
                               peer.Accept();
                           });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

namespace
{
// The senders give each frame its own distance, so comparing these lists shows lost, repeated,
// reordered and invented frames at once.
std::vector<double> PathsOf(const std::vector<VRtImportedParameter>& frames)
{
    std::vector<double> paths;
    for (const auto& f : frames)
        paths.push_back(f.wayPassed);
    return paths;
}
} // namespace

// 700 bytes of garbage lost every later frame of the connection and queued
// garbage frames as measurements; only a reconnect recovered.
TEST(FrameReceiver, GarbageBetweenFramesIsSkippedAndTheNextFramesAreTaken)
{
    FramePeer peer;
    VRtReceiverASIO receiver(peer.Port());
    LogMark mark;
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    ASSERT_TRUE(peer.Accept());
    std::vector<double> expected;
    uint64_t garbage = 0;
    double from = 1000;
    // Shorter than a frame, exactly one frame, longer than one, and far beyond it, so the good
    // frames after a burst mostly start off the 512-byte grid.
    const size_t bursts[] = {1, 300, 512, 700, 4097, 65536, 1 << 20};
    for (size_t i = 0; i < std::size(bursts); ++i)
    {
        const std::string good = RideBytes(10, from);
        for (size_t k = 0; k < 10; ++k)
            expected.push_back(from + 0.25 * static_cast<double>(k));
        // Ten frames cover only 2.25 m, so groups 100 m apart never share a distance. The group
        // after the last burst starts at 1700.
        from += 100;
        const std::string bad = NoiseBytes(bursts[i], static_cast<unsigned>(i));
        garbage += bad.size();
        peer.Send(good + bad);
    }
    peer.Send(RideBytes(10, from));
    for (size_t k = 0; k < 10; ++k)
        expected.push_back(from + 0.25 * static_cast<double>(k));
    std::vector<VRtImportedParameter> frames;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (auto& f : Drain(receiver))
                frames.push_back(f);
            // With >= a surplus frame does not make the wait time out; the comparison of the paths
            // reports it instead.
            return frames.size() >= expected.size();
        }));
    EXPECT_EQ(receiver.GetStatus(), 1);
    StopWithWatchdog(receiver);
    EXPECT_EQ(PathsOf(frames), expected);
    EXPECT_EQ(receiver.GetSkippedBytes(), garbage);
    // One line when the stream breaks and one when it is taken up again,
    // however the bursts follow each other. How many bytes that first line
    // counts depends on how the bursts arrive in reads (runs that end in one
    // read are summed); the total is checked above.
    const auto lines = mark.Since();
    EXPECT_EQ(Count(lines, 2, L"NetworkReceiver: поток кадров нарушен, поиск следующего кадра"), 1u);
    EXPECT_EQ(Count(lines, 2, L"NetworkReceiver: приём кадров продолжен, пропущено "), 1u);
    // Seven bursts with a break line and a resume line each would already give 14.
    EXPECT_LE(lines.size(), 10u);
}

// An undrained flood of frames grew the queue without bound (1,464 MB for
// 401,421 frames) with one warning.
TEST(FrameReceiver, AFullQueueHoldsTheReadingAndLosesNoFrame)
{
    FramePeer peer;
    VRtReceiverASIO receiver(peer.Port());
    // Small against the 3000 frames sent, so the receiver has to hold while nothing is drained.
    receiver.SetQueueLimit(200);
    LogMark mark;
    ASSERT_TRUE(receiver.Start(NetworkData(), L"127.0.0.1"));
    ASSERT_TRUE(peer.Accept());
    constexpr size_t total = 3000;
    // The sender blocks on the full connection, as the measuring computer would.
    auto sent = std::async(std::launch::async, [&] { peer.Send(RideBytes(total, 0)); });
    ASSERT_TRUE(WaitFor([&] { return receiver.IsHeld(); }));
    // One read's frames at most go past the bound.
    EXPECT_LE(QueueSize(receiver), 200u + 128u);
    EXPECT_EQ(Count(mark.Since(), 2, L"NetworkReceiver: обработка отстаёт от приёма"), 1u);
    std::vector<VRtImportedParameter> frames;
    // Draining is what lets the held receiver read on, so the queue is emptied on each poll and
    // its bound is checked before that.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            EXPECT_LE(QueueSize(receiver), 200u + 128u);
            for (auto& f : Drain(receiver))
                frames.push_back(f);
            return frames.size() >= total;
        }));
    // Waits for the sender and rethrows an exception from its Send, which would otherwise go
    // unnoticed.
    sent.get();
    StopWithWatchdog(receiver);
    std::vector<double> expected;
    for (size_t i = 0; i < total; ++i)
        expected.push_back(0.25 * static_cast<double>(i));
    EXPECT_EQ(PathsOf(frames), expected);
    // How often reading is held and resumed depends on the pace of draining, so only a lower bound
    // can be checked.
    EXPECT_GE(Count(mark.Since(), 3, L"NetworkReceiver: приём кадров возобновлён"), 1u);
}
