// VRtPackedFrame: a processed frame kept in a small part of its size while
// it waits, and given back field for field as it was.
//
// A processed frame is mostly channels, and a channel keeps, beside its
// value, its previous value, its repeat count and its type code, which in a
// frame are almost always the same few values. The packed form keeps each
// channel's value, its two corrupt marks and a few bits that say which of
// those usual values the rest takes; a channel whose rest is unusual keeps
// it whole aside. Every other field is kept as it is, and of the whole only
// the bytes that are not zero are stored. Unpack makes a new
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
    // Makes frame, whatever it held, equal to the packed one: for a holder
    // that has a frame of its own to spare.
    void UnpackInto(VRtParameter& frame) const;

    // Asks the processor to fetch the stored bytes: for a holder that
    // unpacks this frame soon after the one it unpacks now, since frames
    // held for long are read back from memory.
    void Prefetch() const;

    double GetAbsCoord() const { return absCoord; }
    int32_t GetCurveSide() const { return curveSide; }

private:
    // Sets every field of the frame; its speed sets and marks, which it adds
    // to, must be empty.
    void Fill(VRtParameter& frame) const;

    // The frame's bytes (rawSize of them): the plain fields and the channels
    // back to back, then each channel's rest that is not one of the usual
    // values, the speeds and the marks. Stored as a bitmap of the bytes that
    // are not zero followed by those bytes, in one allocation of the size
    // the frame needs.
    struct BytesDelete
    {
        void operator()(uint8_t* bytes) const;
    };

    double absCoord = 0;
    int32_t curveSide = 0;
    uint32_t rawSize = 0;
    // The bitmap and the kept bytes.
    uint32_t storedSize = 0;
    std::unique_ptr<uint8_t, BytesDelete> bytes;
};
