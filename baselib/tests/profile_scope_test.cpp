/*
 * Checks a scope timer that sends one line to a sink when it is constructed and a second, with the
 * elapsed seconds, when it is destroyed. The clock is passed in, so most checks set the time by
 * hand and need no waiting.
 */
#include "baselib/profile_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace
{
struct Clock
{
    // Starts away from 0, so a duration that forgot to subtract the start time would show.
    // Source() captures this, so the clock must outlive the scope.
    std::int64_t now = 1000;
    VProfileScope::TickSource Source()
    {
        return [this] { return now; };
    }
};
} // namespace

TEST(VProfileScope, ReportsStartThenDuration)
{
    struct Case
    {
        std::int64_t elapsed;
        // Milliseconds become seconds with six significant digits: 1234567 gives 1234.57.
        std::string text;
    } cases[] = {{1500, "Complete in 1.5 sec."},
                 {2000, "Complete in 2 sec."},
                 {0, "Complete in 0 sec."},
                 {1234567, "Complete in 1234.57 sec."}};
    for (const auto& c : cases)
    {
        Clock clock;
        std::vector<std::string> lines;
        {
            VProfileScope scope(
                "report", [&](const std::string& s) { lines.push_back(s); }, clock.Source());
            ASSERT_EQ(lines, std::vector<std::string>{"Profile scope: report"});
            clock.now += c.elapsed;
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"Profile scope: report", c.text}));
    }
}

TEST(VProfileScope, ExceptionStillCompletes)
{
    Clock clock;
    std::vector<std::string> lines;
    try
    {
        VProfileScope scope(
            "x", [&](const std::string& s) { lines.push_back(s); }, clock.Source());
        clock.now += 250;
        // Unwinding destroys the scope before the handler runs, so the second line is already
        // there afterwards.
        throw std::runtime_error("build failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Profile scope: x", "Complete in 0.25 sec."}));
}

TEST(VProfileScope, EmptySinkRaises)
{
    EXPECT_THROW(VProfileScope("x", VProfileScope::Sink()), std::bad_function_call);
}

TEST(VProfileScope, DefaultClockCountsWallTime)
{
    // A CPU-time clock would report 0 around a sleep.
    const auto before = VProfileScope::MonotonicMilliseconds();
    ::usleep(30000);
    // Less than the 30 ms slept, to allow for rounding; there is no upper limit, as a busy machine
    // may wake late.
    EXPECT_GE(VProfileScope::MonotonicMilliseconds() - before, 25);
}
