// VRtRideControl: runs one ride at a time on a thread of its own.
//
// The main frame makes one controller at program start and keeps it to the
// end. For each ride, Start runs the ride thread (Run): it makes the frame
// receiver, the measurement collector, the coordinate binder, the
// processing object and the position analyser, drains received frames into
// the collector, takes the bound points one by one through the live chain
// and publishes the ride's state into the members below. The thread never
// touches a window: the user interface steers it only through the request
// events and reads the published members from its timer.
//
// Threads. The user-interface thread calls Start, Stop, RequestStop,
// EmergencyChroute, RequestNotification and ConfirmStartPoint and reads the
// published members; the ride thread writes them. Every published member
// has its own lock and no two are held at once, except that the Messages
// lock is held for one whole hand-over of messages. An event is set only
// after the record it announces was written. The start-point values are
// written by the binder on the ride thread before it raises StartPointQuery
// and read back after StartPointAccepted: the events order those accesses.
//
// Waiting is polling (100 ms): Start waits for the started or failed event,
// the paused ride thread for the pause toggle or the stop request.
#pragma once

#include "baselib/notice_interface.h"
#include "baselib/threads.h"
#include "baselib/way_coord.h"
#include "rt/guarded_value.h"
#include "rt/net/broadcast.h"
#include "rt/net/coord_server.h"
#include "rt/net/frame_receiver.h"
#include "rt/net/udp_sender.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/ride_messages.h"
#include "rt/ride/start_ride_data.h"
#include "rt/ride/status.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The ports the ride talks through; tests give free loopback ports.
struct VRtRideControlPorts
{
    uint16_t coordServer = COORD_SERVER_PORT;
    uint16_t receiver = VRtReceiverASIO::DEFAULT_PORT;
    uint16_t coordPacket = COORD_PACKET_PORT;
    uint16_t broadcast = STATE_BROADCAST_PORT;
    std::string broadcastAddress = "255.255.255.255";
    // The frames the network reading may queue before it holds (tests give
    // a small bound).
    size_t receiverQueue = VRtReceiverASIO::NETWORK_QUEUE_LIMIT;
};

// Frames that wait this long with none processed are a stall, seconds.
constexpr int64_t RIDE_STALL_SECONDS = 5;

// Ride states.
enum VRtRideState : int32_t
{
    RIDE_WAIT_START_POINT = 0,
    RIDE_DECODING = 1,
    RIDE_PAUSE = 2,
    RIDE_WAIT_CHROUTE = 3,
    RIDE_CHROUTE = 4,
    RIDE_RESTART = 5,
    RIDE_FINISHING = 6,
    RIDE_STOPPED = 7,
};

class VRtRideProcessor;

class VRtRideControl : public threads::basic_thread
{
public:
    // The start-point dialog: shows the distance, the absolute coordinate,
    // its way coordinate and the kind text; true on OK with the way
    // coordinate entered in 'answer'.
    using StartPointDialog = std::function<bool(float distance, double absCoord,
                                                const VWayCoord& coord, const std::wstring& kind,
                                                VWayCoord& answer)>;

    // spoolerPath: the root of the sections' output folders. notices: where
    // the ride's errors and sidings go (may be null; it outlives the
    // controller). Starts nothing.
    explicit VRtRideControl(const std::wstring& spoolerPath, VNoticeInterface* notices = nullptr,
                            VRtRideControlPorts ports = VRtRideControlPorts());
    // Stops and joins a ride thread that still runs, then the coordinate
    // server.
    ~VRtRideControl();

    // Runs the ride thread and waits until it is ready (true) or failed
    // (false; the thread has then ended or is ending).
    bool Start(std::shared_ptr<VRtStartRideData> data);
    // Requests the stop, joins the thread, clears the events and sets the
    // state "Останов".
    void Stop();
    // Requests the stop without waiting.
    void RequestStop() { stop_requested.set(); }
    // Hands in the section of an extraordinary switch-over.
    void EmergencyChroute(const VRtRouteSection& section);
    void RequestNotification() { SaveNotifications.set(); }
    // On the user-interface timer: when the binder asks, shows the dialog
    // and answers.
    void ConfirmStartPoint(const StartPointDialog& dialog);

    // On the user-interface timer (or the poll of a driver): the seconds
    // for which frames have waited while the ride thread processed none,
    // 0 while it keeps up. A stall of RIDE_STALL_SECONDS is logged once as
    // an error when found and once more when it ends. Frames that wait only
    // for the car to move (the thread goes round its loop and has taken
    // every received frame) are a standing car, no stall: logged once as
    // information when found and when the car moves again.
    int64_t WatchStall();
    // The ride-state text of the window: the state's text, how long the
    // ride has waited for its start point, and a stall or a standing car.
    std::wstring GetStatusText();

