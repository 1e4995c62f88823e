// Answer latency of the coordinate server for 50 concurrent loopback
// clients while the ride thread publishes answers at 1 kHz, against a
// minimal Asio server in the same run that reads the same requests (8-byte
// signature and a 4-, 8- or 56-byte body) and writes a fixed 313- or
// 1024-byte reply. Target: the server's median at most twice the baseline's;
// the 99th percentiles are reported beside them.
#include "rt/net/coord_server.h"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{
// 50 clients with 400 requests each give 20,000 samples per server.
constexpr int CLIENTS = 50;
constexpr int REQUESTS = 400;

// Builds the i-th request of a repeating mix. By i % 4 the lengths are 12, 16, 64 and 64 bytes.
// Numbers are appended in host byte order.
std::string Request(int i)
{
    // The last signature appears twice because cases 2 and 3 differ only in the format field, 0 or
    // 1, which selects the short or the long reply.
    static const char* const signatures[] = {"CXQUESTI", "CXQUESTJ", "CXQUEST2", "CXQUEST2"};
    const char* s = signatures[i % 4];
    std::string r(s, 8);
    // Changes every four requests, so over eight requests each of the four shapes is sent with
    // both values.
    const uint32_t dpp = (i % 8 < 4) ? 0 : 1005;
    r.append(reinterpret_cast<const char*>(&dpp), 4);
    if (i % 4 == 0)
        return r; // 12 bytes
    const float offset = 0.0f;
    r.append(reinterpret_cast<const char*>(&offset), 4);
    if (i % 4 == 1)
        return r; // 16 bytes
    const int32_t format = i % 4 == 3 ? 1 : 0;
    r.append(reinterpret_cast<const char*>(&format), 4);
    // Pads the 8 + 4 + 4 + 4 = 20 bytes written so far to 64.
    r.append(44, '\0'); // 64 bytes
    return r;
}

// Must agree with Request and with what both servers send. A size too large would leave the client
// waiting for bytes that never come; one too small would leave a remainder to be read as the start
// of the next reply.
size_t ReplySize(int i)
{
    return (i % 4 == 1 || i % 4 == 3) ? 1024 : 313;
}

// The baseline: one I/O loop, request in, fixed reply out.
class EchoServer
{
public:
    // Port 0 lets the system pick a free port, which Port() then reports.
    EchoServer() : acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0))
    {
        Accept();
        // Started after the first accept is queued, since io.run() returns at once when it has no
        // work.
        thread = std::thread([this] { io.run(); });
    }
    ~EchoServer()
    {
        io.stop();
        thread.join();
    }
    uint16_t Port() const { return acceptor.local_endpoint().port(); }

private:
    // The state of one client. Each handler holds a shared_ptr to it, so the buffers outlive the
    // operation that uses them, and the socket closes when the last handler lets go.
    struct Connection
    {
        explicit Connection(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::array<uint8_t, 64> input{};
        std::array<uint8_t, 1024> reply{};
        size_t replySize = 313;
    };

    void Accept()
    {
        auto c = std::make_shared<Connection>(io);
        acceptor.async_accept(c->socket,
                              [this, c](const boost::system::error_code& e)
                              {
                                  if (!e)
                                      Read(c);
                                  Accept();
                              });
    }
    // Serves one request and calls itself once the reply is written. A connection thus has one
    // operation pending at a time, and its buffers need no lock. On an error nothing new is
    // started, which ends the connection.
    void Read(std::shared_ptr<Connection> c)
    {
        asio::async_read(
            c->socket, asio::buffer(c->input.data(), 8),
            [this, c](const boost::system::error_code& e, size_t)
            {
                if (e)
                    return;
                const char k = static_cast<char>(c->input[7]);
                // The rest of the request after the 8-byte signature: 12 - 8 = 4, 16 - 8 = 8 and
                // 64 - 8 = 56.
                const size_t body = k == 'I' ? 4 : (k == 'J' ? 8 : 56);
                asio::async_read(
                    c->socket, asio::buffer(c->input.data() + 8, body),
                    [this, c, k](const boost::system::error_code& e2, size_t)
                    {
                        if (e2)
                            return;
                        int32_t format = 0;
                        // The format follows the signature and two 4-byte fields, at offset 16.
                        // Shorter requests do not reach it, so the value counts only when k is
                        // '2'.
                        std::memcpy(&format, c->input.data() + 16, 4);
                        c->replySize = (k == 'J' || (k == '2' && format > 0)) ? 1024 : 313;
                        asio::async_write(c->socket, asio::buffer(c->reply.data(), c->replySize),
                                          [this, c](const boost::system::error_code& e3, size_t)
                                          {
                                              if (!e3)
                                                  Read(c);
                                          });
                    });
            });
    }

    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
};

