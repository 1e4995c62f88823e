/*
 * Reports a scope's start and its duration to a sink; 1500 ticks between constructor and
 * destructor give 1.5 seconds.
 */
#include "baselib/profile_scope.h"

#include <boost/format.hpp>

#include <chrono>

VProfileScope::VProfileScope(const std::string& name, Sink sink)
    : VProfileScope(name, std::move(sink), &VProfileScope::MonotonicMilliseconds)
{
}

VProfileScope::VProfileScope(const std::string& name, Sink sink, TickSource ticks)
    : name(name), sink(std::move(sink)), ticks(std::move(ticks))
{
    // The parameters sink and ticks were moved from above, so the members are named through this.
    this->sink((boost::format("Profile scope: %1%") % name).str());
    start = this->ticks();
}

VProfileScope::~VProfileScope()
{
    // An exception leaving the destructor would end the program.
    try
    {
        const double seconds = static_cast<double>(ticks() - start) / 1000.0;
        sink((boost::format("Complete in %1% sec.") % seconds).str());
    }
    catch (...)
    {
    }
    sink = nullptr;
}

std::int64_t VProfileScope::MonotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
