// Profile irregularities of a loaded ride, the vertical acceleration they
// cause and the oversteps of both.
//
// The irregularity at a frame is 10 x (profile - the profile's mean over a
// window of B metres centred on the frame), on the unbound profile, B the
// mean of JAGGY_BASE over the highest a-priori speed at x - 10 ... x + 10 m.
// A window that leaves the profile's non-zero span or whose mean is exactly 0
// gives 0. Within half a base of a side element of the model plan elements
// (97), and of a vertical curve (104) unless JAGGY_PROFILE_CURVES is set, the
// frame is 0 and faulty.
//
// Half-waves run between changes of sign; each is rated at the highest speed
// at its middle, by its length and the magnitude of its extreme (the maximum
// on a tie): only speeds of 141 to 250 km/h have norms.
#pragma once

#include <cstdint>

class VAprinfo;
class VDataSet;
class VOverstepList;

bool CalculateJaggyProfileOversteps(VOverstepList& list, VDataSet& dataSet);
// Rates one half-wave and appends its overstep, if any: none for a length or
// value that is not finite.
void RateJaggyProfileWave(VOverstepList& list, double start, double end, double position,
                          double value, double largestSlope, const VAprinfo& aprinfo);
// Runs of the vertical acceleration beyond its norm, longer than
// ACCELERATION_LENGTH, outside side elements.
bool CalculateVerticalAccelerationOversteps(VOverstepList& list, VDataSet& dataSet);
