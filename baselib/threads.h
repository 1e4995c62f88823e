// Worker threads and flag events.
//
// An event is a flag under a mutex: set, reset and is_set hold the event's
// own lock only for that one read or write, so events never deadlock one
// another. Waiting is polling: every wait looks at its events, sleeps 100 ms
// and looks again, without a time limit. Nothing here resets an event that it
// reports; whoever consumes a signal resets it.
//
// basic_thread runs a body on a thread of its own. The body must:
//  1. prepare what it needs;
//  2. set `started` once it is ready to work, or `failed` when it cannot work
//     (start() waits for one of the two and has no time limit);
//  3. loop, looking at `stop_requested`, and return once it is set;
//  4. catch its own exceptions: one that leaves the body ends the program.
// start() and stop() are called by the thread that owns the worker, never by
// the worker itself. After stop() the same object can be started again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace threads
{

class event
{
public:
    event() = default;
    event(const event&) = delete;
    event& operator=(const event&) = delete;

    void set();
    void reset();
    bool is_set() const;

private:
    // Guards flag; any thread may set, reset or read it.
    mutable std::mutex lock;
    bool flag = false;
};

// 0 as soon as a is set, 1 as soon as b is set; a is looked at first.
int wait_any(const event& a, const event& b);
// The same for three events: 0, 1 or 2 in the order a, b, c.
int wait_any(const event& a, const event& b, const event& c);
// One look without waiting: 0 when a is set, else 1 when b is set, else -1.
int check_any(const event& a, const event& b);
// Suspends the calling thread for at least the given milliseconds.
void sleep(int milliseconds);

class basic_thread
{
public:
    using body_type = std::function<void(basic_thread&)>;

    basic_thread() = default;
    basic_thread(const basic_thread&) = delete;
    basic_thread& operator=(const basic_thread&) = delete;

    // Runs body(*this) on a new thread and waits until the body sets started
    // (true) or failed (false); started is looked at first. A failure to
    // create the thread throws std::system_error and stores no thread.
    // Starting while a thread is stored throws std::logic_error.
    virtual bool start(body_type body);

    // Sets stop_requested and joins the thread when there is one (true),
    // false otherwise; then resets stop_requested, failed and started.
    bool stop();

    event started;
    event failed;
    event stop_requested;

protected:
    // Not meant to be deleted through a base pointer. A worker destroyed
    // with its thread still stored is stopped here first, so that a forgotten
    // stop() joins the thread instead of ending the program.
    ~basic_thread();

private:
    std::unique_ptr<std::thread> worker;
};

} // namespace threads
