/*
 * Sends coordinate packets with blocking UDP calls to a list of parsed targets. Start opens the
 * shared socket and fills the list, Send passes one packet to each target, and Stop closes the
 * socket and empties the list. Errors come back as codes or end as log lines. The io_context is
 * never run, since only synchronous calls are used.
 */
#include "rt/net/udp_sender.h"

#include "baselib/log.h"
#include "baselib/text.h"

namespace asio = boost::asio;
using asio::ip::udp;

VRtUdpSender::VRtUdpSender() : socket(io) {}

VRtUdpSender::~VRtUdpSender()
{
    Close();
}

bool VRtUdpSender::Open(boost::system::error_code& error)
{
    // Cleared first, so that an already open socket does not return an old error.
    error.clear();
    if (socket.is_open())
        return true;
    socket.open(udp::v4(), error);
    return !error;
}

bool VRtUdpSender::SendTo(const std::wstring& address, uint16_t port, const void* data,
                          size_t length, boost::system::error_code& error)
{
    const asio::ip::address ip = asio::ip::make_address(ToNarrow(address), error);
    if (error)
        return false;
    return SendTo(udp::endpoint(ip, port), data, length, error);
}

bool VRtUdpSender::SendTo(const udp::endpoint& to, const void* data, size_t length,
                          boost::system::error_code& error)
{
    const size_t sent = socket.send_to(asio::buffer(data, length), to, 0, error);
    return !error && sent == length;
}

// A repeated call finds the socket closed and skips it, so the destructor may follow an explicit
// Close.
void VRtUdpSender::Close()
{
    io.stop();
    boost::system::error_code ignored;
    if (socket.is_open())
        socket.close(ignored);
}

void VRtCoordPacketSender::Start(const std::vector<std::wstring>& receivers, int32_t packetFormat,
                                 uint16_t port)
{
    // Emptied before the socket is opened, so a failed Open leaves no targets from an earlier
    // ride.
    targets.clear();
    length = packetFormat == 0 ? EXCHANGE_STANDARD_SIZE : EXCHANGE_SIZE;
    boost::system::error_code error;
    if (!sender.Open(error))
    {
        VLogMessage(1) << L"RideControl: Не удалось инициализировать передачу координаты: "
                       << ToWide(error.message());
        return;
    }
    for (const std::wstring& text : receivers)
    {
        const asio::ip::address ip = asio::ip::make_address(ToNarrow(text), error);
        if (error)
        {
            VLogMessage(1) << L"RideControl: Адрес получателя координаты не является IP-адресом: "
                           << text;
            continue;
        }
        targets.push_back({text, udp::endpoint(ip, port), false});
    }
    if (targets.empty())
        VLogMessage(4) << L"RideControl: Нет адресов для передачи координаты";
    else
        VLogMessage(4) << L"RideControl: Осуществляется передача координаты " << targets.size()
                       << L" адресатам";
}

void VRtCoordPacketSender::Send(const VExchangePacket& packet)
{
    // After a failed Start or a Stop the packet is dropped without a log line.
    if (!sender.IsOpen())
        return;
    for (Target& t : targets)
    {
        boost::system::error_code error;
        if (sender.SendTo(t.endpoint, packet.data(), length, error))
        {
            t.failing = false;
            continue;
        }
        // Only the change from working to failing is logged: fail, fail, success, fail gives two
        // lines.
        if (!t.failing)
            VLogMessage(1) << L"RideControl: Передача координаты провалилась: " << t.text << L": "
                           << (error ? ToWide(error.message())
                                     : std::wstring(L"отправлено не всё"));
        t.failing = true;
    }
}

void VRtCoordPacketSender::Stop()
{
    sender.Close();
    targets.clear();
}
