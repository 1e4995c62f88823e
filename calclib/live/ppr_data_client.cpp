#include "calclib/live/ppr_data_client.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/calc_options.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <bit>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace
{
const char* const MISSING_ADDRESS = "Необходимо указать в настройках адрес сервера ППР";
const char* const MISSING_PORT = "Необходимо указать в настройках порт сервера ППР";
const char* const CONNECT_FAILED = "Не удалось соединиться с сервером ППР";
const char* const SEND_FAILED = "Не удалось отправить запрос серверу ППР";
const char* const RECEIVE_FAILED = "Не удалось получить данные от сервера ППР";
const char* const EMPTY_SERIES = "Нет данных ППР";

uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteLittleEndian(uint8_t* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <class T> std::deque<T> ToSeries(const std::vector<uint8_t>& block)
{
    std::deque<T> series;
    // A remainder of fewer than 4 bytes is ignored.
    for (size_t i = 0; i + 4 <= block.size(); i += 4)
        series.push_back(std::bit_cast<T>(ReadLittleEndian32(&block[i])));
    return series;
}
} // namespace

VPprDataClient::VPprDataClient() : socket(io) {}

VPprDataClient::~VPprDataClient()
{
    io.stop();
    boost::system::error_code ec;
    socket.close(ec);
    if (ec)
        VLogMessage(1) << ec.message();
}

void VPprDataClient::Connect()
{
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    const std::wstring address = options.GetOption(L"PPR_SERVER_ADDRESS")->GetValue();
    if (address.empty())
        ThrowFault(MISSING_ADDRESS, __FILE__, __LINE__);
    const std::wstring port = options.GetOption(L"PPR_SERVER_PORT")->GetValue();
    if (port.empty())
        ThrowFault(MISSING_PORT, __FILE__, __LINE__);
    try
    {
        Close();
        boost::asio::ip::tcp::resolver resolver(io);
        const auto endpoints = resolver.resolve(ToNarrow(address), ToNarrow(port));
        boost::asio::connect(socket, endpoints);
    }
    catch (const std::exception&)
    {
        Close();
        ThrowFault(CONNECT_FAILED, __FILE__, __LINE__);
    }
}

bool VPprDataClient::IsConnected() const
{
    return socket.is_open();
}

void VPprDataClient::Close() noexcept
{
    boost::system::error_code ec;
    socket.close(ec);
}

size_t VPprDataClient::Transfer(uint8_t* data, size_t size, bool write)
{
    // The handler may run after a wait gave up (when the closing socket
    // aborts it), so what it writes outlives this call.
    struct Outcome
    {
        bool done = false;
        size_t moved = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    auto handler = [outcome](const boost::system::error_code&, size_t moved)
    {
        outcome->done = true;
        outcome->moved = moved;
    };
    if (write)
        boost::asio::async_write(socket, boost::asio::buffer(data, size), handler);
    else
        boost::asio::async_read(socket, boost::asio::buffer(data, size), handler);

    io.restart();
    io.run_for(std::chrono::seconds(timeLimit));
    io.restart();
    if (!outcome->done)
    {
        // Abandon the operation: closing aborts it, and running the context
        // once more completes it before the buffer goes away.
        Close();
        io.run();
        io.restart();
    }
    return outcome->moved;
}

void VPprDataClient::SendRequest(uint16_t kind, uint32_t fileCode, uint16_t frame)
{
    uint8_t request[8];
    WriteLittleEndian(request, fileCode, 4);
    WriteLittleEndian(request + 4, frame, 2);
    WriteLittleEndian(request + 6, kind, 2);
    if (Transfer(request, sizeof request, true) < sizeof request)
        ThrowFault(SEND_FAILED, __FILE__, __LINE__);
}

uint32_t VPprDataClient::ReceiveCount()
{
    uint8_t count[4];
    if (Transfer(count, sizeof count, false) < sizeof count)
        ThrowFault(RECEIVE_FAILED, __FILE__, __LINE__);
    return ReadLittleEndian32(count);
}

std::vector<uint8_t> VPprDataClient::RequestBlock(uint16_t kind, uint32_t fileCode)
{
    SendRequest(kind, fileCode, 0);
    const uint32_t count = ReceiveCount();
    if (count == 0)
        ThrowFault(EMPTY_SERIES, __FILE__, __LINE__);
    // The count comes from the peer: bounded before anything is allocated.
    if (count > MAX_SERIES_BYTES)
        ThrowFault(RECEIVE_FAILED, __FILE__, __LINE__);
    std::vector<uint8_t> block(count, 0);
    if (Transfer(block.data(), block.size(), false) < block.size())
        ThrowFault(RECEIVE_FAILED, __FILE__, __LINE__);
    return block;
}

std::deque<int32_t> VPprDataClient::RequestIntSeries(uint16_t kind, uint32_t fileCode)
{
    if (!IsConnected())
        return {};
    try
    {
        return ToSeries<int32_t>(RequestBlock(kind, fileCode));
    }
    catch (const std::exception& e)
    {
        Close();
        VLogMessage(1) << e.what();
        return {};
    }
}

std::deque<float> VPprDataClient::RequestFloatSeries(uint16_t kind, uint32_t fileCode)
{
    if (!IsConnected())
        return {};
    try
    {
        return ToSeries<float>(RequestBlock(kind, fileCode));
    }
    catch (const std::exception& e)
    {
        Close();
        VLogMessage(1) << e.what();
        return {};
    }
}
