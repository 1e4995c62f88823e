/*
 * Builds the JSON text of a state broadcast and, separately, sends a text over UDP in several
 * passes. The builder does not send: the caller hands the finished text to the sender, so all
 * passes of one send carry the same packet number and time. The packet counter is the only state
 * kept between calls.
 */
#include "rt/net/broadcast.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "rt/net/markup_text.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
constexpr int PASSES = 3;
constexpr auto PAUSE = std::chrono::milliseconds(200);

// Holds the number the next message will take, so the first message of the process carries 0.
std::atomic<uint32_t> packetCounter{0};

std::wstring LocalTimeStamp()
{
    const time_t now = time(nullptr);
    tm local{};
    // localtime_r fills the caller's own tm, so threads that build messages at the same time share
    // no buffer.
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as "2000-01".
    snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return ToWide(text);
}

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
    for (int pass = 0; pass < PASSES; ++pass)
    {
        if (pass > 0)
            std::this_thread::sleep_for(PAUSE);
        // An address that does not parse was logged once above.
        if (error)
            continue;
        udp::socket socket(io);
        boost::system::error_code e;
        socket.open(udp::v4(), e);
        if (e)
        {
            LogFailure("open", e);
            continue;
        }
        // A send to a broadcast address is refused without the broadcast option. The two options
        // share e, so a failure of either one skips the send of this pass.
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

std::wstring BuildBroadcastMessage(int code, const std::wstring& comment,
                                   const std::wstring& object)
{
    // fetch_add returns the value before the step, so two threads cannot draw the same number
    // until the 32-bit counter wraps round to 0.
    const uint32_t number = packetCounter.fetch_add(1);
    std::wstring text = L"{\n"
                        L"  \"meta\": {\n"
                        L"    \"protocolVersion\": \"1.0\",\n"
                        L"   \"softwareVersion\": \"1.0\",\n"
                        L"   \"timeStamp\": \"" +
                        LocalTimeStamp() +
                        L"\"\n"
                        L"  },\n"
                        L"  \"common\": {\n"
                        L"    \"code\": \"" +
                        std::to_wstring(code) + L"\",\n";
    // Each optional line brings its own comma, and "NumPac" ends the object without one, so the
    // commas stay right whichever lines are left out.
    if (!comment.empty())
        text += L"    \"comment\": \"" + JsonEscape(comment) + L"\",\n";
    if (!object.empty())
        text += L"    \"strikon\": " + object + L", \n";
    text += L"    \"NumPac\": \"" + std::to_wstring(number) +
            L"\"\n"
            L"  }\n"
            L"}\n";
    return text;
}

uint32_t GetBroadcastPacketCounter()
{
    return packetCounter.load();
}
