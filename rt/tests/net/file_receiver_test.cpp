/*
 * Replays recorded ride files through VRtReceiverASIO and checks which frames reach its queue,
 * what it logs and how long it waits between chunks. A test writes a file of made-up frames,
 * starts the receiver with a path, a mode and a frame range, and takes frames from the queue while
 * the receiver's own thread fills it. That thread holds when the queue is full, so a file of more
 * than 512 frames reaches its end only if the test keeps draining. The endOfFile event marks the
 * end of the data; the closing log line comes later and needs its own wait.
 */
#include "rt/net/frame_receiver.h"

#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/net/receiver_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <optional>
#include <random>

using namespace rttest;

namespace
{
// Frames of one version whose wayPassed counts them (metres per frame) at
// the given speed (km/h).
std::vector<VRtRawFrame> Ride(int version, size_t count, double step = 0.25, float speed = 60)
{
    // All frames are copies of one sample; only the path and the speed are changed. The default
    // step of 0.25 is exact in binary, so tests can compare paths with ==.
    std::vector<VRtRawFrame> frames(count, LoadFrame(version));
    for (size_t i = 0; i < count; ++i)
    {
        Put<double>(frames[i], rtframe::WAY_PASSED, 1000.0 + step * static_cast<double>(i));
        Put<float>(frames[i], rtframe::SPEED, speed);
    }
    return frames;
}

// Takes the replay's frames until it reports the end of its file: how many
// came, or nothing when the end never came.
std::optional<size_t> DrainToEnd(VRtReceiverASIO& receiver)
{
    // Draining has to go on inside the wait: the replay holds at a full queue, and waiting for the
    // event alone would run into the timeout on a long file.
    size_t total = Drain(receiver).size();
    const bool ended = WaitFor(
        [&]
        {
            total += Drain(receiver).size();
            return receiver.endOfFile.is_set();
        });
    if (!ended)
        return std::nullopt;
    // Frames may have been queued between the last drain and the moment the event was seen, so the
    // queue is emptied once more.
    return total + Drain(receiver).size();
}
} // namespace

TEST(FileReceiver, FastReplayQueuesTheRangeAndRaisesEndOfFile)
{
    TempDir dir;
    auto frames = Ride(9, 50);
    const auto old = Ride(3, 50);
    // Two frame versions in one file: the replay has to tell the version frame by frame, not once
    // per file.
    frames.insert(frames.end(), old.begin(), old.end());
    WriteInmFile(dir.path / "ride.inm", frames);
    const VRtStartRideData data = ReplayData(dir.path / "ride.inm", SOURCE_INM_FAST);
    // This time is the expected rideTime of the version 3 frames below; were it 0, that check
    // would prove little.
    ASSERT_GT(data.inmFile.fileStatus.last_write_time, 0);

    LogMark mark;
    VRtReceiverASIO receiver;
    ASSERT_TRUE(receiver.Start(data, L""));
    // 100 frames stay below the queue limit, so the end is reached without draining.
    ASSERT_TRUE(WaitFor([&] { return receiver.endOfFile.is_set(); }));
    const auto got = Drain(receiver);
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(got[i].hadrware);
        // The path starts again at 1000 with the second batch, hence i % 50: frame 50 is back at
        // 1000.0 and frame 99 is at 1012.25.
        EXPECT_EQ(got[i].wayPassed, 1000.0 + 0.25 * static_cast<double>(i % 50));
        // Version 3 frames carry no time: the file's last write stands in.
        EXPECT_EQ(got[i].rideTime,
                  i < 50 ? 0x00123344u
                         : static_cast<uint32_t>(data.inmFile.fileStatus.last_write_time));
    }
    // The thread logs its end after raising endOfFile, so the event alone does not mean that this
    // line is there.
    ASSERT_TRUE(
        WaitFor([&] { return Count(mark.Since(), 3, L"FileReceiver: завершение работы"); }));
    EXPECT_EQ(Count(mark.Since(), 4, L"FileReceiver: конец файла"), 1u);
    EXPECT_EQ(receiver.GetStatus(), 0);
    // Until it is stopped, the receiver keeps its thread and its settings.
    EXPECT_THROW(receiver.Start(data, L""), std::logic_error);
}

