// VTimedLink: one TCP connection to an on-board server whose every socket
// operation waits at most a time limit, and the wire pieces that the PPR
// image server and the rail-gap camera servers share.
//
// Both kinds of server answer a request with a 32-bit little-endian byte
// count N and then N bytes. A count comes from the peer: it is bounded by
// MAX_ANSWER_BYTES before anything is allocated, so a broken or hostile
// server cannot make the program allocate gigabytes.
//
// A link is used by one thread at a time; its I/O context runs only inside
// the link's own waits.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// The request of the PPR image server: file code (32 bits), frame number
// (16 bits), kind (16 bits), little-endian, no padding.
std::array<uint8_t, 8> MakePprRequest(uint32_t fileCode, uint16_t frame, uint16_t kind);

uint32_t ReadLittleEndian32(const uint8_t* p);

class VTimedLink
{
public:
    // The largest answer taken (64 MiB).
    static constexpr uint32_t MAX_ANSWER_BYTES = 64u * 1024u * 1024u;

    // How one transfer ended: the bytes moved and, when fewer than asked,
    // why (the system's error, or timed_out when the limit passed).
    struct VOutcome
    {
        size_t moved = 0;
        boost::system::error_code error;
    };

    explicit VTimedLink(std::chrono::milliseconds limit);
    // Stops the context and closes the socket; never throws.
    ~VTimedLink();
    VTimedLink(const VTimedLink&) = delete;
    VTimedLink& operator=(const VTimedLink&) = delete;

    std::chrono::milliseconds GetTimeLimit() const { return limit; }
    void SetTimeLimit(std::chrono::milliseconds value) { limit = value; }

    // Resolves host and service (closing an open connection first) and
    // connects to the endpoints in turn until one accepts, the connection
    // within the time limit. Throws std::runtime_error whose text begins
    // with the failed step, "resolve: " or "connect: ", and the system's
    // error text; the socket is then closed. An empty host or service
    // fails at "resolve" (the system would take an empty host for this
    // machine).
    void Connect(const std::string& host, const std::string& service);
    bool IsOpen() const { return socket.is_open(); }
    // Shuts the connection down in both directions, then closes it; errors
    // are ignored (the peer may have gone already).
    void Shutdown() noexcept;
    // The error of closing, for a caller that reports it.
    boost::system::error_code Close() noexcept;

    // Moves exactly 'size' bytes (written when 'write') within the time
    // limit. An operation still running when the limit passes is abandoned
    // by closing the socket.
    VOutcome Transfer(uint8_t* data, size_t size, bool write);

    // Sends the request, then receives the counted answer into 'answer'.
    // False, with 'answer' untouched, for a count of 0. Throws
    // std::runtime_error "write: <why>" or "read: <why>" when a transfer
    // fails or the count exceeds MAX_ANSWER_BYTES (refused before anything
    // is allocated); 'answer' is then untouched too.
    bool Exchange(const uint8_t* request, size_t size, std::string& answer);

private:
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket;
    std::chrono::milliseconds limit;
};