    // The operator text of a state; empty for a value outside the table.
    static std::wstring GetStateText(int32_t state);
    VRtGpsPoint GetGpsPoint(double coord) const { return GpsTrack.GetGpsPoint(coord); }
    // Reads RideChanged and clears it in one locked step.
    bool TakeRideChanged() { return RideChanged.Exchange(false); }
    // Moves the waiting messages out, oldest first.
    std::deque<VRtMessageData> TakeMessages();

    // Test seam: called on the ride thread with each ride's processing
    // object right after it was made (a fake express detector or km rater
    // goes in here; each build makes the detector sets). Set it before
    // Start.
    void SetProcessorSetup(std::function<void(VRtRideProcessor&)> setup)
    {
        processorSetup = std::move(setup);
    }

    // Request and report events.
    threads::event DecodingFinished;
    threads::event PauseToggle;
    threads::event ExtraChrouteRequest;
    threads::event RestartRegistration;
    threads::event ChrouteNow;
    threads::event UndoChroute;
    threads::event SaveNotifications;
    threads::event StartPointQuery;
    threads::event StartPointAccepted;
    threads::event StartPointRejected;
    threads::event ChroutePending;
    threads::event ExtraChroute;
    threads::event SettingsChanged;

    VRtGuardedValue<std::shared_ptr<VRtStartRideData>> StartData;
    // Written by the binder before StartPointQuery, read by
    // ConfirmStartPoint, which may change StartPointAbs before
    // StartPointAccepted.
    float StartPointDistance = 0;
    double StartPointAbs = 0;
    VWayCoord StartPointCoord;
    std::wstring StartPointKind;
    const std::wstring SpoolerPath;
    VRtGpsTrack GpsTrack;
    // Guards Messages; the ride thread appends a hand-over, the user
    // interface takes them out.
    std::mutex MessagesMutex;
    std::deque<VRtMessageData> Messages;
    // Their changed events are CurrentValuesChanged and SituationChanged.
    VRtGuardedValue<VRtCurrentValues> CurrentValues;
    VRtGuardedValue<VRtSituationInfo> Situation;
    VRtGuardedValue<int32_t> State{RIDE_STOPPED};
    VRtGuardedValue<float> Progress;
    VRtGuardedValue<double> Distance;
    VRtGuardedValue<int32_t> MovementDirection;
    VRtGuardedValue<int32_t> KmDirection;
    VRtGuardedValue<int32_t> ReceiverOrigin;
    // True while the network reading waits for the ride to take its frames.
    VRtGuardedValue<bool> ReceiverHeld{false};
    VRtGuardedValue<int32_t> QueueSize;
    // Frames waiting for the ride thread (its collector's and its
    // receiver's queues) and frames it has taken through so far; written
    // by the ride thread at every pass, read by WatchStall.
    VRtGuardedValue<int64_t> FramesWaiting;
    VRtGuardedValue<uint64_t> FramesProcessed;
    // Of them, the frames left in the receiver's queue (the collector holds
    // enough), and the passes of the ride thread's loop: frames that wait
    // in the collector while the loop goes round wait for the car to move.
    VRtGuardedValue<int64_t> FramesUntaken;
    VRtGuardedValue<uint64_t> RidePasses;
    VRtGuardedValue<VRtRouteSection> PendingChroute;
    VRtGuardedValue<bool> RideChanged;
    // Set when a section's store was finalized (a switch-over or a restart):
    // the user interface converts the finished fragment and clears it.
    VRtGuardedValue<bool> SaveRequest;
    // The identifiers of the fragment being recorded, once it has them.
    VRtGuardedValue<VRtRideId> RideIdentity;
    // The time stamp of the latest point (seconds since 1970).
    VRtGuardedValue<uint32_t> FrameTime;
    // Guards the route, the date and the section identifiers of the ride's
    // start-ride record (StartData's record) while a ride runs: the ride
    // thread changes them under it, the user interface reads them under it.
    std::mutex RouteMutex;
    VRtStopwatch RideTime;
    VRtCoordServer CoordServer;

private:
    friend class VRtRideThread;

    void Run();

    // The a-priori information of the section whose start point the binder
    // asks for, for ConfirmStartPoint's conversion and log line; written by
    // the ride thread when it opens a section.
    VRtGuardedValue<std::shared_ptr<const VAprinfo>> startPointAprinfo;
    // The stall watch's state, on the thread that calls WatchStall,
    // GetStatusText and ConfirmStartPoint (the user interface's).
    struct StallWatch
    {
        uint64_t processed = 0;
        std::chrono::steady_clock::time_point since{};
        bool reported = false;
        uint64_t passes = 0;
        std::chrono::steady_clock::time_point passSince{};
        // A car standing: frames wait only for it to move.
        bool standing = false;
        int64_t standingSeconds = 0;
        int32_t state = RIDE_STOPPED;
        std::chrono::steady_clock::time_point stateSince{};
    } stallWatch;
    VNoticeInterface* const notices;
    const VRtRideControlPorts ports;
    std::function<void(VRtRideProcessor&)> processorSetup;
};
