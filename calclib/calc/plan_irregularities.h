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

#include "baselib/points.h"
#include "baselib/search.h"

#include <cstdint>
#include <functional>
#include <memory>

class VAbsCoordData;
class VAprinfo;
class VBasicOverstep;
class VDataSet;
class VOverstepList;
class VParameter;
class VSpeeds;
struct VHalfWave;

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

// What the profile irregularities share with these.
//
// Walks the half-waves of irregularities (111 or 102), each frame with the
// slope over JAGGY_OTVOD_BASE of the highest speed there; rate gets each
// finished half-wave and the frame that ends it.
void WalkIrregularityHalfWaves(const VParameter& jaggy, VDataSet& dataSet,
                               const std::function<void(const VHalfWave&, uint64_t)>& rate);
// The acceleration (m/s²) that the irregularities cause at the highest
// a-priori speed: their second difference over ACCELERATION_DERIVATE_BASE
// within their non-zero span, 0 and faulty near a faulty frame.
void CalculateIrregularityAcceleration(VParameter& target, VParameter& jaggy,
                                       const VAbsCoordData& coord, const VAprinfo& aprinfo);
// How one acceleration is checked and recorded.
struct VAccelerationRunKind
{
    std::function<void(VFindExcess&, const VPoint&, const VSpeeds&)> put;
    std::function<std::shared_ptr<VBasicOverstep>(const VExcessPtr&)> make;
};
// The runs of an acceleration longer than ACCELERATION_LENGTH into the list,
// marked loaded; side elements (and curves with breakOnCurves) of the model
// plan elements (97), else of the plan elements (93), break the runs.
void FindAccelerationRuns(VOverstepList& list, VDataSet& dataSet, const VParameter& acceleration,
                          bool breakOnCurves, const VAccelerationRunKind& kind);
