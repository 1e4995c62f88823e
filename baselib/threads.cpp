/*
 * A worker's life runs through three flags shared with its owner: start() polls started and
 * failed, the body polls stop_requested, and stop() joins before clearing all three for another
 * start. The waits are loops over single looks, so when several events are set the one earliest in
 * the argument list wins.
 */
#include "baselib/threads.h"

#include <chrono>
#include <stdexcept>

namespace threads
{

namespace
{
constexpr int poll_interval_ms = 100;
// A new worker announces itself within microseconds: its start is looked
// for more often, so that starting one does not cost a whole interval.
constexpr int start_poll_interval_ms = 1;
}

void event::set()
{
    std::lock_guard<std::mutex> guard(lock);
    flag = true;
}

void event::reset()
{
    std::lock_guard<std::mutex> guard(lock);
    flag = false;
}

bool event::is_set() const
{
    std::lock_guard<std::mutex> guard(lock);
    return flag;
}

int wait_any(const event& a, const event& b)
{
    for (;;)
    {
        int which = check_any(a, b);
        if (which >= 0)
            return which;
        // A signal set just after a look is noticed only at the next one, about 100 ms later.
        sleep(poll_interval_ms);
    }
}

int wait_any(const event& a, const event& b, const event& c)
{
    for (;;)
    {
        int which = check_any(a, b);
        if (which >= 0)
            return which;
        if (c.is_set())
            return 2;
        sleep(poll_interval_ms);
    }
}

int check_any(const event& a, const event& b)
{
    if (a.is_set())
        return 0;
    if (b.is_set())
        return 1;
    return -1;
}

void sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool basic_thread::start(body_type body)
{
    // A body that set failed still leaves its thread stored, so stop() is needed before another
    // start even when start() returned false.
    if (worker)
        throw std::logic_error("basic_thread::start: the worker thread is already running");
    worker = std::make_unique<std::thread>(std::move(body), std::ref(*this));
    for (;;)
    {
        if (started.is_set())
            return true;
        if (failed.is_set())
            return false;
        sleep(start_poll_interval_ms);
    }
}

bool basic_thread::stop()
{
    bool had_thread = false;
    if (worker)
    {
        stop_requested.set();
        worker->join();
        worker.reset();
        had_thread = true;
    }
    // Cleared only after the join: a body still running could otherwise miss the request and loop
    // on.
    stop_requested.reset();
    failed.reset();
    started.reset();
    return had_thread;
}

basic_thread::~basic_thread()
{
    if (worker)
        stop();
}

} // namespace threads
