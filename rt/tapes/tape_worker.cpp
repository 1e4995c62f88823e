#include "rt/tapes/tape_worker.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/situation/situation.h"

#include <utility>

namespace
{
// The frames are copied for the worker when the km enters its queue, so
// that the worker never reads what the ride thread may still touch. A km
// held back on the ride thread shares the ride's frames until then (at a
// section's end every km of the last stretch waits at once, and would
// otherwise hold a second set of all its frames); nothing changes a frame
// once its km has left the km stage.
void CopyTapeFrames(VRTKmData& km)
{
    for (VRtParameterPtr& frame : km.frames)
        if (frame)
            frame = boost::make_shared<VRtParameter>(*frame);
}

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

VRTTapeWorker::VRTTapeWorker(std::unique_ptr<VRTGraphProcessor> processor, size_t capacity,
                             std::chrono::microseconds waitLimit)
    : m_processor(std::move(processor)), m_capacity(capacity == 0 ? 1 : capacity),
      m_waitLimit(waitLimit)
{
    if (!m_processor)
        ThrowNullPointer(__FILE__, __LINE__);
    m_thread = std::thread([this] { Run(); });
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
    // The record as it is now (its oversteps, its texts); the frames follow
    // in Offer.
    job.km = boost::make_shared<VRTKmData>(*km);
    job.situation = std::make_shared<VSituation>(situation);
    // A copy starts not initialised; the pages ask.
    job.situation->SetInitialized();
    job.printing = m_printing;
    m_heldBack.push_back(std::move(job));
    Offer(m_waitLimit);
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
            if (!m_changed.wait_until(lock, until, [this] { return m_queue.size() < m_capacity; }))
                break;
        }
        // Only this thread fills the queue, so the room found stays while
        // the frames are copied outside the lock.
        Job& job = m_heldBack.front();
        CopyTapeFrames(*job.km);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(job));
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
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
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
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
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

void VRTTapeWorker::Run()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        m_changed.notify_all();
        Draw(job);
    }
    // The ride PDFs, once every km is in them.
    try
    {
        m_processor->WriteRidePdfs();
    }
    catch (...)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
    }
}

void VRTTapeWorker::Draw(Job& job)
{
    std::exception_ptr failure;
    std::deque<VRawData> pages;
    try
    {
        // Every situation query on this thread answers the km's own copy.
        const VThreadSituation scope(*job.situation);
        m_processor->SetPrintingGeometry(job.printing[0]);
        m_processor->SetPrintingExtra(job.printing[1]);
        m_processor->SetPrintingExtra2230(job.printing[2]);
        m_processor->ProcessKm(job.km, *job.situation);
        m_processor->FlushPages();
        pages = m_processor->TakePages();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The copies go here, not under the lock.
    job = Job();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (VRawData& page : pages)
            m_done.push_back(std::move(page));
        if (failure && !m_failure)
            m_failure = failure;
        m_busy = false;
    }
    m_changed.notify_all();
}
