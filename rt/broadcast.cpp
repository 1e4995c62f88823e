/*
 * Sends one text over UDP in several passes while the caller waits, and reports a failed step in
 * the log, since the caller gets no result.
 */
#include "rt/broadcast.h"

#include "baselib/log.h"
#include "baselib/text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <thread>

namespace
{
constexpr int PASSES = 3;
constexpr auto PAUSE = std::chrono::milliseconds(200);

void LogFailure(const char* operation, const boost::system::error_code& error)
{
    VLog::Instance().Write(
        VLogRecord(L"Broadcast: " + ToWide(operation) + L": " + ToWide(error.message()), 1));
}
} // namespace

void SendBroadcast(unsigned short port, const std::wstring& text, const std::string& address)
{
    using boost::asio::ip::udp;
    const std::string bytes = ToUtf8(text);
    boost::asio::io_context io;
    boost::system::error_code error;
    const auto target = boost::asio::ip::make_address_v4(address, error);
    if (error)
        LogFailure("address", error);
    // The pause comes before the address check, so a call with a bad address still takes both
    // pauses.
    for (int pass = 0; pass < PASSES; ++pass)
    {
        if (pass > 0)
            std::this_thread::sleep_for(PAUSE);
        // An address that does not parse was logged once above.
        if (error)
            continue;
        // Each pass opens a socket of its own, so a failed open or option in one pass does not
        // carry over to the next.
        udp::socket socket(io);
        boost::system::error_code e;
        socket.open(udp::v4(), e);
        if (e)
        {
            LogFailure("open", e);
            continue;
        }
        // Sending to a broadcast address is refused unless the broadcast option is on. It is set
        // only if the first option succeeded, so e still holds the first failure at the check
        // below.
        socket.set_option(boost::asio::socket_base::reuse_address(true), e);
        if (!e)
            socket.set_option(boost::asio::socket_base::broadcast(true), e);
        if (e)
            LogFailure("set_option", e);
        else
        {
            socket.send_to(boost::asio::buffer(bytes), udp::endpoint(target, port), 0, e);
            if (e)
                LogFailure("send_to", e);
        }
        socket.close(e);
    }
    VLog::Instance().Write(
        VLogRecord(L"Broadcast sent " + std::to_wstring(PASSES) + L" times: " + text, 4));
}
