// VRTTapeWorker: the tape processor on a thread of its own, so that drawing
// and writing the tape pages (about half of the ride thread's work) never
// holds up the frames.
//
// Put(km) takes a finished km record on the ride thread and hands the worker
// its own copies of everything the pages read: the record, the current
// situation (whose lookups keep caches of their own and which the ride goes
// on changing: switch and joint corrections, zero lines) and the three
// printing flags as they are now, and the record's frames as the km enters
// the worker's queue (a km held back shares the ride's frames, which no
// longer change). The worker draws the km with its copy of the situation
// answering every situation query on its thread.
//
// The hand-over queue is bounded (capacity kms). When it is full, Put and
// Pump wait at most the wait limit (a frame's time at 250 km/h by default)
// for room; what still finds none stays with the ride thread, in order, and
// Pump, called once per frame, offers it again. Nothing is dropped: a ride
// that outruns the worker is slowed by at most the wait limit per frame.
//
// Output: the print rasters the worker made, in km order, taken over by
// Pump (and Flush); Ready while one is held, Front lends the first until
// Pop. Flush and Finish hand over everything held and wait until the worker
// has drawn it all. Stop (and the destructor) does the same, then writes the
// ride PDFs on the worker and ends it.
//
// Errors: what a page raises as a standard exception is logged by the
// processor and the next page still runs. Anything else that leaves the
// processor on the worker is kept; the worker goes on with the next km, and
// the ride thread's next Put, Pump, Flush or Stop raises the first one kept
// (once). The destructor logs it instead.
//
// Threads: Put, Pump, the output, Flush, Finish, Stop and the printing
// flags on the ride thread; GetProcessor only while the worker is idle
// (after Flush, before the next Put).
#pragma once

#include "baselib/data_chain.h"
#include "grlib/output.h"
#include "rt/tapes/tape_processor.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

class VSituation;

class VRTTapeWorker : public VDataProcessor<VRTKmDataPtr, VRawData>
{
public:
    // Two kms drawn ahead of the ride are enough: a km takes far longer to
    // ride than to draw.
    static constexpr size_t DEFAULT_CAPACITY = 2;
    // One frame (0.25 m) at 250 km/h.
    static constexpr std::chrono::microseconds FRAME_BUDGET{3600};

    // Starts the worker over the processor, whose pages were made on this
    // thread.
    explicit VRTTapeWorker(std::unique_ptr<VRTGraphProcessor> processor,
                           size_t capacity = DEFAULT_CAPACITY,
                           std::chrono::microseconds waitLimit = FRAME_BUDGET);
    // Stop; a failure is logged.
    ~VRTTapeWorker() override;
    VRTTapeWorker(const VRTTapeWorker&) = delete;
    VRTTapeWorker& operator=(const VRTTapeWorker&) = delete;

    // Copies the km and the process's situation for the worker.
    void Put(const VRTKmDataPtr& km) override;
    // The same with the given situation.
    void Put(const VRTKmDataPtr& km, const VSituation& situation);
    // Offers the kms held back, takes over the finished print rasters and
    // raises the worker's first failure not yet raised.
    void Pump();
    bool Ready() const override { return !m_output.empty(); }
    bool Empty() const override { return m_output.empty(); }
    const VRawData& Front() override { return m_output.front(); }
    void Pop() override;
    // Waits, however long it takes, until every km held back has entered
    // the queue, then Pump: a caller that hands over many kms at once keeps
    // no more than the queue's capacity waiting.
    void WaitForRoom();
    // Waits until every km handed over is drawn, then Pump.
    void Flush() override;
    void Finish() override { Flush(); }
    // Flush, then the ride PDFs written on the worker and the worker ended;
    // later calls do nothing.
    void Stop();

    // From the next km on.
    void SetPrintingGeometry(bool on) { m_printing[0] = on; }
    void SetPrintingExtra(bool on) { m_printing[1] = on; }
    void SetPrintingExtra2230(bool on) { m_printing[2] = on; }

    // The kms waiting on the ride thread for room in the queue.
    size_t GetHeldBackCount() const { return m_heldBack.size(); }
    // Only while the worker is idle.
    VRTGraphProcessor& GetProcessor() { return *m_processor; }

private:
    struct Job
    {
        VRTKmDataPtr km;
        std::shared_ptr<VSituation> situation;
        std::array<bool, 3> printing{};
    };

    void Run();
    void Draw(Job& job);
    // Moves held-back kms into the queue, waiting at most `wait` for room.
    void Offer(std::chrono::microseconds wait);
    // Offer until nothing is held back.
    void OfferAll();
    void RaiseFailure();

    std::unique_ptr<VRTGraphProcessor> m_processor;
    const size_t m_capacity;
    const std::chrono::microseconds m_waitLimit;

    // Ride thread only.
    std::deque<Job> m_heldBack;
    std::deque<VRawData> m_output;
    std::array<bool, 3> m_printing{};
    bool m_stopped = false;

    // Guards m_queue, m_busy, m_stopping, m_done and m_failure; taken by the
    // ride thread and the worker. m_changed tells both of every change.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::deque<VRawData> m_done;
    std::exception_ptr m_failure;

    std::thread m_thread;
};