// Both ends of a range are included: 3 to 7 gives 7 - 3 + 1 = 5 frames, and 5 to 50 in a file of
// ten gives frames 5 to 9. A range wholly past the end gives no frames but still raises endOfFile.
TEST(FileReceiver, RangesInsideAndPastTheFile)
{
    TempDir dir;
    WriteInmFile(dir.path / "ride.inm", Ride(6, 10));
    struct Case
    {
        int64_t first;
        int64_t last;
        size_t count;
    };
    const Case cases[] = {
        {3, 7, 5},
        {5, 50, 5}, // stops at the real end
        {9, 9, 1},
        {20, 30, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        VRtReceiverASIO receiver;
        ASSERT_TRUE(receiver.Start(
            ReplayData(dir.path / "ride.inm", SOURCE_INM_FAST, c.first, c.last), L""));
        ASSERT_TRUE(WaitFor([&] { return receiver.endOfFile.is_set(); }));
        const auto got = Drain(receiver);
        ASSERT_EQ(got.size(), c.count);
        if (c.count > 0)
        {
            // Shows that the replay begins at the asked frame: for first = 3 the path is 1000.75.
            EXPECT_EQ(got.front().wayPassed, 1000.0 + 0.25 * static_cast<double>(c.first));
        }
    }
}

TEST(FileReceiver, APartialLastFrameIsSkippedAndItsBytesAreSaid)
{
    // A recording cut off inside its last frame replayed its whole frames
    // and dropped the rest without a word.
    TempDir dir;
    WriteInmFile(dir.path / "ride.inm", Ride(6, 10));
    WriteInmFile(dir.path / "whole.inm", Ride(6, 10));
    {
        std::ofstream out(dir.path / "ride.inm", std::ios::binary | std::ios::app);
        // 100 bytes are less than a frame's 512, so the file no longer ends on a frame boundary.
        out << std::string(100, '\x7f');
    }
    const std::wstring said = L"FileReceiver: неполный кадр в конце файла пропущен (100 байт)";
    struct Case
    {
        const char* file;
        int64_t first;
        int64_t last;
        size_t count;
        size_t told;
    };
    const Case cases[] = {
        {"ride.inm", 0, 9, 10, 1},  // the whole frames, as the start dialog asks
        {"ride.inm", 4, 50, 6, 1},  // a range past the end reads the partial frame
        {"ride.inm", 2, 7, 6, 0},   // a range that stops short never meets it
        {"whole.inm", 0, 50, 10, 0}, // nothing left over
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.first << ".." << c.last);
        LogMark mark;
        VRtReceiverASIO receiver;
        ASSERT_TRUE(receiver.Start(
            ReplayData(dir.path / c.file, SOURCE_INM_FAST, c.first, c.last), L""));
        // An end that never came is an empty optional, which differs from a count of 0.
        EXPECT_EQ(DrainToEnd(receiver), std::optional<size_t>(c.count));
        // Waits until the thread says it is finished, so that the count of warnings below is
        // final.
        ASSERT_TRUE(
            WaitFor([&] { return Count(mark.Since(), 3, L"FileReceiver: завершение работы"); }));
        EXPECT_EQ(Count(mark.Since(), 2, said), c.told);
    }
}

TEST(FileReceiver, MissingFileFailsTheStart)
{
    TempDir dir;
    VRtReceiverASIO receiver;
    // The failure shows in the result of Start. endOfFile stays unset, so a caller has to check
    // that result and not wait for the event.
    EXPECT_FALSE(receiver.Start(ReplayData(dir.path / "none.inm", SOURCE_INM_FAST, 0, 10), L""));
    EXPECT_FALSE(receiver.endOfFile.is_set());
}

TEST(FileReceiver, BackPressurePauseAndContinue)
{
    TempDir dir;
    WriteInmFile(dir.path / "ride.inm", Ride(9, 3000));
    LogMark mark;
    VRtReceiverASIO receiver;
    ASSERT_TRUE(receiver.Start(ReplayData(dir.path / "ride.inm", SOURCE_INM_FAST), L""));
    // The limit's 256 frames waiting and one more chunk of 256 queued: then
    // the replay holds.
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 512; }));
    // Nothing is drained yet, so the pause has to be noticed while the replay is held by the full
    // queue.
    receiver.SetPaused(true);
    ASSERT_TRUE(WaitFor([&] { return Count(mark.Since(), 4, L"FileReceiver: пауза") == 1; }));
    receiver.SetPaused(false);
    ASSERT_TRUE(
        WaitFor([&] { return Count(mark.Since(), 4, L"FileReceiver: продолжение поездки") == 1; }));
    // 3000 - 512 = 2488 frames are still to be queued, so the end cannot have been reached.
    EXPECT_FALSE(receiver.endOfFile.is_set());

    const std::optional<size_t> total = DrainToEnd(receiver);
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(*total, 3000u);
}

