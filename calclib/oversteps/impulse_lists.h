// Short irregularities of the rail running surface over a loaded ride: the
// impulse overstep lists of each rail and base, and their per-km statistics.
//
// Only the 1.0 m lists search for oversteps; the 0.2, 0.7 and 1.5 m lists
// are loaded empty. The 1.0 m lists read the source that
// IMPULSE_RANGE10_SOURCE chooses (ImpulseSourceType), compare it with
// IMPULSE_THRESHOLD10 and leave out runs with a faulty frame, runs on a
// switch and runs near a joint that is not a welded joint on their side.
#pragma once

#include "baselib/interval.h"
#include "baselib/overstep_condition.h"
#include "calclib/dataset/index_list.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>

class VDataSet;

// The admitted values of an irregularity of the base (2, 7 or 15) at a
// speed (km/h): an open interval whose upper bound is the impulse
// threshold; (0, 0) for an unset speed, a speed above 250 or another base.
VInterval FindImpulseThreshold(int32_t base, int32_t speed);

// The data type of the irregularities of a side (-1 left, else right) and
// base (2, 7, 10, 15) by IMPULSE_SOURCE; the 1.0 m base by
// IMPULSE_RANGE10_SOURCE.
int32_t ImpulseSourceType(int32_t side, int32_t base);

// Above IMPULSE_THRESHOLD10 (read at each check) for the 1.0 m base, else
// above the threshold of the base at the speed. The length is not read.
class VImpulseCondition : public VOverstepCondition
{
public:
    VImpulseCondition(int32_t base, int32_t speed) : base(base), speed(speed) {}
    bool Check(double value, double length) const override;

private:
    int32_t base;
    int32_t speed;
};

class VImpulseOverstepList : public VOverstepList
{
public:
    VImpulseOverstepList(int32_t side, int32_t base) : VOverstepList(side, base) {}
    // Loads the a-priori information, the complex joints and the side
    // tracks it uses; false only when its source is not loaded.
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};

// Count, largest value, sum and the running population variance of a
// series.
struct VRunningStat
{
    uint64_t count = 0;
    double maximum = std::numeric_limits<double>::lowest();
    double sum = 0;
    double variance = 0;

    void Put(double x);
};

struct VRailJaggyRow
{
    double maximum = 0;
    double mean = 0;
    double deviation = 0;
    // The series count over the km's frame count.
    double share = 0;
    int32_t base = 0;
    int32_t side = 0;
};

struct VRailJaggyKmRecord
{
    std::wstring km;
    double start = 0;
    double end = 0;
    // (2, -1), (2, 1), (7, -1), (7, 1), (15, -1), (15, 1).
    std::deque<VRailJaggyRow> rows;
};

// One record per km of the ride: the statistics of the irregularities that
// lie inside the admitted interval of their base, over the frames that are
// neither on a switch, nor near a joint, nor on a side track. False, not
// loaded, without the coordinates or one of the six sources.
class VRailJaggyKmList : public VIndexList<VRailJaggyKmRecord>
{
public:
    bool Load(VDataSet& dataSet);

private:
    void Calculate(VDataSet& dataSet);
};
