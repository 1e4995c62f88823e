// The two reference points through which the coordinate server turns a
// path-sensor count (DPP) into an absolute coordinate: the ride thread feeds
// every processed point and publishes a new pair whenever the second point
// moved on by more than 100 m.
#pragma once

#include <cstdint>

// DPP 1, absolute coordinate 1 (m), DPP 2, absolute coordinate 2 (m).
struct VRtDppPair
{
    double dpp1 = 0;
    double abs1 = 0;
    double dpp2 = 0;
    double abs2 = 0;

    bool operator==(const VRtDppPair&) const = default;
};

class VRtDppPairBuilder
{
public:
    // True when the pair changed: the first call stores point 1 (false); a
    // point with point 1's DPP is ignored; point 2 is stored when missing
    // and replaced when the new coordinate lies more than 100 m from it.
    bool AddPoint(double absCoord, uint32_t dpp);
    // The stored pair; when DPP 2 - DPP 1 (unsigned 32-bit) is below 200,
    // a made-up second point 2000 pulses and 96 m away in the direction of
    // the stored second coordinate.
    VRtDppPair GetPair() const;

private:
    double coords[2] = {0, 0};
    uint32_t dpps[2] = {0, 0};
    int count = 0;
};
