// Times a block of code and reports through a text sink.
//
// Construction sends "Profile scope: <name>" to the sink, then reads the
// clock; destruction (also when the scope is left by an exception) reads it
// again and sends "Complete in <seconds> sec.", the seconds printed as a
// double in the default format (six significant digits, no trailing zeros).
//
// The clock is a monotonic wall clock in milliseconds, so a scope around a
// wait reports the time waited (a CPU-time clock would report 0). Tests pass
// a tick source of their own.
//
// An empty sink raises std::bad_function_call at construction. A sink that
// throws at the end of the scope cannot be reported from a destructor; its
// error is dropped so that an exception already unwinding is not turned
// into a termination.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class VProfileScope
{
public:
    using Sink = std::function<void(const std::string&)>;
    // Milliseconds on a clock that never goes back.
    using TickSource = std::function<std::int64_t()>;

    VProfileScope(const std::string& name, Sink sink);
    VProfileScope(const std::string& name, Sink sink, TickSource ticks);
    ~VProfileScope();

    VProfileScope(const VProfileScope&) = delete;
    VProfileScope& operator=(const VProfileScope&) = delete;

    // Milliseconds of the monotonic system clock.
    static std::int64_t MonotonicMilliseconds();

private:
    std::string name;
    Sink sink;
    TickSource ticks;
    std::int64_t start = 0;
};
