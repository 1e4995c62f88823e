// The demo ride with one impossible value on each field the ride judges a
// frame by (travelled path, coordinate, speed, time, path counter), as a
// sensor glitch puts it there, ridden from a file and over the network:
// the ride finishes, its measurement file holds every sound frame, and its
// oversteps and km ratings are those of the clean ride. Before, one path of
// 1e9 m stopped the ride at 30 % with the ride thread spinning, and every
// later frame was dropped as "меньше предыдущего кадра".
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/replay/replay_kit.h"

#include "calclib/tests/test_profile.h"
#include "calclib/tests/trackdb/fixture.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "rt/demo_home.h"
#include "rt/ride/convert.h"
#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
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

// Runs the ride from the file or, with a peer, sends the file's frames over
// the network; then the messages and the converted measurement file.
SpikedOutputs SpikedRide(const VRtDemoHome& home, const std::vector<VRtRawFrame>& frames,
                         const fs::path& inm, bool network, const fs::path& spool)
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
            for (const VRtRawFrame& f : frames)
                peer.Send(f);
            // Every frame received (the ones dropped never count), then the
            // operator's stop.
            const uint64_t expected = frames.size() - SPIKED_DROPPED;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
            for (;;)
            {
                // Processed first: the ride thread publishes the waiting
                // frames first.
                const uint64_t processed = control.FramesProcessed.Get();
                const auto waiting = static_cast<uint64_t>(control.FramesWaiting.Get());
                if (processed + waiting >= expected || std::chrono::steady_clock::now() > until)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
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
