// Which of two oversteps is the more severe, the worst of a queue, and the
// span of coordinates that a queue of oversteps covers.
//
// The severity order is not a strict weak order under "ЦДИ-436/р": two
// restricted records are ranked by whether one restriction set is lower than
// the other in some category, and each of two sets may be lower than the
// other in a different category. Never hand CompareOverstepSeverity to a
// sort or an ordered container; the worst record is chosen by the one linear
// walk of SelectWorstOverstep.
#pragma once

#include "baselib/interval.h"
#include "calclib/oversteps/overstep_lists.h"

#include <deque>
#include <vector>

// Whether a is less severe than b. The detection option INSTRUCTION is read
// at each call (the singleton's error while it is not loaded).
// "ЦДИ-436/р": a restriction, then the lower restriction set, then the
// penalty, the value, the shorter length and the larger coordinate make a
// record the more severe, each step deciding when the two differ in it.
// Any other instruction: the degree, then the value.
// A NaN value, length or coordinate ranks below every number, so it never
// makes its record the more severe.
bool CompareOverstepSeverity(const VBasicOverstep& a, const VBasicOverstep& b);

// The worst record of the queue, by one walk from the front: a later record
// replaces the candidate when the candidate is less severe than it, so of
// equally severe records the earliest stays. Raises "Item not found
// <file>:<line>" for an empty queue and "Null pointer <file>:<line>" for an
// empty pointer in it.
VBasicOverstepPtr SelectWorstOverstep(const std::deque<VBasicOverstepPtr>& queue);

// What a greedy selection keeps of the queue: the worst record (as
// SelectWorstOverstep picks it), then the worst of the records that are
// neither it nor within its merge distance (IsWithinMergeDistance of the
// kept record), and so on, in the order of selection. Each record's severity
// is read once and the near records are found by their ends, so a long
// queue costs n log n (which takes GetGap to be the gap of the two records'
// ends). Under "ЦДИ-436/р" restriction sets that are each lower than
// another in some category are no strict order: the restricted records are
// then chosen by the walk among themselves (n log n plus the square of
// their number), the rest as before. A queue holding a record without
// finite ends takes the repeated walk. Raises "Null pointer <file>:<line>"
// for an empty pointer.
std::vector<VBasicOverstepPtr> SelectWorstApart(const std::deque<VBasicOverstepPtr>& queue);

// The closed interval between the rounded coordinates of the first and the
// last record of the queue, the smaller one first; the empty interval (0, 0,
// both ends open) for an empty queue.
VInterval GetQueuedRange(const std::deque<VBasicOverstepPtr>& queue);
