// VPprDataClient: the client of the measured series of the PPR image server.
//
// For one recording file (its file code) and one kind (1024 and up) the
// server holds a series of 32-bit values covering the whole file. A request
// is 8 little-endian bytes: file code (32 bits), frame number (16 bits; 0
// for a series), kind (16 bits). The answer is a 32-bit little-endian byte
// count N and N bytes; N = 0 means that the server has no such series.
//
// Every socket operation waits at most the time limit (1 s). A series
// request never throws: a failure (nothing sent, no count, count 0, a count
// above MAX_SERIES_BYTES, a short block) closes the connection, logs the
// error's text at error level and gives an empty series; the client then
// stays unconnected until Connect is called again, so a silent server costs
// the processing one second once.
//
// A client is used by one thread at a time; its I/O context runs only inside
// the client's own waits.
#pragma once

#include "calclib/live/timed_link.h"

#include <cstdint>
#include <deque>
#include <vector>

class VPprDataClient
{
public:
    // The largest series answer taken (64 MiB); a larger count is refused
    // before anything is allocated.
    static constexpr uint32_t MAX_SERIES_BYTES = VTimedLink::MAX_ANSWER_BYTES;

    VPprDataClient();
    ~VPprDataClient();
    VPprDataClient(const VPprDataClient&) = delete;
    VPprDataClient& operator=(const VPprDataClient&) = delete;

    // Connects to PPR_SERVER_ADDRESS and PPR_SERVER_PORT of the calculation
    // options, closing an open connection first. Throws std::runtime_error:
    // "Необходимо указать в настройках адрес сервера ППР" or "... порт
    // сервера ППР" when an option is empty (before any network activity),
    // "Не удалось соединиться с сервером ППР" when no endpoint accepts.
    void Connect();
    bool IsConnected() const;
    // Throws "Не удалось отправить запрос серверу ППР".
    void SendRequest(uint16_t kind, uint32_t fileCode, uint16_t frame);
    // Throws "Не удалось получить данные от сервера ППР".
    uint32_t ReceiveCount();

    // One series each; an empty queue means no data.
    std::deque<int32_t> RequestIntSeries(uint16_t kind, uint32_t fileCode);
    std::deque<float> RequestFloatSeries(uint16_t kind, uint32_t fileCode);

    int64_t GetTimeLimit() const
    {
        return std::chrono::duration_cast<std::chrono::seconds>(link.GetTimeLimit()).count();
    }
    // For tests of the waits; whole seconds.
    void SetTimeLimit(int64_t seconds) { link.SetTimeLimit(std::chrono::seconds(seconds)); }

private:
    // The series' bytes; throws on any failure.
    std::vector<uint8_t> RequestBlock(uint16_t kind, uint32_t fileCode);

    VTimedLink link;
};
