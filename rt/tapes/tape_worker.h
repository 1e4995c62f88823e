// VRTTapeWorker: the tape processor on threads of its own, so that drawing
// and writing the tape pages (about half of the ride thread's work) never
// holds up the frames. Each page kind is drawn on a thread of its own (a
// lane): writing the PDFs costs more than the whole detection, and the
// kinds share nothing.
//
// Put(km) takes a finished km record on the ride thread and hands the worker
// its own copies of what the pages read and the ride goes on changing: the
// record, the current situation (whose lookups keep caches of their own:
// switch and joint corrections, zero lines) and the three printing flags as
// they are now. A situation's copy shares with the situation what has not
// changed since (see VSituation), so a km costs little more than its
// record. The record's frames are shared: a record leaves the km
// stage with frames of its own, which nothing changes any more, and the two
// threads only read them. Each lane draws the km with a copy of its own of
// that situation answering every situation query on its thread.
//
// The hand-over queue is bounded (capacity kms): it holds the kms that some
// lane has yet to start. When it is full, Put and Pump wait at most the wait
// limit (a frame's time at 250 km/h by default) for room; what still finds
// none stays with the ride thread, in order, and Pump, called once per
// frame, offers it again. Nothing is dropped: a ride
// that outruns the worker is slowed by at most the wait limit per frame.
//
// Output: the print rasters the lanes made, in km order and within a km in
// page-kind order, taken over by Pump (and Flush) once every lane has drawn
// the km; Ready while one is held, Front lends the first until Pop. Flush
// and Finish hand over everything held and wait until the lanes have drawn
// it all. Stop (and the destructor) does the same, then writes the
// ride PDFs, each on its lane, and ends the lanes.
//
// Errors: what a page raises as a standard exception is logged by the
// processor and the next page still runs. Anything else that leaves the
// processor on a lane is kept; the lane goes on with the next km, and the
// ride thread's next Put, Pump, Flush or Stop raises the first one kept (in
// km order, then page-kind order) once. The destructor logs it instead.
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
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VSituation;

class VRTTapeWorker : public VDataProcessor<VRTKmDataPtr, VRawData>
{
public:
    // One km waiting beside those the lanes draw is enough: a km takes far
    // longer to ride than to draw, and each km waiting keeps its frames
    // whole (some 13 MB for a km of frames at 0.25 m).
    static constexpr size_t DEFAULT_CAPACITY = 1;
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
    // A km handed to the lanes, until every lane has drawn it.
    struct Entry
    {
        Job job;
        // The lanes that are done with it.
        size_t finished = 0;
        std::array<std::deque<VRawData>, RT_PAGE_KIND_COUNT> pages;
        std::array<std::exception_ptr, RT_PAGE_KIND_COUNT> failures;
    };

    void Run(VRTPageKind kind, size_t lane);
    void Draw(VRTPageKind kind, Entry& entry);
    // The kms that some lane has yet to start; under m_mutex.
    size_t WaitingCount() const;
    // Hands the kms every lane has drawn to m_done, in order, and their
    // entries to `published`; under m_mutex.
    void Publish(std::vector<std::shared_ptr<Entry>>& published);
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

    // Guards m_entries, m_firstSeq, m_nextSeq, m_stopping, m_done and
    // m_failure; taken by the ride thread and the lanes. m_changed tells all
    // of every change.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Every km handed over and not yet published, oldest first; the first
    // one's sequence number is m_firstSeq.
    std::deque<std::shared_ptr<Entry>> m_entries;
    uint64_t m_firstSeq = 0;
    // Per lane, the sequence number of the next km it takes.
    std::vector<uint64_t> m_nextSeq;
    bool m_stopping = false;
    std::deque<VRawData> m_done;
    std::exception_ptr m_failure;

    std::vector<std::thread> m_lanes;
};
