// Oversteps for the list tests: place, degree, closeness and set speeds
// as the detectors leave them.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <memory>

namespace shelltest
{
// An overstep as the detectors leave it: place, degree, closeness and set
// speeds, with a lower restriction speed when it restricts.
struct VRowOverstep : public VBasicOverstep
{
    VRowOverstep(uint32_t type, int32_t km, float metre, uint64_t degreeValue, bool close,
                 bool restricts)
        : VBasicOverstep(type, km * 1000.0 + metre)
    {
        wayCoord = VWayCoord{km, metre};
        degree = degreeValue;
        closeToUpper = close;
        value = 12.5;
        norma = 10.0;
        length = 7;
        spdPrk = VSpeeds(120, 80);
        spdRestriction = restricts ? VSpeeds(60, 60) : spdPrk;
    }
    // How the car ran over it and the frame counter there.
    void Ride(int32_t direction, int32_t orientation, int32_t counter)
    {
        moveDirection = direction;
        carOrientation = orientation;
        dpp = counter;
    }
    int32_t GetPenalty() const override { return penalty; }
    int32_t penalty = 0;
};

inline std::shared_ptr<VBasicOverstep> MakeOverstep(uint32_t type, uint64_t degree, bool close = false,
                                             bool restricts = false, int32_t km = 12)
{
    return std::make_shared<VRowOverstep>(type, km, 345.0f, degree, close, restricts);
}

} // namespace shelltest
