// VRtReceiverASIO: the ride thread's source of measurement frames.
//
// One receiver serves one ride. Start runs a worker thread that either
// reads the measuring computer's TCP stream, cut into 512-byte frames from
// the first byte of every connection, or replays a recorded frame file
// (".INM") over a frame range. Either input goes through VRtFrameSync, so
// that bytes that are no frames are skipped, counted and said in the log,
// and the frames after them are taken. Every frame is decoded, stamped with
// the operator's side-track switch, optionally dumped (DUMP_INM: 1
// "inm.csv", 2 also "inmdump.inm", network only) and appended to the frame
// queue, which the ride thread drains from the front under queueMutex. The
// queue is bounded: the network reading holds while it is full (the
// measuring computer waits on the connection), a replay waits likewise.
//
// The network thread never gives up: a lost connection is logged and
// reconnected, a failed attempt is tried again after RECONNECT_DELAY_MS. A
// replay raises endOfFile when its range (or the file) is exhausted and then
// ends by itself; the ride thread's pause event pauses it between chunks.
// Stop ends either kind promptly; the destructor stops a running receiver.
#pragma once

#include "baselib/threads.h"
#include "calclib/live/parameter.h"
#include "calclib/live/raw_frame.h"
#include "rt/ride/start_ride_data.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

class VRtNetworkSession;
class VRtReceiverConnection;

class VRtReceiverASIO : public threads::basic_thread
{
public:
    static constexpr uint16_t DEFAULT_PORT = 12345;
    static constexpr int RECONNECT_DELAY_MS = 500;
    // The network reading holds while the queue holds this many frames
    // (some minutes of a ride) and goes on when half of them are taken.
    static constexpr size_t NETWORK_QUEUE_LIMIT = 16384;
    // How often a held reading looks at the queue again.
    static constexpr int HOLD_CHECK_MS = 5;
    // A replay waits while the queue holds more frames than this. A fast
    // replay reads far faster than the ride thread takes frames, so its
    // queue stays full for the whole ride: some 2 KB a decoded frame.
    static constexpr size_t REPLAY_QUEUE_LIMIT = 256;

    using Decoder = std::function<VRtImportedParameter(const VRtRawFrame&)>;

    explicit VRtReceiverASIO(uint16_t port = DEFAULT_PORT);
    ~VRtReceiverASIO();

    // Network (data source 0) from the host, or a replay of the start
    // data's frame file. False when the replay file cannot be opened; a
    // network start is true even when the host is unreachable. Throws
    // std::logic_error while a thread of this receiver runs or has not been
    // stopped.
    bool Start(const VRtStartRideData& data, const std::wstring& host);
    // The folder of the dump files (the ride's directory).
    void SetDumpFolder(const std::wstring& folder);
    // Ends the worker and joins it; pause and endOfFile are cleared. Frames
    // still queued stay for the owner.
    void Stop();

    // 0 before the first frame of a connection, then 1 when the last frame
    // carried the origin bit, 2 when it did not. A replay leaves it alone.
    int32_t GetStatus() const;
    int32_t GetDataSource() const { return dataSource; }
    uint16_t GetPort() const { return port; }

    // Replaces the queue bound of the network reading (tests use a small one).
    void SetQueueLimit(size_t limit);
    // True while the network reading is held for a full queue.
    bool IsHeld() const { return holding.load(); }
    // Bytes of the input skipped since Start because they formed no frame.
    uint64_t GetSkippedBytes() const { return skippedBytes.load(); }

    // Replaces the frame decoding (tests use it to make a decoding fail);
    // empty: the record's own decoding.
    void SetDecoder(Decoder decoder);

    // Guards queue; the worker appends, the ride thread takes from the front.
    std::mutex queueMutex;
    std::deque<VRtImportedParameter> queue;

    // The ride thread's pause and continue: a replay holds between chunks
    // while paused. A level, not a toggle, so that a continue coming before
    // the replay has looked cancels the pause instead of being lost.
    void SetPaused(bool on)
    {
        paused.store(on);
        pause.set();
    }
    // Wakes a replay when SetPaused has changed the level.
    threads::event pause;
    // Raised by a replay when its range is exhausted.
    threads::event endOfFile;

private:
    std::atomic<bool> paused{false};
    friend class VRtNetworkSession;
    friend class VRtReceiverConnection;

    void RunNetwork();
    void ReplayFile();

    // Decodes the frame at the back of `into`, stamped with the side-track
    // switch; false, with `into` unchanged and one line per run of failures
    // logged, when decoding raised.
    bool Decode(const VRtRawFrame& raw, std::deque<VRtImportedParameter>& into);
    void SetStatus(int32_t value);
    std::wstring GetDumpFolder() const;
    // True while the network reading must wait for the ride thread; logs
    // the start and the end of every wait.
    bool HoldForQueue();
    // One look at pause and stop between replay chunks; false on stop.
    bool CheckPauseAndStop();

    const uint16_t port;
    std::wstring host;
    // Guards dumpFolder; the ride thread writes it, the worker copies it.
    mutable std::mutex dumpFolderMutex;
    std::wstring dumpFolder;
    VRtInmFileInfo inmFile;
    int32_t dataSource = -1;
    // Guards status; the worker writes it, the ride thread reads it.
    mutable std::mutex statusMutex;
    int32_t status = 0;
    // Guards network; the network thread sets and clears it, Stop uses it
    // to end the thread's I/O loop.
    std::mutex networkMutex;
    VRtNetworkSession* network = nullptr;
    Decoder decoder;
    // Worker-thread state.
    bool decodeFailing = false;
    std::chrono::steady_clock::time_point holdStart;
    std::atomic<size_t> queueLimit{NETWORK_QUEUE_LIMIT};
    std::atomic<bool> holding{false};
    std::atomic<uint64_t> skippedBytes{0};
};

// The sleep after a paced replay chunk, in milliseconds, for the distance
// covered (metres; its magnitude counts) at the average speed (m/s, signed):
// |step| × 1000 / |speed| when |speed| is above 1 m/s, else |step| × 1000;
// above 60000 it is logged and held to 60000. Logs the computation at
// level 4.
uint64_t GetReplayWaitTime(double step, double avgSpeed);
// The same for n raw frames: step from the first to the last frame's
// wayPassed, the average of their speeds (km/h) in m/s.
uint64_t GetChunkWaitTime(const VRtRawFrame* frames, size_t n);
