// The frame receiver's two paths, each against a plain baseline in the same
// run:
// - replay kind 1 of a cached frame file (decoding and queueing, drained by
//   the benchmark thread as the ride thread would) against memcpy of the
//   same 512-byte blocks; target at least 1,000,000 frames per second;
// - network ingest from a loopback sender with DUMP_INM 0 and 1 against
//   plain loopback reads of 512-byte blocks; the ratio is reported.
#include "calclib/options/rt_debug_values.h"
#include "rt/net/frame_receiver.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
using boost::asio::ip::tcp;

constexpr size_t FRAMES = 200000;
// Fewer over the network: with DUMP_INM 1 every frame is a text row on disk.
constexpr size_t NET_FRAMES = 20000;

template <class T> void Put(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_rx_XXXXXX").string();
        static const std::filesystem::path made = mkdtemp(pattern.data());
        std::atexit([] { std::filesystem::remove_all(made); });
        return made;
    }();
    return folder;
}

// Version-9 frames along a ride, as one byte string.
const std::string& Stream()
{
    static const std::string bytes = []
    {
        std::string out;
        out.reserve(FRAMES * VRtRawFrame::SIZE);
        for (size_t i = 0; i < FRAMES; ++i)
        {
            VRtRawFrame f;
            const float d = static_cast<float>(i % 64) * 0.25f;
            Put(f, rtframe::ABS_COORD, 1000.0 + static_cast<double>(i) * 0.25);
            Put(f, rtframe::WAY_PASSED, 10.0 + static_cast<double>(i) * 0.25);
            Put(f, rtframe::WAY_STEP, 0.25f);
            Put(f, rtframe::WIDTH, 1510.0f + d);
            Put(f, rtframe::LEVEL, d - 8);
            Put(f, rtframe::SPEED, 60.0f);
            Put(f, rtframe::GPS_TIME, 43200.0 + static_cast<double>(i) * 0.1);
            Put<uint16_t>(f, rtframe::VERSION, 0x8009);
            out.append(reinterpret_cast<const char*>(f.bytes.data()), VRtRawFrame::SIZE);
        }
        return out;
    }();
    return bytes;
}

const std::filesystem::path& InmFile()
{
    static const std::filesystem::path path = []
    {
        const auto p = Folder() / "bench.inm";
        std::ofstream(p, std::ios::binary) << Stream();
        return p;
    }();
    return path;
}

// Takes frames as the ride thread does, until n have come.
void DrainUntil(VRtReceiverASIO& r, size_t n)
{
    std::deque<VRtImportedParameter> taken;
    size_t got = 0;
    while (got < n)
    {
        {
            std::lock_guard<std::mutex> lock(r.queueMutex);
            taken.swap(r.queue);
        }
        const size_t now = taken.size();
        got += now;
        benchmark::DoNotOptimize(now);
        taken.clear();
        // A ride thread with nothing to do waits; it does not spin.
        if (got < n && now == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void BM_ReplayFast(benchmark::State& state)
{
    VRtStartRideData data;
    data.dataSource = SOURCE_INM_FAST;
    data.inmFile.fileName = VFileName(InmFile().wstring());
    data.inmFile.firstIndex = 0;
    data.inmFile.lastIndex = FRAMES - 1;
    DUMP_INM::Instance().value = 0;
    for (auto _ : state)
    {
        VRtReceiverASIO receiver;
        if (!receiver.Start(data, L""))
            state.SkipWithError("replay did not start");
        DrainUntil(receiver, FRAMES);
        receiver.Stop();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(FRAMES));
}

void BM_ReplayBaselineMemcpy(benchmark::State& state)
{
    InmFile();
    std::ifstream in(InmFile(), std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    std::vector<VRtRawFrame> blocks(1024);
    for (auto _ : state)
    {
        for (size_t i = 0; i < FRAMES; ++i)
            std::memcpy(blocks[i % blocks.size()].bytes.data(), file.data() + i * VRtRawFrame::SIZE,
                        VRtRawFrame::SIZE);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(FRAMES));
}

// A loopback listener that sends the whole stream to whoever connects.
class Sender
{
public:
    Sender() : acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {}
    uint16_t Port() const { return acceptor.local_endpoint().port(); }
    std::thread Serve()
    {
        return std::thread(
            [this]
            {
                tcp::socket peer(io);
                acceptor.accept(peer);
                boost::asio::write(
                    peer, boost::asio::buffer(Stream().data(), NET_FRAMES * VRtRawFrame::SIZE));
                // Wait for the reader to finish before closing.
                char byte;
                boost::system::error_code ignored;
                peer.read_some(boost::asio::buffer(&byte, 1), ignored);
            });
    }

private:
    boost::asio::io_context io;
    tcp::acceptor acceptor;
};

void BM_NetworkIngest(benchmark::State& state)
{
    DUMP_INM::Instance().value = static_cast<int32_t>(state.range(0));
    const auto dumps = Folder() / "dumps";
    std::filesystem::create_directories(dumps);
    VRtStartRideData data;
    data.dataSource = SOURCE_NETWORK;
    Stream();
    for (auto _ : state)
    {
        Sender sender;
        std::thread serving = sender.Serve();
        VRtReceiverASIO receiver(sender.Port());
        receiver.SetDumpFolder(dumps.wstring());
        receiver.Start(data, L"127.0.0.1");
        DrainUntil(receiver, NET_FRAMES);
        receiver.Stop();
        serving.join();
    }
    DUMP_INM::Instance().value = 0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(NET_FRAMES));
}

void BM_NetworkBaselineReads(benchmark::State& state)
{
    Stream();
    for (auto _ : state)
    {
        Sender sender;
        std::thread serving = sender.Serve();
        boost::asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), sender.Port()));
        VRtRawFrame block;
        for (size_t i = 0; i < NET_FRAMES; ++i)
        {
            boost::asio::read(socket, boost::asio::buffer(block.bytes.data(), VRtRawFrame::SIZE));
            benchmark::DoNotOptimize(block.bytes.data());
        }
        socket.close();
        serving.join();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(NET_FRAMES));
}
} // namespace

BENCHMARK(BM_ReplayFast)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same by the CPU time of all the process's threads: on a loaded
// machine the wall time above is mostly waiting for a processor.
BENCHMARK(BM_ReplayFast)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ReplayBaselineMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetworkIngest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NetworkBaselineReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
