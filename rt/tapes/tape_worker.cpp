/*
 * Passes km records from the ride thread through a shared queue to one thread per page kind and
 * brings the print rasters back. Put copies a record into m_heldBack, Offer moves it to m_entries
 * when there is room, and each lane in Run takes it by sequence number and draws it. The lane that
 * finishes a km last publishes its rasters to m_done, from where Pump moves them to m_output. One
 * condition variable serves both directions, so each waiter tests its own predicate.
 */
#include "rt/tapes/tape_worker.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <utility>

namespace
{
std::wstring TapeFailureText(const std::exception_ptr& failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const VException& e)
    {
        return e.GetText();
    }
    catch (const std::exception& e)
    {
        return ToWide(e.what());
    }
    catch (...)
    {
        return L"unknown error";
    }
}
} // namespace

// A capacity of 0 becomes 1: no count is below 0, so Offer would never find room.
VRTTapeWorker::VRTTapeWorker(std::unique_ptr<VRTGraphProcessor> processor, size_t capacity,
                             std::chrono::microseconds waitLimit)
    : m_processor(std::move(processor)), m_capacity(capacity == 0 ? 1 : capacity),
      m_waitLimit(waitLimit)
{
    if (!m_processor)
        ThrowNullPointer(__FILE__, __LINE__);
    std::vector<VRTPageKind> kinds;
    for (int32_t i = 0; i < RT_PAGE_KIND_COUNT; ++i)
        if (m_processor->GetPage(static_cast<VRTPageKind>(i)))
            kinds.push_back(static_cast<VRTPageKind>(i));
    // A processor without pages still takes its kms through one lane.
    if (kinds.empty())
        kinds.push_back(VRTPageKind::GEOMETRY);
    // Sized before the first thread starts, since its size is also the number of lanes Publish
    // waits for. Lanes are numbered without gaps: if only kinds 0 and 2 have pages, lane 1 draws
    // kind 2.
    m_nextSeq.assign(kinds.size(), 0);
    for (size_t lane = 0; lane < kinds.size(); ++lane)
        m_lanes.emplace_back([this, kind = kinds[lane], lane] { Run(kind, lane); });
}

VRTTapeWorker::~VRTTapeWorker()
{
    try
    {
        Stop();
    }
    catch (...)
    {
        VLogMessage(1) << TapeFailureText(std::current_exception());
    }
}

void VRTTapeWorker::Put(const VRTKmDataPtr& km)
{
    Put(km, VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance()));
}

void VRTTapeWorker::Put(const VRTKmDataPtr& km, const VSituation& situation)
{
    if (!km)
        ThrowNullPointer(__FILE__, __LINE__);
    if (m_stopped)
        throw std::logic_error("tape worker stopped");
    Job job;
    // The record as it is now (its oversteps, its texts), sharing its
    // frames: a km leaves the km stage with frames of its own, which nothing
    // changes any more.
    job.km = boost::make_shared<VRTKmData>(*km);
    job.situation = std::make_shared<VSituation>(situation);
    // A copy starts not initialised; the pages ask.
    job.situation->SetInitialized();
    job.printing = m_printing;
    m_heldBack.push_back(std::move(job));
    Offer(m_waitLimit);
    // This may raise an earlier km's failure after the new km has been taken, so a caller that
    // catches it must not put the same km again.
    RaiseFailure();
}

void VRTTapeWorker::Pump()
{
    if (!m_heldBack.empty())
        Offer(m_waitLimit);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_done.empty())
        {
            m_output.push_back(std::move(m_done.front()));
            m_done.pop_front();
        }
    }
    RaiseFailure();
}

void VRTTapeWorker::Pop()
{
    m_output.pop_front();
    if (m_output.empty())
        std::deque<VRawData>().swap(m_output);
}

void VRTTapeWorker::Offer(std::chrono::microseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!m_heldBack.empty())
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_until(lock, until,
                                      [this] { return WaitingCount() < m_capacity; }))
                break;
        }
        // The lock may be released between the test for room and the push: only the ride thread
        // adds entries, so the room can only grow meanwhile.
        auto entry = std::make_shared<Entry>();
        entry->job = std::move(m_heldBack.front());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(std::move(entry));
        }
        m_heldBack.pop_front();
        m_changed.notify_all();
    }
}

