// Overstep lists computed over a loaded ride from the rail-profile channels:
// rail cant with the check of the cant measured at switches, equivalent
// conicity, and wear of the non-working face of each rail.
//
// Each Load answers true at once when the list is computed; otherwise it
// clears the list, computes and marks it loaded. The data set loads the
// sources first. An option missing from the calculation group throws out of
// Load. NaN values never join a run.
#pragma once

#include "baselib/points.h"
#include "baselib/search.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>

class VDataSet;

// Runs of rail cant (the cant of the side's rail, in 100 x inclination)
// outside the norm, longer than 4 m and without a fault: an overstep each,
// unless a switch lies within the run; the points of such runs go to the
// check of the cant at switches, whose median is logged (warn level above
// 1/100).
class VCantingOverstepList : public VOverstepList
{
public:
    VCantingOverstepList(int32_t side) : VOverstepList(side, 0) {}
    bool Load(VDataSet& dataSet);
    // The valid points of the runs found on switches.
    const std::deque<VPoint>& GetSwitchPoints() const { return switchPoints; }

private:
    void Calculate(VDataSet& dataSet);

    std::deque<VPoint> switchPoints;
};

// Runs of equivalent conicity above EQUIVALENT_CONICITY_THRESHOLD longer
// than EQUIVALENT_CONICITY_LENGTH, inside the direction.
class VEquivalentConicityOverstepList : public VOverstepList
{
public:
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};

// Runs of external wear of the side's rail at or above EXT_WEAR_THRESHOLD;
// frames with a fault bit are passed over without closing a run.
class VExtWearOverstepList : public VOverstepList
{
public:
    VExtWearOverstepList(int32_t side) : VOverstepList(side, 0) {}
    bool Load(VDataSet& dataSet);
    // Appends the overstep of a run judged against the threshold.
    void Add(const VExcess& run, double threshold);

private:
    void Calculate(VDataSet& dataSet);
};