// No log lines are checked here: the replay may never see so short a pause, and only the full
// count matters.
TEST(FileReceiver, ContinueBeforeTheReplayLooksIsNotLost)
{
    TempDir dir;
    WriteInmFile(dir.path / "ride.inm", Ride(9, 3000));
    VRtReceiverASIO receiver;
    ASSERT_TRUE(receiver.Start(ReplayData(dir.path / "ride.inm", SOURCE_INM_FAST), L""));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 512; }));
    // A pause the operator ends at once, while the replay holds: the replay
    // must go on to the end of the file afterwards.
    receiver.SetPaused(true);
    receiver.SetPaused(false);
    const std::optional<size_t> total = DrainToEnd(receiver);
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(*total, 3000u);
}

TEST(FileReceiver, StopDuringPauseEndsAtOnceWithoutEndOfFile)
{
    TempDir dir;
    WriteInmFile(dir.path / "ride.inm", Ride(9, 3000));
    LogMark mark;
    VRtReceiverASIO receiver;
    ASSERT_TRUE(receiver.Start(ReplayData(dir.path / "ride.inm", SOURCE_INM_FAST), L""));
    ASSERT_TRUE(WaitFor([&] { return QueueSize(receiver) == 512; }));
    receiver.SetPaused(true);
    ASSERT_TRUE(WaitFor([&] { return Count(mark.Since(), 4, L"FileReceiver: пауза") == 1; }));
    // The replay is both paused and held by the full queue, and the stop has to wake it from
    // there.
    StopWithWatchdog(receiver);
    EXPECT_EQ(Count(mark.Since(), 3, L"FileReceiver: завершение работы"), 1u);
    // Only a replay that reached the end logs this line; after a stop it must be missing, like the
    // event.
    EXPECT_EQ(Count(mark.Since(), 4, L"FileReceiver: конец файла"), 0u);
    EXPECT_FALSE(receiver.endOfFile.is_set());
    EXPECT_EQ(QueueSize(receiver), 512u); // frames stay for the owner
}

TEST(FileReceiver, PacedReplayReadsChunksOf64)
{
    // A chunk's length runs from its first frame to its last. 64 frames span 63 / 1024 = 0.0615 m,
    // which at 25 m/s takes 2.46 ms; the other 36 span 35 / 1024 = 0.034 m and take 1.37 ms. The
    // log shows 2 and 1.
    TempDir dir;
    // 100 frames about 1 mm apart at 90 km/h: two chunks, no noticeable sleep.
    WriteInmFile(dir.path / "ride.inm", Ride(9, 100, 1.0 / 1024, 90));
    LogMark mark;
    VRtReceiverASIO receiver;
    ASSERT_TRUE(receiver.Start(ReplayData(dir.path / "ride.inm", SOURCE_INM_SIMULATE), L""));
    ASSERT_TRUE(WaitFor([&] { return receiver.endOfFile.is_set(); }));
    EXPECT_EQ(Drain(receiver).size(), 100u);
    const auto lines = mark.At(4);
    std::vector<std::wstring> pacing;
    for (const auto& l : lines)
        if (l.rfind(L"Имитация поездки: step: ", 0) == 0)
            pacing.push_back(l);
    ASSERT_EQ(pacing.size(), 2u);
    EXPECT_EQ(pacing[0], L"Имитация поездки: step: 0.06; avgSpeed: 25.00; sleepTimer: 2");
    EXPECT_EQ(pacing[1], L"Имитация поездки: step: 0.03; avgSpeed: 25.00; sleepTimer: 1");
}

