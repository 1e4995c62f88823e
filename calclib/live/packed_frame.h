// VRtPackedFrame: a processed frame kept in a third of its size while it
// waits, and given back field for field as it was.
//
// A processed frame is mostly channels, and a channel keeps, beside its
// value, its previous value, its repeat count and its type code, which in a
// frame are almost always the same few values. The packed form keeps each
// channel's value, its two corrupt marks and a few bits that say which of
// those usual values the rest takes; a channel whose rest is unusual keeps
// it whole aside. Every other field is kept as it is. Unpack makes a new
// frame equal to the packed one in every field (bit for bit in values,
// NaNs included).
//
// For holders of many frames that only read a few values until they hand
// the frames on (the km stage keeps about 3 km of them).
#pragma once

#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <memory>

class VRtPackedFrame
{
public:
    explicit VRtPackedFrame(const VRtParameter& frame);

    // A new frame, equal to the packed one.
    VRtParameterPtr Unpack() const;

    double GetAbsCoord() const { return absCoord; }
    int32_t GetCurveSide() const { return curveSide; }

private:
    // The fields that are not kept as bytes, followed in the same allocation
    // by the bytes: the plain fields and the channels back to back, then
    // each channel's rest that is not one of the usual values. One
    // allocation per frame, of the size the frame needs.
    struct Body;
    struct BodyDelete
    {
        void operator()(Body* body) const;
    };

    double absCoord = 0;
    int32_t curveSide = 0;
    std::unique_ptr<Body, BodyDelete> body;
};
