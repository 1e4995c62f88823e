/*
 * Exercises events that stay set until reset, and a thread object driven through them. A body
 * passed to start reports back by setting started or failed, which decides the result of start;
 * stop sets its request, joins the thread and clears the events for the next run. Calls that could
 * block mostly run under a watchdog.
 */
#include "baselib/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace
{

// Runs f on another thread and fails the test (instead of hanging the run)
// when it has not finished within a generous limit.
template <class F> auto WithWatchdog(F f)
{
    auto result = std::async(std::launch::async, f);
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "watchdog: the call did not return";
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // task, so a hung call would hang the test too.
        std::abort();
    }
    return result.get();
}

// The counter is atomic because the body increments it on its own thread while the test reads it.
struct Worker : threads::basic_thread
{
    std::atomic<int> runs{0};
};

} // namespace

TEST(ThreadEvents, CheckAndWaitLookInArgumentOrder)
{
    threads::event a, b, c;
    EXPECT_EQ(threads::check_any(a, b), -1);

    b.set();
    EXPECT_EQ(threads::check_any(a, b), 1);
    // The result is the argument's position: c is unset, so b answers as 2.
    EXPECT_EQ(threads::wait_any(a, c, b), 2);
    a.set();
    EXPECT_EQ(threads::check_any(a, b), 0);
    EXPECT_EQ(threads::wait_any(a, b), 0);
    // Waiting consumes nothing.
    EXPECT_TRUE(a.is_set());
    EXPECT_TRUE(b.is_set());

    a.reset();
    EXPECT_FALSE(a.is_set());
    EXPECT_EQ(threads::wait_any(a, b), 1);
}

TEST(ThreadEvents, WaitSeesAnEventSetByAnotherThread)
{
    threads::event a, b;
    int which = WithWatchdog(
        [&]
        {
            std::thread setter(
                [&]
                {
                    // The delay lets wait_any normally begin waiting before b is set.
                    threads::sleep(150);
                    b.set();
                });
            int r = threads::wait_any(a, b);
            setter.join();
            return r;
        });
    EXPECT_EQ(which, 1);
}

TEST(BasicThread, StopWithoutThreadReportsFalseAndClearsEvents)
{
    Worker w;
    w.started.set();
    w.failed.set();
    w.stop_requested.set();
    // With no thread to join the result is false, yet the events set by hand are still cleared.
    EXPECT_FALSE(w.stop());
    EXPECT_FALSE(w.started.is_set());
    EXPECT_FALSE(w.failed.is_set());
    EXPECT_FALSE(w.stop_requested.is_set());
}

TEST(BasicThread, FailedBodyMakesStartFalseAndIsJoinedByStop)
{
    Worker w;
    std::atomic<bool> body_returned{false};
    bool ok = WithWatchdog(
        [&]
        {
            return w.start(
                [&](threads::basic_thread& self)
                {
                    self.failed.set();
                    // The thread is still alive after reporting the failure.
                    threads::sleep(50);
                    body_returned = true;
                });
        });
    EXPECT_FALSE(ok);
    // A failed start leaves a thread to join, so stop returns true, and body_returned shows that
    // it waited for the body's end.
    EXPECT_TRUE(WithWatchdog([&] { return w.stop(); }));
    EXPECT_TRUE(body_returned);
    EXPECT_FALSE(w.failed.is_set());
}

TEST(BasicThread, StartsStopsAndStartsAgain)
{
    Worker w;
    auto body = [](threads::basic_thread& self)
    {
        auto& worker = static_cast<Worker&>(self);
        // Counted before started is set, so the test sees the new value once start has returned.
        ++worker.runs;
        worker.started.set();
        while (!worker.stop_requested.is_set())
            threads::sleep(10);
    };
    // The second round would end its loop at once if stop left stop_requested set.
    for (int round = 1; round <= 2; ++round)
    {
        EXPECT_TRUE(WithWatchdog([&] { return w.start(body); })) << round;
        EXPECT_TRUE(w.started.is_set());
        EXPECT_EQ(w.runs, round);
        EXPECT_TRUE(WithWatchdog([&] { return w.stop(); })) << round;
        EXPECT_FALSE(w.started.is_set());
        EXPECT_FALSE(w.stop_requested.is_set());
    }
}

TEST(BasicThread, SecondStartWhileRunningIsRefused)
{
    Worker w;
    auto body = [](threads::basic_thread& self)
    {
        self.started.set();
        // Naming one event twice simply blocks until it is set.
        threads::wait_any(self.stop_requested, self.stop_requested);
    };
    ASSERT_TRUE(WithWatchdog([&] { return w.start(body); }));
    EXPECT_THROW(w.start(body), std::logic_error);
    EXPECT_TRUE(WithWatchdog([&] { return w.stop(); }));
}

TEST(BasicThread, DestroyingARunningWorkerJoinsIt)
{
    // Declared outside the lambda so that it outlives the worker and can be checked after the
    // join.
    std::atomic<bool> body_returned{false};
    WithWatchdog(
        [&]
        {
            Worker w;
            w.start(
                [&](threads::basic_thread& self)
                {
                    self.started.set();
                    // The test never calls stop, so only the worker's destruction can end this
                    // loop.
                    while (!self.stop_requested.is_set())
                        threads::sleep(10);
                    body_returned = true;
                });
            return 0;
        });
    // Before, the object's destruction with its thread still joinable ended
    // the whole program.
    EXPECT_TRUE(body_returned);
}
