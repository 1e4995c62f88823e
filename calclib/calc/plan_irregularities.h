// Plan irregularities of a loaded ride, their half-wave oversteps, the
// lateral acceleration they cause and its oversteps.
//
// The irregularity at a frame is 10 x (plan offset - the offset's mean over
// a window of B metres centred on the frame), B the mean of JAGGY_BASE over
// the highest a-priori speed at the 21 points x - 10 ... x + 10 m. A window
// that leaves the offset's non-zero span or whose mean is exactly 0 gives 0.
// Within half a base of a side element (and of a curve unless the detection
// option JAGGY_PLAN_ON_CURVES is "Да") the frame is 0 and faulty.
//
// Half-waves run between changes of sign of the irregularities; one whose
// corrected course turns by less than 20 minutes of arc is rated at the
// highest speed at its middle, by its length and the magnitude of its
// extreme (the maximum on a tie): only speeds of 141 to 250 km/h have norms.
//
// Missing inputs give false without a status text; the lists always answer
// true. The detection options must exist (the singleton error otherwise).
#pragma once

#include <cstdint>

class VAprinfo;
class VDataSet;
class VOverstepList;

// The half-wave search over the irregularities, once per list.
bool CalculateJaggyPlanOversteps(VOverstepList& list, VDataSet& dataSet);
void FindJaggyPlanOversteps(VOverstepList& list, VDataSet& dataSet);
// Rates one half-wave and appends its overstep, if any.
void RateJaggyPlanWave(VOverstepList& list, double start, double end, double position,
                       double value, double largestSlope, const VAprinfo& aprinfo);

// Runs of the horizontal acceleration beyond its norm, longer than
// ACCELERATION_LENGTH, outside curve and side elements of the model plan
// elements (97), else of the plan elements (93). A run open at the end
// gives nothing.
bool CalculateHorizontalAccelerationOversteps(VOverstepList& list, VDataSet& dataSet);
