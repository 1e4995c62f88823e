// The program itself, run as a child, ended by SIGTERM in the middle of a
// network ride: the ride started by a control message, its frames sent by
// the test as the measuring computer sends them.
#include "rt/tests/net/frame_fixture.h"
#include "rt/tests/shell/shell_test_kit.h"

#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "rt/demo_home.h"
#include "rt/ride/inm_writer.h"
#include "rt/rt_config.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// The frames the ride folder of the child holds so far (its coordinate
// file, written last of each frame), 0 before there is one.
uint64_t StoredFrames(const fs::path& temp)
{
    std::error_code ignored;
    uint64_t stored = 0;
    for (const auto& entry : fs::directory_iterator(temp, ignored))
        if (fs::exists(entry.path() / "absCoord.tmp"))
            stored = std::max<uint64_t>(stored, fs::file_size(entry.path() / "absCoord.tmp") /
                                                    sizeof(double));
    return stored;
}

std::string ProgramLog(const fs::path& folder)
{
    std::string log;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        log += shelltest::ReadBytes(entry.path());
    return log;
}
} // namespace

// SIGTERM came at any moment; during a ride, the window refused to close
// under the running ride and the signal was lost. Now the ride stops, is
// saved whole and the program ends with 0.
TEST(RtProgram, SigtermDuringANetworkRideSavesTheRideAndEnds)
{
    TempFolder home;
    const fs::path config = home.File("Kolvet3/config");
    const VRtDemoHome demo = MakeDemoHome(config, home.File("demo"));
    {
        VRtConfig settings = VRtConfig::Load((config / ".lavesta").wstring());
        settings.ControlMessages = true;
        settings.Sensor = std::wstring(L"127.0.0.1");
        ASSERT_TRUE(settings.Save());
    }

    rttest::FramePeer measuring;
    shelltest::VUdpPort broadcasts;
    unsigned short controlPort = 0;
    {
        // A port free a moment ago: the child binds it.
        shelltest::VUdpPort probe;
        controlPort = probe.port;
    }
    auto env = shelltest::HomeEnvironment(home);
    env["LAVESTA_RECEIVER_PORT"] = std::to_string(measuring.Port());
    env["LAVESTA_CONTROL_PORT"] = std::to_string(controlPort);
    env["LAVESTA_BROADCAST_ADDRESS"] = "127.0.0.1";
    env["LAVESTA_BROADCAST_PORT"] = std::to_string(broadcasts.port);
    const pid_t pid = shelltest::SpawnProgram({LAVESTA_PROGRAM}, env);
    ASSERT_GT(pid, 0);
    struct VReaper
    {
        pid_t pid;
        ~VReaper()
        {
            if (kill(pid, 0) == 0)
                shelltest::WaitProgram(pid, std::chrono::seconds(0));
        }
    } reaper{pid};

    const bool shown = shelltest::WaitForWindow("^Лавеста ", 600);
    ASSERT_TRUE(shown);

    // The on-board control system's start of a ride along the demo way,
    // from the measuring computer's coordinate (no button awaited).
    const std::string start =
        "{\"common\": {\"guid\": \"S-1\", \"regStatus\": 1, "
        "\"route\": [{\"siteid\": \"1\", \"upnom\": \"12001\", \"putnom\": \"1\", "
        "\"start_km\": 2, \"start_m\": 0, \"end_km\": 7, \"end_m\": 0, "
        "\"start_type\": \"1\", \"end_type\": \"0\"}]}, \"strikon\": {\"ride\": \"1\", "
        "\"start\": \"0\", \"bindpk\": [{\"button\": \"0\"}], \"repway\": \"0\", "
        "\"Instr\": \"1\", \"zeroLiner\": \"2\"}}";
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(controlPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = sendto(fd, start.data(), start.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    close(fd);
    ASSERT_EQ(sent, static_cast<ssize_t>(start.size()));

    // The ride's receiver connects to the measuring computer.
    bool connected = false;
    for (int i = 0; i < 6 && !connected; ++i)
        connected = measuring.Accept();
    ASSERT_TRUE(connected) << ProgramLog(home.File("Kolvet3/log"));

    // A quarter of the demo ride, then the signal once the ride folder
    // holds what the ride thread takes of them (it keeps the last few
    // hundred until more come): the ride is in the middle of its way. A
    // store held up for a while on a loaded machine is no sign of that:
    // the count must also have passed half the frames.
    const VRtInmSpec spec = DemoRideSpec();
    constexpr uint64_t frames = 5000;
    for (uint64_t i = 0; i < frames; ++i)
        measuring.Send(MakeRideFrame(spec, i));
    const fs::path temp = home.File("Kolvet3/temp");
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    uint64_t stored = 0;
    for (auto still = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() < until &&
         (stored <= frames / 2 ||
          std::chrono::steady_clock::now() - still < std::chrono::seconds(2));)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint64_t now = StoredFrames(temp);
        if (now != stored)
            still = std::chrono::steady_clock::now();
        stored = now;
    }
    ASSERT_GT(stored, frames / 2) << ProgramLog(home.File("Kolvet3/log"));

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // A few seconds as a rule (printed below); the limit tells a stop that
    // hangs from one slowed by a loaded machine and the sanitizers.
    const int code = shelltest::WaitProgram(pid, std::chrono::seconds(60));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("SIGTERM during a ride: %llu frames sent, %llu stored; ended in %.1f s\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(stored),
                seconds);
    const std::string log = ProgramLog(home.File("Kolvet3/log"));
    EXPECT_EQ(code, 0) << log;

    // The measurement file in the rides folder of the database, with every
    // frame the ride had stored; no raw ride folder is left.
    std::smatch written;
    ASSERT_TRUE(std::regex_search(
        log, written, std::regex("\\] +Записан файл: ([^\r\n]+\\.o5f) \\[([0-9]+) кадров\\]")))
        << log;
    const fs::path file = written[1].str();
    EXPECT_EQ(file.parent_path(), demo.rides);
    auto ds = std::make_shared<VDataSet>();
    ASSERT_TRUE(ds->OpenFile(VFileName(ToWide(file.string())), 1));
    ASSERT_TRUE(ds->Load(4));
    const uint64_t saved = ds->absCoord.GetValues().size();
    std::printf("measurement file: %llu frames\n", static_cast<unsigned long long>(saved));
    EXPECT_EQ(std::to_string(saved), written[2].str());
    EXPECT_GE(saved, stored);
    EXPECT_LE(saved, frames);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(temp, ignored))
        EXPECT_FALSE(entry.is_directory()) << "left behind: " << entry.path();
}
