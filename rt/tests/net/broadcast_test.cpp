/*
 * Runs SendBroadcast against a real UDP socket on the loopback address and checks both what
 * arrives and what is logged. The Broadcast helper binds a listener, sends to its port and reads
 * three datagrams; the failure test needs no listener and looks at the log alone.
 */
#include "rt/net/broadcast.h"
#include "rt/tests/rt_test_util.h"

#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <chrono>

using namespace rttest;
using boost::asio::ip::udp;

namespace
{
struct Datagram
{
    std::string bytes;
    std::chrono::steady_clock::time_point at;
};

// Receives the three datagrams of one broadcast sent to the loopback port.
std::vector<Datagram> Broadcast(const std::wstring& text)
{
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The listener is bound before the send, so the
    // datagrams queue in the socket until they are read.
    udp::socket listener(io, udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    SendBroadcast(listener.local_endpoint().port(), text, "127.0.0.1");
    std::vector<Datagram> out;
    while (listener.available() > 0 || out.size() < 3)
    {
        // Larger than any UDP payload, so no datagram is cut short.
        std::string buffer(65536, '\0');
        udp::endpoint from;
        const size_t n = listener.receive_from(boost::asio::buffer(buffer), from);
        out.push_back({buffer.substr(0, n), std::chrono::steady_clock::now()});
        if (out.size() == 3)
            break;
    }
    return out;
}
} // namespace

TEST(SendBroadcast, ThreeDatagramsOfTheUtf8Bytes)
{
    // The letter takes two bytes in UTF-8, so 100 characters make the 200 bytes expected below.
    const std::wstring text(100, L'Ж');
    LogMark log;
    const auto start = std::chrono::steady_clock::now();
    const auto datagrams = Broadcast(text);
    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams)
        EXPECT_EQ(d.bytes, ToUtf8(text));
    EXPECT_EQ(datagrams[0].bytes.size(), 200u);
    // The datagrams are read after the call has returned; the call itself
    // made the two pauses.
    EXPECT_GE(datagrams[2].at - start, std::chrono::milliseconds(380));
    EXPECT_EQ(log.At(4), std::vector<std::wstring>{L"Broadcast sent 3 times: " + text});
    EXPECT_TRUE(log.At(1).empty());
}

TEST(SendBroadcast, EmptyTextGivesEmptyDatagrams)
{
    LogMark log;
    const auto datagrams = Broadcast(L"");
    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams)
        EXPECT_TRUE(d.bytes.empty());
    // The line keeps its trailing space when the text is empty.
    EXPECT_EQ(log.At(4), std::vector<std::wstring>{L"Broadcast sent 3 times: "});
}

TEST(SendBroadcast, FailuresAreLoggedAndThePassesGoOn)
{
    LogMark log;
    // Port 0 is no destination: every send fails.
    EXPECT_NO_THROW(SendBroadcast(0, L"x", "127.0.0.1"));
    EXPECT_EQ(log.At(1).size(), 3u);
    // Searching backwards from position 0 can match only there, so this tests the start of the
    // line.
    for (const auto& line : log.At(1))
        EXPECT_EQ(line.rfind(L"Broadcast: send_to: ", 0), 0u) << ToNarrow(line);
    // The closing line counts passes, not successes: it appears even though all three sends
    // failed.
    EXPECT_EQ(log.At(4), std::vector<std::wstring>{L"Broadcast sent 3 times: x"});
}
