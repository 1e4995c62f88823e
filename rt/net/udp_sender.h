// Coordinate packets: the ride thread sends the "ExChAnGe" record of every
// point to UDP port 15998 of each configured receiver, synchronously, on one
// socket that stays open for the ride.
#pragma once

#include "rt/net/wire_record.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t COORD_PACKET_PORT = 15998;

// One UDP socket. Nothing here throws.
class VRtUdpSender
{
public:
    VRtUdpSender();
    ~VRtUdpSender();

    // Opens the socket for IPv4; false (with the reason in 'error') on failure.
    bool Open(boost::system::error_code& error);
    // One datagram; true when the whole length was sent. An address text
    // that is no IP address gives false with invalid_argument.
    bool SendTo(const std::wstring& address, uint16_t port, const void* data, size_t length,
                boost::system::error_code& error);
    bool SendTo(const boost::asio::ip::udp::endpoint& to, const void* data, size_t length,
                boost::system::error_code& error);
    void Close();
    bool IsOpen() const { return socket.is_open(); }

private:
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
};

// The receivers of one ride and the sending to them. The receiver texts are
// parsed once at the start; one that is no IP address is logged once and
// left out. A failed send is logged once per receiver until a send to it
// succeeds again; nothing is thrown into the ride thread.
class VRtCoordPacketSender
{
public:
    // Opens the socket and parses the receivers (the non-empty Recv1..Recv6
    // in order). packetFormat 0 sends the 149-byte standard packet, any
    // other value the 157-byte extended one.
    void Start(const std::vector<std::wstring>& receivers, int32_t packetFormat,
               uint16_t port = COORD_PACKET_PORT);
    // The packet to every usable receiver in list order.
    void Send(const VExchangePacket& packet);
    void Stop();
    // Open with at least one usable receiver.
    bool IsActive() const { return sender.IsOpen() && !targets.empty(); }
    size_t GetTargetCount() const { return targets.size(); }

private:
    struct Target
    {
        std::wstring text;
        boost::asio::ip::udp::endpoint endpoint;
        bool failing = false;
    };

    VRtUdpSender sender;
    std::vector<Target> targets;
    size_t length = EXCHANGE_STANDARD_SIZE;
};
