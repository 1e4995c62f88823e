// The coordinate server's inside: the state of one run of its I/O loop and
// its connections. Used by coord_server.cpp and coord_connection.cpp only;
// everything here runs on the server's worker thread.
#pragma once

#include "rt/net/coord_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <list>
#include <memory>

class VRtCoordConnection;

class VRtCoordServerState
{
public:
    // Opens, binds and listens; throws boost::system::system_error when the
    // port cannot be had.
    VRtCoordServerState(VRtCoordServer& server, boost::asio::io_context& io, uint16_t port,
                        int32_t verbose);
    // Adds the replies of the run to the server's counter.
    ~VRtCoordServerState();

    void StartAccept();
    void OnAccept(VRtCoordConnection* connection, const boost::system::error_code& error);
    void Remove(VRtCoordConnection* connection);
    void Refresh();

    boost::asio::io_context& io;
    boost::asio::ip::tcp::acceptor acceptor;
    // Waits before the next accept after a failed one.
    boost::asio::steady_timer acceptRetry;
    VRtCoordServer* server;
    std::list<std::unique_ptr<VRtCoordConnection>> connections;
    int64_t repliesSent = 0;
    const int32_t verbose;

    // Private copies of the slots.
    VRtDppPair pair;
    std::shared_ptr<const VAprinfo> aprinfo = std::make_shared<const VAprinfo>();
    int64_t rideTime = 0;
    int32_t rideDirection = 0;
    VRtStationTexts station;
    std::wstring machineId;
    std::wstring fragmentId;
};

class VRtCoordConnection
{
public:
    // The longest request: the signature and a 56-byte body.
    static constexpr size_t INPUT_SIZE = 8 + 56;

    VRtCoordConnection(VRtCoordServerState& state);

    void ReadSignature();
    void OnSignature(const boost::system::error_code& error);
    void OnRequest(const boost::system::error_code& error);
    // Fills reply or replyX; true for the extended one.
    bool HandleRequest(int kind, uint32_t dpp, float offset, int32_t format);
    void OnReplySent(const boost::system::error_code& error);
    void LogError(const std::wstring& text, const boost::system::error_code& error);

    VRtCoordServerState& state;
    boost::asio::ip::tcp::socket socket;
    std::list<std::unique_ptr<VRtCoordConnection>>::iterator self;
    // The dotted address of the peer, for the request log.
    std::wstring peer;
    // Reused for every request of the connection.
    std::array<uint8_t, INPUT_SIZE> input{};
    int kind = 0;
    VCxAnswer reply{};
    VCxAnswerX replyX{};
};
