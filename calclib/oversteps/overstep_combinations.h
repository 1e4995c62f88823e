// Combinations of two oversteps of different kinds that lie close together:
// an alignment overstep near a twist, or near a pit. The combination
// detectors pair what they receive and ask these tests; they then build the
// combination record themselves.
#pragma once

#include "calclib/oversteps/overstep_lists.h"
#include "calclib/dataset/parameter_vocabulary.h"

#include <cstdint>

// Alignment ("Р", "Рнр", "Рст"), twist ("П") and pit ("Пр.лв", "Пр.пр")
// types, the classification sets of the parameter model under the names the
// combination and group rules use. The codes with modifier bits are listed
// as well; since the base type of an overstep never carries them, only the
// plain codes match.
inline const VOverstepTypeSet& RichTypes = AlignmentOverstepTypes;
inline const VOverstepTypeSet& DistortionTypes = TwistOverstepTypes;
inline const VOverstepTypeSet& PitTypes = PitOverstepTypes;

// Whether a and b, one an alignment overstep and the other a twist (either
// way round), form a combination. "ЦП-617": both of degree 3 and
// overlapping. Any other instruction: both of degree 2 or more and closer
// than GetCombinationDistance of the highest set speed of the ride's
// situation at the midpoint of their coordinates. The detection options and,
// for the distance, the situation must be loaded (the singleton's error
// otherwise). An empty pointer forms no combination.
bool IsRichAndDistortionPair(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b);
// The same for an alignment overstep and a pit.
bool IsRichAndPitPair(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b);

// The distance within which two oversteps combine, in metres: 40 above
// 140 km/h, 20 above 80, else 12 (an unset speed, -1, included).
double GetCombinationDistance(int32_t speed);
