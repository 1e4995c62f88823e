// VRtCoordServer: the coordinate server. Other programs of the car connect
// over TCP, send the count of the path sensor (DPP) and get back where the
// car is: the absolute and railway coordinate and the a-priori description
// of the place (the records of wire_record.h, built in coord_answers.cpp).
//
// One worker thread runs one I/O loop for every connection, from the start
// of the program to its end, between rides too. The server never touches
// the ride's data: the ride thread and the main frame publish values into
// its guarded slots, and the worker refreshes private copies from the slots
// that changed at the start of every request.
//
// Requests on a connection are served one after the other; a connection
// lives as long as the client keeps it (no idle timeout, no connection
// limit). Any error, or a signature that is none of the three, ends only
// that connection.
#pragma once

#include "baselib/threads.h"
#include "calclib/aprinfo/aprinfo.h"
#include "rt/ride/dpp_pair_builder.h"
#include "rt/guarded_value.h"
#include "rt/ride/id.h"
#include "rt/net/wire_record.h"

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

constexpr uint16_t COORD_SERVER_PORT = 12500;

// The car's identifiers: the options VPS and VPS_FORSAT.
struct VRtStationTexts
{
    std::wstring vps;
    std::wstring vpsForsat;
};

class VRtCoordServerState;

class VRtCoordServer : public threads::basic_thread
{
public:
    // Builds the slots at their start values; starts nothing. Port 0 takes
    // a free port (see GetPort).
    explicit VRtCoordServer(uint16_t port = COORD_SERVER_PORT);
    ~VRtCoordServer();

    // Starts the worker and waits until it serves or failed to open its
    // port; logs the outcome. False leaves the program without a server.
    bool LogStarted();
    // Stops the loop and the worker and logs the statistics; once.
    void Shutdown();
    // The port the acceptor is bound to; 0 before a successful start.
    uint16_t GetPort() const { return boundPort.load(); }

    // Slot writers, for the ride thread and the main frame.
    void SetAprinfo(VAprinfo aprinfo)
    {
        SetAprinfo(std::make_shared<const VAprinfo>(std::move(aprinfo)));
    }
    // Shares the ride's a-priori information: each server keeps a reference
    // rather than a copy of megabytes. Null stands for none.
    void SetAprinfo(std::shared_ptr<const VAprinfo> aprinfo)
    {
        aprinfoSlot.Set(aprinfo ? std::move(aprinfo) : std::make_shared<const VAprinfo>());
    }
    void SetPointPair(const VRtDppPair& pair) { pairSlot.Set(pair); }
    void SetRideTime(int64_t time) { rideTimeSlot.Set(time); }
    void SetRideDirection(int32_t direction) { rideDirectionSlot.Set(direction); }
    void SetStation(const VRtStationTexts& texts) { stationSlot.Set(texts); }
    void SetRideId(const VRtRideId& id) { rideIdSlot.Set(id); }
    void SetAnswer(const VCxAnswer& answer) { answerSlot.Set(answer); }
    void SetAnswerX(const VCxAnswerX& answer) { answerXSlot.Set(answer); }

    // Every slot back to its start value, in slot order (the station texts
    // to empty; a new ride identifier with the machine identifier only).
    void ResetPublished();

    // Replies sent in the runs that have ended.
    int32_t GetReplyCount() const { return replyCount.load(); }

    // The records of a reply (coord_answers.cpp).
    static VCxAnswer GetStatusText(uint32_t dpp, bool pair, bool aprinfo);
    static VCxAnswerX GetStatusTextX(uint32_t dpp, bool pair, bool aprinfo);
    static VCxAnswer BuildPositionAnswer(uint32_t dpp, double x, int64_t rideTime,
                                         int32_t rideDirection, const VAprinfo& aprinfo);
    static VCxAnswerX BuildPositionAnswerX(uint32_t dpp, double x, int64_t rideTime,
                                           int32_t rideDirection, const VAprinfo& aprinfo,
                                           const VRtStationTexts& station,
                                           const std::wstring& machineId,
                                           const std::wstring& fragmentId);

private:
    friend class VRtCoordServerState;
    friend class VRtCoordConnection;

    void Run();

    // Written by the worker only; read after it was joined.
    std::atomic<int32_t> replyCount{0};
    // IPv4 addresses of the clients (network byte order in memory); written
    // by the worker, read by Shutdown after the join.
    std::set<uint32_t> clientAddresses;

    VRtGuardedValue<std::shared_ptr<const VAprinfo>> aprinfoSlot{
        std::make_shared<const VAprinfo>()};
    VRtGuardedValue<VRtDppPair> pairSlot;
    VRtGuardedValue<int64_t> rideTimeSlot;
    VRtGuardedValue<int32_t> rideDirectionSlot;
    VRtGuardedValue<VRtStationTexts> stationSlot;
    VRtGuardedValue<VRtRideId> rideIdSlot;
    VRtGuardedValue<VCxAnswer> answerSlot;
    VRtGuardedValue<VCxAnswerX> answerXSlot;

    // Runs every network operation of the server; made anew by each start,
    // destroyed after the worker was joined, so that no handler of an ended
    // run can be called again.
    std::optional<boost::asio::io_context> io;

    const uint16_t port;
    std::atomic<uint16_t> boundPort{0};
    // Operating-system id and handle of the worker, for the log.
    std::atomic<long> workerTid{0};
    std::atomic<unsigned long> workerHandle{0};
    bool shutDown = false;
};
