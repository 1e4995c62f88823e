// A minute of garbage on the control port of a running main window: a few
// lines of log and no memory that stays once it has passed.
#include "rt/tests/shell/shell_test_kit.h"

#include "rt/tests/rt_test_util.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "rt/net/command_thread.h"

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <linux/sock_diag.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONTROL_FLOOD_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(CONTROL_FLOOD_ASAN)
#define CONTROL_FLOOD_ASAN 1
#endif
#ifdef CONTROL_FLOOD_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using boost::asio::ip::udp;

size_t ControlFloodHeapBytes()
{
#ifdef CONTROL_FLOOD_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The kernel's figures of the UDP socket bound to the port: bytes waiting
// to be received and datagrams dropped for want of room.
struct VUdpSocketFigures
{
    bool found = false;
    uint64_t queued = 0;
    uint64_t drops = 0;
};

VUdpSocketFigures ReadUdpSocket(unsigned short port)
{
    VUdpSocketFigures figures;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, field;
        fields >> slot >> local >> remote >> state >> queues;
        const size_t colon = local.find(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        figures.found = true;
        figures.queued = std::stoull(queues.substr(queues.find(':') + 1), nullptr, 16);
        // The drops are the line's last field.
        while (fields >> field)
            figures.drops = std::stoull(field);
    }
    return figures;
}

// The descriptor of this process's UDP socket bound to the port, or -1.
int FindUdpSocket(unsigned short port)
{
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd"))
    {
        const int fd = std::stoi(entry.path().filename().string());
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port)
            return fd;
    }
    return -1;
}

// The bytes waiting in the socket, as the kernel counts them for its
// receive buffer (the figure /proc/net/udp shows): a query of the one
// socket, where a read of /proc/net/udp walks the whole UDP table.
std::optional<uint64_t> QueuedBytes(int fd)
{
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0)
        return std::nullopt;
    return memory[SK_MEMINFO_RMEM_ALLOC];
}

} // namespace

TEST(RtControlPort, AMinuteOfGarbageCostsAFewLinesOfLogAndNoLastingMemory)
{
    shelltest::ClearConfigFolder();
    shelltest::WriteBytes(shelltest::ConfigFolder() / ".lavesta", "ControlMessages=1\r\n");
    uitest::VDialogScript boxes;
    VRtMainFrame* frame = shelltest::MakeFrame();
    ASSERT_NE(frame->GetControlThread(), nullptr);
    const unsigned short port = frame->GetControlThread()->GetPort();
    ASSERT_TRUE(ReadUdpSocket(port).found);
    const int receiver = FindUdpSocket(port);
    ASSERT_GE(receiver, 0);
    ASSERT_TRUE(QueuedBytes(receiver).has_value());

    // A minute of the car's 100-Mbit/s network full of datagrams of the
    // pool's mean size (each with 28 bytes of IP and UDP heads): about
    // 360,000 datagrams, 740 MB. They go as fast as the port takes them:
    // the sender waits while more than 64 KB wait in the socket, so the
    // kernel drops none and the whole minute reaches the program.
    std::mt19937_64 random(135);
    std::vector<std::string> pool;
    for (size_t i = 0; i < 256; ++i)
        pool.push_back(rttest::ControlGarbage(random, i, command_thread::MAX_MESSAGE));
    uint64_t poolBytes = 0;
    for (const std::string& datagram : pool)
        poolBytes += datagram.size();
    const uint64_t minuteBytes = 100000000ull / 8 * 60;
    const uint64_t count = minuteBytes / (poolBytes / pool.size() + 28);

    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    const fs::path logFile = ToUtf8(VLog::Instance().GetPath());
    ASSERT_TRUE(fs::exists(logFile)) << logFile;
    const uintmax_t logBefore = fs::file_size(logFile);
    const size_t heapBefore = ControlFloodHeapBytes();
    const size_t logKeptBefore = VLog::Instance().GetKeptBytes();
    const uint64_t dropsBefore = ReadUdpSocket(port).drops;

    std::atomic<bool> sent{false};
    uint64_t sentBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread sender(
        [&]
        {
            boost::asio::io_context io;
            udp::socket socket(io, udp::endpoint(udp::v4(), 0));
            const udp::endpoint to(boost::asio::ip::make_address_v4("127.0.0.1"), port);
            for (uint64_t i = 0; i < count; ++i)
            {
                if (i % 16 == 0)
                    while (QueuedBytes(receiver).value_or(0) > 64 * 1024)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::string& datagram = pool[(i * 7) % pool.size()];
                socket.send_to(boost::asio::buffer(datagram), to);
                sentBytes += datagram.size();
            }
            sent = true;
        });
    // The window's loop runs meanwhile, as in the program: the receiver's
    // events reach the frame and its log.
    const bool done = uitest::PumpUntil([&] { return sent.load(); }, std::chrono::minutes(15));
    sender.join();
    ASSERT_TRUE(done);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ReadUdpSocket(port).queued == 0; },
                                  std::chrono::seconds(30)));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last events handled and the receiver idle.
    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    const size_t heapAfter = ControlFloodHeapBytes();
    // The log keeps its newest lines in memory too, bounded by its own
    // limits: that is no memory the garbage left behind. Their records
    // cost about as much again as their texts (allowed twice below); the
    // run's length, and so the lines, differs from machine to machine.
    const size_t logKept = VLog::Instance().GetKeptBytes() - logKeptBefore;
    const uintmax_t logBytes = fs::file_size(logFile) - logBefore;

    std::printf("control flood: %llu datagrams, %.1f MB in %.1f s; log +%.1f KB (+%.1f KB kept in "
                "memory); heap %.1f MB before, %.1f MB after\n",
                static_cast<unsigned long long>(count), static_cast<double>(sentBytes) / 1e6,
                seconds, static_cast<double>(logBytes) / 1e3, static_cast<double>(logKept) / 1e3,
                static_cast<double>(heapBefore) / 1e6, static_cast<double>(heapAfter) / 1e6);
    EXPECT_EQ(ReadUdpSocket(port).drops, dropsBefore) << "every datagram reached the program";
    EXPECT_LT(logBytes, 2u << 20);
    EXPECT_LT(heapAfter, heapBefore + 2 * logKept + (1u << 20));
    shelltest::CloseFrame(frame);
}