// The wait is distance over speed in ms, signs ignored: 25 m at 25 m/s gives 1000. Below 1 m/s the
// speed counts as 1, so 2 m at 3 km/h wait 2000 ms instead of 2400 and a standing train does not
// divide by zero.
TEST(FileReceiver, WaitTimeOfAChunk)
{
    struct Case
    {
        const char* what;
        double step;
        double speed; // m/s
        uint64_t wait;
        bool clamped;
    };
    const Case cases[] = {
        {"25 m at 90 km/h", 25, 25, 1000, false},
        {"below 1 m/s: metres x 1000", 2, 3 / 3.6, 2000, false},
        {"standing", 0.5, 0, 500, false},
        {"backwards", 25, -25, 1000, false},
        {"falling wayPassed", -25, 25, 1000, false},
        {"2000 m at 36 km/h", 2000, 10, 60000, true},
        {"not a number", NAN, 25, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogMark mark;
        EXPECT_EQ(GetReplayWaitTime(c.step, c.speed), c.wait);
        // Only the upper limit is logged as a warning: 2000 m at 10 m/s would be 200000 ms and is
        // cut to 60000. NaN gives 0 without a word.
        EXPECT_EQ(mark.At(2).size(), c.clamped ? 1u : 0u);
    }
    LogMark mark;
    GetReplayWaitTime(2000, 10);
    ASSERT_EQ(mark.At(2).size(), 1u);
    EXPECT_EQ(mark.At(2)[0], L"Имитация поездки: коррекция таймера ожидания 200000 -> 60000");

    // From frames: 64 frames over 25.2 m at 90 km/h.
    const auto frames = Ride(9, 64, 0.4, 90);
    // 63 steps of 0.4 m make 25.2 m, at 25 m/s 1.008 s. A chunk without frames has no first or
    // last one and gives 0.
    EXPECT_EQ(GetChunkWaitTime(frames.data(), frames.size()), 1008u);
    EXPECT_EQ(GetChunkWaitTime(frames.data(), 0), 0u);
}

namespace
{
// Works like DrainToEnd but keeps each frame's path in order of arrival, so that a lost, repeated
// or invented frame shows and not just a wrong count.
std::vector<double> DrainPaths(VRtReceiverASIO& receiver)
{
    std::vector<double> paths;
    WaitFor(
        [&]
        {
            for (const auto& f : Drain(receiver))
                paths.push_back(f.wayPassed);
            return receiver.endOfFile.is_set();
        });
    for (const auto& f : Drain(receiver))
        paths.push_back(f.wayPassed);
    return paths;
}
} // namespace

// Damaged recordings never finished: 300 bytes slipped in misaligned every
// later frame, random frames in the middle and an all-random file were
// replayed as frames.
TEST(FileReceiver, DamagedFilesReplayTheirGoodFramesOnly)
{
    TempDir dir;
    WriteInmFile(dir.path / "clean.inm", Ride(9, 3000));
    const std::string ride = ReadFile(dir.path / "clean.inm");
    std::vector<double> all;
    for (size_t i = 0; i < 3000; ++i)
        all.push_back(1000.0 + 0.25 * static_cast<double>(i));
    // Frames 0 to 999 and 2000 to 2999: the 1000 overwritten ones cannot come back, so 2000 paths
    // remain.
    std::vector<double> withoutMiddle(all.begin(), all.begin() + 1000);
    withoutMiddle.insert(withoutMiddle.end(), all.begin() + 2000, all.end());
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<double> paths;
        uint64_t skipped;
    };
    // 300 bytes and 1 byte are no multiple of the 512-byte frame, so the frames behind them are
    // misaligned and have to be found again byte by byte. Inserted noise costs no frame; noise in
    // place of frames costs just those. The skipped count must equal the noise to the byte, as in
    // 1 + 1048576 for the two bursts.
    const Case cases[] = {
        {"300 bytes slipped in at frame 1500",
         ride.substr(0, 1500 * 512) + NoiseBytes(300, 1) + ride.substr(1500 * 512), all, 300},
        {"1000 random frames in place of frames 1000 to 1999",
         ride.substr(0, 1000 * 512) + NoiseBytes(1000 * 512, 2) + ride.substr(2000 * 512),
         withoutMiddle, 1000 * 512},
        {"bursts of 1 byte and of 1 MB",
         ride.substr(0, 10 * 512) + NoiseBytes(1, 3) + ride.substr(10 * 512, 1990 * 512) +
             NoiseBytes(1 << 20, 4) + ride.substr(2000 * 512),
         all, 1 + (1 << 20)},
        {"all random", NoiseBytes(3000 * 512, 5), {}, 3000 * 512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteAll((dir.path / "damaged.inm").string(), c.bytes);
        LogMark mark;
        VRtReceiverASIO receiver;
        // The whole file, as the start dialog gives it.
        const int64_t frames = static_cast<int64_t>(c.bytes.size() / 512);
        ASSERT_TRUE(receiver.Start(
            ReplayData(dir.path / "damaged.inm", SOURCE_INM_FAST, 0, frames - 1), L""));
        EXPECT_EQ(DrainPaths(receiver), c.paths);
        // Stopping before the totals are read makes sure that the replay thread no longer changes
        // them.
        receiver.Stop();
        EXPECT_EQ(receiver.GetSkippedBytes(), c.skipped);
        EXPECT_EQ(Count(mark.Since(), 2, L"FileReceiver: всего пропущено " +
                                               std::to_wstring(c.skipped) + L" байт"),
                  1u);
        // Bounds the log: a megabyte of noise must not give a line for each skipped piece.
        EXPECT_LE(mark.Since().size(), 12u);
    }
}
