// The demo ride with one impossible value on each field the ride judges a
// frame by (travelled path, coordinate, speed, time, path counter), as a
// sensor glitch puts it there, ridden from a file and over the network:
// the ride finishes, its measurement file holds every sound frame, and its
// oversteps and km ratings are those of the clean ride. Then a minute of
// garbage on the frame input: a few journal lines and no lasting memory.
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "rt/demo_home.h"
#include "rt/net/frame_receiver.h"
#include "rt/ride/convert.h"
#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLOOD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(FLOOD_ASAN)
#define FLOOD_ASAN 1
#endif
#ifdef FLOOD_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const fs::path& spikedRideProfile = testprofile::Profile();

template <class T> void SpikedPut(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

// The frames spoilt, away from the km posts and the bumps of the demo ride,
// and how many of them the ride must drop (no place: path or coordinate).
void SpikedSpoil(std::vector<VRtRawFrame>& frames)
{
    const double inf = std::numeric_limits<double>::infinity();
    SpikedPut(frames[6000], rtframe::WAY_PASSED, 1e9);
    SpikedPut(frames[7000], rtframe::ABS_COORD, 1e9);
    SpikedPut(frames[10000], rtframe::SPEED, 1e9f);
    SpikedPut(frames[11000], rtframe::TIME_LOW, uint16_t(0xCA00));
    SpikedPut(frames[11000], rtframe::TIME_HIGH, uint16_t(0x3B9A)); // 1e9 s: 2001
    SpikedPut(frames[13000], rtframe::DPP, int32_t(1000000000));
    SpikedPut(frames[15000], rtframe::WAY_PASSED, std::numeric_limits<double>::quiet_NaN());
    SpikedPut(frames[16000], rtframe::ABS_COORD, inf);
}
constexpr uint32_t SPIKED_DROPPED = 4;

struct SpikedOutputs
{
    bool finished = false;
    std::vector<std::string> oversteps;
    std::vector<std::string> kms;
    uint32_t frames = 0;
    std::vector<std::wstring> errors;
};

void SpikedClearTemp()
{
    for (const auto& entry : fs::directory_iterator(
             platform::ToNativePath(VFolders::Instance().GetTempFolder().GetFullPath())))
        fs::remove_all(entry.path());
}

// Called on a network ride once the frames before `at` have been taken
// through, before the rest are sent.
struct SpikedBreak
{
    size_t at = 0;
    std::function<void(rttest::FramePeer&, VRtRideControl&)> action;
};
using SpikedBreaks = std::vector<SpikedBreak>;

// Waits until the ride has received `expected` frames (the ones dropped
// never count).
bool SpikedWaitReceived(VRtRideControl& control, uint64_t expected,
                        std::chrono::steady_clock::time_point until)
{
    for (;;)
    {
        // Processed first: the ride thread publishes the waiting frames first.
        const uint64_t processed = control.FramesProcessed.Get();
        const auto waiting = static_cast<uint64_t>(control.FramesWaiting.Get());
        if (processed + waiting >= expected)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the ride from the file or, with a peer, sends the file's frames over
// the network; then the messages and the converted measurement file.
SpikedOutputs SpikedRide(const VRtDemoHome& home, const std::vector<VRtRawFrame>& frames,
                         const fs::path& inm, bool network, const fs::path& spool,
                         const SpikedBreaks& breaks = {}, uint32_t dropped = SPIKED_DROPPED)
{
    SpikedOutputs out;
    replaykit::UseDefaultOptions();
    SpikedClearTemp();
    std::wstring error;
    auto aprinfo = replaykit::LoadWay(home.database.string(), L"12001", L"1",
                                      VDateTime(static_cast<int64_t>(VRtInmSpec::DEFAULT_TIME)),
                                      error);
    EXPECT_TRUE(aprinfo) << ToUtf8(error);
    if (!aprinfo)
        return out;
    WriteInmFile(inm, frames);
    auto data = replaykit::MakeReplayData(network ? SOURCE_NETWORK : SOURCE_INM_FAST, inm.wstring(),
                                          aprinfo);
    fs::create_directories(spool);
    std::deque<VRtMessageData> messages;
    {
        rttest::LogMark log;
        if (network)
        {
            rttest::FramePeer peer;
            VRtRideControlPorts ports;
            ports.coordServer = 0;
            ports.receiver = peer.Port();
            ports.coordPacket = 0;
            VRtRideControl control(spool.wstring(), nullptr, ports);
            data->settings.Sensor = std::wstring(L"127.0.0.1");
            EXPECT_TRUE(control.Start(data));
            EXPECT_TRUE(peer.Accept());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
            for (size_t i = 0; i < frames.size(); ++i)
            {
                for (const SpikedBreak& b : breaks)
                    if (b.at == i)
                    {
                        EXPECT_TRUE(SpikedWaitReceived(control, i, until));
                        b.action(peer, control);
                    }
                peer.Send(frames[i]);
            }
            // Every frame received, then the operator's stop.
            EXPECT_TRUE(SpikedWaitReceived(control, frames.size() - dropped, until));
            control.RequestStop();
            while (!control.DecodingFinished.is_set() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            out.finished = control.DecodingFinished.is_set();
            control.Stop();
            control.CoordServer.Shutdown();
            messages = control.TakeMessages();
        }
        else
        {
            VRtRideControl control(spool.wstring());
            out.finished = replaykit::Replay(control, data, std::chrono::seconds(600)).finished;
            messages = control.TakeMessages();
        }
        for (const auto& line : log.Since())
            if (line.first == 1)
                out.errors.push_back(line.second);
    }
    for (const VRtMessageData& m : messages)
    {
        if (m.kind == MESSAGE_KM && m.km)
            out.kms.push_back(std::to_string(m.km->GetKmNumber()) + " " +
                              std::to_string(m.km->GetScore()) + " " +
                              ToUtf8(m.km->GetGradeText()) + " " +
                              ToUtf8(m.km->FormatRestriction()));
        if (m.kind == MESSAGE_OVERSTEP && m.overstep)
            out.oversteps.push_back(ToUtf8(m.overstep->GetDescription()));
    }
    std::sort(out.oversteps.begin(), out.oversteps.end());
    VFileName file;
    std::wstring message;
    EXPECT_TRUE(WriteFile(0, file, spool.wstring(), spool.wstring(), out.frames, message, nullptr))
        << ToUtf8(message);
    return out;
}
} // namespace

// Failed before: one path of 1e9 m stopped the ride at 30 % with the ride thread spinning
// and every later frame dropped as "меньше предыдущего кадра".
TEST(SpikedRideDb, OneImpossibleValueOnEachFieldCostsNoMoreThanItsFrame)
{
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    std::vector<VRtRawFrame> frames;
    const VRtInmSpec spec = DemoRideSpec();
    for (size_t i = 0; i < spec.frames; ++i)
        frames.push_back(MakeRideFrame(spec, i));
    const SpikedOutputs clean =
        SpikedRide(home, frames, dir.File("clean.INM"), false, dir.File("spool-clean"));
    ASSERT_TRUE(clean.finished);
    ASSERT_EQ(clean.frames, spec.frames);
    ASSERT_FALSE(clean.oversteps.empty());
    ASSERT_EQ(clean.kms.size(), 5u);

    SpikedSpoil(frames);
    for (const bool network : {false, true})
    {
        SCOPED_TRACE(network ? "network" : "file");
        const SpikedOutputs spiked =
            SpikedRide(home, frames, dir.File("spiked.INM"), network,
                       dir.File(network ? "spool-network" : "spool-file"));
        ASSERT_TRUE(spiked.finished);
        EXPECT_EQ(spiked.frames, spec.frames - SPIKED_DROPPED);
        EXPECT_EQ(spiked.oversteps, clean.oversteps);
        EXPECT_EQ(spiked.kms, clean.kms);
        // Each spike said once; the counter's is repaired as it always was.
        std::map<std::wstring, int> said;
        for (const std::wstring& line : spiked.errors)
            ++said[line.substr(0, line.find(L':'))];
        EXPECT_EQ(said[L"Кадры с недопустимыми значениями (путь)"], 2);
        EXPECT_EQ(said[L"Кадры с недопустимыми значениями (координата)"], 1);
        EXPECT_EQ(said[L"Кадры с недопустимыми значениями (скорость)"], 1);
        EXPECT_EQ(said[L"Кадры с недопустимыми значениями (время)"], 1);
        EXPECT_EQ(said[L"Абс.координата не число"], 1);
        EXPECT_EQ(said[L"Некорректный ДПП"], 1);
        for (const std::wstring& line : spiked.errors)
            EXPECT_EQ(line.find(L"меньше предыдущего кадра"), std::wstring::npos) << ToUtf8(line);
    }
}

namespace
{
// What the flood costs the program, as its allocator and the system see it.
size_t FloodHeapBytes()
{
#ifdef FLOOD_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

long FloodResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The heap once the ride has settled: the frames sent taken through and the
// ride thread idle for half a second.
size_t FloodSettledHeap(VRtRideControl& control)
{
    uint64_t processed = control.FramesProcessed.Get();
    for (int quiet = 0; quiet < 5;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t now = control.FramesProcessed.Get();
        quiet = now == processed ? quiet + 1 : 0;
        processed = now;
    }
    return FloodHeapBytes();
}

// A megabyte of what a broken cable or a confused measuring computer puts on
// the frame input: random bytes; runs of blocks with the form of frames (the
// version and step of `like`, paths a step apart) and random values, which
// the frame search takes and the ride must refuse; each followed by `like`
// repeated with a copy of impossible path after each, a stuck sensor with a
// bad contact.
std::string FloodChunk(const VRtRawFrame& like, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    VRtRawFrame spiked = like;
    SpikedPut(spiked, rtframe::WAY_PASSED, 1e9);
    for (size_t at = 4096; at + 16 * VRtRawFrame::SIZE <= bytes.size(); at += 48 * 1024)
    {
        const double path = std::uniform_real_distribution<double>(-1e12, 1e12)(random);
        for (size_t k = 0; k < 8; ++k)
        {
            char* block = bytes.data() + at + k * VRtRawFrame::SIZE;
            std::memcpy(block + rtframe::WAY_STEP, like.bytes.data() + rtframe::WAY_STEP, 4);
            std::memcpy(block + rtframe::VERSION, like.bytes.data() + rtframe::VERSION, 2);
            std::memcpy(block + rtframe::TIME_LOW, like.bytes.data() + rtframe::TIME_LOW, 2);
            std::memcpy(block + rtframe::TIME_HIGH, like.bytes.data() + rtframe::TIME_HIGH, 2);
            const double kPath = path + 0.25 * static_cast<double>(k);
            std::memcpy(block + rtframe::WAY_PASSED, &kPath, sizeof kPath);
        }
        // Taken as frames by their form alone, right after the run.
        const size_t stuck = at + 8 * VRtRawFrame::SIZE;
        for (size_t k = 0; k < 8; ++k)
            std::memcpy(bytes.data() + stuck + k * VRtRawFrame::SIZE,
                        (k % 2 ? spiked : like).bytes.data(), VRtRawFrame::SIZE);
    }
    return bytes;
}

struct FloodFigures
{
    uint64_t bytes = 0;
    double seconds = 0;
    uintmax_t logBytes = 0;
    std::string logText;
    size_t heapBefore = 0;
    size_t heapPeak = 0;
    size_t heapAfter = 0;
    long rssBefore = 0;
    long rssPeak = 0;
    long rssAfter = 0;
};
} // namespace

TEST(SpikedRideDb, AMinuteOfGarbageOnTheFrameInputCostsAFewLinesAndNoLastingMemory)
{
    // Before, 100 KB of random bytes on the frame input refused every later
    // frame, grew the log by 2.8 MB/s and left 280 MB of memory taken; and a
    // stuck sensor's frame taking turns with a spiked copy wrote a line per
    // turn (50 MB of log in this minute). The garbage is sent as fast as
    // the program takes it.
    trackdb::TempDir dir;
    const VRtDemoHome home = MakeDemoHome(dir.File("config"), dir.File("demo"));
    std::vector<VRtRawFrame> frames;
    const VRtInmSpec spec = DemoRideSpec();
    for (size_t i = 0; i < spec.frames; ++i)
        frames.push_back(MakeRideFrame(spec, i));
    const SpikedOutputs clean =
        SpikedRide(home, frames, dir.File("clean.INM"), false, dir.File("spool-clean"));
    ASSERT_TRUE(clean.finished);

    // Away from the km posts and the bumps; the garbage ends 100 frames on,
    // where its cost is measured.
    constexpr size_t at = 9000;
    constexpr size_t measured = at + 100;
    FloodFigures figures;
    const fs::path logFile = dir.File("flood.log");
    const std::wstring previousLog = VLog::Instance().GetPath();
    const int previousLevel = VLog::Instance().GetMaxLevel();
    SpikedBreaks breaks = {
        {at,
         [&](rttest::FramePeer& peer, VRtRideControl& control)
         {
             std::vector<std::string> chunks;
             for (unsigned seed = 0; seed < 8; ++seed)
                 chunks.push_back(FloodChunk(frames[at - 1], seed));
             figures.heapBefore = FloodSettledHeap(control);
             figures.rssBefore = FloodResidentKb();
             figures.heapPeak = figures.heapBefore;
             figures.rssPeak = figures.rssBefore;
             // Every line the program writes goes to the file, as in the
             // program.
             VLog::Instance().Open(logFile.wstring(), previousLevel);
             const uintmax_t logStart = fs::file_size(logFile);
             std::atomic<bool> flooding{true};
             std::thread sampler(
                 [&]
                 {
                     while (flooding)
                     {
                         figures.heapPeak = std::max(figures.heapPeak, FloodHeapBytes());
                         figures.rssPeak = std::max(figures.rssPeak, FloodResidentKb());
                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     }
                 });
             const auto start = std::chrono::steady_clock::now();
             const auto end = start + std::chrono::seconds(60);
             for (size_t n = 0; std::chrono::steady_clock::now() < end; ++n)
             {
                 peer.Send(chunks[n % chunks.size()]);
                 figures.bytes += chunks[n % chunks.size()].size();
             }
             figures.seconds =
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
             flooding = false;
             sampler.join();
             figures.logBytes = fs::file_size(logFile) - logStart;
             figures.logText = rttest::ReadFile(logFile).substr(logStart);
         }},
        {measured,
         [&](rttest::FramePeer&, VRtRideControl& control)
         {
             figures.heapAfter = FloodSettledHeap(control);
             figures.rssAfter = FloodResidentKb();
         }}};
    const SpikedOutputs flooded = SpikedRide(home, frames, dir.File("flooded.INM"), true,
                                             dir.File("spool-flooded"), breaks, 0);
    VLog::Instance().Open(previousLog, previousLevel);
    ASSERT_TRUE(flooded.finished);

    std::printf("flood: %.1f MB in %.1f s (%.1f MB/s); log +%.1f KB; heap %.1f MB before, "
                "%.1f MB at most, %.1f MB after; resident %.1f MB before, %.1f MB at most, "
                "%.1f MB after\n",
                static_cast<double>(figures.bytes) / 1e6, figures.seconds,
                static_cast<double>(figures.bytes) / 1e6 / figures.seconds,
                static_cast<double>(figures.logBytes) / 1e3,
                static_cast<double>(figures.heapBefore) / 1e6,
                static_cast<double>(figures.heapPeak) / 1e6,
                static_cast<double>(figures.heapAfter) / 1e6,
                static_cast<double>(figures.rssBefore) / 1e3,
                static_cast<double>(figures.rssPeak) / 1e3,
                static_cast<double>(figures.rssAfter) / 1e3);
    // The garbage cost nothing of the ride.
    EXPECT_EQ(flooded.frames, spec.frames);
    EXPECT_EQ(flooded.oversteps, clean.oversteps);
    EXPECT_EQ(flooded.kms, clean.kms);
    EXPECT_LT(figures.logBytes, 1000000u) << figures.logText;
    for (const char c : figures.logText)
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n')
            << figures.logText;
    // What the garbage took while it came (at most a full receive queue of
    // the frames it holds, and a little), and what stayed once it ended.
    EXPECT_LT(figures.heapPeak - figures.heapBefore,
              VRtReceiverASIO::NETWORK_QUEUE_LIMIT * sizeof(VRtImportedParameter) + (16u << 20));
    EXPECT_LT(figures.heapAfter, figures.heapBefore + (4u << 20));
}
