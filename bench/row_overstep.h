// A fourth-degree overstep (shown at every indication level), one per
// 25 m, so that a km holds 40 rows and the list's bands alternate: the rows
// of the benchmarks of the live overstep lists.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

struct VBenchRowOverstep : public VBasicOverstep
{
    explicit VBenchRowOverstep(int n) : VBasicOverstep(1, 25.0 * n)
    {
        wayCoord = VWayCoord{n / 40, static_cast<float>(25 * (n % 40))};
        degree = 4;
        value = 30.0f + static_cast<float>(n % 7);
        norma = 26;
        length = 7 + n % 11;
        spdPrk = VSpeeds(120, 80);
        spdRestriction = spdPrk;
    }
};
