// The first node sequence of a zero line, found in the measured profile of a
// curve, and small operations on node sequences (see zero_line_optimizer.h
// for their shape).
//
// Detection: the profile, extended by zeros over about 47.5 m at each end,
// is smoothed by a Gaussian window of 40 m each way, its slope taken over
// 7.5 m each way, and the stretches of steady rise or fall (runs of slopes
// of one sign and of a good part of the local slope range) are collected.
// The two strongest runs are the entry and the exit of the curve, further
// runs whose slope sum exceeds 15 are transitions between the radii of a
// compound curve; a node goes at the start and at the end of each, on the
// profile point at that coordinate.
#pragma once

#include "baselib/interval.h"
#include "baselib/points.h"
#include "calclib/calc/zero_line_optimizer.h"

#include <cstdint>
#include <iterator>
#include <vector>

// Empty for 9 points or fewer, for fewer than two transitions, and for a
// profile that cannot be read (non-finite or decreasing coordinates, or
// points so dense that the extension would need more than 100000 points at
// an end: logged at level 2).
VNodeSequence DetectZeroLineNodes(const VNodeSequence& profile);

// The ascending start and end coordinates of the transitions found in a
// slope profile.
std::vector<double> FindTransitionBounds(const VNodeSequence& slopes);

// Cuts leading and trailing straight elements while more than 4 nodes stay.
void TrimZeroEnds(VNodeSequence& nodes);

// 1 when only positive values occur, -1 when only negative ones, else 0.
template <class Sequence> int32_t GetSequenceSide(const Sequence& nodes)
{
    bool positive = false;
    bool negative = false;
    for (const point_t& p : nodes)
    {
        positive = positive || p.y > 0;
        negative = negative || p.y < 0;
    }
    return positive == negative ? 0 : (positive ? 1 : -1);
}

// Which node sequences SelectSequences keeps: those of this side whose middle
// coordinate lies in the interval.
struct VSequenceFilter
{
    VInterval interval;
    int32_t side = 0;
};

// Appends the sequences of [first, last) that pass the filter to out.
template <class Iterator, class Output>
Output& SelectSequences(Iterator first, Iterator last, const VSequenceFilter& filter, Output& out)
{
    for (; first != last; ++first)
    {
        const auto& sequence = *first;
        if (sequence.empty() || GetSequenceSide(sequence) != filter.side)
            continue;
        const double middle = (sequence.front().x + sequence.back().x) / 2;
        if (filter.interval.Contains(middle))
            out.push_back(sequence);
    }
    return out;
}

// Removes every node equal (both coordinates within one representable step)
// to the last node kept before it; the new end of the range.
template <class Iterator> Iterator RemoveDuplicateNodes(Iterator first, Iterator last)
{
    if (first == last)
        return last;
    Iterator kept = first;
    for (Iterator it = std::next(first); it != last; ++it)
        if (PointsDiffer(*kept, *it))
            *++kept = *it;
    return std::next(kept);
}
