// Many clients against the coordinate server while the ride thread
// publishes: every reply must be whole and correct. Also built into the
// ThreadSanitizer program of scripts/test.
#include "rt/net/coord_server.h"

#include "rt/tests/net/coord_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace coordtest;
using namespace wire;

namespace
{
constexpr int CLIENTS = 50;
constexpr int REQUESTS = 200;

// A published block whose every byte after the DPP derives from the DPP, so
// that a torn copy shows.
template <size_t N> std::array<uint8_t, N> Published(uint32_t n, const char (&tag)[9])
{
    std::array<uint8_t, N> r{};
    PutTag(r, 0, tag);
    Put<uint32_t>(r, 8, n);
    for (size_t i = 12; i < N; ++i)
        r[i] = static_cast<uint8_t>(n * 31 + i);
    return r;
}

template <size_t N> bool Consistent(const std::array<uint8_t, N>& r, size_t skipFrom, size_t skipTo)
{
    const uint32_t n = Get<uint32_t>(r, 8);
    for (size_t i = 12; i < N; ++i)
        if ((i < skipFrom || i >= skipTo) && r[i] != static_cast<uint8_t>(n * 31 + i))
            return false;
    return true;
}

// One client's mixed requests; the text of the first wrong reply, or empty.
std::string RunClient(uint16_t port, int seed)
{
    try
    {
        Client c(port);
        for (int i = 0; i < REQUESTS; ++i)
        {
            switch ((i + seed) % 4)
            {
            case 0:
            {
                c.Send(Request("CXQUESTI", 0));
                const auto r = c.ReadRecord<313>();
                if (GetText(r, 0, 8) != "CXANSWER" || !Consistent(r, 0, 0))
                    return "torn 313-byte copy";
                break;
            }
            case 1:
            {
                c.Send(Request("CXQUEST2", 0, 0.0f, 1));
                const auto r = c.ReadRecord<1024>();
                if (GetText(r, 0, 8) != "CXANSWRX" || !Consistent(r, 445, 509) ||
                    GetText(r, 445, 32) != "VPS" || GetText(r, 477, 32) != "FORSAT")
                    return "torn 1024-byte copy";
                break;
            }
            case 2:
            {
                // Both published pairs lie on one line: DPP 1005 is 11048 m.
                c.Send(Request("CXQUESTI", 1005));
                const auto r = c.ReadRecord<313>();
                if (Get<double>(r, 13) != 11048.0 || Get<uint32_t>(r, 8) != 1005)
                    return "wrong computed answer";
                break;
            }
            default:
            {
                c.Send(Request("CXQUESTJ", 2005, 1.0f));
                const auto r = c.ReadRecord<1024>();
                if (Get<double>(r, 13) != 11097.0 || GetText(r, 0, 8) != "CXANSWRX")
                    return "wrong extended answer";
                break;
            }
            }
        }
        return "";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}
} // namespace

TEST(CoordServerStress, ConcurrentClientsWhileAnswersArePublished)
{
    VRtCoordServer server(0);
    ASSERT_TRUE(server.LogStarted());
    server.SetStation({L"VPS", L"FORSAT"});
    server.SetAprinfo(MakeAprinfo());
    server.SetPointPair({5, 11000.0, 2005, 11096.0});
    server.SetAnswer(Published<313>(1, "CXANSWER"));
    server.SetAnswerX(Published<1024>(1, "CXANSWRX"));

    std::atomic<bool> clientsDone{false};
    std::atomic<int> writes{0};
    // The ride thread: the answers of a new point every millisecond.
    std::thread publisher(
        [&]
        {
            for (uint32_t n = 2; !clientsDone.load(); ++n)
            {
                server.SetAnswer(Published<313>(n, "CXANSWER"));
                server.SetAnswerX(Published<1024>(n, "CXANSWRX"));
                server.SetPointPair(n % 2 ? VRtDppPair{5, 11000.0, 2005, 11096.0}
                                          : VRtDppPair{1005, 11048.0, 3005, 11144.0});
                server.SetRideTime(n);
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    std::vector<std::future<std::string>> clients;
    for (int i = 0; i < CLIENTS; ++i)
        clients.push_back(std::async(std::launch::async, RunClient, server.GetPort(), i));
    // A generous watchdog: a hang fails the test instead of stalling it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (auto& c : clients)
    {
        ASSERT_EQ(c.wait_until(deadline), std::future_status::ready) << "clients hang";
        EXPECT_EQ(c.get(), "");
    }
    clientsDone = true;
    publisher.join();
    EXPECT_GT(writes.load(), 0);

    // The last write is never lost: the next request sees it.
    server.SetPointPair({5, 20000.0, 2005, 20096.0});
    Client c(server.GetPort());
    c.Send(Request("CXQUESTI", 1005));
    EXPECT_EQ(Get<double>(c.ReadRecord<313>(), 13), 20048.0);
    c.Close();
    server.Shutdown();
    EXPECT_GE(server.GetReplyCount(), CLIENTS * REQUESTS);
}
