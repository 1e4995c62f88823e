// Orderings of overstep lists by place.
//
// Two overstep records compare by GetAbsCoord, the absolute coordinate
// rounded to whole metres; records with equal rounded coordinates are
// equivalent, no further key breaks the tie. A record whose coordinate is
// NaN ranks behind every record with a number in either order (it comes out
// of a sort and of a heap last), and NaN records are equivalent among
// themselves: the orders stay strict weak orders, so sorts and heaps stay
// valid whatever the records hold.
#pragma once

#include "calclib/oversteps/overstep_lists.h"

#include <cmath>
#include <cstdint>
#include <deque>

// Whether ordering key a comes before key b when smaller keys come first and
// a NaN key after every number (NaN keys equivalent among themselves).
inline bool OverstepKeyBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

// The heap orders of the arrangers, used as std::less and std::greater are
// with the standard heap algorithms: under the less order the heap top is
// the largest coordinate, under the greater order the smallest. A NaN
// coordinate is the smallest under both, so it reaches the top only when
// nothing else is held. An empty pointer raises "Null pointer".
// KeyOrder is the same order on the rounded coordinates themselves, for a
// heap that keeps each record's coordinate beside it.
struct VOverstepCoordLess
{
    bool operator()(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) const;
    static bool KeyOrder(double a, double b) { return OverstepKeyBefore(-b, -a); }
};

struct VOverstepCoordGreater
{
    bool operator()(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) const;
    static bool KeyOrder(double a, double b) { return OverstepKeyBefore(b, a); }
};

using VOverstepDequeIterator = std::deque<VBasicOverstepPtr>::iterator;

// Ascending rounded coordinate over [first, last), NaN last; equivalent
// records may end in any order. An empty pointer in the range raises "Null pointer
// <file>:<line>" before anything moves.
void SortOversteps(VOverstepDequeIterator first, VOverstepDequeIterator last);

// Ascending by the key -direction x rounded coordinate: with direction 1 the
// largest coordinate first, with -1 the smallest, in the order of travel;
// NaN last.
// The sort is stable: records of equal key (every record when the direction
// is 0) keep the order they arrived in. An empty pointer raises "Null
// pointer <file>:<line>" before anything moves.
void SortOverstepsAgainstTravel(std::deque<VBasicOverstepPtr>& list, int32_t direction);
