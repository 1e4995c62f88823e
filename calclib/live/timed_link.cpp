#include "calclib/live/timed_link.h"

#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <stdexcept>

std::array<uint8_t, 8> MakePprRequest(uint32_t fileCode, uint16_t frame, uint16_t kind)
{
    std::array<uint8_t, 8> request{};
    for (int i = 0; i < 4; ++i)
        request[i] = static_cast<uint8_t>(fileCode >> (8 * i));
    for (int i = 0; i < 2; ++i)
    {
        request[4 + i] = static_cast<uint8_t>(frame >> (8 * i));
        request[6 + i] = static_cast<uint8_t>(kind >> (8 * i));
    }
    return request;
}

uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

VTimedLink::VTimedLink(std::chrono::milliseconds limit) : socket(io), limit(limit) {}

VTimedLink::~VTimedLink()
{
    io.stop();
    Close();
}

boost::system::error_code VTimedLink::Close() noexcept
{
    boost::system::error_code ec;
    socket.close(ec);
    return ec;
}

void VTimedLink::Shutdown() noexcept
{
    boost::system::error_code ec;
    if (socket.is_open())
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    Close();
}

void VTimedLink::Connect(const std::string& host, const std::string& service)
{
    Close();
    // The system resolver takes an empty host for the loopback address: a
    // server left unset in the options must not turn into this machine.
    if (host.empty())
        throw std::runtime_error("resolve: no host name given");
    if (service.empty())
        throw std::runtime_error("resolve: no port given");
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code ec;
    // Name resolution stays synchronous: a lookup cannot be abandoned, and
    // the servers are named by address or in the hosts file on board.
    const auto endpoints = resolver.resolve(host, service, ec);
    if (ec)
        throw std::runtime_error("resolve: " + ec.message());

    // Each endpoint in turn until one accepts, all within the time limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    boost::system::error_code failure = boost::asio::error::host_not_found;
    for (const auto& entry : endpoints)
    {
        auto outcome =
            std::make_shared<boost::system::error_code>(boost::asio::error::would_block);
        socket.async_connect(entry.endpoint(),
                             [outcome](const boost::system::error_code& e) { *outcome = e; });
        io.restart();
        io.run_until(deadline);
        io.restart();
        if (*outcome == boost::asio::error::would_block)
        {
            // Closing aborts the attempt; running once more completes it.
            Close();
            io.run();
            io.restart();
            failure = boost::asio::error::timed_out;
            break;
        }
        if (!*outcome)
            return;
        failure = *outcome;
        Close();
    }
    Close();
    throw std::runtime_error("connect: " + failure.message());
}

VTimedLink::VOutcome VTimedLink::Transfer(uint8_t* data, size_t size, bool write)
{
    // The handler may run after a wait gave up (when the closing socket
    // aborts it), so what it writes outlives this call.
    struct Shared
    {
        bool done = false;
        VOutcome outcome;
    };
    auto shared = std::make_shared<Shared>();
    auto handler = [shared](const boost::system::error_code& ec, size_t moved)
    {
        shared->done = true;
        shared->outcome.moved = moved;
        shared->outcome.error = ec;
    };
    if (write)
        boost::asio::async_write(socket, boost::asio::buffer(data, size), handler);
    else
        boost::asio::async_read(socket, boost::asio::buffer(data, size), handler);

    io.restart();
    io.run_for(limit);
    io.restart();
    if (!shared->done)
    {
        // Abandon the operation: closing aborts it, and running the context
        // once more completes it before the buffer goes away.
        Close();
        io.run();
        io.restart();
        shared->outcome.error = boost::asio::error::timed_out;
    }
    return shared->outcome;
}

namespace
{
[[noreturn]] void ThrowTransferFault(const char* step, const VTimedLink::VOutcome& outcome)
{
    // A peer that closed in the middle leaves no error on the completed part.
    const std::string why =
        outcome.error ? outcome.error.message() : std::string("the connection was closed");
    throw std::runtime_error(std::string(step) + ": " + why);
}
} // namespace

bool VTimedLink::Exchange(const uint8_t* request, size_t size, std::string& answer)
{
    std::string out(reinterpret_cast<const char*>(request), size);
    const VOutcome sent = Transfer(reinterpret_cast<uint8_t*>(out.data()), out.size(), true);
    // After a failed transfer the stream cannot be trusted to be at the
    // start of an answer: the connection is closed.
    if (sent.moved < size)
    {
        Close();
        ThrowTransferFault("write", sent);
    }
    uint8_t countBytes[4];
    const VOutcome counted = Transfer(countBytes, sizeof countBytes, false);
    if (counted.moved < sizeof countBytes)
    {
        Close();
        ThrowTransferFault("read", counted);
    }
    const uint32_t count = ReadLittleEndian32(countBytes);
    if (count == 0)
        return false;
    if (count > MAX_ANSWER_BYTES)
    {
        // The rest of this answer can no longer be told from the next one.
        Close();
        throw std::runtime_error("read: the server announced " + std::to_string(count) +
                                 " bytes, more than " + std::to_string(MAX_ANSWER_BYTES));
    }
    std::string bytes(count, '\0');
    const VOutcome received = Transfer(reinterpret_cast<uint8_t*>(bytes.data()), count, false);
    if (received.moved < count)
    {
        Close();
        ThrowTransferFault("read", received);
    }
    answer.swap(bytes);
    return true;
}
