// The alignment detector of one rail: the shape of the pit detector (see
// pit_detectors.h) over the rail's alignment signal, with VCheckRich as its
// checker and a selector that joins records within a fixed 30 m.
#pragma once

#include "calclib/detection/pit_detectors.h"

#include <cstdint>

class VRichOverstepDetector : public VWaveOverstepDetector
{
public:
    // side: -1 the left rail, 1 the right rail. A stuck signal is watched
    // over MAX_RICH_CONSTANT_LENGTH.
    explicit VRichOverstepDetector(int32_t side);
    int32_t GetSide() const { return side; }

protected:
    VPoint GetPoint(const VRtParameter& frame) const override;

private:
    int32_t side;
};