struct Latencies
{
    double median = 0;
    double p99 = 0;
};

// 50 clients, each REQUESTS round trips; microseconds per round trip.
Latencies Load(uint16_t port)
{
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<double>> all(CLIENTS);
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t)
        threads.emplace_back(
            [&, t]
            {
                asio::io_context io;
                tcp::socket s(io);
                s.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
                // Turns off Nagle's algorithm, which could hold back small writes and distort the
                // latency.
                s.set_option(tcp::no_delay(true));
                std::array<char, 1024> reply;
                for (int i = 0; i < REQUESTS; ++i)
                {
                    // The offset t makes neighbouring clients send different kinds at the same
                    // step. The request is built before the clock starts.
                    const std::string request = Request(i + t);
                    const auto start = std::chrono::steady_clock::now();
                    asio::write(s, asio::buffer(request));
                    asio::read(s, asio::buffer(reply.data(), ReplySize(i + t)));
                    all[t].push_back(std::chrono::duration<double, std::micro>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
                }
            });
    for (auto& t : threads)
        t.join();
    std::vector<double> v;
    for (auto& a : all)
        v.insert(v.end(), a.begin(), a.end());
    std::sort(v.begin(), v.end());
    // With 20,000 sorted samples these are elements 10,000 and 19,800.
    return {v[v.size() / 2], v[v.size() * 99 / 100]};
}

VAprinfo BenchAprinfo()
{
    VAprinfo info;
    info.isLoaded = true;
    info.dirCode = L"12001";
    info.dirName = L"Москва - Петушки";
    info.wayName = L"1";
    return info;
}

void BM_CoordServerAgainstEcho(benchmark::State& state)
{
    for (auto _ : state)
    {
        Latencies echo;
        {
            // The inner block destroys the baseline before the coordinate server starts, so the
            // two never compete for the processor.
            EchoServer baseline;
            echo = Load(baseline.Port());
        }
        VRtCoordServer server(0);
        // Checked before the publisher thread exists, so this early return leaves no thread to
        // join.
        if (!server.LogStarted())
        {
            state.SkipWithError("the coordinate server did not start");
            return;
        }
        server.SetAprinfo(BenchAprinfo());
        server.SetPointPair({5, 11000.0, 2005, 11096.0});
        server.SetStation({L"VPS", L"FORSAT"});
        std::atomic<bool> done{false};
        std::thread publisher(
            [&]
            {
                VCxAnswer a{};
                VCxAnswerX x{};
                for (uint32_t n = 0; !done.load(); ++n)
                {
                    // A new number in each round makes every published answer differ from the one
                    // before.
                    wire::Put<uint32_t>(a, 8, n);
                    wire::Put<uint32_t>(x, 8, n);
                    server.SetAnswer(a);
                    server.SetAnswerX(x);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        const Latencies coord = Load(server.GetPort());
        // The publisher uses the server by reference, so it is stopped and joined before Shutdown.
        done = true;
        publisher.join();
        server.Shutdown();

        state.counters["server_median_us"] = coord.median;
        state.counters["server_p99_us"] = coord.p99;
        state.counters["echo_median_us"] = echo.median;
        state.counters["echo_p99_us"] = echo.p99;
        // Medians of 90 and 60 us give 1.5, within the target of 2.
        state.counters["median_ratio"] = coord.median / echo.median;
    }
}
// One iteration already holds all the round trips. Real time is used because the work happens in
// other threads, which this thread's CPU time would not show.
BENCHMARK(BM_CoordServerAgainstEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
