// VRtGuardedValue: a value that one thread publishes and another copies out,
// with a changed event so that the reader copies only what changed.
#pragma once

#include "baselib/threads.h"

#include <mutex>
#include <utility>

template <class T> class VRtGuardedValue
{
public:
    VRtGuardedValue() = default;
    explicit VRtGuardedValue(T initial) : value(std::move(initial)) {}
    VRtGuardedValue(const VRtGuardedValue&) = delete;
    VRtGuardedValue& operator=(const VRtGuardedValue&) = delete;

    // Assigns under the lock, then sets the changed event.
    void Set(T newValue)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            value = std::move(newValue);
        }
        changed.set();
    }

    // When the changed event is set: copies the value into 'out' and
    // returns true. The event is reset under the lock before the copy, so a
    // write that lands after the copy sets it again and is not lost.
    bool ReadIfChanged(T& out)
    {
        if (!changed.is_set())
            return false;
        std::lock_guard<std::mutex> guard(lock);
        changed.reset();
        out = value;
        return true;
    }

    // Calls f(value) under the lock, without looking at the event.
    template <class F> void Read(F&& f) const
    {
        std::lock_guard<std::mutex> guard(lock);
        f(value);
    }

    // Reads and replaces the value in one locked step (a flag that the
    // reader clears as it reads it); the changed event is left alone.
    T Exchange(T newValue)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::swap(value, newValue);
        return newValue;
    }

    T Get() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return value;
    }

    threads::event changed;

private:
    // Guards value; taken by the publishing thread (ride thread, main frame)
    // and by the coordinate server's worker, never together with another
    // slot's lock and never across I/O.
    mutable std::mutex lock;
    T value{};
};
