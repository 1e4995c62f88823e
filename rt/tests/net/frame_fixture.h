// Raw frames of the frame generator (versions 3 to 9), recorded frame
// files, a loopback TCP peer that plays the measuring computer, and the
// items of a dump line.
#pragma once

#include "calclib/live/raw_frame.h"
#include "rt/ride/inm_writer.h"
#include "rt/ride/start_ride_data.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace rttest
{
// The generator's frames, written once per process into a temporary folder.
inline const std::filesystem::path& FrameFolder()
{
    static const std::filesystem::path folder = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "frames_XXXXXX").string();
        std::filesystem::path made = mkdtemp(pattern.data());
        const std::string command = std::string("python3 '") + SOURCE_ROOT +
                                    "/calclib/tests/data/make_rt_frames.py' '" + made.string() +
                                    "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("frame generator failed");
        static const std::filesystem::path keep = made;
        std::atexit([] { std::filesystem::remove_all(keep); });
        return made;
    }();
    return folder;
}

inline VRtRawFrame LoadFrame(int version)
{
    std::ifstream in(FrameFolder() / ("v" + std::to_string(version) + ".frame"), std::ios::binary);
    VRtRawFrame frame;
    in.read(reinterpret_cast<char*>(frame.bytes.data()), VRtRawFrame::SIZE);
    if (in.gcount() != static_cast<std::streamsize>(VRtRawFrame::SIZE))
        throw std::runtime_error("missing generated frame");
    return frame;
}

template <class T> void Put(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

inline std::string Bytes(const VRtRawFrame& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.bytes.data()), VRtRawFrame::SIZE);
}

// count version-9 frames every 0.25 m from `from`, as one byte string.
inline std::string RideBytes(size_t count, double from = 1000)
{
    std::string bytes;
    VRtRawFrame f = LoadFrame(9);
    for (size_t i = 0; i < count; ++i)
    {
        Put<double>(f, rtframe::WAY_PASSED, from + 0.25 * static_cast<double>(i));
        bytes += Bytes(f);
    }
    return bytes;
}

// size random bytes, the same for the same seed.
inline std::string NoiseBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A replay of the whole file or of a range of it.
inline VRtStartRideData ReplayData(const std::filesystem::path& path, int32_t kind,
                                   int64_t first = -1, int64_t last = -1)
{
    VRtStartRideData data;
    data.dataSource = kind;
    data.inmFile.fileName = VFileName(std::wstring(path.wstring()));
    data.inmFile.ReadHeader();
    const int64_t count = static_cast<int64_t>(
        std::filesystem::exists(path) ? std::filesystem::file_size(path) / 512 : 0);
    data.inmFile.firstIndex = first >= 0 ? first : 0;
    data.inmFile.lastIndex = last >= 0 ? last : count - 1;
    return data;
}

// Polls the condition every 5 ms for up to 10 s (a watchdog, not a timing
// requirement).
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The measuring computer's side: listens on a free loopback port and sends
// what the test gives it over the connection it accepted last.
class FramePeer
{
public:
    using tcp = boost::asio::ip::tcp;

    FramePeer() : acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)) {}
    // A port of its own on which nothing listens until Listen: connections
    // are refused meanwhile, and no other program can take the port.
    struct NotListening
    {
    };
    explicit FramePeer(NotListening) : acceptor(io)
    {
        const tcp::endpoint at(boost::asio::ip::address_v4::loopback(), 0);
        acceptor.open(at.protocol());
        acceptor.bind(at);
    }
    void Listen() { acceptor.listen(); }

    uint16_t Port() const { return acceptor.local_endpoint().port(); }

    // Waits up to 10 s for the receiver to connect.
    bool Accept()
    {
        pollfd p{acceptor.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        peer = std::make_unique<tcp::socket>(io);
        acceptor.accept(*peer);
        return true;
    }
    void Send(const std::string& bytes) { boost::asio::write(*peer, boost::asio::buffer(bytes)); }
    void Send(const VRtRawFrame& frame) { Send(Bytes(frame)); }
    void Close()
    {
        boost::system::error_code ignored;
        peer->shutdown(tcp::socket::shutdown_both, ignored);
        peer->close(ignored);
    }

private:
    boost::asio::io_context io;
    tcp::acceptor acceptor;
    std::unique_ptr<tcp::socket> peer;
};

// The items of a dump line: each must be followed by "; "; the line ends
// in CR LF after the last delimiter.
inline std::vector<std::wstring> Items(const std::wstring& line)
{
    std::vector<std::wstring> items;
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), L"\r\n");
    const std::wstring body = line.substr(0, line.size() - 2);
    size_t at = 0;
    while (at < body.size())
    {
        const size_t end = body.find(L"; ", at);
        if (end == std::wstring::npos)
        {
            ADD_FAILURE() << "item without its delimiter at " << at;
            break;
        }
        items.push_back(body.substr(at, end - at));
        at = end + 2;
    }
    return items;
}
} // namespace rttest
