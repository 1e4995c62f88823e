// A cursor over an a-priori record list that answers "the record covering
// x" (as VAprinfoParameter::FindItem does) for the rising coordinates of a
// pass over the frames, by walking the list instead of searching it for
// every frame. A coordinate that goes back starts the walk again.
#pragma once

#include "calclib/aprinfo/parameter.h"

#include <cstddef>
#include <limits>

template <class T> class VRecordCursor
{
public:
    explicit VRecordCursor(const VAprinfoParameter<T>& list) : list(list) {}

    // The first record with base <= x < end (the list is ordered by end and
    // base), or null.
    const T* Find(double x)
    {
        // The answer holds until x reaches the found record's end, or the
        // base of the next record when none was found.
        if (x >= last && x < until)
        {
            last = x;
            return found;
        }
        if (!(x >= last))
            at = 0;
        last = x;
        const size_t n = list.GetCount();
        // The first record whose end is not below x: never moves back while x rises.
        while (at < n && list.GetItem(at).end < x)
            ++at;
        found = nullptr;
        until = std::numeric_limits<double>::infinity();
        for (size_t i = at; i < n; ++i)
        {
            const T& r = list.GetItem(i);
            if (r.base > x)
            {
                until = r.base;
                break;
            }
            if (x < r.end)
            {
                found = &r;
                until = r.end;
                break;
            }
        }
        // A coordinate that is no number finds nothing and keeps nothing.
        if (x != x)
            until = last = -std::numeric_limits<double>::infinity();
        return found;
    }

    // A covering record that is present.
    bool IsThere(double x)
    {
        const T* r = Find(x);
        return r && r->isThere;
    }

private:
    const VAprinfoParameter<T>& list;
    size_t at = 0;
    double last = -std::numeric_limits<double>::infinity();
    double until = -std::numeric_limits<double>::infinity();
    const T* found = nullptr;
};
