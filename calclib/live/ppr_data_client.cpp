/*
 * Fetches whole measured series from the PPR server over one timed link and turns them into queues
 * of 32-bit integers or floats. A series request sends its 8 bytes, reads the byte count, then
 * reads that many bytes, strictly in this order on the shared link. The lower steps report failure
 * by throwing; the two series methods catch that, close the link and return an empty queue.
 * Connect must have succeeded before a series can arrive.
 */
#include "calclib/live/ppr_data_client.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/calc_options.h"

#include <bit>
#include <stdexcept>

namespace
{
const char* const MISSING_ADDRESS = "Необходимо указать в настройках адрес сервера ППР";
const char* const MISSING_PORT = "Необходимо указать в настройках порт сервера ППР";
const char* const CONNECT_FAILED = "Не удалось соединиться с сервером ППР";
const char* const SEND_FAILED = "Не удалось отправить запрос серверу ППР";
const char* const RECEIVE_FAILED = "Не удалось получить данные от сервера ППР";
const char* const EMPTY_SERIES = "Нет данных ППР";

// Reinterprets each 4-byte group's bits as T without numeric conversion: bytes 00 00 80 3F give
// 1.0 as float but 1065353216 as int32_t. A 10-byte block yields two values.
template <class T> std::deque<T> ToSeries(const std::vector<uint8_t>& block)
{
    std::deque<T> series;
    // A remainder of fewer than 4 bytes is ignored.
    for (size_t i = 0; i + 4 <= block.size(); i += 4)
        series.push_back(std::bit_cast<T>(ReadLittleEndian32(&block[i])));
    return series;
}
} // namespace

VPprDataClient::VPprDataClient() : link(std::chrono::seconds(1)) {}

VPprDataClient::~VPprDataClient()
{
    if (const auto ec = link.Close())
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
        link.Connect(ToNarrow(address), ToNarrow(port));
    }
    catch (const std::exception&)
    {
        // Closed before throwing, so a failed attempt does not leave the link half set up.
        link.Close();
        ThrowFault(CONNECT_FAILED, __FILE__, __LINE__);
    }
}

bool VPprDataClient::IsConnected() const
{
    return link.IsOpen();
}

void VPprDataClient::SendRequest(uint16_t kind, uint32_t fileCode, uint16_t frame)
{
    auto request = MakePprRequest(fileCode, frame, kind);
    // The last argument selects sending (true) or receiving (false); fewer bytes moved than asked
    // counts as failure.
    if (link.Transfer(request.data(), request.size(), true).moved < request.size())
        ThrowFault(SEND_FAILED, __FILE__, __LINE__);
}

uint32_t VPprDataClient::ReceiveCount()
{
    uint8_t count[4];
    if (link.Transfer(count, sizeof count, false).moved < sizeof count)
        ThrowFault(RECEIVE_FAILED, __FILE__, __LINE__);
    return ReadLittleEndian32(count);
}

std::vector<uint8_t> VPprDataClient::RequestBlock(uint16_t kind, uint32_t fileCode)
{
    // Throws here leave the link open, possibly with part of the answer unread; the series methods
    // close it.
    SendRequest(kind, fileCode, 0);
    const uint32_t count = ReceiveCount();
    if (count == 0)
        ThrowFault(EMPTY_SERIES, __FILE__, __LINE__);
    // The count comes from the peer: bounded before anything is allocated.
    if (count > MAX_SERIES_BYTES)
        ThrowFault(RECEIVE_FAILED, __FILE__, __LINE__);
    std::vector<uint8_t> block(count, 0);
    if (link.Transfer(block.data(), block.size(), false).moved < block.size())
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
        // Without closing, leftover bytes of a failed answer could be read as the next request's
        // count.
        link.Close();
        VLogMessage(1) << e.what();
        return {};
    }
}

std::deque<float> VPprDataClient::RequestFloatSeries(uint16_t kind, uint32_t fileCode)
{
    // Being unconnected gives an empty series without a log entry, unlike a failed request.
    if (!IsConnected())
        return {};
    try
    {
        return ToSeries<float>(RequestBlock(kind, fileCode));
    }
    catch (const std::exception& e)
    {
        link.Close();
        VLogMessage(1) << e.what();
        return {};
    }
}
