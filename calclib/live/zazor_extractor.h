// The rail-gap extractor: turns every measured rail gap of the frames leaving
// the main chain into a record for the operator's gap list.
//
// Put(frame): a zazorLeft that is not negative (a value that is not a number
// counts as negative) gives a record for side -1, then a zazorRight that is
// not negative one for side 1. The record's coordinate is the frame's
// corrected coordinate, its way coordinate and directions come from the
// running situation, and its dpp is the frame's pprDPP when the calculation
// option USE_DPP_PPR is "Да", else its dpp; the option is looked up for each
// record, so a change during the ride applies from the next gap.
//
// The records wait in a queue that the ride processor empties. Ride thread
// only.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/way_coord.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>

// One measured rail gap.
struct VRtZazorInfo
{
    // -1 left rail, 1 right rail.
    int32_t side = 0;
    // Millimetres.
    float zazor = 0;
    // The frame's corrected absolute coordinate, metres.
    double coord = 0;
    int32_t dpp = 0;
    VWayCoord wayCoord;
    // Direction of travel along the km count and car orientation (-1, 1).
    int32_t moveDirection = 0;
    int32_t carOrientation = 0;
};

class VRtZazorExtractor : public VDataIn<VRtParameterPtr>
{
public:
    // Needs the calculation options loaded and the situation initialised.
    void Put(const VRtParameterPtr& frame) override;

    // The records not taken yet, oldest first; the owner takes and pops.
    std::deque<VRtZazorInfo>& Records() { return records; }

private:
    std::deque<VRtZazorInfo> records;
};
