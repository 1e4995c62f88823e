// A loopback UDP socket that keeps what is broadcast to its port until the
// test reads it: the ride's announcements go out through SendBroadcast.
#pragma once

#include "baselib/text.h"

#include <boost/asio/ip/udp.hpp>

#include <string>
#include <vector>

namespace ridetest
{
class BroadcastListener
{
public:
    BroadcastListener()
        : socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0))
    {
    }
    unsigned short Port() const { return socket.local_endpoint().port(); }
    // The distinct texts received so far (each broadcast arrives three
    // times in a row).
    std::vector<std::wstring> Texts()
    {
        std::vector<std::wstring> out;
        while (socket.available() > 0)
        {
            std::string buffer(65536, '\0');
            const size_t n = socket.receive(boost::asio::buffer(buffer));
            const std::wstring text = Utf8ToWide(buffer.substr(0, n));
            if (out.empty() || out.back() != text)
                out.push_back(text);
        }
        return out;
    }

private:
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
};

// The quoted value of the first pair with the key in an announcement.
inline std::string AnnouncedField(const std::wstring& message, const std::string& key)
{
    const std::string text = ToUtf8(message);
    const std::string start = "\"" + key + "\": \"";
    const size_t at = text.find(start);
    if (at == std::string::npos)
        return "<none>";
    const size_t from = at + start.size();
    return text.substr(from, text.find('"', from) - from);
}
} // namespace ridetest
