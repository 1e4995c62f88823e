// VRtChannel: one value of a live frame record with its previous value, the
// count of consecutive equal updates, its data-type code and two marks.
//
// Every write goes through Set, which also catches a stuck measuring signal:
// a typed channel whose value stays exactly the same for more than
// CONST_PARAM_ERROR consecutive updates (".rtdebug", default 100, read once
// per process) is marked hand-corrupt, and the first update of such a run
// logs one warning naming the data type. A negative limit disables the
// check; a limit of 0 marks at the first repetition. Untyped channels
// (type 0) are never checked.
//
// Copy construction copies everything; assignment keeps the destination's
// type, so that a record taken over from another keeps its own codes.
//
// A channel belongs to the record that holds it and is written by the one
// thread that owns the record; only the one-time reading of the limit is
// shared, and its initialisation is thread safe.
#pragma once

#include <cstdint>

// CONST_PARAM_ERROR widened to 64 bits with its sign; read at the first call.
int64_t GetConstParamLimit();
// Logs at level 2 "Параметр <display name of type> помечен как сбойный:
// константа".
void LogStuckChannel(int32_t type);

template <class T> class VRtChannel
{
public:
    T value{};
    T previous{};
    uint64_t repeatCount = 0;
    // Data-type code; 0 for an untyped channel.
    int32_t type = 0;
    bool corrupt = true;
    bool handCorrupt = true;

    VRtChannel() = default;
    VRtChannel(T initial, int32_t type) : value(initial), type(type) {}
    VRtChannel(const VRtChannel&) = default;

    // Every field but the type.
    VRtChannel& operator=(const VRtChannel& other)
    {
        value = other.value;
        previous = other.previous;
        repeatCount = other.repeatCount;
        corrupt = other.corrupt;
        handCorrupt = other.handCorrupt;
        return *this;
    }

    // The one write of a value, with the corrupt mark it comes with.
    void Set(T x, bool mark)
    {
        previous = value;
        value = x;
        corrupt = mark;
        handCorrupt = mark;
        // Ordered comparison: a NaN never repeats.
        if (previous == x)
            ++repeatCount;
        else
            repeatCount = 0;
        if (type == 0)
            return;
        // Compared unsigned, so that a negative limit never marks.
        const uint64_t limit = static_cast<uint64_t>(GetConstParamLimit());
        if (repeatCount > limit)
        {
            handCorrupt = true;
            if (repeatCount == limit + 1)
                LogStuckChannel(type);
        }
    }
};

using VRtFloatChannel = VRtChannel<float>;
using VRtDoubleChannel = VRtChannel<double>;
using VRtIntChannel = VRtChannel<int32_t>;