void VRTTapeWorker::OfferAll()
{
    while (!m_heldBack.empty())
        Offer(std::chrono::hours(1));
}

void VRTTapeWorker::WaitForRoom()
{
    if (m_stopped)
        return;
    OfferAll();
    Pump();
}

void VRTTapeWorker::Flush()
{
    if (m_stopped)
        return;
    OfferAll();
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An entry leaves the queue in the same locked step that fills m_done, so once the queue
        // is empty Pump finds every raster.
        m_changed.wait(lock, [this] { return m_entries.empty(); });
    }
    Pump();
}

void VRTTapeWorker::Stop()
{
    if (m_stopped)
        return;
    // Everything handed over is drawn before the worker ends.
    OfferAll();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that a lane about to sleep cannot miss the notification.
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& lane : m_lanes)
        lane.join();
    // Set before Pump, which may throw: the lanes are joined by now, and a second Stop must not
    // join them again.
    m_stopped = true;
    Pump();
}

void VRTTapeWorker::RaiseFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

size_t VRTTapeWorker::WaitingCount() const
{
    // Counts from the slowest lane: with m_firstSeq 5, two entries and m_nextSeq {7, 6} the result
    // is 5 + 2 - 6 = 1. The constructor makes at least one lane, so front() exists.
    uint64_t slowest = m_nextSeq.front();
    for (uint64_t next : m_nextSeq)
        slowest = std::min(slowest, next);
    return static_cast<size_t>(m_firstSeq + m_entries.size() - slowest);
}

void VRTTapeWorker::Publish(std::vector<std::shared_ptr<Entry>>& published)
{
    while (!m_entries.empty() && m_entries.front()->finished == m_nextSeq.size())
    {
        Entry& entry = *m_entries.front();
        for (size_t i = 0; i < entry.pages.size(); ++i)
        {
            for (VRawData& page : entry.pages[i])
                m_done.push_back(std::move(page));
            if (entry.failures[i] && !m_failure)
                m_failure = entry.failures[i];
        }
        published.push_back(std::move(m_entries.front()));
        m_entries.pop_front();
        // Has to change together with pop_front, because Run finds its entry at m_nextSeq[lane] -
        // m_firstSeq.
        ++m_firstSeq;
    }
}

void VRTTapeWorker::Run(VRTPageKind kind, size_t lane)
{
    for (;;)
    {
        std::shared_ptr<Entry> entry;
        std::vector<std::shared_ptr<Entry>> published;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            auto queued = [&] { return m_nextSeq[lane] < m_firstSeq + m_entries.size(); };
            m_changed.wait(lock, [&] { return queued() || m_stopping; });
            if (!queued())
                break;
            entry = m_entries[static_cast<size_t>(m_nextSeq[lane] - m_firstSeq)];
            ++m_nextSeq[lane];
        }
        // Taking the km may have made the room Offer waits for; the notification after Publish is
        // the one Flush needs.
        m_changed.notify_all();
        // Drawn without the lock: each lane writes only its own kind's slots, and the locked
        // ++finished makes them visible to the lane that publishes.
        Draw(kind, *entry);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++entry->finished;
            Publish(published);
        }
        m_changed.notify_all();
        // The kms published let their copies go here, not under the lock.
        published.clear();
    }
    // The ride PDF, once every km is in it.
    try
    {
        m_processor->WriteRidePdf(kind);
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
    }
}

void VRTTapeWorker::Draw(VRTPageKind kind, Entry& entry)
{
    const Job& job = entry.job;
    try
    {
        // Every situation query on this thread answers the lane's own copy:
        // some lookups fill caches without a lock (the speeds by picket).
        // The copy shares the km's situation and costs its caches only.
        VSituation situation(*job.situation);
        situation.SetInitialized();
        const VThreadSituation scope(situation);
        const auto k = static_cast<size_t>(kind);
        m_processor->SetPrinting(kind, job.printing[k]);
        m_processor->ProcessKm(kind, job.km, situation);
        entry.pages[k] = m_processor->TakePages(kind);
    }
    catch (...)
    {
        // Run still counts the km as finished, with no pages of this kind; otherwise the entry
        // would stay at the front of the queue and Flush would wait forever.
        entry.failures[static_cast<size_t>(kind)] = std::current_exception();
    }
}
