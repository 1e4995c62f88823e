/*
 * Keeps the first point as a fixed anchor and lets only the second follow the ride; a true result
 * from AddPoint is the moment to call GetPair.
 */
#include "rt/ride/dpp_pair_builder.h"

#include <cmath>

bool VRtDppPairBuilder::AddPoint(double absCoord, uint32_t dpp)
{
    if (count == 0)
    {
        coords[0] = absCoord;
        dpps[0] = dpp;
        count = 1;
        return false;
    }
    // Equal counts would leave no pulse span to scale by.
    if (dpp == dpps[0])
        return false;
    if (count == 2)
    {
        if (std::fabs(absCoord - coords[1]) > 100.0)
        {
            coords[1] = absCoord;
            dpps[1] = dpp;
            return true;
        }
        return false;
    }
    coords[1] = absCoord;
    dpps[1] = dpp;
    count = 2;
    return true;
}

VRtDppPair VRtDppPairBuilder::GetPair() const
{
    VRtDppPair pair{static_cast<double>(dpps[0]), coords[0], static_cast<double>(dpps[1]),
                    coords[1]};
    // With counts 1000 and 1150 the difference is 150, so DPP 2 becomes 3000; a count of 900 wraps
    // to 4294967196 and keeps the stored pair.
    if (static_cast<uint32_t>(dpps[1] - dpps[0]) < 200u)
    {
        pair.dpp2 = static_cast<double>(dpps[0]) + 2000.0;
        pair.abs2 = coords[1] > coords[0] ? coords[0] + 96.0 : coords[0] - 96.0;
    }
    return pair;
}
