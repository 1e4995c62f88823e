// What a checker works out from the speeds of a place, a whole length and a
// degree (a correction factor, a norm), kept for the speeds of the latest
// wave: the speeds of a place hold for long stretches, so nearly every wave
// finds its values here instead of in the norm tables.
#pragma once

#include "calclib/aprinfo/speeds.h"

#include <array>
#include <cmath>
#include <cstddef>

template <class Value, size_t LENGTHS, size_t DEGREES> class VSpeedsMemo
{
public:
    // The speeds the next values are for; other speeds than the kept ones
    // drop every value. Speeds with codes beyond the compared ones are
    // never kept.
    void Use(const VSpeeds& of)
    {
        keeping = !of.HasOtherCategories();
        if (!keeping || (kept && !(speeds != of)))
            return;
        for (auto& byDegree : slots)
            for (Slot& slot : byDegree)
                slot.known = false;
        speeds = of;
        kept = true;
    }

    // The value for the length and degree under the speeds in use, made by
    // make(Value&) when there is none. A length that is not a whole number
    // from 1 to LENGTHS - 1 and a degree from DEGREES on are made each time.
    template <class Make> const Value& Get(double length, size_t degree, Make&& make)
    {
        const bool keep = keeping && length >= 1 && length < static_cast<double>(LENGTHS) &&
                          length == std::floor(length) && degree < DEGREES;
        if (!keep)
        {
            make(loose);
            return loose;
        }
        Slot& slot = slots[static_cast<size_t>(length)][degree];
        if (!slot.known)
        {
            make(slot.value);
            slot.known = true;
        }
        return slot.value;
    }

private:
    struct Slot
    {
        Value value{};
        bool known = false;
    };
    std::array<std::array<Slot, DEGREES>, LENGTHS> slots{};
    VSpeeds speeds;
    bool kept = false;
    bool keeping = false;
    Value loose{};
};
